// Native callbacks arriving from the host are held to the contract table as
// host calls are: one whose arguments are not its row's kinds, or that is not
// in the table, is refused with one log line and never reaches its handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace {

using host::Arg;

class NativeCallbackCheck : public ::testing::Test {
protected:
    void SetUp() override {
        host::Bridge::reset();
        engine::log::setSink(
            [this](engine::LogLevel level, const std::string& tag, const std::string& message) {
                if (level >= engine::LogLevel::Warn) lines.push_back(tag + ": " + message);
            });
        // A counting handler on every row of the table.
        for (const host::contract::NativeCallback& n : host::contract::nativeCallbacks()) {
            host::Bridge::instance().setNativeHandler(n.cls, n.method,
                                                      [this](const std::vector<Arg>&) { ++ran; });
        }
    }
    void TearDown() override {
        for (const host::contract::NativeCallback& n : host::contract::nativeCallbacks()) {
            host::Bridge::instance().setNativeHandler(n.cls, n.method, nullptr);
        }
        engine::log::setSink(nullptr);
        host::Bridge::reset();
    }
    std::vector<std::string> lines;
    int ran = 0;
};

TEST_F(NativeCallbackCheck, ArgumentsOfTheRowsKindsAreDispatchedOthersRefusedWithOneLine) {
    const std::string fb = host::kFBAudienceNetworkManager, fm = host::kFirebaseManager,
                      aa = host::kAppActivity;
    struct Case {
        std::string cls;
        const char* method;
        std::vector<Arg> args;
        const char* refusal;  // the log line's end, or nullptr: dispatched
    };
    const Case cases[] = {
        {fb, "onInterstitialDismissed", {}, nullptr},
        {fm, "onRemoteFetchComplete", {true}, nullptr},
        {fm, "onFireAdMobRewarded", {std::string("coins"), std::string(), 1.0}, nullptr},
        {aa, "onNotificationReceived", {int32_t(3), std::string("hi")}, nullptr},
        {fb, "onRewardedVideoCompleted", {1.0, std::string("coins")}, nullptr},
        // Too few, too many, and each kind where another is due.
        {fm, "onRemoteFetchComplete", {}, "FirebaseManager.onRemoteFetchComplete (Z)V called with ()"},
        {fm,
         "onRemoteFetchComplete",
         {true, true},
         "FirebaseManager.onRemoteFetchComplete (Z)V called with (bool, bool)"},
        {fm,
         "onRemoteFetchComplete",
         {int32_t(1)},
         "FirebaseManager.onRemoteFetchComplete (Z)V called with (int)"},
        {fb,
         "onInterstitialDismissed",
         {std::string("x")},
         "FBAudienceNetworkManager.onInterstitialDismissed ()V called with (text)"},
        {fm,
         "onFireAdMobRewarded",
         {std::string("coins"), std::string(), int32_t(1)},
         "FirebaseManager.onFireAdMobRewarded (Ljava/lang/String;Ljava/lang/String;D)V called with (text, "
         "text, "
         "int)"},
        {aa,
         "onNotificationReceived",
         {int64_t(3), std::string("hi")},
         "AppActivity.onNotificationReceived (ILjava/lang/String;)V called with (long, text)"},
        {fb,
         "onRewardedVideoCompleted",
         {std::string("coins"), 1.0},
         "FBAudienceNetworkManager.onRewardedVideoCompleted (DLjava/lang/String;)V called with (text, "
         "double)"},
        // Not in the table: an unknown method, and a method under another class.
        {aa, "onResume", {}, "AppActivity.onResume is not a native callback"},
        {fm,
         "onRewardedAdLoaded",
         {std::string("u")},
         "FirebaseManager.onRewardedAdLoaded is not a native callback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls + "." + c.method);
        lines.clear();
        ran = 0;
        const bool dispatched = host::Bridge::instance().dispatchNative(c.cls, c.method, c.args);
        if (!c.refusal) {
            EXPECT_TRUE(dispatched);
            EXPECT_EQ(ran, 1);
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(host::contract::checkNativeCallback(c.cls, c.method, c.args), "");
            continue;
        }
        EXPECT_FALSE(dispatched);
        EXPECT_EQ(ran, 0);
        const std::string why = "com/vexo/trihop/" + std::string(c.refusal);
        EXPECT_EQ(
            lines,
            (std::vector<std::string>{"bridge: native callback outside the host contract refused: " + why}));
        EXPECT_EQ(host::contract::checkNativeCallback(c.cls, c.method, c.args), why);
    }
}

// The observer hears what arrives, refused or not (a trace shows what the host sent).
TEST_F(NativeCallbackCheck, TheObserverStillSeesARefusedCallback) {
    std::vector<std::string> seen;
    host::Bridge::instance().setNativeObserver(
        [&](const std::string& method, const std::vector<Arg>&) { seen.push_back(method); });
    EXPECT_FALSE(
        host::Bridge::instance().dispatchNative(host::kFirebaseManager, "onRemoteFetchComplete", {}));
    EXPECT_EQ(seen, (std::vector<std::string>{"onRemoteFetchComplete"}));
    EXPECT_EQ(ran, 0);
}

}  // namespace
