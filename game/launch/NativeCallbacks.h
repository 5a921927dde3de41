#pragma once
// The game's handlers for the host's native callbacks, installed into the
// bridge's table (host::Bridge::setNativeHandler) for every native method the
// host calls, including the ones without effect.
//
// Threads: the three close callbacks (onRewardedVideoClosed,
// onInterstitialDismissed, onFireAdmobRewardedVideoAdClosed) always post their
// work to the main-thread queue. Every other handler that changes ad or
// configuration state runs at once when called on the main thread and is
// posted to the main-thread queue otherwise.

#include <functional>
#include <thread>

namespace nativecallbacks {

// Installs every handler (idempotent). Records the calling thread as the main
// thread unless one was recorded already.
void installNativeHandlers();
// The thread the game runs on (recorded at launch).
void setMainThread(std::thread::id id);
std::thread::id mainThread();
bool onMainThread();
// Runs `task` now on the main thread, else posts it there.
void runOnMain(std::function<void()> task);
// Always posts `task` to the main-thread queue.
void postToMain(std::function<void()> task);

}  // namespace nativecallbacks
