#include "engine/base/MainQueue.h"

namespace engine {

MainQueue& MainQueue::instance() {
    static MainQueue queue;
    return queue;
}

void MainQueue::post(std::function<void()> task) {
    if (!task) return;
    std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
    _queued.store(true, std::memory_order_release);
}

size_t MainQueue::drain() {
    // A task posted before this call has set the flag before its lock was
    // released; the acquire load sees it.
    if (!_queued.load(std::memory_order_acquire)) return 0;
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(_mutex);
        batch.swap(_tasks);
        _queued.store(false, std::memory_order_relaxed);
    }
    for (auto& t : batch) t();
    return batch.size();
}

size_t MainQueue::pending() const {
    std::lock_guard lock(_mutex);
    return _tasks.size();
}

void MainQueue::clear() {
    std::lock_guard lock(_mutex);
    _tasks.clear();
    _queued.store(false, std::memory_order_relaxed);
}

}  // namespace engine
