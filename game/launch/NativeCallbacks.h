#pragma once
// The game's handlers for the host's native callbacks, installed into the
// bridge's table (host::Bridge::setNativeHandler) for every native method the
// host calls, including the ones without effect.
//
// The handlers are in place while the game runs: GameLifecycle::start installs
// them before the launch and GameLifecycle::stop takes them out, so a callback
// that arrives between two runs finds no handler and is dropped with one log
// line (host::Bridge::dispatchNative). Where each handler runs is the thread rule of the
// host contract (host/bridge/HostContract.h): the three close callbacks always
// post their work to the main-thread queue; every other handler that changes
// ad or configuration state runs at once on the main thread and is posted
// there from any other thread, or while no main thread is recorded yet
// (before launch).

#include <functional>
#include <thread>

namespace nativecallbacks {

// Installs every handler (idempotent); each handler names its row of the
// contract table, checked when it compiles. Answers false, with a log line,
// when a native method of the contract has no handler.
bool installNativeHandlers();
// Takes the game's handlers out of the bridge's table (others stay).
void removeNativeHandlers();
// The thread the game runs on (recorded at launch; none before).
void setMainThread(std::thread::id id);
std::thread::id mainThread();
bool onMainThread();
// Runs `task` now on the main thread, else posts it there.
void runOnMain(std::function<void()> task);
// Always posts `task` to the main-thread queue.
void postToMain(std::function<void()> task);

}  // namespace nativecallbacks
