/*
 * Holds callbacks until their time comes, then hands the due ones as one batch to a second thread
 * and blocks until it has dispatched them. The pending list and the clock belong to the main
 * thread and need no lock; the batch and its flags are shared under the mutex.
 */
#include "host/desktop/OwedCallbacks.h"

#include <algorithm>

namespace host::desktop {

OwedCallbacks::OwedCallbacks(double now) : _now(now) {
    _thread = std::thread([this] { hostThread(); });
}

OwedCallbacks::~OwedCallbacks() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _cv.notify_all();
    if (_thread.joinable()) _thread.join();
}

double OwedCallbacks::advanceTo(double now) {
    const double dt = std::max(0.0, now - _now);
    _now = now;
    return dt;
}

void OwedCallbacks::schedule(double delay, const contract::NativeCallback* callback, std::vector<Arg> args,
                             std::function<void()> apply) {
    _pending.push_back({_now + delay, _seq++, callback, std::move(args), std::move(apply)});
}

void OwedCallbacks::deliverDue() {
    std::vector<Event> due;
    std::vector<Event> later;
    // The split is finished before any `apply` runs, so an `apply` may schedule more; even with no
    // delay, that waits for the next call.
    for (Event& e : _pending) (e.due <= _now + 1e-9 ? due : later).push_back(std::move(e));
    _pending = std::move(later);
    if (due.empty()) return;
    std::sort(due.begin(), due.end(),
              [](const Event& a, const Event& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    // All state changes of the batch are made before its first callback goes out.
    for (Event& e : due) {
        if (e.apply) e.apply();
    }
    // The host thread reads through `callback`, so entries without one must go.
    due.erase(std::remove_if(due.begin(), due.end(), [](const Event& e) { return !e.callback; }), due.end());
    dispatchBatch(std::move(due));
}

void OwedCallbacks::dispatchBatch(std::vector<Event> batch) {
    if (batch.empty()) return;
    std::unique_lock<std::mutex> lock(_mutex);
    _batch = std::move(batch);
    _batchReady = true;
    // Cleared here, or the last batch's flag would end the wait at once.
    _batchDone = false;
    _cv.notify_all();
    // The main thread waits: the callbacks land in the game's queue in this order.
    _cv.wait(lock, [this] { return _batchDone || _stop; });
}

void OwedCallbacks::hostThread() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _cv.wait(lock, [this] { return _batchReady || _stop; });
        if (_stop) return;
        std::vector<Event> batch = std::move(_batch);
        _batch.clear();
        _batchReady = false;
        // Dispatch runs unlocked, but the main thread is blocked meanwhile: a callback that waited
        // for it would never return.
        lock.unlock();
        for (const Event& e : batch)
            Bridge::instance().dispatchNative(e.callback->cls, e.callback->method, e.args);
        lock.lock();
        _batchDone = true;
        _cv.notify_all();
    }
}

}  // namespace host::desktop
