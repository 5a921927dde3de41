// The host bridge: the `none` backend's defaults, observers, the native
// callback table and its threads.

#include <atomic>
#include <thread>

#include "engine/ui/MessageBox.h"
#include "game/ads/FBANManager.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/launch/GameLifecycle.h"
#include "game/launch/NativeCallbacks.h"
#include "game/shell/Config.h"
#include "game/shell/FBAN.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shell/VEXOFirebase.h"
#include "host/bridge/HostContract.h"
#include "tests/support/GameFixture.h"

using testing_support::FakeHost;
using testing_support::GameTest;

namespace {

// These tests drive the bridge in both directions. Outgoing calls start in facades such as FBAN
// and VEXOFirebase and end in the installed backend: the `none` backend, a FakeHost that records
// them, or one written in the test. Incoming calls enter through dispatchNative(), which looks up
// class and method, checks the arguments and answers whether a handler took the call. A handler
// acts at once or leaves its work in engine::MainQueue, which drainMain() or frames() then runs,
// so checks made before and after that step tell the two apart.
class HostBridgeTest : public GameTest {};
// Tests with a real host thread; the ThreadSanitizer pass runs these.
class HostBridgeThreaded : public GameTest {};

TEST_F(HostBridgeTest, NoneBackendAnswersFalseAndEmptyAndObserverSeesMissing) {
    std::vector<std::string> seen;
    int foundCount = 0;
    // The observer is told of a call even when no backend knows the class, with `found` false.
    // Adding up `found` therefore proves that none of the calls was answered.
    host::Bridge::instance().setCallObserver([&](const std::string&, const std::string& method,
                                                 const std::string&, const std::vector<host::Arg>&,
                                                 bool found, const host::Answer&) {
        seen.push_back(method);
        foundCount += found;
    });
    EXPECT_FALSE(FBAN::isRewardedAdLoaded());
    EXPECT_FALSE(FBAN::isInterstitialAdLoaded());
    EXPECT_FALSE(FBAN::isInterstitialAdLoaded2());
    EXPECT_FALSE(VEXOFirebase::isAdsAvailable());
    EXPECT_FALSE(VEXOFirebase::isInterstitialAdsAvailable2());
    EXPECT_FALSE(VEXOApplicationWrapper::sharedManager()->isConnectedToInternet());
    EXPECT_EQ(VEXOFirebase::getRemoteConfigValue("AnalyticsService"), "");
    EXPECT_EQ(VEXOApplicationWrapper::sharedManager()->getBundleId(), "");
    VEXOFirebase::initAdmob();  // a void call on a missing class does nothing
    // Six questions with a yes or no answer, two for a text and one void call make nine: each
    // facade call reaches the bridge exactly once.
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(foundCount, 0);
    EXPECT_EQ(seen.back(), "initAdmob");
}

TEST_F(HostBridgeTest, WrongKindOfAnswerReadsAsDefault) {
    // This backend claims to have found every method but answers with the wrong type, so the
    // defaults below come from the type check and not from a missing method.
    struct Odd : host::Backend {
        host::Answer call(const std::string&, const std::string&, const std::string& sig,
                          const std::vector<host::Arg>&) override {
            host::Answer a;
            a.found = true;
            // The last character of a JNI signature is the return type when that is a primitive,
            // and Z stands for boolean.
            if (sig.back() == 'Z')
                a.value = std::string("true");  // a text where a bool is due
            else
                a.value = true;
            return a;
        }
    };
    // The bridge takes ownership of the backend through the unique_ptr.
    host::Bridge::instance().setBackend(std::make_unique<Odd>());
    // The text "true" is not parsed into a bool: a value of the wrong type reads as false, or as
    // an empty text where a text is due.
    EXPECT_FALSE(FBAN::isRewardedAdLoaded());
    EXPECT_EQ(VEXOFirebase::getRemoteConfigValue("x"), "");
}

TEST_F(HostBridgeTest, FacadesPassClassMethodSignatureAndArgumentsInOrder) {
    FakeHost& fake = useFakeHost();
    VEXOApplicationWrapper::sharedManager()->startGameFromPlayStoreWithPackageName("com.example.game",
                                                                                   "ref=1");
    FBAN::loadRewardedAd("p1");
    VEXOFirebase::sendAnalyticsEvent("gaeX", "a", "b", 1);
    VEXOFirebase::sendGoogleAnalyticsEvent("gaeY", "c", "d", 0);
    NativeInterface::OpenShareActivityWithScore(12.9f);
    NativeInterface::OpenShareActivityWithScore(0.0f);
    NativeInterface::OpenShareActivityWithScore(-3.7f);

    // An ASSERT, because the checks below index the list up to 6 and must not run on a shorter
    // one.
    ASSERT_EQ(fake.calls.size(), 7u);
    EXPECT_EQ(fake.calls[0].cls, "com/vexo/trihop/ApplicationManager");
    EXPECT_EQ(fake.calls[0].method, "startGameFromPlayStoreWithPackageName");
    EXPECT_EQ(fake.calls[0].sig, "(Ljava/lang/String;Ljava/lang/String;)V");
    EXPECT_EQ(fake.calls[0].args,
              (std::vector<host::Arg>{std::string("com.example.game"), std::string("ref=1")}));
    EXPECT_EQ(fake.calls[1].cls, "com/vexo/trihop/FBAudienceNetworkManager");
    EXPECT_EQ(fake.calls[1].sig, "(Ljava/lang/String;)V");
    EXPECT_EQ(fake.calls[2].name(), "FirebaseManager.logAnalyticEvent");
    EXPECT_EQ(fake.calls[2].sig, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V");
    EXPECT_EQ(fake.calls[2].args,
              (std::vector<host::Arg>{std::string("gaeX"), std::string("a"), std::string("b"), int32_t(1)}));
    // The two analytics calls take similar arguments but go to different host classes, so mixing
    // them up would show here.
    EXPECT_EQ(fake.calls[3].name(), "VEXOGoogleAnalytics.sendGoogleAnalyticsEvent");
    EXPECT_EQ(fake.calls[4].name(), "AppActivity.OpenShareActivityWithScore");
    EXPECT_EQ(fake.calls[4].sig, "(J)V");
    // The score is a float in the game and a long (J) for the host, so the fraction is dropped:
    // 12.9 goes out as 12. Rounding down would turn -3.7 into -4, where -3 is expected.
    EXPECT_EQ(fake.calls[4].args, (std::vector<host::Arg>{int64_t(12)}));
    EXPECT_EQ(fake.calls[5].args, (std::vector<host::Arg>{int64_t(0)}));
    EXPECT_EQ(fake.calls[6].args, (std::vector<host::Arg>{int64_t(-3)}));  // toward zero
}

TEST_F(HostBridgeTest, NativeObserverSeesEveryDispatchAndResetKeepsTheGamesHandlers) {
    std::vector<std::string> seen;
    host::Bridge::instance().setNativeObserver(
        [&](const std::string& method, const std::vector<host::Arg>&) { seen.push_back(method); });
    EXPECT_TRUE(
        host::Bridge::instance().dispatchNative(host::kAppActivity, "onNotificationClicked", {int32_t(7)}));
    // A callback without a handler answers false, yet the observer is still told of it, as the
    // list below shows.
    EXPECT_FALSE(host::Bridge::instance().dispatchNative(host::kAppActivity, "unknown", {}));
    EXPECT_EQ(seen, (std::vector<std::string>{"onNotificationClicked", "unknown"}));

    // The bridge's reset is the host's: the game's table stays.
    host::Bridge::reset();
    // The callback still answers true after the reset, so its handler was not registered by the
    // bridge's own start-up.
    EXPECT_TRUE(
        host::Bridge::instance().dispatchNative(host::kAppActivity, "onNotificationClicked", {int32_t(7)}));
    EXPECT_EQ(seen.size(), 2u);  // the observer went with the reset
}

// Between two runs of the game a callback finds no handler: it is dropped
// with one log line and creates nothing; the next start puts every handler back.
TEST_F(HostBridgeTest, ACallbackBetweenTwoRunsIsDroppedWithOneLogLine) {
    // stop() empties the handler table, but the bridge itself stays and can still be called.
    GameLifecycle::stop();
    EXPECT_TRUE(host::Bridge::instance().nativeHandlerKeys().empty());
    std::vector<std::string> lines;
    // Only warnings and worse are kept, so that ordinary log lines cannot upset the exact
    // comparison below.
    engine::log::setSink([&](engine::LogLevel level, const std::string& tag, const std::string& message) {
        if (level >= engine::LogLevel::Warn) lines.push_back(tag + ": " + message);
    });
    EXPECT_FALSE(
        host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onRemoteFetchComplete", {true}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "bridge: no handler for native callback com/vexo/trihop/FirebaseManager."
                         "onRemoteFetchComplete"}));
    // The dropped callback is not held back for the next run either: the queue stays empty.
    EXPECT_EQ(engine::MainQueue::instance().pending(), 0u);

    GameLifecycle::start(GameLifecycle::Launch::Later);
    // The table is compared in size with the contract, so a callback added there without a handler
    // makes this fail.
    EXPECT_EQ(host::Bridge::instance().nativeHandlerKeys().size(), host::contract::nativeCallbacks().size());
}

TEST_F(HostBridgeTest, CallbacksWithoutEffectLeaveStateAndHostAlone) {
    FakeHost& fake = useFakeHost();
    VEXOFirebaseManager* manager = VEXOFirebaseManager::sharedManager();
    // This is a copy and not a reference; a reference would follow any change and the comparison
    // at the end would prove nothing.
    const std::vector<int> order = manager->adSearchOrder;
    // The flag is set to true first, so that a handler that clears it would be noticed.
    FBANManager::sharedManager()->facebookTurn = true;
    host::Bridge& b = host::Bridge::instance();
    // Each with its row's arguments ("x" for a text): the bridge refuses others.
    auto fitting = [](const char* cls, const char* m) {
        // Only text arguments are filled in. A row with a number or a flag would get too few
        // arguments and be refused, so the lists below may name only callbacks that take texts or
        // nothing. A name absent from the contract has no row to read.
        std::vector<host::Arg> args;
        for (host::contract::Kind k : host::contract::findNativeCallback(cls, m)->args()) {
            if (k == host::contract::Kind::Text) args.emplace_back(std::string("x"));
        }
        return args;
    };
    for (const char* m :
         {"onRewardedAdClicked", "onRewardedLoggingImpression", "onInterstitialDisplayed", "onError",
          "onAdLoaded", "onAdClicked", "onLoggingImpression", "onError2", "onAdLoaded2"}) {
        EXPECT_TRUE(
            b.dispatchNative(host::kFBAudienceNetworkManager, m, fitting(host::kFBAudienceNetworkManager, m)))
            << m;
    }
    for (const char* m : {"onFireAdmobRewardedVideoAdOpened", "onFireAdmobRewardedVideoStarted",
                          "onFireAdmobRewardedVideoCompleted", "onFireAdmobRewardedVideoAdLeftApplication",
                          "onFireAdmobInterstitial2AdLoaded", "onFireAdmobInterstitial2AdFailedToLoad",
                          "onFireAdmobInterstitial3AdLoaded", "onFireAdmobInterstitial3AdFailedToLoad",
                          "onFirebaseMessagingParamsReceived", "onFirebaseInAppMessagingParamsReceived"}) {
        EXPECT_TRUE(b.dispatchNative(host::kFirebaseManager, m, fitting(host::kFirebaseManager, m))) << m;
    }
    // These three callbacks take numbers or flags, which `fitting` does not supply, so their
    // arguments are written out.
    EXPECT_TRUE(
        b.dispatchNative(host::kAppActivity, "onNotificationReceived", {int32_t(3), std::string("hi")}));
    EXPECT_TRUE(b.dispatchNative(host::kAppActivity, "onNotificationClicked", {int32_t(700006)}));
    EXPECT_TRUE(b.dispatchNative(host::kAppActivity, "nativeImageDownloaded", {true}));
    // Zero means that no callback left work in the queue, so the checks that follow see the final
    // state.
    EXPECT_EQ(drainMain(), 0u);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(manager->adSearchOrder, order);
    EXPECT_TRUE(FBANManager::sharedManager()->facebookTurn);
}

TEST_F(HostBridgeTest, ImageDownloadFailureTellsThePlayer) {
    std::vector<std::string> boxes;
    engine::MessageBox::setObserver([&](const std::string& message, const std::string& title) {
        boxes.push_back(title + "|" + message);
    });
    host::Bridge& b = host::Bridge::instance();
    // A successful download shows nothing, even after the queue has run.
    b.dispatchNative(host::kAppActivity, "nativeImageDownloaded", {true});
    drainMain();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(b.dispatchNative(host::kAppActivity, "nativeImageDownloaded", {false}));
    // Its row is (Z)V: anything but one flag is refused before the handler, and shows nothing.
    for (const std::vector<host::Arg>& other :
         {std::vector<host::Arg>{int32_t(0)}, std::vector<host::Arg>{std::string()},
          std::vector<host::Arg>{}}) {
        // The types must match exactly: int32_t(0) is not accepted as false. If it were, a second
        // box would appear and the count below would be 2.
        EXPECT_FALSE(b.dispatchNative(host::kAppActivity, "nativeImageDownloaded", other));
    }
    EXPECT_TRUE(boxes.empty());  // shown on the main thread, not the host's
    drainMain();
    // The observer holds a reference to the local `boxes`, so it is removed before the ASSERT,
    // which may leave the test early.
    engine::MessageBox::setObserver(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    // The box has no title, so the joined text starts with the separator.
    EXPECT_EQ(boxes[0], "|There is some problem in downloading the Image. Please try after some time.");
}

TEST_F(HostBridgeTest, InterstitialReloadCallbacksAskTheHostAgain) {
    FakeHost& fake = useFakeHost();
    host::Bridge& b = host::Bridge::instance();
    b.dispatchNative(host::kFBAudienceNetworkManager, "onInterstitialDismissed2", {});
    b.dispatchNative(host::kFirebaseManager, "onFireAdmobInterstitial2AdClosed", {std::string("u")});
    b.dispatchNative(host::kFirebaseManager, "onFireAdmobInterstitial3AdClosed", {std::string("u")});
    // The queue is not drained before this check: on the main thread these three callbacks act at
    // once. The first leads to a single init call, the other two to an init followed by a load, in
    // that order.
    EXPECT_EQ(fake.callNames(),
              (std::vector<std::string>{
                  "FBAudienceNetworkManager.initInterstitialAd2", "FirebaseManager.initInterstitialAd2",
                  "FirebaseManager.loadInterstitialAd2", "FirebaseManager.initInterstitialAd3",
                  "FirebaseManager.loadInterstitialAd3"}));
    Config* config = Config::sharedManager();
    // Each id is checked on the call that carries it: the init call for the first ad, the load
    // calls for the other two.
    EXPECT_EQ(fake.calls[0].args, (std::vector<host::Arg>{config->fbanInterstitial2PlacementId}));
    EXPECT_EQ(fake.calls[2].args, (std::vector<host::Arg>{config->interstitial2UnitId}));
    EXPECT_EQ(fake.calls[4].args, (std::vector<host::Arg>{config->interstitial3UnitId}));
}

// The close callbacks always go through the main-thread queue; other handlers
// that change ad or config state run at once on the main thread and are queued
// when the host calls from a thread of its own.
TEST_F(HostBridgeThreaded, OffMainThreadStateChangesWaitForTheMainLoop) {
    // The fake host and its remote value are set up before the thread starts, so the thread never
    // runs alongside these writes.
    FakeHost& fake = useFakeHost();
    fake.remote["adSearchOrder2"] = "101";
    VEXOFirebaseManager* manager = VEXOFirebaseManager::sharedManager();
    const std::vector<int> defaults = manager->adSearchOrder;

    std::thread hostThread([] {
        host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onRemoteFetchComplete", {true});
        host::Bridge::instance().dispatchNative(host::kFBAudienceNetworkManager, "onInterstitialDismissed2",
                                                {});
        host::Bridge::instance().dispatchNative(host::kFBAudienceNetworkManager, "onRewardedVideoClosed",
                                                {std::string("p")});
        // Callbacks without effect run on the host's thread and touch nothing.
        host::Bridge::instance().dispatchNative(host::kFBAudienceNetworkManager, "onRewardedAdClicked",
                                                {std::string("p")});
        host::Bridge::instance().dispatchNative(host::kAppActivity, "onNotificationClicked", {int32_t(1)});
    });
    // The join comes before the checks, so the queue's length is final and the main thread can
    // read the state without a race.
    hostThread.join();
    EXPECT_EQ(manager->adSearchOrder, defaults);  // nothing touched from the host's thread
    EXPECT_TRUE(fake.calls.empty());
    // Three of the five callbacks change something and are queued: the fetch, the dismissed
    // interstitial and the closed video. The click and the notification leave nothing behind.
    EXPECT_EQ(engine::MainQueue::instance().pending(), 3u);
    // One frame empties the queue. Only then is the remote text "101" read into the search order
    // and the interstitial asked for again.
    frames(1);
    EXPECT_EQ(manager->adSearchOrder, (std::vector<int>{101}));
    EXPECT_EQ(fake.callsTo("FBAudienceNetworkManager.initInterstitialAd2").size(), 1u);
    // The close crossed the queue once and is done: no second hop.
    EXPECT_EQ(engine::MainQueue::instance().pending(), 0u);

    // On the main thread: at once, except the close, which waits for the queue.
    fake.remote["adSearchOrder2"] = "201";
    host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onRemoteFetchComplete", {false});
    // No frame has run, so the handler acted directly. The order is read again although the
    // callback's flag is false this time.
    EXPECT_EQ(manager->adSearchOrder, (std::vector<int>{201}));
    host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onFireAdmobRewardedVideoAdClosed",
                                            {std::string("u")});
    EXPECT_EQ(engine::MainQueue::instance().pending(), 1u);
}

TEST_F(HostBridgeTest, CallbackBeforeAnySingletonCreatesIt) {
    // The fixture has dropped every manager: the handler builds the one it needs.
    EXPECT_TRUE(
        host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onRemoteFetchComplete", {true}));
    // No fake host is installed here, so no remote order replaces the list and it has 14 entries;
    // in the threaded test the remote text "101" left just one.
    EXPECT_EQ(VEXOFirebaseManager::sharedManager()->adSearchOrder.size(), 14u);
}

}  // namespace
