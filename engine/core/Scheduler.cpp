#include "engine/core/Scheduler.h"

#include <algorithm>

#include "engine/action/ActionManager.h"
#include "engine/base/MainQueue.h"

namespace engine {

namespace {
// Accumulated float time is compared with this much slack, so that 42 steps of
// 1/60 s reach 0.7 s.
constexpr double kEpsilon = 1e-6;
// A timer never fires more than this many times in one frame (a huge dt after
// a stall must not freeze the game in catch-up).
constexpr int kMaxCatchUp = 16;
}  // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (!callback) return;
    auto& slot = _byTarget[target][key];
    if (slot) {
        slot->alive = false;  // replaced
        _dirty = true;
    }
    auto t = std::make_shared<Timer>();
    t->target = target;
    t->key = key;
    t->callback = std::move(callback);
    t->interval = std::max(0.0f, interval);
    t->delay = std::max(0.0f, delay);
    t->repeat = repeat;
    t->armedFrame = _frame;
    slot = t;
    if (paused) pauseTarget(target);
    t->paused = _paused.count(target) > 0;
    _timers.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    auto kt = it->second.find(key);
    if (kt == it->second.end()) return;
    kt->second->alive = false;
    it->second.erase(kt);
    if (it->second.empty()) _byTarget.erase(it);
    _dirty = true;
}

void Scheduler::unscheduleAllForTarget(void* target) {
    auto it = _byTarget.find(target);
    if (it != _byTarget.end()) {
        for (auto& [k, t] : it->second) t->alive = false;
        _byTarget.erase(it);
        _dirty = true;
    }
    unscheduleUpdate(target);
    _paused.erase(target);
}

void Scheduler::unscheduleAll() {
    for (auto& t : _timers) t->alive = false;
    for (auto& u : _updates) u->alive = false;
    _byTarget.clear();
    _updateByTarget.clear();
    _paused.clear();
    _dirty = true;
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    auto it = _byTarget.find(target);
    return it != _byTarget.end() && it->second.count(key) > 0;
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, Callback callback) {
    unscheduleUpdate(target);
    auto u = std::make_shared<Update>();
    u->target = target;
    u->priority = priority;
    u->seq = ++_updateSeq;
    u->callback = std::move(callback);
    u->armedFrame = _frame;
    _updateByTarget[target] = u;
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), u, [](auto& a, auto& b) {
        return a->priority != b->priority ? a->priority < b->priority : a->seq < b->seq;
    });
    _updates.insert(pos, u);
    if (paused) pauseTarget(target);
    u->paused = _paused.count(target) > 0;
}

void Scheduler::unscheduleUpdate(void* target) {
    auto it = _updateByTarget.find(target);
    if (it == _updateByTarget.end()) return;
    it->second->alive = false;
    _updateByTarget.erase(it);
    _dirty = true;
}

void Scheduler::pauseTarget(void* target) {
    if (_paused.insert(target).second) markPaused(target, true);
}

void Scheduler::resumeTarget(void* target) {
    if (_paused.erase(target) > 0) markPaused(target, false);
}

bool Scheduler::isTargetPaused(void* target) const { return _paused.count(target) > 0; }

// Every live timer and update is in the two indexes (a replaced or
// disarmed one has left them and never runs again).
void Scheduler::markPaused(void* target, bool paused) {
    if (auto it = _byTarget.find(target); it != _byTarget.end())
        for (auto& [key, t] : it->second) t->paused = paused;
    if (auto it = _updateByTarget.find(target); it != _updateByTarget.end()) it->second->paused = paused;
}

void Scheduler::runTimer(Timer& t, double dt) {
    t.elapsed += dt;
    for (int n = 0; n < kMaxCatchUp && t.alive; ++n) {
        double due = (t.fired == 0 && t.delay > 0) ? t.delay : t.interval;
        if (t.elapsed + kEpsilon < due) break;
        double firedAfter = (due > 0) ? due : t.elapsed;
        t.elapsed = (due > 0) ? t.elapsed - due : 0;
        ++t.fired;
        // Finished timers are disarmed before their last call, so that the call
        // can arm the same key again.
        bool last = t.repeat != kRepeatForever && t.fired > t.repeat;
        if (last) unschedule(t.key, t.target);
        // A call that replaces this timer makes a new one: this one, and its
        // callback, stay as they are until the end of the frame.
        t.callback(static_cast<float>(firedAfter));
        if (due <= 0) break;  // every-frame timers fire once a frame
    }
}

void Scheduler::update(float rawDt) {
    ++_frame;
    if (_actions) _actions->beginFrame(_frame);
    const double dt = static_cast<double>(rawDt) * _timeScale;

    // Timers armed during this pass start on the next frame. Timers and
    // updates leave their lists only in compact(), at the end of the frame,
    // so each one lives on through its own call.
    const size_t timerCount = _timers.size();
    for (size_t i = 0; i < timerCount; ++i) {
        Timer& t = *_timers[i];
        if (!t.alive || t.armedFrame >= _frame || t.paused) continue;
        runTimer(t, dt);
    }

    // The updates as they are now (a call may add or reorder them), in a
    // list kept from frame to frame.
    std::vector<Update*> updates = std::move(_updatePass);
    updates.clear();
    for (auto& u : _updates) updates.push_back(u.get());
    for (Update* u : updates) {
        if (!u->alive || u->armedFrame >= _frame || u->paused) continue;
        u->callback(static_cast<float>(dt));
    }
    _updatePass = std::move(updates);

    if (_actions) _actions->update(static_cast<float>(dt));

    if (_dirty) compact();
}

void Scheduler::compact() {
    std::erase_if(_timers, [](auto& t) { return !t->alive; });
    std::erase_if(_updates, [](auto& u) { return !u->alive; });
    _dirty = false;
}

void Scheduler::performFunctionInMainThread(std::function<void()> task) {
    MainQueue::instance().post(std::move(task));
}

}  // namespace engine
