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
}

size_t MainQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(_mutex);
        batch.swap(_tasks);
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
}

}  // namespace engine
