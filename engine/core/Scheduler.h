#pragma once
// Timers keyed by (target, key), per-frame updates, and the hand-over to the
// main thread. Arming a key that is already armed replaces the old timer.
//
// Timing rules, so that runs are the same at any frame rate:
//  - a timer armed during a frame starts counting on the next frame;
//  - it fires when its accumulated time reaches its delay or interval, and the
//    remainder carries over (so a 0.5 s repeat under 1/60 s frames fires every
//    30 frames exactly).

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class ActionManager;

class Scheduler {
public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max() - 1;

    Scheduler();
    ~Scheduler();

    // Arms a timer. It fires first after `delay` (when > 0) or after `interval`,
    // then every `interval`, `repeat` more times (kRepeatForever for ever).
    // `paused` pauses the whole target.
    void schedule(Callback callback, void* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    // Repeats for ever every `interval` seconds (0: every frame).
    void schedule(Callback callback, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(callback), target, interval, kRepeatForever, 0.0f, paused, key);
    }
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    bool isScheduled(const std::string& key, void* target) const;

    // A per-frame callback for the target; lower priority runs first, equal
    // priorities in the order they were added. One per target.
    void scheduleUpdate(void* target, int priority, bool paused, Callback callback);
    void unscheduleUpdate(void* target);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Seconds multiplier applied to every dt (1 by default).
    void setTimeScale(float s) { _timeScale = s; }
    float getTimeScale() const { return _timeScale; }

    // One frame: timers, then per-frame updates, then actions.
    void update(float dt);
    uint64_t frame() const { return _frame; }

    // MainQueue::post under the scheduler's name (the one thread-safe
    // hand-over): runs `task` on the main thread at the start of the next frame.
    void performFunctionInMainThread(std::function<void()> task);

    // The action manager stepped at the end of each update.
    void setActionManager(ActionManager* manager) { _actions = manager; }

private:
    struct Timer {
        void* target = nullptr;
        std::string key;
        Callback callback;
        double interval = 0;
        double delay = 0;
        unsigned repeat = 0;
        unsigned fired = 0;
        double elapsed = 0;
        uint64_t armedFrame = 0;
        bool alive = true;
        bool paused = false;  // its target is paused (kept with _paused)
    };
    struct Update {
        void* target = nullptr;
        int priority = 0;
        uint64_t seq = 0;
        Callback callback;
        uint64_t armedFrame = 0;
        bool alive = true;
        bool paused = false;  // its target is paused (kept with _paused)
    };

    void runTimer(Timer& t, double dt);
    void compact();
    // Marks the target's live timers and update paused or running.
    void markPaused(void* target, bool paused);

    std::vector<std::shared_ptr<Timer>> _timers;  // in arming order
    std::unordered_map<void*, std::unordered_map<std::string, std::shared_ptr<Timer>>> _byTarget;
    std::vector<std::shared_ptr<Update>> _updates;  // sorted by (priority, seq)
    std::vector<Update*> _updatePass;               // update()'s list of the frame's updates
    std::unordered_map<void*, std::shared_ptr<Update>> _updateByTarget;
    std::unordered_set<void*> _paused;
    ActionManager* _actions = nullptr;
    float _timeScale = 1.0f;
    uint64_t _frame = 0;
    uint64_t _updateSeq = 0;
    bool _dirty = false;
};

}  // namespace engine
