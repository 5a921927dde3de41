// The rewarded-video orchestrator, its adapters and the ad status reports:
// the code table, the walk through the search order, showing, reward and
// close (also from a host thread), and the report addresses.

#include <atomic>
#include <climits>
#include <mutex>
#include <thread>

#include "engine/network/HttpClient.h"
#include "game/ads/AdMobController.h"
#include "game/ads/TagManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/telemetry/VEXONetworking.h"
#include "tests/support/GameFixture.h"

namespace {

using testing_support::FakeHost;
using testing_support::GameTest;

struct Recorder : VideoAdsDelegate {
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
    void provideContentForViewAdd(const std::string& text) override {
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
    }
};

class VideoAdsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        fake = &useFakeHost();
        // Reports go nowhere: a closed port on this machine.
        Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
        GameApplication::sharedApplication()->deviceUuid = "dev-1";
        engine::HttpClient::setRequestObserver([this](const std::string& url) {
            std::lock_guard<std::mutex> lock(urlsMutex);
            urls.push_back(url);
        });
    }
    void TearDown() override {
        engine::HttpClient::setRequestObserver(nullptr);
        engine::HttpClient::destroyInstance();
        GameTest::TearDown();
    }
    // An orchestrator over the given order, ready to offer videos.
    VideoAdsManager* start(const std::string& order) {
        fake->remote["adSearchOrder2"] = order;
        VEXOFirebaseManager::sharedManager()->onRemoteFetchCompleted(true);
        VideoAdsManager* m = VideoAdsManager::sharedManager();
        GameApplication::sharedApplication()->adsReady = true;
        return m;
    }
    // Rewarded loads asked of the host, as "AdMob <id>" / "FBAN <id>".
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        for (const auto& c : fake->calls) {
            if (c.method == "loadRewardedVideoAd") out.push_back("AdMob " + host::argText(c.args, 0));
            if (c.method == "loadRewardedAd") out.push_back("FBAN " + host::argText(c.args, 0));
        }
        return out;
    }
    // The status reports sent, by the flag set in each.
    std::vector<std::string> reportFlags() {
        static const char* kFlags[] = {"request_sent", "adload_complete", "adload_failed", "ad_show",
                                       "adshow_complete"};
        std::vector<std::string> out;
        std::lock_guard<std::mutex> lock(urlsMutex);
        for (const std::string& u : urls) {
            for (const char* f : kFlags) {
                if (u.find(std::string("&") + f + "=1") != std::string::npos) out.push_back(f);
            }
        }
        return out;
    }
    void clearRecords() {
        fake->calls.clear();
        std::lock_guard<std::mutex> lock(urlsMutex);
        urls.clear();
    }
    // The host reports the outcome of the load it was last asked for.
    void answerLoad(bool filled) {
        const auto l = loads();
        ASSERT_FALSE(l.empty());
        const bool admob = l.back().starts_with("AdMob");
        const char* method =
            admob ? (filled ? "onFireAdmobRewardedVideoAdLoaded" : "onFireAdmobRewardedVideoAdFailedToLoad")
                  : (filled ? "onRewardedAdLoaded" : "onRewardedError");
        // Each with its own row's arguments: only Facebook's error carries a reason.
        std::vector<host::Arg> args{std::string("id")};
        if (!admob && !filled) args.push_back(std::string("err"));
        host::Bridge::instance().dispatchNative(
            admob ? host::kFirebaseManager : host::kFBAudienceNetworkManager, method, args);
    }
    const std::string& adCodeId(int code) { return ids[code] = VideoAdsManager::adIdForCode(code); }

    FakeHost* fake = nullptr;
    std::mutex urlsMutex;
    std::vector<std::string> urls;
    std::map<int, std::string> ids;
};

TEST_F(VideoAdsTest, CodeTableAtEveryRangeEdge) {
    const Config* c = Config::sharedManager();
    struct Case {
        int code, type;
        std::string id;
    } cases[] = {
        {100, 1, "0"},
        {101, 3, c->fbanRewardedPlacementIds[0]},
        {106, 3, c->fbanRewardedPlacementIds[5]},
        {107, 3, "0"},
        {200, 3, "0"},
        {201, 1, c->rewardedUnitIds[0]},
        {208, 1, c->rewardedUnitIds[7]},
        {209, 1, "0"},
        {300, 1, "0"},
        {301, 4, c->fbanInterstitialPlacementIds[0]},
        {302, 4, c->fbanInterstitialPlacementIds[1]},
        {303, 4, "0"},
        {400, 4, "0"},
        {401, 5, c->admobInterstitialUnitIds[0]},
        {404, 5, c->admobInterstitialUnitIds[3]},
        {405, 5, "0"},
        {500, 5, "0"},
        {501, 1, "0"},
        {-1, 1, "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(VideoAdsManager::adTypeForCode(k.code), k.type);
        EXPECT_EQ(VideoAdsManager::adIdForCode(k.code), k.id);
    }
    // The manager's own lookups read the code at the search position (the
    // walk has stepped over the interstitial: it pays no reward).
    VideoAdsManager* m = start("404");
    EXPECT_EQ(m->adSearchIndex, 1u);
    m->adSearchIndex = 0;
    m->setRunningAdType();
    EXPECT_EQ(m->runningAdType, VideoAdsManager::ADMOB_INTERSTITIAL);
    EXPECT_EQ(m->getAdsUnitId(), c->admobInterstitialUnitIds[3]);
    m->adSearchIndex = 1;  // past the end
    EXPECT_EQ(m->getAdsUnitId(), "0");
    m->setRunningAdType();
    EXPECT_EQ(m->runningAdType, VideoAdsManager::ADMOB_REWARDED);
}

TEST_F(VideoAdsTest, SearchWalkOverFillPatterns) {
    // Six rewarded codes; each pattern answers the loads in turn (F fills, x fails).
    struct Case {
        const char* name;
        std::string answers;
        unsigned index;     // position after the last answer
        int currentAdCode;  // 0 once exhausted
        size_t failedReports;
    } cases[] = {
        {"all fail", "xxxxxx", 6, 0, 5},  // the last failure of the order sends no report
        {"first fills", "F", 0, 201, 0},
        {"second fills, never below 0", "xF", 0, 101, 1},
        {"fill after three failures steps back by three", "xxxF", 0, 102, 3},
        {"only the last fills", "xxxxxF", 2, 103, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetGameState();
        fake = &useFakeHost();
        Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
        GameApplication::sharedApplication()->deviceUuid = "dev-1";
        clearRecords();
        VideoAdsManager* m = start("201,101,202,102,203,103");
        for (char a : k.answers) answerLoad(a == 'F');
        EXPECT_EQ(m->adSearchIndex, k.index);
        EXPECT_EQ(VEXOFirebaseManager::sharedManager()->currentAdCode, k.currentAdCode);
        EXPECT_EQ(loads().size(), k.answers.size());
        const auto flags = reportFlags();
        EXPECT_EQ(std::count(flags.begin(), flags.end(), "adload_failed"), long(k.failedReports));
        EXPECT_EQ(std::count(flags.begin(), flags.end(), "adload_complete"), k.answers.back() == 'F' ? 1 : 0);
    }
    // The loads go to the network of each code, with the code's id, in order.
    EXPECT_EQ(loads(), (std::vector<std::string>{"AdMob " + adCodeId(201), "FBAN " + adCodeId(101),
                                                 "AdMob " + adCodeId(202), "FBAN " + adCodeId(102),
                                                 "AdMob " + adCodeId(203), "FBAN " + adCodeId(103)}));
}

TEST_F(VideoAdsTest, CodesWithoutIdsAndInterstitialsAreSteppedOverInOneWalk) {
    // 150 and 250 have no id; 402 and 301 are interstitials, which pay no
    // reward: all four are passed at creation, one report each, and the
    // first rewarded code with an id is asked for.
    VideoAdsManager* m = start("150,250,402,301,101");
    EXPECT_EQ(m->adSearchIndex, 4u);
    EXPECT_EQ(loads(), (std::vector<std::string>{"FBAN " + adCodeId(101)}));
    EXPECT_TRUE(fake->callsTo("FirebaseManager.loadInterstitialAd").empty());
    EXPECT_TRUE(fake->callsTo("FBAudienceNetworkManager.initInterstitialAd").empty());
    const auto flags = reportFlags();
    EXPECT_EQ(std::count(flags.begin(), flags.end(), "adload_failed"), 4);
    EXPECT_EQ(m->runningAdType, VideoAdsManager::FBAN_REWARDED);

    // An interstitial left in the slot is never offered as a reward.
    m->runningAdType = VideoAdsManager::ADMOB_INTERSTITIAL;
    fake->bools["FirebaseManager.isInterstitialAdsAvailable"] = true;
    EXPECT_FALSE(m->isVideoAdsAvailable());

    resetGameState();
    fake = &useFakeHost();
    m = start("150,250");
    EXPECT_EQ(m->adSearchIndex, 2u);  // exhausted
    EXPECT_EQ(VEXOFirebaseManager::sharedManager()->currentAdCode, 0);
    EXPECT_TRUE(m->searchWaiting);
}

TEST_F(VideoAdsTest, AHugeOrderIsCappedAndWalkedWithoutRecursion) {
    // A remote order of 120,000 codes keeps its first 256.
    std::string order;
    for (int i = 0; i < 120000; ++i) order += "150,";
    VideoAdsManager* m = start(order + "201");
    EXPECT_EQ(VEXOFirebaseManager::sharedManager()->adSearchOrder.size(), TagManager::kMaxAdSearchOrderCodes);
    // The creation walked the 256 codes without an id: 255 reports (the last
    // failure of an order sends none), and the search waits.
    EXPECT_EQ(m->adSearchIndex, 256u);
    EXPECT_TRUE(m->searchWaiting);

    // Even an order past the cap (set directly) is one loop: 100,000 codes
    // without an id, then one to load. The reports wait in a bounded queue.
    clearRecords();
    VEXONetworking* net = VEXONetworking::getInstance();
    const size_t droppedBefore = net->reportsDropped();
    const size_t outBefore = net->reportsInFlight() + net->reportsWaiting();
    auto& codes = VEXOFirebaseManager::sharedManager()->adSearchOrder;
    codes.assign(100000, 150);
    codes.push_back(201);
    m->adSearchIndex = 0;
    m->loadAds();
    EXPECT_EQ(m->adSearchIndex, 100000u);
    EXPECT_EQ(loads(), (std::vector<std::string>{"AdMob " + adCodeId(201)}));
    EXPECT_LE(net->reportsInFlight(), VEXONetworking::kMaxReportsInFlight);
    EXPECT_LE(net->reportsWaiting(), VEXONetworking::kMaxReportsWaiting);
    EXPECT_EQ(
        net->reportsDropped() - droppedBefore + net->reportsInFlight() + net->reportsWaiting() - outBefore,
        100000u);
    std::lock_guard<std::mutex> lock(urlsMutex);
    EXPECT_LE(urls.size(), VEXONetworking::kMaxReportsInFlight + VEXONetworking::kMaxReportsWaiting);
}

TEST_F(VideoAdsTest, AnExhaustedSearchStartsAgainAfterABackOffOrWhenTheConnectionReturns) {
    fake->bools["ApplicationManager.isConnectedToInternet"] = true;
    VideoAdsManager* m = start("201");
    auto admobLoads = [&] { return fake->callsTo("FirebaseManager.loadRewardedVideoAd").size(); };
    ASSERT_EQ(admobLoads(), 1u);
    answerLoad(false);  // exhausted
    EXPECT_TRUE(m->searchWaiting);
    // 30 s, then 60 s, then 120 s...
    for (const int wait : {30, 60, 120}) {
        SCOPED_TRACE(wait);
        const size_t before = admobLoads();
        frames(wait * 60 - 2);
        EXPECT_EQ(admobLoads(), before);
        frames(3);
        EXPECT_EQ(admobLoads(), before + 1);
        EXPECT_EQ(m->adSearchIndex, 0u);
        answerLoad(false);
    }
    // The connection drops and comes back: the search starts at once.
    fake->bools["ApplicationManager.isConnectedToInternet"] = false;
    frames(70);
    const size_t before = admobLoads();
    fake->bools["ApplicationManager.isConnectedToInternet"] = true;
    frames(62);
    EXPECT_EQ(admobLoads(), before + 1);
    EXPECT_FALSE(m->searchWaiting);
    // A fill sets the back-off back to its first wait.
    answerLoad(true);
    EXPECT_EQ(m->searchRetrySeconds, VideoAdsManager::kFirstRetrySeconds);
}

TEST_F(VideoAdsTest, APositionPastAShorterOrderWaitsForTheRestartToo) {
    VideoAdsManager* m = start("201,101,202,102");
    answerLoad(false);
    answerLoad(false);
    answerLoad(false);  // Loading at 3
    fake->remote["adSearchOrder2"] = "201";
    VEXOFirebaseManager::sharedManager()->onRemoteFetchCompleted(true);
    m->loadAds();  // a close, say: position 3 is past the new end
    EXPECT_TRUE(m->searchWaiting);
    const size_t before = loads().size();
    frames(31 * 60);
    EXPECT_EQ(loads().size(), before + 1);
    EXPECT_EQ(loads().back(), "AdMob " + adCodeId(201));
}

TEST_F(VideoAdsTest, TheBackOffStopsAtTenMinutes) {
    VideoAdsManager* m = start("201");
    for (int i = 0; i < 8; ++i) {
        answerLoad(false);
        frames(static_cast<int>(m->searchRetrySeconds) * 60 + 60);
    }
    EXPECT_EQ(m->searchRetrySeconds, VideoAdsManager::kLastRetrySeconds);
}

TEST_F(VideoAdsTest, NothingIsShownBeforeStartUpMarksAdsReady) {
    VideoAdsManager* m = start("201");
    fake->bools["FirebaseManager.isAdsAvailable"] = true;
    GameApplication::sharedApplication()->adsReady = false;
    Recorder screen;
    m->closeHandled = false;
    m->showVideoAds(&screen);
    EXPECT_EQ(m->delegate, nullptr);
    EXPECT_TRUE(fake->callsTo("FirebaseManager.showRewardedAd").empty());
}

// The flow a screen follows, on Facebook: show, (reward,) close.
class VideoShowTest : public VideoAdsTest {
protected:
    VideoAdsManager* ready() {
        VideoAdsManager* m = start("201,101,202");
        answerLoad(false);
        answerLoad(true);  // Facebook filled at position 1: back to 0, shown on Facebook
        fake->bools["FBAudienceNetworkManager.isRewardedAdLoaded"] = true;
        EXPECT_TRUE(m->isVideoAdsAvailable());
        GameApplication::sharedApplication()->videoAdSource = "Revive";
        clearRecords();
        return m;
    }
    void show(VideoAdsManager* m) {
        m->closeHandled = false;
        m->showVideoAds(&screen);
    }
    void dispatch(const char* method, std::vector<host::Arg> args) {
        host::Bridge::instance().dispatchNative(host::kFBAudienceNetworkManager, method, std::move(args));
    }
    Recorder screen;
};

TEST_F(VideoShowTest, CloseWithoutRewardCallsNoOneButCountsAndLoadsNext) {
    VideoAdsManager* m = ready();
    show(m);
    EXPECT_EQ(m->delegate, &screen);
    EXPECT_EQ(fake->callsTo("FBAudienceNetworkManager.showRewardedAd").size(), 1u);
    EXPECT_EQ(reportFlags(), (std::vector<std::string>{"ad_show"}));
    dispatch("onRewardedVideoClosed", {std::string("p")});
    frames(2);  // the close crosses the main-thread queue
    EXPECT_TRUE(screen.texts.empty());
    EXPECT_EQ(m->delegate, nullptr);
    EXPECT_TRUE(m->closeHandled);
    EXPECT_FALSE(store()->getBoolForKey(res::kIsAdWatchCompleted, true));
    EXPECT_EQ(GameApplication::sharedApplication()->videosWatched, 1);
    EXPECT_EQ(store()->getIntegerForKey("videoAdsImpression", 0), 1);
    // The next load starts at position 0 (AdMob 201).
    EXPECT_EQ(loads(), (std::vector<std::string>{"AdMob " + adCodeId(201)}));
}

TEST_F(VideoShowTest, RewardThenCloseDeliversOnceAfterTheClose) {
    VideoAdsManager* m = ready();
    const int requestsBefore = VEXONetworking::getInstance()->adRequestCount;
    const int counterBefore = store()->getIntegerForKey(res::kAdCounterKey, 0);
    show(m);
    dispatch("onRewardedVideoCompleted", {50.0, std::string("coins")});
    EXPECT_TRUE(screen.texts.empty());  // nothing before the close
    EXPECT_TRUE(store()->getBoolForKey(res::kIsAdWatchCompleted, false));
    EXPECT_EQ(store()->getIntegerForKey(res::kWatchAdRewardAmountKey, 0), 10);  // whatever the network says
    EXPECT_EQ(store()->getIntegerForKey(res::kAdCounterKey, 0), counterBefore + 1);
    EXPECT_EQ(VEXONetworking::getInstance()->adRequestCount, requestsBefore + 1);

    dispatch("onRewardedVideoClosed", {std::string("p")});
    EXPECT_TRUE(screen.texts.empty());
    frames(2);
    EXPECT_EQ(screen.texts, (std::vector<std::string>{"rewarded Add"}));
    EXPECT_EQ(screen.threads[0], std::this_thread::get_id());
    EXPECT_EQ(reportFlags(), (std::vector<std::string>{"ad_show", "adshow_complete", "request_sent"}));
    {
        std::lock_guard<std::mutex> lock(urlsMutex);
        EXPECT_NE(urls[1].find("&0=Revive&"), std::string::npos)
            << urls[1];  // show completed: source key "0"
        EXPECT_NE(urls[2].find("&adrequest_source=Revive&"), std::string::npos) << urls[2];
    }
    std::vector<std::string> events;
    for (const auto& c : fake->callsTo("FirebaseManager.logAnalyticEvent"))
        events.push_back(host::argText(c.args, 0) + ":" + host::argText(c.args, 1) + ":" +
                         host::argText(c.args, 2));
    EXPECT_EQ(events, (std::vector<std::string>{"gaeAdsClicked_FBAN:0:" + VideoAdsManager::sessionAge(),
                                                "gaeRewardVideo:AdsShowCompleted:Revive",
                                                "gaeAdsShowCompleted:0:" + VideoAdsManager::sessionAge()}));

    // A second close of the same show (the other network's, say) delivers,
    // counts and loads nothing more: one show, one close, one next load.
    const size_t loadsBefore = loads().size();
    host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onFireAdmobRewardedVideoAdClosed",
                                            {std::string("u")});
    frames(2);
    EXPECT_EQ(screen.texts.size(), 1u);
    EXPECT_EQ(GameApplication::sharedApplication()->videosWatched, 1);
    EXPECT_EQ(loads().size(), loadsBefore);
}

TEST_F(VideoShowTest, TheCloseReachesTheScreenInTheFrameItIsHandled) {
    VideoAdsManager* m = ready();
    show(m);
    dispatch("onRewardedVideoCompleted", {10.0, std::string("coins")});
    dispatch("onRewardedVideoClosed", {std::string("p")});
    frames(1);  // one hop through the main-thread queue, and no second one
    EXPECT_EQ(screen.texts, (std::vector<std::string>{"rewarded Add"}));
}

TEST_F(VideoShowTest, AnInterstitialDismissalEndsTheSlotsShow) {
    // The Facebook interstitial's dismissal is the slot's close: counted, the
    // next load asked, the screen released.
    VideoAdsManager* m = ready();
    show(m);
    EXPECT_TRUE(VideoAdsManager::isFullScreenAdOnShow());
    dispatch("onInterstitialDismissed", {});
    frames(1);
    EXPECT_TRUE(m->closeHandled);
    EXPECT_FALSE(VideoAdsManager::isFullScreenAdOnShow());
    EXPECT_EQ(m->delegate, nullptr);
    EXPECT_EQ(GameApplication::sharedApplication()->videosWatched, 1);
    EXPECT_EQ(store()->getIntegerForKey("videoAdsImpression", 0), 1);
    EXPECT_EQ(loads(), (std::vector<std::string>{"AdMob " + adCodeId(201)}));
}

TEST_F(VideoShowTest, CountersAtIntMaxStayThere) {
    VideoAdsManager* m = ready();
    store()->setIntegerForKey(res::kAdCounterKey, INT_MAX);
    store()->setIntegerForKey("videoAdsImpression", INT_MAX);
    VEXONetworking::getInstance()->adRequestCount = INT_MAX;
    GameApplication::sharedApplication()->videosWatched = INT_MAX;
    show(m);
    dispatch("onRewardedVideoCompleted", {10.0, std::string("coins")});
    dispatch("onRewardedVideoClosed", {std::string("p")});
    frames(1);
    EXPECT_EQ(store()->getIntegerForKey(res::kAdCounterKey, 0), INT_MAX);
    EXPECT_EQ(store()->getIntegerForKey("videoAdsImpression", 0), INT_MAX);
    EXPECT_EQ(VEXONetworking::getInstance()->adRequestCount, INT_MAX);
    EXPECT_EQ(GameApplication::sharedApplication()->videosWatched, INT_MAX);
    EXPECT_EQ(screen.texts.size(), 1u);
}

TEST_F(VideoShowTest, ScreenThatKeepsCloseHandledGetsNothing) {
    VideoAdsManager* m = ready();
    m->showVideoAds(&screen);  // closeHandled still true
    dispatch("onRewardedVideoCompleted", {10.0, std::string("coins")});
    dispatch("onRewardedVideoClosed", {std::string("p")});
    frames(2);
    EXPECT_TRUE(screen.texts.empty());
}

using VideoShowThreaded = VideoShowTest;

// The host's SDK thread reports the reward and the close; the reward reaches
// the screen once, on the main thread, after the close. Run under TSan.
TEST_F(VideoShowThreaded, RewardAndCloseFromAHostThread) {
    VideoAdsManager* m = ready();
    show(m);
    std::thread sdk([] {
        auto& bridge = host::Bridge::instance();
        bridge.dispatchNative(host::kFBAudienceNetworkManager, "onRewardedVideoCompleted",
                              {10.0, std::string("coins")});
        bridge.dispatchNative(host::kFBAudienceNetworkManager, "onRewardedVideoClosed", {std::string("p")});
    });
    sdk.join();
    EXPECT_TRUE(screen.texts.empty());
    EXPECT_FALSE(store()->getBoolForKey(res::kIsAdWatchCompleted, false));  // nothing ran on the host thread
    frames(3);
    EXPECT_EQ(screen.texts, (std::vector<std::string>{"rewarded Add"}));
    ASSERT_EQ(screen.threads.size(), 1u);
    EXPECT_EQ(screen.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(m->closeHandled);
}

TEST_F(VideoAdsTest, ReportAddressesEncodeEveryValue) {
    VEXONetworking::Inputs in;
    in.sessionsPlayed = 4;
    in.sessionAge = 120;
    in.appVersion = 1.25f;
    in.currentAdCode = 205;
    const int failed[7] = {0, 0, 1, 0, 0, 0, 0};
    const std::string q = VEXONetworking::rewardedAdQuery(3, failed, "0", in);
    EXPECT_EQ(VEXONetworking::reportAddress("https://s.example/g/", "rewarded_ad_status", "dev-1", 7, q),
              "https://s.example/g/rewarded_ad_status?udid=dev-1&adid=7&total_session=4&total_ad_show=3"
              "&request_sent=0&adload_complete=0&adload_failed=1&ad_show=0&ad_cross=0&ad_click=0"
              "&adshow_complete=0&country=0&0=0&os_version=1.25&appversion=1.25&user_bucks=0&user_coins=0"
              "&user_foods=0&user_level=0&adload_complete_timestamp=120&c1=205");

    // Hostile text in the source and the device id: spaces dropped, the rest encoded.
    const int shown[7] = {0, 0, 0, 1, 0, 0, 0};
    in.appVersion = 1.0f;
    const std::string hostile = VEXONetworking::rewardedAdQuery(0, shown, "Re vive&c1=999#x/../?%", in);
    EXPECT_NE(hostile.find("&adshow_source=Revive%26c1%3D999%23x%2F..%2F%3F%25&os_version=1&"),
              std::string::npos)
        << hostile;
    EXPECT_EQ(hostile.find("c1=999&"), std::string::npos);
    const std::string url =
        VEXONetworking::reportAddress("https://s/", "rewarded_ad_status", "a&b=c d", 0, hostile);
    EXPECT_TRUE(url.starts_with("https://s/rewarded_ad_status?udid=a%26b%3Dcd&adid=0&")) << url;

    // No flag set: the first time key and source key "0". No device id: nothing.
    const int none[7] = {0, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(VEXONetworking::rewardedAdQuery(0, none, "x", in).find("&0=x&"), std::string::npos);
    EXPECT_NE(VEXONetworking::rewardedAdQuery(0, none, "x", in).find("&request_sent_timestamp=120&"),
              std::string::npos);
    EXPECT_EQ(VEXONetworking::reportAddress("https://s/", "rewarded_ad_status", "0", 0, q), "");
}

TEST_F(VideoAdsTest, CrossPromotionReportAsTheQuitPanelSendsIt) {
    store()->setIntegerForKey(res::kNumberOfSessionPlayed, 2);
    store()->setIntegerForKey(res::kSessionStartTimeStamp, 1'699'999'990);
    store()->setIntegerForKey(res::kCrossPromoAdCounterKey, 5);
    GameApplication::sharedApplication()->appVersion = 1.5f;
    VEXONetworking::getInstance()->sendUserCrossPromoAdStatus(0, 0, 0, 1, 1, 0, "quit panel");
    std::lock_guard<std::mutex> lock(urlsMutex);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(
        urls[0],
        "http://127.0.0.1:1/trihop/cross_promo_ad_status?udid=dev-1&adid=5&total_session=2&total_ad_show=0"
        "&ad_start=0&ad_closed=0&adshow_complete=0&install_clicked=1&store_open=1&game_open=0&country=0"
        "&language=0&0=quitpanel&os_version=1.5&appversion=1.5&user_bucks=0&user_coins=0&user_foods=0"
        "&user_level=0&install_clicked_timestamp=10");
    urls.clear();
    GameApplication::sharedApplication()->deviceUuid = "0";
    VEXONetworking::getInstance()->sendUserCrossPromoAdStatus(1, 0, 0, 0, 0, 0, "0");
    EXPECT_TRUE(urls.empty());
}

}  // namespace
