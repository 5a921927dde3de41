#pragma once
// The game's handlers for the host's native callbacks, installed into the
// bridge's table (host::Bridge::setNativeHandler) for every native method the
// host calls, including the ones without effect.
//
// The handlers are in place from the moment the library is loaded (a static
// initialiser of NativeCallbacks.cpp), so a callback that arrives before launch
// is handled, not dropped. Where each handler runs is the thread rule of the
// host contract (host/bridge/HostContract.h): the three close callbacks always
// post their work to the main-thread queue; every other handler that changes
// ad or configuration state runs at once on the main thread and is posted
// there from any other thread, or while no main thread is recorded yet
// (before launch).

#include <functional>
#include <thread>

namespace nativecallbacks {

// Installs every handler (idempotent; again after host::Bridge::reset).
// Answers false, with a log line, when a handler and the contract disagree.
bool installNativeHandlers();
// The thread the game runs on (recorded at launch; none before).
void setMainThread(std::thread::id id);
std::thread::id mainThread();
bool onMainThread();
// Runs `task` now on the main thread, else posts it there.
void runOnMain(std::function<void()> task);
// Always posts `task` to the main-thread queue.
void postToMain(std::function<void()> task);

}  // namespace nativecallbacks
