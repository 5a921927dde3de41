#include "game/launch/NativeCallbacks.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "game/ads/FBANManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/notifications/LocalNotificationManager.h"
#include "host/bridge/HostBridge.h"

namespace nativecallbacks {

namespace {

std::mutex gThreadMutex;
std::thread::id gMainThread;  // default id: not recorded yet

using host::Arg;
using host::argBool;
using host::argDouble;
using host::argInt;
using host::argText;
using Args = std::vector<Arg>;

enum class Thread { Caller, Main, MainAlways };

struct Row {
    const char* cls;
    const char* method;
    Thread thread;
    void (*run)(const Args&);
};

// Handlers without effect still exist (the host calls them). The ones that
// change ad or config state are marked Main: they run at once on the main
// thread and are queued there from any other thread. The three close
// callbacks always go through the queue.
const Row kRows[] = {
    // ---- FBAudienceNetworkManager ----
    {host::kFBAudienceNetworkManager, "onRewardedAdLoaded", Thread::Main,
     [](const Args& a) { FBANManager::sharedManager()->onRewardedAdLoaded(argText(a, 0)); }},
    {host::kFBAudienceNetworkManager, "onRewardedError", Thread::Main,
     [](const Args& a) { FBANManager::sharedManager()->onRewardedError(argText(a, 0), argText(a, 1)); }},
    {host::kFBAudienceNetworkManager, "onRewardedVideoCompleted", Thread::Main,
     [](const Args& a) {
         FBANManager::sharedManager()->onRewardedVideoCompleted(argDouble(a, 0), argText(a, 1));
     }},
    {host::kFBAudienceNetworkManager, "onRewardedVideoClosed", Thread::MainAlways,
     [](const Args& a) { FBANManager::sharedManager()->onRewardedVideoClosed(argText(a, 0)); }},
    // Without effect; they do not even create the manager, so a host thread
    // never races the main one over it.
    {host::kFBAudienceNetworkManager, "onRewardedAdClicked", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onRewardedLoggingImpression", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onInterstitialDismissed", Thread::MainAlways,
     [](const Args&) { FBANManager::sharedManager()->onInterstitialDismissed(); }},
    {host::kFBAudienceNetworkManager, "onInterstitialDisplayed", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onError", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onAdLoaded", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onAdClicked", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onLoggingImpression", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onInterstitialDismissed2", Thread::Main,
     [](const Args&) { FBANManager::sharedManager()->onInterstitialDismissed2(); }},
    {host::kFBAudienceNetworkManager, "onError2", Thread::Caller, [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onAdLoaded2", Thread::Caller, [](const Args&) {}},
    // ---- FirebaseManager ----
    {host::kFirebaseManager, "onRemoteFetchComplete", Thread::Main,
     [](const Args& a) { VEXOFirebaseManager::sharedManager()->onRemoteFetchCompleted(argBool(a, 0)); }},
    {host::kFirebaseManager, "onFireAdMobRewarded", Thread::Main,
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdMobRewarded(argText(a, 0), argText(a, 1),
                                                                   argDouble(a, 2));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdLoaded", Thread::Main,
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdLoaded(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdFailedToLoad", Thread::Main,
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdFailedToLoad(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdClosed", Thread::MainAlways,
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdClosed(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdOpened", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoStarted", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoCompleted", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdLeftApplication", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial2AdClosed", Thread::Main,
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobInterstitial2AdClosed(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobInterstitial2AdLoaded", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial2AdFailedToLoad", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial3AdClosed", Thread::Main,
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobInterstitial3AdClosed(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobInterstitial3AdLoaded", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial3AdFailedToLoad", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFirebaseMessagingParamsReceived", Thread::Caller, [](const Args&) {}},
    {host::kFirebaseManager, "onFirebaseInAppMessagingParamsReceived", Thread::Caller, [](const Args&) {}},
    // ---- AppActivity ----
    {host::kAppActivity, "onNotificationClicked", Thread::Caller,
     [](const Args& a) {
         LocalNotificationManager::sharedManager()->onNotificationClicked(int(argInt(a, 0)));
     }},
    {host::kAppActivity, "onNotificationReceived", Thread::Caller,
     [](const Args& a) { LocalNotificationManager::sharedManager()->onNotificationReceived(argText(a, 1)); }},
    {host::kAppActivity, "nativeImageDownloaded", Thread::Caller,
     [](const Args& a) {
         // The argument is a flag or an object reference tested for null:
         // a missing, false, zero or empty one is a failure.
         bool ok = argBool(a, 0, false);
         if (!a.empty() && std::holds_alternative<std::string>(a[0])) ok = !argText(a, 0).empty();
         if (!ok) {
             // The engine has no modal message box: the message goes to the log.
             engine::log::warn("native",
                               "There is some problem in downloading the Image. Please try after some time.");
         }
     }},
};

}  // namespace

void setMainThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(gThreadMutex);
    gMainThread = id;
}

std::thread::id mainThread() {
    std::lock_guard<std::mutex> lock(gThreadMutex);
    return gMainThread;
}

bool onMainThread() {
    const std::thread::id main = mainThread();
    // Before launch recorded a main thread, the caller is taken as the main one.
    return main == std::thread::id() || main == std::this_thread::get_id();
}

void postToMain(std::function<void()> task) { engine::MainQueue::instance().post(std::move(task)); }

void runOnMain(std::function<void()> task) {
    if (onMainThread()) {
        task();
    } else {
        postToMain(std::move(task));
    }
}

void installNativeHandlers() {
    {
        std::lock_guard<std::mutex> lock(gThreadMutex);
        if (gMainThread == std::thread::id()) gMainThread = std::this_thread::get_id();
    }
    host::Bridge& bridge = host::Bridge::instance();
    for (const Row& row : kRows) {
        auto run = row.run;
        switch (row.thread) {
            case Thread::Caller:
                bridge.setNativeHandler(row.cls, row.method, [run](const Args& a) { run(a); });
                break;
            case Thread::Main:
                // The arguments are copied into the task (texts included)
                // before the host's call returns.
                bridge.setNativeHandler(row.cls, row.method,
                                        [run](const Args& a) { runOnMain([run, a] { run(a); }); });
                break;
            case Thread::MainAlways:
                bridge.setNativeHandler(row.cls, row.method,
                                        [run](const Args& a) { postToMain([run, a] { run(a); }); });
                break;
        }
    }
}

}  // namespace nativecallbacks
