#pragma once
// The run-on-main-thread queue: the one engine call that is safe from any
// thread. The frame loop drains it first thing each frame.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainQueue {
public:
    static MainQueue& instance();

    // Thread-safe. The task runs on the main thread at the start of the next frame.
    void post(std::function<void()> task);
    // Main thread: runs every task posted before the call, in order. Tasks
    // posted while draining run on the next drain. Answers how many ran.
    size_t drain();
    size_t pending() const;
    // Drops every pending task.
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
    // Whether _tasks may hold a task: set under the lock by post, cleared
    // under it when the tasks are taken, so a drain with nothing posted
    // takes no lock.
    std::atomic<bool> _queued{false};
};

}  // namespace engine
