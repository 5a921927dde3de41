/*
 * Runs the frame loop and keeps the scene stack, whose last entry is the running scene. A frame
 * advances the clock, runs queued tasks, updates the scheduler, steps physics, draws, and last
 * empties the release pool, which keeps retired scenes alive until then. Scene changes take effect
 * at once, inside the call. The frame and design sizes determine the visible area, the viewport
 * and the scale passed to the texture cache.
 */
#include "engine/core/Director.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/action/ActionManager.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
Director* g_director = nullptr;
}

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

// Unlike getInstance, this does not create a director, and it answers null once shutdown has
// begun.
Director* Director::peek() { return (g_director && !g_director->_shuttingDown) ? g_director : nullptr; }

void Director::destroyInstance() {
    if (!g_director) return;
    Director* d = g_director;
    // End the scenes while the services still exist, so nodes clean up.
    while (!d->_stack.empty()) {
        // Keeps the scene alive through its exit and cleanup after it has left the stack.
        RefPtr<Scene> top = d->_stack.back();
        d->_stack.pop_back();
        if (top->isRunning()) top->onExit();
        top->cleanup();
    }
    // Must come before the flag is set, so that destructors run here still find the director
    // through peek.
    d->drainReleasePool();
    d->_shuttingDown = true;
    TextureCache::setFrameScale(0);
    d->_actionManager->removeAllActions();
    d->_eventDispatcher->removeAllEventListeners();
    d->_scheduler->unscheduleAll();
    delete d;
    // Cleared last, so getInstance cannot create a second director while the first is being
    // deleted.
    g_director = nullptr;
}

Director::Director()
    : _scheduler(std::make_unique<Scheduler>()),
      _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()) {
    _scheduler->setActionManager(_actionManager.get());
    publishFrameScale();
}

Director::~Director() = default;

// ---- resolution -------------------------------------------------------------

void Director::setFrameSize(float w, float h) {
    // Both sizes end up as divisors in the scale calculations, so bad ones are refused and the
    // previous size stays.
    if (w <= 0 || h <= 0) {
        log::error("director", "frame size %gx%g ignored", w, h);
        return;
    }
    _frameSize = {w, h};
    updateVisibleSize();
}

// Unlike setFrameSize, this keeps the visible size, so the layout stands and the spare frame area
// is left around it. A visible 800x600 in a 1920x1080 frame gives s = 1.8 and a 1440x1080 viewport
// starting at x = 240.
void Director::resizeFrame(float w, float h) {
    if (w <= 0 || h <= 0) {
        log::error("director", "frame size %gx%g ignored", w, h);
        return;
    }
    _frameSize = {w, h};
    // The laid-out area, scaled to fit, centred; whole pixels so that its
    // edges are sharp.
    const float s = std::min(w / _visibleSize.width, h / _visibleSize.height);
    // The min keeps rounding from pushing the viewport past the frame.
    const float vw = std::min(w, std::round(_visibleSize.width * s));
    const float vh = std::min(h, std::round(_visibleSize.height * s));
    _viewport = Rect(std::floor((w - vw) / 2), std::floor((h - vh) / 2), vw, vh);
    publishFrameScale();
}

void Director::setDesignResolutionSize(float w, float h) {
    if (w <= 0 || h <= 0) {
        log::error("director", "design size %gx%g ignored", w, h);
        return;
    }
    _designSize = {w, h};
    updateVisibleSize();
}

void Director::updateVisibleSize() {
    // The design height is kept and the width follows the frame's shape: height 600 in a 1920x1080
    // frame gives a width of about 1066.7. The design width plays no part.
    _visibleSize = {_designSize.height * _frameSize.width / _frameSize.height, _designSize.height};
    _viewport = Rect(0, 0, _frameSize.width, _frameSize.height);
    publishFrameScale();
}

float Director::getFrameScale() const { return _viewport.size.height / _visibleSize.height; }

// The texture cache picks picture densities by it and asks nobody for it.
void Director::publishFrameScale() const { TextureCache::setFrameScale(getFrameScale()); }

Vec2 Director::convertFrameToDesign(Vec2 p) const {
    float s = getFrameScale();
    // Frame y runs down and design y runs up, hence the flip before the viewport offset is
    // removed. With a 1080-high frame, scale 1.8 and a viewport at (240, 0), the point (240, 1080)
    // becomes (0, 0).
    return {(p.x - _viewport.origin.x) / s, (_frameSize.height - p.y - _viewport.origin.y) / s};
}

// ---- frame loop ---------------------------------------------------------------

void Director::stepFrame(double dt) {
    if (!_animating) return;
    if (dt < 0) dt = 0;
    // Comes before the tasks and updates so that they read this frame's time.
    Clock::instance().advance(dt);
    _deltaTime = static_cast<float>(dt);
    ++_frames;
    MainQueue::instance().drain();
    _scheduler->update(static_cast<float>(dt));
    if (Scene* s = getRunningScene()) {
        // Holds the scene until the step returns, in case something in it changes the stack.
        RefPtr<Scene> keep = s;
        // Physics slows with the scheduler: a dt of 0.016 at time scale 0.5 steps 0.008.
        keep->stepPhysics(static_cast<float>(dt) * _scheduler->getTimeScale());
    }
    drawScene();
    drainReleasePool();
}

void Director::drawScene() {
    // Without a renderer, frames still update but draw nothing.
    if (!_renderer) return;
    _renderer->setView({_visibleSize, _frameSize, _viewport});
    _renderer->beginFrame();
    if (Scene* s = getRunningScene()) s->visit(_renderer, AffineTransform::identity());
    if (_overlay) _overlay->visit(_renderer, AffineTransform::identity());
    _renderer->endFrame();
}

void Director::setOverlay(Node* overlay) { _overlay = overlay; }

void Director::releaseLater(Ref* object) {
    if (object) _releasePool.emplace_back(object);
}

void Director::drainReleasePool() {
    // Releasing may release more (a panel's children); loop until empty.
    while (!_releasePool.empty()) {
        // Moved out first, so that a destructor calling releaseLater adds to the member and not to
        // the container being cleared.
        auto pool = std::move(_releasePool);
        _releasePool.clear();
        pool.clear();
    }
}

// ---- scene stack ----------------------------------------------------------------

Scene* Director::getRunningScene() const { return _stack.empty() ? nullptr : _stack.back().get(); }

// A scene that leaves the stack: stopped, cleaned up, released at frame end.
void Director::retire(const RefPtr<Scene>& scene) {
    // A scene covered by pushScene has already had its onExit; the check avoids a second one.
    if (scene->isRunning()) scene->onExit();
    scene->cleanup();
    releaseLater(scene.get());
}

void Director::enter(Scene* scene) {
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

bool Director::acceptScene(Scene* scene, const char* what) {
    if (scene) return true;
    assert(false && "null scene");
    log::error("director", "%s: null scene ignored", what);
    return false;
}

void Director::notify(SceneOp op, Scene* scene) {
    // Another screen: its first frame is drawn whole.
    if (_renderer) _renderer->invalidate();
    // Callers have changed the stack by now, so the observer gets the new depth.
    if (_sceneObserver) _sceneObserver(op, scene, _stack.size());
}

void Director::runWithScene(Scene* scene) {
    if (!acceptScene(scene, "runWithScene")) return;
    // With a scene already on the stack this is a replacement, and the observer hears Replace
    // instead of Run.
    if (!_stack.empty()) {
        replaceScene(scene);
        return;
    }
    _stack.emplace_back(scene);
    enter(scene);
    notify(SceneOp::Run, scene);
}

void Director::pushScene(Scene* scene) {
    if (!acceptScene(scene, "pushScene")) return;
    // The covered scene is stopped but not cleaned up, because popScene will enter it again.
    if (Scene* covered = getRunningScene()) covered->onExit();
    _stack.emplace_back(scene);
    enter(scene);
    notify(SceneOp::Push, scene);
}

void Director::popScene() {
    if (_stack.empty()) {
        assert(false && "popScene: empty scene stack");
        log::error("director", "popScene on an empty stack ignored");
        return;
    }
    RefPtr<Scene> top = _stack.back();
    _stack.pop_back();
    retire(top);
    notify(SceneOp::Pop, top.get());
    // The observer has heard of the pop before the uncovered scene enters; with nothing left to
    // show, end is called.
    if (Scene* next = getRunningScene())
        enter(next);
    else
        end();
}

void Director::popToRootScene() {
    if (_stack.size() <= 1) return;
    while (_stack.size() > 1) {
        RefPtr<Scene> top = _stack.back();
        _stack.pop_back();
        retire(top);
        notify(SceneOp::Pop, top.get());
    }
    // The scenes in between are retired without being entered, and the root enters once. From a
    // depth of 4 the observer hears three pops, at depths 3, 2 and 1.
    enter(getRunningScene());
}

void Director::replaceScene(Scene* scene) {
    if (!acceptScene(scene, "replaceScene")) return;
    if (_stack.empty()) {
        runWithScene(scene);
        return;
    }
    RefPtr<Scene> old = _stack.back();
    _stack.pop_back();
    // The old scene exits before the new one is on the stack, so during its exit getRunningScene
    // answers the scene beneath, or null.
    retire(old);
    _stack.emplace_back(scene);
    enter(scene);
    notify(SceneOp::Replace, scene);
}

}  // namespace engine
