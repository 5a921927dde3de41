/*
 * Implements the concrete actions: moves, scales, rotations, fades, tints, instants, and the
 * composites that run other actions. Creation stores the parameters, startWithTarget() reads the
 * node's current state, and update() computes the new state from that start and t, so uneven
 * frames add no drift. Most composites drive their children through startWithTarget(), update()
 * and stop() with a t of their own, and do not call a child's step(); RepeatForever is the
 * exception and does step its child. Since a child's callback may stop the whole composite, they
 * compare _target with the value saved on entry before going on.
 */
#include "engine/action/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"

namespace engine {

namespace {
// Slack in seconds at the boundaries between children, so that rounding in t * _duration does not
// hold a child back for another frame.
constexpr float kEps = 1e-5f;

// Rounds to the nearest value instead of cutting off: from 0 to 255 at t = 0.5 gives 127.5, stored
// as 128. For t in [0, 1] the result lies between a and b and fits a byte.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    return static_cast<uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
}
// Clamps before narrowing, so 300 becomes 255 and -20 becomes 0 instead of wrapping around.
uint8_t clampByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

// ---- moves ----------------------------------------------------------------

RefPtr<MoveBy> MoveBy::create(float duration, Vec2 delta) {
    RefPtr<MoveBy> a(new MoveBy());
    a->initWithDuration(duration);
    a->_delta = delta;
    return a;
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

// Places the node relative to the stored start: from x = 10 with a delta of 100, t = 0.25 gives
// 35. Positions set by others meanwhile are overwritten, so two moves on one node do not add up.
void MoveBy::update(float t) {
    if (_target) _target->setPosition(_start + _delta * t);
}

RefPtr<MoveTo> MoveTo::create(float duration, Vec2 position) {
    RefPtr<MoveTo> a(new MoveTo());
    a->initWithDuration(duration);
    a->_end = position;
    return a;
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Needs the _start that the base call has just read. It is worked out at every start, so a
    // repeated MoveTo that begins at its end point has a zero delta and stays there.
    _delta = _end - _start;
}

// ---- Bezier ---------------------------------------------------------------

namespace {
// Cubic Bezier for one coordinate: a at t = 0, d at t = 1, with b and c pulling the curve between
// them. With 0, 0, 100, 100 and t = 0.5 the result is 37.5 + 12.5 = 50.
float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}
}  // namespace

RefPtr<BezierBy> BezierBy::create(float duration, const BezierConfig& config) {
    RefPtr<BezierBy> a(new BezierBy());
    a->initWithDuration(duration);
    a->_config = config;
    return a;
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

// The curve begins at 0 because the control points and the end are offsets from _start.
void BezierBy::update(float t) {
    if (!_target) return;
    float x = bezierAt(0, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, t);
    float y = bezierAt(0, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, t);
    _target->setPosition(_start + Vec2(x, y));
}

RefPtr<BezierTo> BezierTo::create(float duration, const BezierConfig& config) {
    RefPtr<BezierTo> a(new BezierTo());
    a->initWithDuration(duration);
    a->_absolute = config;
    return a;
}

void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    // The absolute points stay untouched in _absolute and the offsets are derived anew at each
    // start. Converting them in place would subtract a start position again on every repeat.
    _config.controlPoint_1 = _absolute.controlPoint_1 - _start;
    _config.controlPoint_2 = _absolute.controlPoint_2 - _start;
    _config.endPosition = _absolute.endPosition - _start;
}

// ---- jumps ----------------------------------------------------------------

RefPtr<JumpBy> JumpBy::create(float duration, Vec2 delta, float height, int jumps) {
    // A null result can still be handed to Sequence or Spawn, which leave out null children.
    if (jumps < 1) return nullptr;
    RefPtr<JumpBy> a(new JumpBy());
    a->initWithDuration(duration);
    a->_delta = delta;
    a->_height = height;
    a->_jumps = jumps;
    return a;
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void JumpBy::update(float t) {
    if (!_target) return;
    // The fraction is the progress within the current hop, and 4 * frac * (1 - frac) is a parabola
    // that peaks at 1 halfway. With 2 jumps and height 50, t = 0.25 gives frac = 0.5: the full 50,
    // plus a quarter of _delta.y.
    float frac = std::fmod(t * _jumps, 1.0f);
    if (t >= 1.0f) frac = 0;
    float y = _height * 4 * frac * (1 - frac) + _delta.y * t;
    _target->setPosition(_start + Vec2(_delta.x * t, y));
}

RefPtr<JumpTo> JumpTo::create(float duration, Vec2 position, float height, int jumps) {
    if (jumps < 1) return nullptr;
    RefPtr<JumpTo> a(new JumpTo());
    a->initWithDuration(duration);
    a->_end = position;
    a->_height = height;
    a->_jumps = jumps;
    return a;
}

void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    _delta = _end - _start;
}

// ---- scale and rotation ---------------------------------------------------

RefPtr<ScaleTo> ScaleTo::create(float duration, float sx, float sy) {
    RefPtr<ScaleTo> a(new ScaleTo());
    a->initWithDuration(duration);
    a->_endX = sx;
    a->_endY = sy;
    return a;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + (_endX - _startX) * t);
    _target->setScaleY(_startY + (_endY - _startY) * t);
}

RefPtr<ScaleBy> ScaleBy::create(float duration, float sx, float sy) {
    RefPtr<ScaleBy> a(new ScaleBy());
    a->initWithDuration(duration);
    a->_byX = sx;
    a->_byY = sy;
    return a;
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // The factors apply to the scale found at each start, so repeating a ScaleBy of 2 takes a node
    // from 1 to 2 and then to 4.
    _endX = _startX * _byX;
    _endY = _startY * _byY;
}

RefPtr<RotateTo> RotateTo::create(float duration, float angle) {
    RefPtr<RotateTo> a(new RotateTo());
    a->initWithDuration(duration);
    a->_to = angle;
    return a;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Bring the start into (-360, 360) and turn the short way.
    _start = std::fmod(target->getRotation(), 360.0f);
    _diff = _to - _start;
    // From 350 to 10 the difference is -340, which becomes +20. The node then ends at 370, the
    // same direction as 10 but not the same number.
    if (_diff > 180) _diff -= 360;
    if (_diff < -180) _diff += 360;
}

void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _diff * t);
}

RefPtr<RotateBy> RotateBy::create(float duration, float delta) {
    RefPtr<RotateBy> a(new RotateBy());
    a->initWithDuration(duration);
    a->_delta = delta;
    return a;
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The angle is not reduced here, so a delta of 720 really makes two full turns.
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

// ---- fades and tints ------------------------------------------------------

RefPtr<FadeTo> FadeTo::create(float duration, uint8_t opacity) {
    RefPtr<FadeTo> a(new FadeTo());
    a->initWithDuration(duration);
    a->_to = opacity;
    return a;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target) _target->setOpacity(lerpByte(_from, _to, t));
}

// Sets only the goal. The fade begins at the opacity the node has when the action starts, so a
// node already at 255 shows no change.
RefPtr<FadeIn> FadeIn::create(float duration) {
    RefPtr<FadeIn> a(new FadeIn());
    a->initWithDuration(duration);
    a->_to = 255;
    return a;
}

RefPtr<FadeOut> FadeOut::create(float duration) {
    RefPtr<FadeOut> a(new FadeOut());
    a->initWithDuration(duration);
    a->_to = 0;
    return a;
}

RefPtr<TintTo> TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    RefPtr<TintTo> a(new TintTo());
    a->initWithDuration(duration);
    a->_to = {r, g, b};
    return a;
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintTo::update(float t) {
    if (!_target) return;
    _target->setColor(
        {lerpByte(_from.r, _to.r, t), lerpByte(_from.g, _to.g, t), lerpByte(_from.b, _to.b, t)});
}

RefPtr<TintBy> TintBy::create(float duration, int16_t dr, int16_t dg, int16_t db) {
    RefPtr<TintBy> a(new TintBy());
    a->initWithDuration(duration);
    a->_dr = dr;
    a->_dg = dg;
    a->_db = db;
    return a;
}

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

// Only the written colour is clamped, not the sum behind it: a channel at 0 with a change of 300
// reaches 255 at t = 0.85 and stays there.
void TintBy::update(float t) {
    if (!_target) return;
    _target->setColor(
        {clampByte(_from.r + _dr * t), clampByte(_from.g + _dg * t), clampByte(_from.b + _db * t)});
}

RefPtr<DelayTime> DelayTime::create(float duration) {
    RefPtr<DelayTime> a(new DelayTime());
    a->initWithDuration(duration);
    return a;
}

// ---- composition ----------------------------------------------------------

RefPtr<Sequence> Sequence::create(std::vector<RefPtr<FiniteTimeAction>> actions) {
    // Null children are dropped before the start times are laid out; if none is left, there is no
    // sequence.
    std::erase(actions, nullptr);
    if (actions.empty()) return nullptr;
    RefPtr<Sequence> a(new Sequence());
    float total = 0;
    for (auto& child : actions) {
        // Each child starts where the ones before it end: durations 1, 0 and 2 give starts 0, 1
        // and 1, and a total of 3.
        a->_starts.push_back(total);
        total += child->getDuration();
    }
    a->initWithDuration(total);
    a->_actions = std::move(actions);
    return a;
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

// Only the current child can still be running, as update() stops each finished one before moving
// on. Clearing the flag keeps a second stop() from reaching the child again.
void Sequence::stop() {
    if (_currentStarted && _current < _actions.size()) _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

// Finishes every child whose end has passed, in order, then gives the current one its share. With
// durations 1, 0 and 2, a jump from 0.9 s to 1.5 s completes the first, runs the second, and
// starts the third at (1.5 - 1) / 2 = 0.25. So a long frame skips no child.
void Sequence::update(float t) {
    const float now = t * _duration;
    Node* target = _target;
    while (_current < _actions.size() && _target == target && target) {
        FiniteTimeAction* child = _actions[_current].get();
        if (!_currentStarted) {
            child->startWithTarget(target);
            _currentStarted = true;
        }
        const float start = _starts[_current];
        const float d = child->getDuration();
        // At t = 1 all remaining children are completed, whatever rounding did to their start
        // times.
        if (t >= 1.0f || now + kEps >= start + d) {
            child->update(1.0f);
            if (_target != target) return;  // the child stopped us
            child->stop();
            _currentStarted = false;
            ++_current;
            continue;
        }
        child->update(d > 0 ? (now - start) / d : 1.0f);
        break;
    }
}

RefPtr<Spawn> Spawn::create(std::vector<RefPtr<FiniteTimeAction>> actions) {
    std::erase(actions, nullptr);
    if (actions.empty()) return nullptr;
    RefPtr<Spawn> a(new Spawn());
    float longest = 0;
    for (auto& child : actions) longest = std::max(longest, child->getDuration());
    a->initWithDuration(longest);
    a->_actions = std::move(actions);
    return a;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // One flag per child records that it has already been stopped, so neither update() nor stop()
    // touches it again in this run.
    _finished.assign(_actions.size(), false);
    for (auto& child : _actions) child->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i)
        if (i < _finished.size() && !_finished[i]) _actions[i]->stop();
    _finished.assign(_actions.size(), true);
    ActionInterval::stop();
}

// Children run side by side on their own durations. With 1 s and 3 s, t = 0.5 means 1.5 s: the
// first gets 1 and is stopped, the second gets 0.5.
void Spawn::update(float t) {
    const float now = t * _duration;
    Node* target = _target;
    for (size_t i = 0; i < _actions.size() && _target == target && target; ++i) {
        if (_finished[i]) continue;
        const float d = _actions[i]->getDuration();
        float ct = (d <= 0 || t >= 1.0f || now + kEps >= d) ? 1.0f : now / d;
        _actions[i]->update(ct);
        // If the child's update() stopped the spawn, stop() has already handled the children and
        // set their flags.
        if (ct >= 1.0f && _target == target) {
            _finished[i] = true;
            _actions[i]->stop();
        }
    }
}

RefPtr<Repeat> Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action || times == 0) return nullptr;
    RefPtr<Repeat> a(new Repeat());
    a->initWithDuration(action->getDuration() * static_cast<float>(times));
    a->_inner = action;
    a->_times = times;
    return a;
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _done = 0;
    _inner->startWithTarget(target);
}

// After the last run the inner action is already stopped, so it is stopped here only when a run is
// still open. Setting _done to _times makes a second call harmless to it.
void Repeat::stop() {
    if (_done < _times) _inner->stop();
    _done = _times;
    ActionInterval::stop();
}

void Repeat::update(float t) {
    const float now = t * _duration;
    const float d = _inner->getDuration();
    Node* target = _target;
    while (_done < _times && _target == target && target) {
        const float end = d * static_cast<float>(_done + 1);
        if (t >= 1.0f || now + kEps >= end) {
            _inner->update(1.0f);
            if (_target != target) return;
            _inner->stop();
            ++_done;
            // Restarting makes the inner action read the node's state again, which is how relative
            // actions build on the run before. After the last run it is left stopped.
            if (_done < _times) _inner->startWithTarget(target);
            continue;
        }
        _inner->update(d > 0 ? (now - d * static_cast<float>(_done)) / d : 1.0f);
        break;
    }
}

RefPtr<RepeatForever> RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    RefPtr<RepeatForever> a(new RepeatForever());
    a->_inner = action;
    return a;
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    Action::stop();
}

// Unlike the other composites this has no total length to take a fraction of, so the inner action
// keeps its own time through step().
void RepeatForever::step(float dt) {
    Node* target = _target;
    _inner->step(dt);
    if (_target != target || !target) return;
    if (_inner->isDone()) {
        // Must be read before the restart, which sets the elapsed time back to 0. With a 1 s
        // action at 1.25 s, the next run begins 0.25 s in, so the loop keeps its pace.
        float over = _inner->getElapsed() - _inner->getDuration();
        _inner->stop();
        _inner->startWithTarget(target);
        // There is one restart per step at most. Surplus longer than a run stays in the inner
        // action's elapsed time and is carried on by the next step.
        if (over > kEps) _inner->step(over);
    }
}

// ---- instants -------------------------------------------------------------

RefPtr<CallFunc> CallFunc::create(std::function<void()> fn) {
    RefPtr<CallFunc> a(new CallFunc());
    a->_fn = std::move(fn);
    return a;
}

void CallFunc::update(float) {
    if (_fn) {
        auto fn = _fn;  // the call may release this action
        fn();
    }
}

RefPtr<RemoveSelf> RemoveSelf::create(bool cleanup) {
    RefPtr<RemoveSelf> a(new RemoveSelf());
    a->_cleanup = cleanup;
    return a;
}

// When the removal also stops an enclosing sequence, that sequence sees its changed _target after
// this call and leaves its loop.
void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}

RefPtr<Hide> Hide::create() { return RefPtr<Hide>(new Hide()); }
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}

RefPtr<Show> Show::create() { return RefPtr<Show>(new Show()); }
void Show::update(float) {
    if (_target) _target->setVisible(true);
}

RefPtr<ToggleVisibility> ToggleVisibility::create() {
    return RefPtr<ToggleVisibility>(new ToggleVisibility());
}
// Flips on every call, so it depends on getting one update() per run. ActionInstant::step(),
// Sequence, Spawn and Repeat each give a zero-length child just that.
void ToggleVisibility::update(float) {
    if (_target) _target->setVisible(!_target->isVisible());
}

RefPtr<Place> Place::create(Vec2 position) {
    RefPtr<Place> a(new Place());
    a->_position = position;
    return a;
}
void Place::update(float) {
    if (_target) _target->setPosition(_position);
}

// ---- easing ---------------------------------------------------------------

RefPtr<EaseRate> EaseRate::create(ActionInterval* action, Kind kind, float rate) {
    if (!action) return nullptr;
    RefPtr<EaseRate> a(new EaseRate());
    // Easing bends the progress, not the length: the wrapper lasts as long as the inner action.
    a->initWithDuration(action->getDuration());
    a->_inner = action;
    a->_kind = kind;
    a->_rate = rate;
    return a;
}

void EaseRate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void EaseRate::stop() {
    _inner->stop();
    ActionInterval::stop();
}

// Maps linear progress to eased progress and passes it to the inner action. With rate 2 at t =
// 0.5, In gives 0.25 and Out gives 0.75.
void EaseRate::update(float t) {
    float e = t;
    switch (_kind) {
        case Kind::In:
            e = std::pow(t, _rate);
            break;
        case Kind::Out:
            e = 1 - std::pow(1 - t, _rate);
            break;
        case Kind::InOut:
            // Two mirrored halves that meet at 0.5: with rate 2, t = 0.25 gives 0.125 and t = 0.75
            // gives 0.875.
            e = t < 0.5f ? 0.5f * std::pow(2 * t, _rate) : 1 - 0.5f * std::pow(2 * (1 - t), _rate);
            break;
        case Kind::SineIn:
            e = 1 - std::cos(t * kPi / 2);
            break;
        case Kind::SineOut:
            e = std::sin(t * kPi / 2);
            break;
        case Kind::SineInOut:
            e = -0.5f * (std::cos(kPi * t) - 1);
            break;
    }
    // The end is passed as exactly 1, since a rounded curve value could fall just short and an
    // inner Sequence, Spawn or Repeat relies on 1 to complete its children.
    _inner->update(t >= 1.0f ? 1.0f : e);
}

}  // namespace engine
