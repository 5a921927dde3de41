/*
 * Animates a Node through actions that blend over a duration, actions that act at once, and
 * wrappers that drive other actions. An action is built by its static create(), gets its target in
 * startWithTarget and is then moved along by update(t), or by step(dt) in RepeatForever. MoveTo,
 * BezierTo, JumpTo and ScaleBy override the start but inherit update, so the parent's protected
 * fields link the two steps. The wrappers hold their children by RefPtr and override stop too,
 * since a child may be under way at that moment. Run state sits in the action itself, so one
 * object follows one run at a time.
 */
#pragma once
// The concrete actions: moves, Bezier paths, jumps, scales, rotations, fades,
// tints, delays, sequences, spawns, repeats, call-backs, removal, hide/show.
// Each has a static create() that answers null on bad arguments.

#include <functional>
#include <vector>

#include "engine/action/Action.h"
#include "engine/base/Math.h"

namespace engine {

class MoveBy : public ActionInterval {
public:
    static RefPtr<MoveBy> create(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _delta, _start;
};

// Has no update of its own: MoveBy::update does the moving from _delta and _start, so
// startWithTarget has to leave both fitting _end. From (10, 0) to an _end of (30, 0) the matching
// _delta is (20, 0).
class MoveTo : public MoveBy {
public:
    static RefPtr<MoveTo> create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;

private:
    Vec2 _end;
};

// The curve's first point is not stored, as it is the node's position at the start. The same
// struct carries offsets for BezierBy and absolute points for BezierTo, so a config can't be
// passed from one to the other unchanged.
struct BezierConfig {
    Vec2 endPosition;
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
};

// A cubic Bezier path relative to the start position.
class BezierBy : public ActionInterval {
public:
    static RefPtr<BezierBy> create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    BezierConfig _config;  // relative to _start
    Vec2 _start;
};

// The same path with absolute control points and end.
class BezierTo : public BezierBy {
public:
    static RefPtr<BezierTo> create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;

private:
    // Kept apart from _config, which the inherited update reads as relative to _start. The offsets
    // depend on where the node stands at the start, so they can't be worked out in create().
    BezierConfig _absolute;
};

class JumpBy : public ActionInterval {
public:
    static RefPtr<JumpBy> create(float duration, Vec2 delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _delta, _start;
    float _height = 0;
    int _jumps = 1;
};

class JumpTo : public JumpBy {
public:
    static RefPtr<JumpTo> create(float duration, Vec2 position, float height, int jumps);
    void startWithTarget(Node* target) override;

private:
    // The absolute landing point; the inherited JumpBy::update knows only _delta, which depends on
    // the position at the start.
    Vec2 _end;
};

class ScaleTo : public ActionInterval {
public:
    static RefPtr<ScaleTo> create(float duration, float scale) { return create(duration, scale, scale); }
    static RefPtr<ScaleTo> create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1;
};

class ScaleBy : public ScaleTo {
public:
    // A create() declared here hides both of ScaleTo's, so this two-argument form has to be
    // repeated for ScaleBy::create(d, s) to compile.
    static RefPtr<ScaleBy> create(float duration, float s) { return create(duration, s, s); }
    static RefPtr<ScaleBy> create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;

private:
    // The factors as given, apart from _endX and _endY, since the end scale depends on the scale
    // at the start: a factor of 2 on a node at 1.5 ends at 3.
    float _byX = 1, _byY = 1;
};

// Rotates to an angle (degrees, clockwise) the short way round.
class RotateTo : public ActionInterval {
public:
    static RefPtr<RotateTo> create(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    // _diff is signed and takes the short way: from 350 to 10 degrees it is +20, not -340.
    float _to = 0, _start = 0, _diff = 0;
};

class RotateBy : public ActionInterval {
public:
    static RefPtr<RotateBy> create(float duration, float delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _delta = 0, _start = 0;
};

class FadeTo : public ActionInterval {
public:
    static RefPtr<FadeTo> create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // Both are unsigned bytes, but subtracting them promotes to int, so a fade from 255 to 0 has a
    // difference of -255 and doesn't wrap.
    uint8_t _to = 255, _from = 255;
};

class FadeIn : public FadeTo {
public:
    static RefPtr<FadeIn> create(float duration);
};

class FadeOut : public FadeTo {
public:
    static RefPtr<FadeOut> create(float duration);
};

class TintTo : public ActionInterval {
public:
    static RefPtr<TintTo> create(float duration, uint8_t r, uint8_t g, uint8_t b);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B _to, _from;
};

class TintBy : public ActionInterval {
public:
    static RefPtr<TintBy> create(float duration, int16_t dr, int16_t dg, int16_t db);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    // Signed and wider than a byte, so that a channel can be lowered and the whole span from -255
    // to 255 fits.
    int16_t _dr = 0, _dg = 0, _db = 0;
    Color3B _from;
};

class DelayTime : public ActionInterval {
public:
    static RefPtr<DelayTime> create(float duration);
};

// Runs its actions one after the other.
class Sequence : public ActionInterval {
public:
    static RefPtr<Sequence> create(std::vector<RefPtr<FiniteTimeAction>> actions);
    // Wraps the arguments in RefPtrs, in order, and hands them to the overload above. The vector
    // fits both overloads equally well and the non-template one then wins, so this doesn't call
    // itself.
    template <class... A>
    static RefPtr<Sequence> create(A&&... actions) {
        return create(std::vector<RefPtr<FiniteTimeAction>>{RefPtr<FiniteTimeAction>(actions)...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<RefPtr<FiniteTimeAction>> _actions;
    // Runs parallel to _actions: for lengths of 1, 2 and 0.5 the starts fall at 0, 1 and 3.
    std::vector<float> _starts;  // start time of each action
    size_t _current = 0;
    bool _currentStarted = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static RefPtr<Spawn> create(std::vector<RefPtr<FiniteTimeAction>> actions);
    template <class... A>
    static RefPtr<Spawn> create(A&&... actions) {
        return create(std::vector<RefPtr<FiniteTimeAction>>{RefPtr<FiniteTimeAction>(actions)...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<RefPtr<FiniteTimeAction>> _actions;
    // One flag for each entry of _actions, needed because children may differ in length: with
    // lengths of 1 and 3 the first is over at a third of the whole.
    std::vector<bool> _finished;
};

// Runs an action `times` times in a row.
class Repeat : public ActionInterval {
public:
    static RefPtr<Repeat> create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    // The one inner action serves all the passes. With 3 passes of 2 seconds the whole takes 6,
    // and t = 0.5 falls halfway through the second pass.
    RefPtr<FiniteTimeAction> _inner;
    unsigned _times = 1;
    unsigned _done = 0;
};

// Runs an interval action again and again until stopped.
class RepeatForever : public Action {
public:
    static RefPtr<RepeatForever> create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    // Works on raw frame time: with no end there is no total duration to turn into a t from 0 to
    // 1.
    void step(float dt) override;
    bool isDone() const override { return false; }

private:
    RefPtr<ActionInterval> _inner;
};

class CallFunc : public ActionInstant {
public:
    static RefPtr<CallFunc> create(std::function<void()> fn);
    void update(float t) override;

private:
    // Owns copies of what the callable captured, for as long as the action lives; captured raw
    // pointers must stay valid until it has run.
    std::function<void()> _fn;
};

// Removes the target from its parent (with clean-up by default).
class RemoveSelf : public ActionInstant {
public:
    static RefPtr<RemoveSelf> create(bool cleanup = true);
    void update(float t) override;

private:
    bool _cleanup = true;
};

class Hide : public ActionInstant {
public:
    static RefPtr<Hide> create();
    void update(float t) override;
};

class Show : public ActionInstant {
public:
    static RefPtr<Show> create();
    void update(float t) override;
};

class ToggleVisibility : public ActionInstant {
public:
    static RefPtr<ToggleVisibility> create();
    void update(float t) override;
};

class Place : public ActionInstant {
public:
    static RefPtr<Place> create(Vec2 position);
    void update(float t) override;

private:
    Vec2 _position;
};

// Eases an interval action's time: t^rate in, 1-(1-t)^rate out, or both.
class EaseRate : public ActionInterval {
public:
    // With a rate of 2, t = 0.5 becomes 0.25 for In and 0.75 for Out. Both keep 0 at 0 and 1 at 1,
    // so easing changes the pace but not the end points.
    enum class Kind { In, Out, InOut, SineIn, SineOut, SineInOut };
    static RefPtr<EaseRate> create(ActionInterval* action, Kind kind, float rate = 2.0f);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    RefPtr<ActionInterval> _inner;
    Kind _kind = Kind::InOut;
    float _rate = 2.0f;
};

}  // namespace engine
