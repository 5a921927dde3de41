// Remote values and analytics: the routing by "AnalyticsService", the ad
// search order, the integer accessors and the build's fixed settings.

#include <regex>
#include <set>

#include "engine/base/Log.h"
#include "game/ads/TagManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "host/bridge/HostBridge.h"
#include "tests/support/GameFixture.h"

using testing_support::FakeHost;
using testing_support::GameTest;

namespace {

// Each test puts text in a fake host's remote table or in the environment, calls a game singleton,
// and compares what comes back or which host calls were recorded. Remote text is parsed leniently,
// and a fallback takes the place of a value that is missing or cannot be read. The singletons
// outlive a single case, so tests that need a fresh start destroy them before asking for them
// again. The search order is the one remote value here that changes only when a fetch is reported;
// the others are read at the call.
class RemoteConfigTest : public GameTest {};

// The fallback order. Its sequence matters as much as its content, because the vectors are
// compared element by element.
const std::vector<int> kDefaultOrder = {201, 101, 203, 102, 205, 402, 207, 302, 206, 404, 208, 104, 401, 301};

// The value is read as a leading integer: 0 selects both services, 1 the first, 2 the second, and
// other numbers neither. So "1x" reads as 1 and calls Firebase alone, while "abc" yields no number
// and falls back to 0, which calls both.
TEST_F(RemoteConfigTest, AnalyticsRouting) {
    struct Case {
        const char* service;  // nullptr: no remote value
        std::vector<std::string> calls;
    };
    const std::string fire = "FirebaseManager.logAnalyticEvent";
    const std::string google = "VEXOGoogleAnalytics.sendGoogleAnalyticsEvent";
    const std::vector<Case> cases = {
        {nullptr, {fire, google}},
        {"", {fire, google}},
        {"0", {fire, google}},
        {"1", {fire}},
        {"2", {google}},
        {"3", {}},
        {"-1", {}},
        {" 2", {google}},
        {"1x", {fire}},
        {"abc", {fire, google}},  // unreadable: the default
    };
    for (const Case& c : cases) {
        // A new fake for each case starts with no recorded calls; otherwise the count of remote
        // reads below would grow from case to case.
        FakeHost& fake = useFakeHost();
        // A null row leaves the key out, which is a different input from the row that stores an
        // empty string.
        if (c.service) fake.remote["AnalyticsService"] = c.service;
        VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeGameOver_Play", "v1", "v2", 0);
        // The order counts too: when both services are called, Firebase comes first. Passing false
        // keeps the remote read out of this list, so it is counted separately.
        EXPECT_EQ(fake.callNames(false), c.calls) << (c.service ? c.service : "(none)");
        // One remote read per event, then the same four arguments to each service.
        EXPECT_EQ(fake.callsTo("FirebaseManager.getRemoteConfigValue").size(), 1u);
        for (const auto& call : fake.calls) {
            // The read of the remote value carries its own arguments, not the event's.
            if (call.method == "getRemoteConfigValue") continue;
            EXPECT_EQ(call.args, (std::vector<host::Arg>{std::string("gaeGameOver_Play"), std::string("v1"),
                                                         std::string("v2"), int32_t(0)}));
        }
    }
}

// On the none host every service is missing: the event still asks the
// remote value and both services, each call is answered "missing", and
// nothing is logged as a warning or an error.
TEST_F(RemoteConfigTest, AnalyticsOnTheNoneHostIsDroppedQuietly) {
    std::vector<std::string> calls;
    host::Bridge::instance().setCallObserver([&](const std::string& cls, const std::string& method,
                                                 const std::string&, const std::vector<host::Arg>&,
                                                 bool found, const host::Answer&) {
        // Keeps what follows the last slash of the class name. Without a slash, rfind gives npos,
        // and adding 1 wraps to 0, so the whole name stays.
        calls.push_back(cls.substr(cls.rfind('/') + 1) + "." + method + (found ? "" : " (missing)"));
    });
    std::vector<std::string> loud;
    engine::log::setSink([&](engine::LogLevel level, const std::string& tag, const std::string& message) {
        if (level >= engine::LogLevel::Warn) loud.push_back(tag + ": " + message);
    });
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeHelloWorld_Play", "0", "0", 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"FirebaseManager.getRemoteConfigValue (missing)",
                                               "FirebaseManager.logAnalyticEvent (missing)",
                                               "VEXOGoogleAnalytics.sendGoogleAnalyticsEvent (missing)"}));
    // The streamed part runs only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(loud.empty()) << loud.front();
}

// Items that are not integers in range are dropped and the rest close up, so "201,x,101" gives
// 201, 101. The default order comes in only when no item survives, as with "x,y", or when the
// profile is the test one.
TEST_F(RemoteConfigTest, SearchOrderFromTheRemoteValue) {
    struct Case {
        const char* remote;  // nullptr: no value
        bool testMode;
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {"101", false, {101}},
        {"201,101,", false, {201, 101}},
        {"201, 101 ,301", false, {201, 101, 301}},
        {"999,201,201", false, {999, 201, 201}},  // unknown and repeated codes keep their places
        {"", false, kDefaultOrder},
        {nullptr, false, kDefaultOrder},
        {",", false, kDefaultOrder},
        {"x,y", false, kDefaultOrder},
        {"201,x,101", false, {201, 101}},
        {"99999999999,101", false, {101}},  // out of the int range: left out
        {"101", true, kDefaultOrder},
    };
    for (const Case& c : cases) {
        // Without this, the order left by the case before would still be in the manager and the
        // check made ahead of the fetch would fail.
        GameApplication::destroyInstance();
        VEXOFirebaseManager::destroyInstance();
        FakeHost& fake = useFakeHost();
        if (c.remote) fake.remote["adSearchOrder2"] = c.remote;
        // Written in both modes, so that no case inherits the profile name of an earlier one. It
        // is in place before the manager is created and the fetch reported.
        store()->setStringForKey(res::kProfileName, c.testMode ? "trihop-test" : "");
        VEXOFirebaseManager* manager = VEXOFirebaseManager::sharedManager();
        EXPECT_EQ(manager->adSearchOrder, kDefaultOrder);  // until a fetch completes
        manager->onRemoteFetchCompleted(true);
        EXPECT_EQ(manager->adSearchOrder, c.order) << (c.remote ? c.remote : "(none)");
    }
}

// The success flag does not decide whether the order is replaced: the remote value is read again
// either way.
TEST_F(RemoteConfigTest, FailedFetchStillReplacesTheOrder) {
    FakeHost& fake = useFakeHost();
    VEXOFirebaseManager* manager = VEXOFirebaseManager::sharedManager();
    // A marker that is in neither remote list used here, so a reset or a new search would show up
    // in the last check.
    manager->currentAdCode = 203;
    fake.remote["adSearchOrder2"] = "205,206";
    manager->onRemoteFetchCompleted(false);
    EXPECT_EQ(manager->adSearchOrder, (std::vector<int>{205, 206}));
    // With the value gone, the order returns to the default and not to the 205, 206 fetched
    // before.
    fake.remote.erase("adSearchOrder2");
    manager->onRemoteFetchCompleted(false);
    EXPECT_EQ(manager->adSearchOrder, kDefaultOrder);
    EXPECT_EQ(manager->currentAdCode, 203);  // the search position is not touched
}

// Leading spaces, a sign and trailing text are accepted, so "30s" gives 30. Text without digits,
// or a number beyond the int range, gives the accessor's own default, 15 for the delay.
TEST_F(RemoteConfigTest, IntegerAccessors) {
    FakeHost& fake = useFakeHost();
    EXPECT_EQ(TagManager::getAdViewDelayTimeInSec(), 15);
    EXPECT_EQ(TagManager::getAnalyticsService(), 0);
    // The smallest int is written as a subtraction because 2147483648 by itself does not fit an
    // int.
    for (auto [text, value] : std::vector<std::pair<const char*, int>>{{"30", 30},
                                                                       {"30s", 30},
                                                                       {" 45", 45},
                                                                       {"+7", 7},
                                                                       {"-5", -5},
                                                                       {"", 15},
                                                                       {"soon", 15},
                                                                       {"-", 15},
                                                                       {"99999999999", 15},
                                                                       {"2147483647", 2147483647},
                                                                       {"-2147483648", -2147483647 - 1}}) {
        // The same key is overwritten on one fake, so the accessor must read the host at each
        // call; a value kept from the first call would fail the second row.
        fake.remote["adViewDelayTimeInSec"] = text;
        EXPECT_EQ(TagManager::getAdViewDelayTimeInSec(), value) << '"' << text << '"';
    }
    EXPECT_EQ(TagManager::getDefaultAddValue(), kDefaultOrder);
}

TEST_F(RemoteConfigTest, BuildSettingsHaveTheNetworksFormsAndAreDistinct) {
    Config* c = Config::sharedManager();
    const std::regex admob("ca-app-pub-[0-9]{16}/[0-9]{10}");
    const std::regex fban("[0-9]{15}_[0-9]{15}");
    // The sizes are asserted, not just expected, because the checks further down index into these
    // lists up to element 5.
    ASSERT_EQ(c->rewardedUnitIds.size(), 8u);
    ASSERT_EQ(c->fbanRewardedPlacementIds.size(), 6u);
    ASSERT_EQ(c->fbanInterstitialPlacementIds.size(), 2u);
    ASSERT_EQ(c->admobInterstitialUnitIds.size(), 4u);
    std::set<std::string> admobIds, fbanIds;
    // Checks the form of the whole id, then collects it in a set, where repeated ids collapse; the
    // size of the set is therefore the number of distinct ids.
    auto admobOk = [&](const std::string& id) {
        EXPECT_TRUE(std::regex_match(id, admob)) << id;
        admobIds.insert(id);
    };
    auto fbanOk = [&](const std::string& id) {
        EXPECT_TRUE(std::regex_match(id, fban)) << id;
        fbanIds.insert(id);
    };
    for (const auto& id : c->rewardedUnitIds) admobOk(id);
    for (const auto& id : c->admobInterstitialUnitIds) admobOk(id);
    admobOk(c->interstitial2UnitId);
    admobOk(c->interstitial3UnitId);
    // 8 rewarded, 4 interstitial and 2 single ids make 14, so no two are equal.
    EXPECT_EQ(admobIds.size(), 14u);
    for (const auto& id : c->fbanRewardedPlacementIds) fbanOk(id);
    for (const auto& id : c->fbanInterstitialPlacementIds) fbanOk(id);
    fbanOk(c->fbanInterstitial2PlacementId);
    // Codes 104, 105, 106 and 301 share one placement; the others are distinct.
    EXPECT_EQ(c->fbanRewardedPlacementIds[3], c->fbanRewardedPlacementIds[4]);
    EXPECT_EQ(c->fbanRewardedPlacementIds[3], c->fbanRewardedPlacementIds[5]);
    EXPECT_EQ(c->fbanRewardedPlacementIds[3], c->fbanInterstitialPlacementIds[0]);
    // 6 + 2 + 1 = 9 ids go in; four of them are the same placement and count once, which leaves 6.
    EXPECT_EQ(fbanIds.size(), 6u);
    // The built-in addresses must pass the same check as those taken from the environment.
    EXPECT_TRUE(Config::isAcceptableBaseUrl(c->statsBaseUrl));
    EXPECT_TRUE(Config::isAcceptableBaseUrl(c->promoBaseUrl));
    EXPECT_NE(c->promoBaseUrl.find("/iphone/images/"), std::string::npos);
    EXPECT_EQ(c->promoBaseUrl.substr(c->promoBaseUrl.size() - 7), "/plist/");
    EXPECT_TRUE(std::regex_match(c->ownStoreId, std::regex("[0-9]{9}")));
}

TEST_F(RemoteConfigTest, ServerAddressesFromTheEnvironmentOnlyWhenSafe) {
    ::setenv("TRIHOP_STATS_BASE_URL", "https://stats.example.org/game/", 1);
    ::setenv("TRIHOP_PROMO_BASE_URL", "http://promo.example.org/", 1);  // not https: ignored
    // The variables take effect when a Config is built, so the old instance has to go before the
    // new values can be seen.
    Config::destroyInstance();
    EXPECT_EQ(Config::sharedManager()->statsBaseUrl, "https://stats.example.org/game/");
    // A refused variable leaves the built-in address in place, and does not affect the other
    // variable, which was accepted.
    EXPECT_EQ(Config::sharedManager()->promoBaseUrl,
              "https://promo.example.invalid/iphone/images/trihop/plist/");
    ::unsetenv("TRIHOP_STATS_BASE_URL");
    ::unsetenv("TRIHOP_PROMO_BASE_URL");
    // Rebuilds once more after the variables are removed, which also keeps the example address out
    // of later tests.
    Config::destroyInstance();
    EXPECT_EQ(Config::sharedManager()->statsBaseUrl, "https://stats.example.invalid/trihop/");

    // Plain http is matched on the complete host: "127.0.0.1.evil.org" merely begins with the
    // loopback address and "localhost" is a name, so both are refused. A query, a user name, a
    // space or a line break also rules an address out.
    for (const char* bad :
         {"", "https://", "https:///x/", "https://a b/", "https://a/x", "ftp://a/", "https://a/?q=1/",
          "https://user@a/", "https://a/\n/", "http://127.0.0.1", "http://127.0.0.1.evil.org/",
          "http://127.0.0.1:/", "http://127.0.0.1:99999x/", "http://localhost/", "http://10.0.0.1/",
          // What the HTTP library would refuse: a bad host, a port out of range, an empty host, an
          // unclosed IPv6 bracket.
          "https://!/", "https://a.b:99999/", "http://127.0.0.1:99999/", "https://:443/", "https://[::1/",
          "https://a..b/", "https://a:0/", "https://[]/",
          // A scheme in capitals opens in the browser but is no server base.
          "HTTPS://stats.example.org/", "HTTP://127.0.0.1/"}) {
        EXPECT_FALSE(Config::isAcceptableBaseUrl(bad)) << bad;
    }
    // Plain http only to a server on this machine.
    for (const char* good : {"http://127.0.0.1/", "http://127.0.0.1:8080/trihop/", "https://[::1]:8443/",
                             "https://stats.example.org:443/a/"}) {
        EXPECT_TRUE(Config::isAcceptableBaseUrl(good)) << good;
    }
}

TEST_F(RemoteConfigTest, NoVideoBeforeTheOrchestratorIsReady) {
    // Nothing in this test sets the flag, so this is the state a new application starts in.
    EXPECT_FALSE(GameApplication::sharedApplication()->adsReady);
    EXPECT_FALSE(VideoAdsManager::sharedManager()->isVideoAdsAvailable());
}

}  // namespace
