/*
 * Scrolls a container node inside a fixed view by moving the container's position, driven by
 * touches, by direct calls or by a per-frame update. A drag passes through touchBegan(),
 * touchMoved() and releaseDrag(); the release starts a glide, which update() slows down and, if it
 * ends beyond the bounds, turns into an eased return. Offset changes go through applyOffset(),
 * which tells onScroll() and then the delegate. _motion says what update() does, _settling whether
 * its end is reported, and _updating whether the frame callback is scheduled, so these three have
 * to change together. Delegates may call back into the view, hence the local references held
 * around the callbacks.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {

// How far back the release speed looks (seconds of finger movement).
constexpr double kVelocityWindow = 0.1;
// Extra slowing per 1/60 s while a glide runs beyond the bounds.
constexpr float kOutOfBoundsDeceleration = 0.6f;

// Computes one axis of a drag step. With hi = 0, moving from -4 by 10 would reach 6, but only the
// 6 units past the bound are halved, giving 3; a further 10 from there adds 5. A step that ends
// back between the bounds runs at full speed.
float followWithResistance(float cur, float delta, float lo, float hi, bool bounceable) {
    float next = cur + delta;
    if (!bounceable) return std::clamp(next, lo, hi);
    // Beyond a bound the content follows the finger at half speed.
    if (next > hi) return cur >= hi ? cur + delta * 0.5f : hi + (next - hi) * 0.5f;
    if (next < lo) return cur <= lo ? cur + delta * 0.5f : lo + (next - lo) * 0.5f;
    return next;
}

}  // namespace

RefPtr<ScrollView> ScrollView::create() { return create(Size(200, 200), nullptr); }

RefPtr<ScrollView> ScrollView::create(Size viewSize, Node* container) {
    RefPtr<ScrollView> view(new ScrollView());
    if (!view->initWithViewSize(viewSize, container)) return nullptr;
    return view;
}

bool ScrollView::initWithViewSize(Size viewSize, Node* container) {
    if (!Layer::init()) return false;
    if (viewSize.width < 0 || viewSize.height < 0) {
        log::warn("scrollview", "view size %gx%g refused", viewSize.width, viewSize.height);
        return false;
    }
    setAnchorPoint({0, 0});
    setContentSize(viewSize);
    // The local reference keeps the node alive until setContainer() has stored it.
    RefPtr<Node> c = container ? RefPtr<Node>(container) : Node::create();
    setContainer(c.get());

    _listener = EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    // The callbacks capture a plain pointer because the view owns the listener; a counted
    // reference here would form a cycle. They call virtual methods, so a subclass's overrides
    // receive the touches. Registration waits for onEnter().
    _listener->onTouchBegan = [this](Touch* t, Event*) { return touchBegan(t); };
    _listener->onTouchMoved = [this](Touch* t, Event*) { touchMoved(t); };
    _listener->onTouchEnded = [this](Touch* t, Event*) { touchEnded(t); };
    _listener->onTouchCancelled = [this](Touch* t, Event*) { touchCancelled(t); };
    return true;
}

// ---- geometry ---------------------------------------------------------------------

void ScrollView::setContentSize(Size size) {
    Layer::setContentSize(size);
    // The container does not exist yet when initWithViewSize() sets the first size. During a drag
    // or a motion the offset is left to the code that is already moving it.
    if (_container && !_dragging && !isMoving()) {
        Vec2 cur = getContentOffset(), clamped = clampOffset(cur);
        if (!(clamped == cur)) applyOffset(clamped);
    }
}

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    if (!_clipping || !renderer || !isVisible()) {
        Layer::visit(renderer, parentToWorld);
        return;
    }
    Size v = getViewSize();
    // The clip rectangle is pushed in world space and has to be popped after the children are
    // drawn, or it would also cut whatever is drawn next.
    renderer->pushClipRect((parentToWorld * getNodeToParentTransform()).apply(Rect(0, 0, v.width, v.height)));
    Layer::visit(renderer, parentToWorld);
    renderer->popClipRect();
}

void ScrollView::setContainer(Node* container) {
    if (!container) {
        log::warn("scrollview", "null container ignored");
        return;
    }
    if (container == _container.get()) return;
    // A running glide or animation was computed for the old container's offset and must not carry
    // on with the new one.
    stopMotion();
    if (_container) Layer::removeChild(_container.get(), true);
    if (container->getParent()) container->removeFromParentAndCleanup(false);
    _container = container;
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint({0, 0});
    _container->setPosition(0, 0);
    insertChild(_container.get(), 0);  // not addChild: that goes into the container
}

void ScrollView::setContainerSize(Size size) {
    _container->setContentSize(size);
    // Keep the content within its new bounds when it cannot bounce back itself.
    if (!_dragging && !isMoving()) {
        Vec2 cur = getContentOffset();
        Vec2 clamped = clampOffset(cur);
        if (!(clamped == cur)) applyOffset(clamped);
    }
}

Size ScrollView::getContainerSize() const { return _container->getContentSize(); }

// The lower bound of the offset, using the container's scaled size. In a view 200 high, a
// container 500 high gives y = -300, with 0 as the upper bound. One 120 high gives 80 for both
// bounds, which pins it to the top. The lower bound never exceeds the upper one, as std::clamp
// requires.
Vec2 ScrollView::minContainerOffset() const {
    Size view = getViewSize();
    Size c = getContainerSize();
    float w = c.width * _container->getScaleX(), h = c.height * _container->getScaleY();
    // Smaller than the view: the content sits at the left and at the top.
    float x = w >= view.width ? view.width - w : 0.0f;
    float y = view.height - h;
    return {x, y};
}

Vec2 ScrollView::maxContainerOffset() const {
    Size view = getViewSize();
    float h = getContainerSize().height * _container->getScaleY();
    return {0.0f, h >= view.height ? 0.0f : view.height - h};
}

// Callers multiply vectors by this mask to drop movement on locked axes. With direction None the
// masked distance stays 0, so a drag never passes the move threshold.
Vec2 ScrollView::axisMask() const {
    switch (_direction) {
        case ScrollDirection::Horizontal:
            return {1, 0};
        case ScrollDirection::Vertical:
            return {0, 1};
        case ScrollDirection::Both:
            return {1, 1};
        case ScrollDirection::None:
            break;
    }
    return {0, 0};
}

// Locked axes pass through untouched, so isOutOfBounds() ignores them as well.
Vec2 ScrollView::clampOffset(Vec2 offset) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset(), mask = axisMask();
    if (mask.x != 0) offset.x = std::clamp(offset.x, lo.x, hi.x);
    if (mask.y != 0) offset.y = std::clamp(offset.y, lo.y, hi.y);
    return offset;
}

bool ScrollView::isOutOfBounds(Vec2 offset) const { return !(clampOffset(offset) == offset); }

// ---- offset -----------------------------------------------------------------------

Vec2 ScrollView::getContentOffset() const { return _container->getPosition(); }

// The position is set before anyone is told, so listeners read the new offset. The reference taken
// here ends with this call; update() holds its own because it reads _motion afterwards.
void ScrollView::applyOffset(Vec2 offset) {
    _container->setPosition(offset);
    RefPtr<ScrollView> keep(this);  // a delegate may remove the view
    onScroll();
    if (_delegate) _delegate->scrollViewDidScroll(this);
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedDuration);
        return;
    }
    stopMotion();
    if (!_bounceable) offset = clampOffset(offset);
    applyOffset(offset);
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
    if (!_bounceable) offset = clampOffset(offset);
    // A zero or negative duration takes the immediate path, which does not come back here.
    if (seconds <= 0) {
        setContentOffset(offset, false);
        return;
    }
    stopMotion();
    startAnimation(offset, seconds, false);
}

// Starts an eased move from the current offset. settling is true only for the return after a
// released drag, and makes finishMotion() report the stop.
void ScrollView::startAnimation(Vec2 target, float seconds, bool settling) {
    _motion = Motion::Animate;
    _settling = settling;
    _velocity = {};
    _animFrom = getContentOffset();
    _animTo = target;
    _animDuration = seconds;
    _animElapsed = 0;
    ensureUpdating();
}

void ScrollView::ensureUpdating() {
    // Callers may ask repeatedly; the flag keeps the update from being scheduled twice.
    if (_updating) return;
    _updating = true;
    scheduleUpdate();
}

void ScrollView::stopMotion() {
    _motion = Motion::None;
    // Clearing this drops the pending stop report, so a motion that is cut short does not count as
    // having come to rest.
    _settling = false;
    _velocity = {};
    if (_updating) {
        _updating = false;
        unscheduleUpdate();
    }
}

void ScrollView::finishMotion() {
    // The flag is read first because stopMotion() clears it. The delegate is called last, when the
    // view is already idle, so it can start a new motion from the callback.
    bool report = _settling;
    stopMotion();
    if (report && _delegate) {
        RefPtr<ScrollView> keep(this);
        _delegate->scrollViewDidStop(this);
    }
}

void ScrollView::update(float dt) {
    RefPtr<ScrollView> keep(this);
    if (_motion == Motion::Glide) {
        Vec2 mask = axisMask();
        float frames = dt * 60.0f;
        // The power makes the slowing depend on time, not on frame count: a step of 1/30 s is two
        // frames and keeps 0.95 x 0.95 = 0.9025 of the speed. Starting at 600, a 1/60 s step
        // leaves 570 and moves the content 9.5 units.
        _velocity = _velocity * std::pow(kDecelerationPerFrame, frames);
        Vec2 cur = getContentOffset();
        Vec2 next = cur + Vec2(_velocity.x * mask.x, _velocity.y * mask.y) * dt;
        Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
        auto limit = [&](float& pos, float& speed, float l, float h, float m) {
            if (m == 0 || (pos >= l && pos <= h)) return;
            if (_bounceable) {
                // The position may run past the bound, but the speed now keeps only 0.95 x 0.6 =
                // 0.57 per 1/60 s, so the glide soon drops below kStopSpeed and the eased return
                // begins.
                speed *= std::pow(kOutOfBoundsDeceleration, frames);
            } else {
                pos = std::clamp(pos, l, h);
                speed = 0;
            }
        };
        limit(next.x, _velocity.x, lo.x, hi.x, mask.x);
        limit(next.y, _velocity.y, lo.y, hi.y, mask.y);
        if (!(next == cur)) applyOffset(next);
        if (_motion != Motion::Glide) return;  // the delegate changed course
        if (_velocity.length() < kStopSpeed) {
            _velocity = {};
            Vec2 now = getContentOffset();
            // The return inside the bounds is started as settling, so the stop is reported once,
            // at its end and not here.
            if (isOutOfBounds(now))
                startAnimation(clampOffset(now), kBounceDuration, true);
            else
                finishMotion();
        }
        return;
    }
    if (_motion == Motion::Animate) {
        _animElapsed += dt;
        float t = _animDuration > 0 ? std::min(1.0f, _animElapsed / _animDuration) : 1.0f;
        if (t >= 1.0f) {
            applyOffset(_animTo);  // lands exactly
            if (_motion == Motion::Animate) finishMotion();
            return;
        }
        // Fast at first, then slower: half the time covers 1 - 0.5 x 0.5 = 0.75 of the way.
        float eased = 1.0f - (1.0f - t) * (1.0f - t);  // ease out
        applyOffset(Vec2::lerp(_animFrom, _animTo, eased));
        return;
    }
    // Nothing to do: stop asking for frames.
    stopMotion();
}

// ---- behaviour ----------------------------------------------------------------------

void ScrollView::setTouchEnabled(bool on) {
    _touchEnabled = on;
    // A null touch ends the drag whichever finger holds it. Later events from that finger are then
    // ignored, since no drag is active.
    if (!on && _dragging) releaseDrag(true, nullptr);
}

void ScrollView::setClippingToBounds(bool on) { _clipping = on; }

void ScrollView::setZoomScale(float scale) {
    // The limits both default to 1, so zooming has no effect until they are widened. The minimum
    // must not exceed the maximum, as std::clamp requires.
    scale = std::clamp(scale, _minScale, _maxScale);
    if (scale == _container->getScaleX() && scale == _container->getScaleY()) return;
    _container->setScale(scale);
    RefPtr<ScrollView> keep(this);
    if (_delegate) _delegate->scrollViewDidZoom(this);
    // The bounds depend on the scale, so the offset is clamped again. This reports a scroll even
    // when the offset stays the same.
    if (!_dragging && !isMoving()) applyOffset(clampOffset(getContentOffset()));
}

float ScrollView::getZoomScale() const { return _container->getScaleX(); }

Rect ScrollView::getViewRect() const {
    Size v = getViewSize();
    return getNodeToWorldTransform().apply(Rect(0, 0, v.width, v.height));
}

bool ScrollView::isNodeVisible(const Node* node) const {
    if (!node) return false;
    Size s = node->getContentSize();
    // Both rectangles are compared in world space, so scale and offset are taken into account.
    // Only the overlap counts, not the node's own visible flag.
    Rect world = node->getNodeToWorldTransform().apply(Rect(0, 0, s.width, s.height));
    return getViewRect().intersectsRect(world);
}

// ---- life cycle ------------------------------------------------------------------------

void ScrollView::onEnter() {
    Layer::onEnter();
    // Registered on entry: a clean-up drops a node's listeners, and the view
    // may be added again after a removal.
    if (!_listener->isRegistered())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener.get(),
                                                                                              this);
}

void ScrollView::onExit() {
    // A drag left open would make touchBegan() refuse every touch after the view is entered again.
    if (_dragging) releaseDrag(true, nullptr);
    Layer::onExit();
}

void ScrollView::cleanup() {
    Layer::cleanup();
    // If this stayed true, ensureUpdating() would skip scheduling and later motions would never
    // advance. The state is reset directly, without a stop report.
    _updating = false;  // the clean-up dropped the per-frame update
    _motion = Motion::None;
    _settling = false;
    _dragging = false;
    _touchId = -1;
}

// ---- touches ----------------------------------------------------------------------------

bool ScrollView::touchBegan(Touch* touch) {
    if (!_touchEnabled || _dragging || !isVisibleInTree()) return false;
    Size v = getViewSize();
    // The point is tested in the view's own space, so the view's position and scale in the scene
    // do not matter.
    if (!Rect(0, 0, v.width, v.height).containsPoint(convertToNodeSpace(touch->getLocation()))) return false;
    if (_motion != Motion::None) {
        stopMotion();
        if (_delegate) {
            RefPtr<ScrollView> keep(this);
            _delegate->scrollViewGlideInterrupted(this);
        }
    }
    _dragging = true;
    _touchMoved = false;
    _touchId = touch->getId();
    _touchStart = touch->getLocation();
    _samples.clear();
    _samples.push_back({Clock::instance().elapsed(), getContentOffset()});
    return true;
}

void ScrollView::touchMoved(Touch* touch) {
    if (!_dragging || touch->getId() != _touchId) return;
    Vec2 mask = axisMask();
    Vec2 now = convertToNodeSpace(touch->getLocation());
    Vec2 delta;
    if (!_touchMoved) {
        // Only travel along the scrolling axes counts: in a vertical view, a sideways move of 30
        // units leaves the drag unstarted. Once the threshold is passed, the whole distance from
        // the start is applied, so the content catches up with the finger.
        Vec2 fromStart = now - convertToNodeSpace(_touchStart);
        fromStart = {fromStart.x * mask.x, fromStart.y * mask.y};
        if (fromStart.length() < kMoveThreshold) return;
        _touchMoved = true;
        delta = fromStart;
    } else {
        Vec2 d = now - convertToNodeSpace(touch->getPreviousLocation());
        delta = {d.x * mask.x, d.y * mask.y};
    }
    // An animated offset may have been started during the drag; the finger takes over from it.
    if (_motion != Motion::None) stopMotion();
    Vec2 cur = getContentOffset(), lo = minContainerOffset(), hi = maxContainerOffset();
    Vec2 next = cur;
    if (mask.x != 0) next.x = followWithResistance(cur.x, delta.x, lo.x, hi.x, _bounceable);
    if (mask.y != 0) next.y = followWithResistance(cur.y, delta.y, lo.y, hi.y, _bounceable);
    // Samples are recorded even when the offset does not change, so time spent pushing against a
    // bound lowers the release speed.
    double t = Clock::instance().elapsed();
    _samples.push_back({t, next});
    // Keep what the release speed needs (plus one older sample as a base).
    while (_samples.size() > 2 && _samples[1].time < t - kVelocityWindow) _samples.erase(_samples.begin());
    if (!(next == cur)) {
        RefPtr<ScrollView> keep(this);
        applyOffset(next);
    }
}

void ScrollView::touchEnded(Touch* touch) { releaseDrag(false, touch); }
void ScrollView::touchCancelled(Touch* touch) { releaseDrag(true, touch); }

// Ends the drag for a lifted finger, a cancelled touch, disabled touch or leaving the scene. The
// cancelled forms keep a zero velocity but still enter the glide state, so update() brings the
// content back inside its bounds and reports the stop.
void ScrollView::releaseDrag(bool cancelled, Touch* touch) {
    if (!_dragging || (touch && touch->getId() != _touchId)) return;
    _dragging = false;
    _touchId = -1;
    // A touch that never passed the threshold is a tap: it starts no motion and reports no stop.
    if (!_touchMoved) {
        _samples.clear();
        return;
    }
    Vec2 velocity;
    if (!cancelled) {
        double now = Clock::instance().elapsed();
        Vec2 cur = getContentOffset();
        // The first sample inside the window is the base of the speed.
        const Sample* base = nullptr;
        // If the finger rested for longer than the window before lifting, no sample qualifies and
        // the velocity stays zero. Otherwise a base 0.08 s old and 40 units away gives 500 units
        // per second.
        for (const Sample& s : _samples)
            if (s.time >= now - kVelocityWindow - 1e-9) {
                base = &s;
                break;
            }
        // Samples taken at practically the same time would mean dividing by almost zero.
        if (base && now - base->time > 1e-6)
            velocity = (cur - base->offset) / static_cast<float>(now - base->time);
        float speed = velocity.length();
        // Scaling the whole vector caps the speed without changing its direction.
        if (speed > kMaxGlideSpeed) velocity = velocity * (kMaxGlideSpeed / speed);
    }
    _samples.clear();
    Vec2 mask = axisMask();
    _velocity = {velocity.x * mask.x, velocity.y * mask.y};
    _motion = Motion::Glide;
    _settling = true;
    ensureUpdating();
}

}  // namespace engine
