/*
 * Routes the host's native callbacks to the game's managers. A constant table pairs rows of the
 * host contract with small functions that unpack the arguments; installNativeHandlers wraps each
 * function according to its row's thread rule and hands it to the bridge. A later host call then
 * reaches the manager either directly or through the main-thread queue. The recorded main-thread
 * id, shared between threads under a mutex, decides which of the two happens for rows marked Main,
 * so until it is set their work is queued.
 */
#include "game/launch/NativeCallbacks.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/ui/MessageBox.h"
#include "game/ads/FBANManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/notifications/LocalNotificationManager.h"
#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace nativecallbacks {

namespace {

// Guards gMainThread: the game's thread writes it at start and stop while host threads may be
// reading it to decide where a callback runs.
std::mutex gThreadMutex;
std::thread::id gMainThread;  // default id: not recorded yet

using host::Arg;
using host::argBool;
using host::argDouble;
using host::argInt;
using host::argText;
using Args = std::vector<Arg>;

using host::contract::NativeCallback;

// Points at the contract's own row, so class, method and thread rule are read from one place and
// cannot drift from it. The function is a plain pointer, so the lambdas in kRows cannot capture
// anything; all they get is the argument list.
struct Row {
    const NativeCallback* callback;  // its row of the contract table
    void (*run)(const Args&);
};

// The contract's rows, looked up while compiling (a name outside the table does not build).
consteval const NativeCallback* fban(std::string_view method) {
    return &host::contract::nativeCallback(host::kFBAudienceNetworkManager, method);
}
consteval const NativeCallback* firebase(std::string_view method) {
    return &host::contract::nativeCallback(host::kFirebaseManager, method);
}
consteval const NativeCallback* activity(std::string_view method) {
    return &host::contract::nativeCallback(host::kAppActivity, method);
}

// One handler for every native method of the host contract
// (host/bridge/HostContract.h), including the ones without effect (the host
// calls them). Where a handler runs is the contract's thread rule.
const Row kRows[] = {
    // ---- FBAudienceNetworkManager ----
    {fban("onRewardedAdLoaded"),
     [](const Args& a) { FBANManager::sharedManager()->onRewardedAdLoaded(argText(a, 0)); }},
    {fban("onRewardedError"),
     [](const Args& a) { FBANManager::sharedManager()->onRewardedError(argText(a, 0), argText(a, 1)); }},
    {fban("onRewardedVideoCompleted"),
     [](const Args& a) {
         // The number comes first and the text second here, while onFireAdMobRewarded below has
         // two texts before its number. The indexes must follow the order in which the host passes
         // the arguments.
         FBANManager::sharedManager()->onRewardedVideoCompleted(argDouble(a, 0), argText(a, 1));
     }},
    {fban("onRewardedVideoClosed"),
     [](const Args& a) { FBANManager::sharedManager()->onRewardedVideoClosed(argText(a, 0)); }},
    // Without effect; they do not even create the manager, so a host thread
    // never races the main one over it.
    {fban("onRewardedAdClicked"), [](const Args&) {}},
    {fban("onRewardedLoggingImpression"), [](const Args&) {}},
    {fban("onInterstitialDismissed"),
     [](const Args&) { FBANManager::sharedManager()->onInterstitialDismissed(); }},
    {fban("onInterstitialDisplayed"), [](const Args&) {}},
    {fban("onError"), [](const Args&) {}},
    {fban("onAdLoaded"), [](const Args&) {}},
    {fban("onAdClicked"), [](const Args&) {}},
    {fban("onLoggingImpression"), [](const Args&) {}},
    {fban("onInterstitialDismissed2"),
     [](const Args&) { FBANManager::sharedManager()->onInterstitialDismissed2(); }},
    {fban("onError2"), [](const Args&) {}},
    {fban("onAdLoaded2"), [](const Args&) {}},
    // ---- FirebaseManager ----
    {firebase("onRemoteFetchComplete"),
     [](const Args& a) { VEXOFirebaseManager::sharedManager()->onRemoteFetchCompleted(argBool(a, 0)); }},
    {firebase("onFireAdMobRewarded"),
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdMobRewarded(argText(a, 0), argText(a, 1),
                                                                   argDouble(a, 2));
     }},
    {firebase("onFireAdmobRewardedVideoAdLoaded"),
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdLoaded(argText(a, 0));
     }},
    {firebase("onFireAdmobRewardedVideoAdFailedToLoad"),
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdFailedToLoad(argText(a, 0));
     }},
    {firebase("onFireAdmobRewardedVideoAdClosed"),
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdClosed(argText(a, 0));
     }},
    {firebase("onFireAdmobRewardedVideoAdOpened"), [](const Args&) {}},
    {firebase("onFireAdmobRewardedVideoStarted"), [](const Args&) {}},
    {firebase("onFireAdmobRewardedVideoCompleted"), [](const Args&) {}},
    {firebase("onFireAdmobRewardedVideoAdLeftApplication"), [](const Args&) {}},
    {firebase("onFireAdmobInterstitial2AdClosed"),
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobInterstitial2AdClosed(argText(a, 0));
     }},
    {firebase("onFireAdmobInterstitial2AdLoaded"), [](const Args&) {}},
    {firebase("onFireAdmobInterstitial2AdFailedToLoad"), [](const Args&) {}},
    {firebase("onFireAdmobInterstitial3AdClosed"),
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobInterstitial3AdClosed(argText(a, 0));
     }},
    {firebase("onFireAdmobInterstitial3AdLoaded"), [](const Args&) {}},
    {firebase("onFireAdmobInterstitial3AdFailedToLoad"), [](const Args&) {}},
    {firebase("onFirebaseMessagingParamsReceived"), [](const Args&) {}},
    {firebase("onFirebaseInAppMessagingParamsReceived"), [](const Args&) {}},
    // ---- AppActivity ----
    {activity("onNotificationClicked"),
     [](const Args& a) {
         LocalNotificationManager::sharedManager()->onNotificationClicked(int(argInt(a, 0)));
     }},
    {activity("onNotificationReceived"),
     [](const Args& a) { LocalNotificationManager::sharedManager()->onNotificationReceived(argText(a, 1)); }},
    {activity("nativeImageDownloaded"),
     [](const Args& a) {
         // A true first argument ends here without effect; only false brings up the box. The post
         // is made by the handler itself, so it holds whatever thread rule the row has.
         if (!argBool(a, 0)) {
             // The host calls from a thread of its own; the box goes up on the main one.
             engine::MainQueue::instance().post([] {
                 engine::MessageBox::show(
                     "There is some problem in downloading the Image. Please try after some time.", "");
             });
         }
     }},
};

}  // namespace

// Passing a default id forgets the thread, as GameLifecycle::stop does. From then on onMainThread
// answers false on every thread and runOnMain queues everything.
void setMainThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(gThreadMutex);
    gMainThread = id;
}

// Hands back a copy, so the lock is held just for the read and a caller can compare ids without
// it.
std::thread::id mainThread() {
    std::lock_guard<std::mutex> lock(gThreadMutex);
    return gMainThread;
}

bool onMainThread() {
    // Read once, so both comparisons below judge the same id even if another thread records a new
    // one in between.
    const std::thread::id main = mainThread();
    // Before launch no thread is the main one: work for it waits in the queue.
    return main != std::thread::id() && main == std::this_thread::get_id();
}

void postToMain(std::function<void()> task) { engine::MainQueue::instance().post(std::move(task)); }

// On the main thread the task has finished when this returns, and it overtakes tasks already
// waiting in the queue. From another thread this returns with the task merely queued, so a caller
// must not count on its effects yet.
void runOnMain(std::function<void()> task) {
    if (onMainThread()) {
        task();
    } else {
        postToMain(std::move(task));
    }
}

// Works in two passes: the first fills the bridge from kRows, the second walks the contract and
// looks for methods left without a handler. Setting a handler again puts an equivalent one in its
// place, which is why a repeated call is harmless.
bool installNativeHandlers() {
    host::Bridge& bridge = host::Bridge::instance();
    bool complete = true;
    for (const Row& row : kRows) {
        const NativeCallback& entry = *row.callback;
        // A local copy lets the lambdas below capture the function pointer by value.
        auto run = row.run;
        switch (entry.thread) {
            // Runs inside the host's call, on whatever thread that is. A function under this rule
            // must do its own locking or posting before it touches shared state.
            case host::contract::Thread::Caller:
                bridge.setNativeHandler(entry.cls, entry.method, [run](const Args& a) { run(a); });
                break;
            case host::contract::Thread::Main:
                // The arguments are copied into the task (texts included)
                // before the host's call returns.
                bridge.setNativeHandler(entry.cls, entry.method,
                                        [run](const Args& a) { runOnMain([run, a] { run(a); }); });
                break;
            // Posts even when the call is already on the main thread, so the work never runs
            // inside the host's own call and keeps its place behind earlier tasks.
            case host::contract::Thread::Queued:
                bridge.setNativeHandler(entry.cls, entry.method,
                                        [run](const Args& a) { postToMain([run, a] { run(a); }); });
                break;
        }
    }
    // The compile-time lookup proves that each name in kRows exists in the contract, but not that
    // each contract method has a row. This pass finds the second kind of gap and goes on after the
    // first one, so that all are logged.
    for (const NativeCallback& entry : host::contract::nativeCallbacks()) {
        if (!bridge.hasNativeHandler(entry.cls, entry.method)) {
            engine::log::error("native", "no handler for %s.%s", entry.cls, entry.method);
            complete = false;
        }
    }
    return complete;
}

// Empties the same entries that installNativeHandlers filled. Tasks already posted by a handler
// stay in the main-thread queue; GameLifecycle::stop clears those afterwards.
void removeNativeHandlers() {
    host::Bridge& bridge = host::Bridge::instance();
    for (const Row& row : kRows) bridge.setNativeHandler(row.callback->cls, row.callback->method, nullptr);
}

}  // namespace nativecallbacks
