#pragma once
// What the desktop host owes the game, and the thread it calls back from.
//
// Like a phone's SDKs, the desktop host calls back from a thread of its own:
// each native callback it owes is held with its due time on the engine clock,
// and at each frame (main thread) the ones due are handed to the host thread,
// which dispatches them to the bridge's native table while the main thread
// waits. So the game's main-thread hand-over is exercised for real, and a
// headless run on the virtual clock stays deterministic.
//
// Threads: everything but the host thread's dispatch runs on the main thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace host::desktop {

class OwedCallbacks {
public:
    // `now`: the engine clock's seconds when the host starts.
    explicit OwedCallbacks(double now);
    ~OwedCallbacks();
    OwedCallbacks(const OwedCallbacks&) = delete;
    OwedCallbacks& operator=(const OwedCallbacks&) = delete;

    // The simulation's time (engine clock seconds).
    double now() const { return _now; }
    // Moves the time on to `now` (never back); answers the seconds passed.
    double advanceTo(double now);

    // Owes `callback` with `args` after `delay` seconds; `apply` runs on the
    // main thread just before it is dispatched. A null callback is a change
    // of state alone, due at that time (a load the contract reports nothing of).
    void schedule(double delay, const contract::NativeCallback* callback, std::vector<Arg> args,
                  std::function<void()> apply = nullptr);
    // Everything due by now, in due order then in the order it was owed:
    // applied here, then dispatched from the host thread while this one waits.
    void deliverDue();

private:
    struct Event {
        double due;
        uint64_t seq;
        const contract::NativeCallback* callback;
        std::vector<Arg> args;
        std::function<void()> apply;
    };
    void dispatchBatch(std::vector<Event> batch);
    void hostThread();

    double _now;
    uint64_t _seq = 0;
    std::vector<Event> _pending;

    // Hand-over to the host thread.
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Event> _batch;
    bool _batchReady = false, _batchDone = false, _stop = false;
    std::thread _thread;
};

}  // namespace host::desktop
