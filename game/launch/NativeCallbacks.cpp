#include "game/launch/NativeCallbacks.h"

#include <atomic>
#include <mutex>
#include <string>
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

std::mutex gThreadMutex;
std::thread::id gMainThread;  // default id: not recorded yet

using host::Arg;
using host::argBool;
using host::argDouble;
using host::argInt;
using host::argText;
using Args = std::vector<Arg>;

struct Row {
    const char* cls;
    const char* method;
    void (*run)(const Args&);
};

// One handler for every native method of the host contract
// (host/bridge/HostContract.h), including the ones without effect (the host
// calls them). Where a handler runs is the contract's thread rule.
const Row kRows[] = {
    // ---- FBAudienceNetworkManager ----
    {host::kFBAudienceNetworkManager, "onRewardedAdLoaded",
     [](const Args& a) { FBANManager::sharedManager()->onRewardedAdLoaded(argText(a, 0)); }},
    {host::kFBAudienceNetworkManager, "onRewardedError",
     [](const Args& a) { FBANManager::sharedManager()->onRewardedError(argText(a, 0), argText(a, 1)); }},
    {host::kFBAudienceNetworkManager, "onRewardedVideoCompleted",
     [](const Args& a) {
         FBANManager::sharedManager()->onRewardedVideoCompleted(argDouble(a, 0), argText(a, 1));
     }},
    {host::kFBAudienceNetworkManager, "onRewardedVideoClosed",
     [](const Args& a) { FBANManager::sharedManager()->onRewardedVideoClosed(argText(a, 0)); }},
    // Without effect; they do not even create the manager, so a host thread
    // never races the main one over it.
    {host::kFBAudienceNetworkManager, "onRewardedAdClicked", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onRewardedLoggingImpression", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onInterstitialDismissed",
     [](const Args&) { FBANManager::sharedManager()->onInterstitialDismissed(); }},
    {host::kFBAudienceNetworkManager, "onInterstitialDisplayed", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onError", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onAdLoaded", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onAdClicked", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onLoggingImpression", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onInterstitialDismissed2",
     [](const Args&) { FBANManager::sharedManager()->onInterstitialDismissed2(); }},
    {host::kFBAudienceNetworkManager, "onError2", [](const Args&) {}},
    {host::kFBAudienceNetworkManager, "onAdLoaded2", [](const Args&) {}},
    // ---- FirebaseManager ----
    {host::kFirebaseManager, "onRemoteFetchComplete",
     [](const Args& a) { VEXOFirebaseManager::sharedManager()->onRemoteFetchCompleted(argBool(a, 0)); }},
    {host::kFirebaseManager, "onFireAdMobRewarded",
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdMobRewarded(argText(a, 0), argText(a, 1),
                                                                   argDouble(a, 2));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdLoaded",
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdLoaded(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdFailedToLoad",
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdFailedToLoad(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdClosed",
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobRewardedVideoAdClosed(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdOpened", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoStarted", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoCompleted", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobRewardedVideoAdLeftApplication", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial2AdClosed",
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobInterstitial2AdClosed(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobInterstitial2AdLoaded", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial2AdFailedToLoad", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial3AdClosed",
     [](const Args& a) {
         VEXOFirebaseManager::sharedManager()->onFireAdmobInterstitial3AdClosed(argText(a, 0));
     }},
    {host::kFirebaseManager, "onFireAdmobInterstitial3AdLoaded", [](const Args&) {}},
    {host::kFirebaseManager, "onFireAdmobInterstitial3AdFailedToLoad", [](const Args&) {}},
    {host::kFirebaseManager, "onFirebaseMessagingParamsReceived", [](const Args&) {}},
    {host::kFirebaseManager, "onFirebaseInAppMessagingParamsReceived", [](const Args&) {}},
    // ---- AppActivity ----
    {host::kAppActivity, "onNotificationClicked",
     [](const Args& a) {
         LocalNotificationManager::sharedManager()->onNotificationClicked(int(argInt(a, 0)));
     }},
    {host::kAppActivity, "onNotificationReceived",
     [](const Args& a) { LocalNotificationManager::sharedManager()->onNotificationReceived(argText(a, 1)); }},
    {host::kAppActivity, "nativeImageDownloaded",
     [](const Args& a) {
         // The argument is a flag or an object reference tested for null:
         // a missing, false, zero or empty one is a failure.
         bool ok = argBool(a, 0, false);
         if (!a.empty() && std::holds_alternative<std::string>(a[0])) ok = !argText(a, 0).empty();
         if (!ok) {
             // The host calls from a thread of its own; the box goes up on the main one.
             engine::MainQueue::instance().post([] {
                 engine::MessageBox::show(
                     "There is some problem in downloading the Image. Please try after some time.", "");
             });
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
    // Before launch no thread is the main one: work for it waits in the queue.
    return main != std::thread::id() && main == std::this_thread::get_id();
}

void postToMain(std::function<void()> task) { engine::MainQueue::instance().post(std::move(task)); }

void runOnMain(std::function<void()> task) {
    if (onMainThread()) {
        task();
    } else {
        postToMain(std::move(task));
    }
}

bool installNativeHandlers() {
    host::Bridge& bridge = host::Bridge::instance();
    bool complete = true;
    for (const Row& row : kRows) {
        const host::contract::NativeCallback* entry = host::contract::findNativeCallback(row.cls, row.method);
        if (!entry) {
            engine::log::error("native", "%s.%s is not a native method of the host contract", row.cls,
                               row.method);
            complete = false;
            continue;
        }
        auto run = row.run;
        switch (entry->thread) {
            case host::contract::Thread::Caller:
                bridge.setNativeHandler(row.cls, row.method, [run](const Args& a) { run(a); });
                break;
            case host::contract::Thread::Main:
                // The arguments are copied into the task (texts included)
                // before the host's call returns.
                bridge.setNativeHandler(row.cls, row.method,
                                        [run](const Args& a) { runOnMain([run, a] { run(a); }); });
                break;
            case host::contract::Thread::Queued:
                bridge.setNativeHandler(row.cls, row.method,
                                        [run](const Args& a) { postToMain([run, a] { run(a); }); });
                break;
        }
    }
    for (const host::contract::NativeCallback& entry : host::contract::nativeCallbacks()) {
        if (!bridge.hasNativeHandler(entry.cls, entry.method)) {
            engine::log::error("native", "no handler for %s.%s", entry.cls, entry.method);
            complete = false;
        }
    }
    return complete;
}

void removeNativeHandlers() {
    host::Bridge& bridge = host::Bridge::instance();
    for (const Row& row : kRows) bridge.setNativeHandler(row.cls, row.method, nullptr);
}

}  // namespace nativecallbacks
