/*
 * Turns frame time into a normalised t for update(). An interval adds up its dt and passes on the
 * fraction of its duration, while an instant goes straight to 1 and is then done.
 */
#include "engine/action/Action.h"

#include <algorithm>

namespace engine {

namespace {
// Float time compared with slack, so that 60 steps of 1/60 s complete 1 s.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

void Action::startWithTarget(Node* target) { _originalTarget = _target = target; }
void Action::stop() { _target = nullptr; }

bool ActionInterval::initWithDuration(float duration) {
    _duration = std::max(0.0f, duration);
    _elapsed = 0;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
}

void ActionInterval::step(float dt) {
    _elapsed += dt;
    float t = _duration <= 0 ? 1.0f : _elapsed / _duration;
    // Without the slack, rounding in the sum could leave the last step just short and cost one
    // more frame. Within it, update() gets exactly 1.
    if (_elapsed + kTimeEpsilon >= _duration) t = 1.0f;
    update(std::clamp(t, 0.0f, 1.0f));
}

bool ActionInterval::isDone() const { return _elapsed + kTimeEpsilon >= _duration; }

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    _done = true;
    update(1.0f);
}

}  // namespace engine
