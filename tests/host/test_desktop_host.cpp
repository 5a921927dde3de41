// The desktop host on its own: what it answers, the callbacks it owes with
// their timing, the simulated show, the remote values and the scenario
// steps. Callbacks come from its own thread (the suite runs under TSan).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"
#include "host/desktop/DesktopHost.h"
#include "host/desktop/HostRecords.h"

namespace {

using host::desktop::DesktopHost;
using host::desktop::Settings;
using host::desktop::Showing;

const std::string kFB = host::kFBAudienceNetworkManager;
const std::string kFM = host::kFirebaseManager;
// A JNI signature: one String argument and no return value. The host matches the signature as well
// as the name, so it must be exact.
const std::string kS = "(Ljava/lang/String;)V";

// Drives one DesktopHost by hand. A test makes a host, calls it directly and moves the clock with
// run(); the callbacks the host then owes go through the Bridge into `seen`, which the test
// compares with what it expects.
class DesktopHostThreaded : public ::testing::Test {
protected:
    // One callback as it arrived: the method's name, its arguments and the thread that delivered
    // it.
    struct Seen {
        std::string method;
        std::vector<host::Arg> args;
        std::thread::id thread;
    };
    void SetUp() override {
        engine::Clock::reset();
        // The process id keeps test processes running side by side out of each other's files. The
        // closing slash is needed because file names are appended to this string directly.
        folder = (std::filesystem::temp_directory_path() / ("trihop-desktop-" + std::to_string(::getpid())))
                     .string() +
                 "/";
        std::filesystem::create_directories(folder);
        host::Bridge::reset();
        // Every native callback of the contract, recorded with its thread; a
        // callback outside the contract finds no handler, and arguments of
        // the wrong kinds are marked.
        for (const host::contract::NativeCallback& n : host::contract::nativeCallbacks()) {
            // The name and the parsed signature are copied into the handler, which is called long
            // after this loop has moved on.
            std::string method = n.method;
            host::contract::Signature sig = host::contract::parseSignature(n.signature);
            host::Bridge::instance().setNativeHandler(
                n.cls, n.method, [this, method, sig](const std::vector<host::Arg>& a) {
                    // The mark becomes part of the recorded name, so a callback with wrong
                    // arguments also fails every exact comparison against methods().
                    seen.push_back(
                        {host::contract::argsMatch(sig, a) ? method : method + " (wrong arguments)", a,
                         std::this_thread::get_id()});
                });
        }
    }
    void TearDown() override {
        // The host goes first, while the handlers it may call and the folder it writes in still
        // exist.
        h.reset();
        host::Bridge::reset();
        // The handlers hold a pointer to this fixture, so they are taken out before it is
        // destroyed.
        for (const host::contract::NativeCallback& n : host::contract::nativeCallbacks())
            host::Bridge::instance().setNativeHandler(n.cls, n.method, nullptr);
        std::filesystem::remove_all(folder);
        engine::log::reset();
    }
    // Replaces the host; the reference is good until the next make() or TearDown. The new host is
    // built before the old one is destroyed, and neither the clock nor `seen` starts over, so a
    // test that makes a second host clears `seen` itself.
    DesktopHost& make(Settings s = {}) {
        h = std::make_unique<DesktopHost>(std::move(s), folder);
        return *h;
    }
    // Advances the clock by `seconds` in 1/60 s frames, calling frame() each time.
    void run(double seconds) {
        // Rounds to the nearest whole frame: 0.45 s is 27 frames, 0.02 s is 1.2 and so a single
        // frame.
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) {
            engine::Clock::instance().advance(1.0 / 60);
            // The host is given the total time on the clock, not the length of the step.
            h->frame(engine::Clock::instance().elapsed());
        }
    }
    // Asks the host itself, without going through the Bridge; only the callbacks take that way.
    host::Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                      std::vector<host::Arg> args = {}) {
        return h->call(cls, method, sig, args);
    }
    // For questions without arguments that answer a boolean. An answer that was not found counts
    // as false, and its value is then not read, since std::get throws on another type.
    bool yes(const std::string& cls, const std::string& method) {
        host::Answer a = call(cls, method, "()Z");
        return a.found && std::get<bool>(a.value);
    }
    // Just the names, in order of arrival, so that one comparison checks which callbacks came, how
    // many and in what order.
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const Seen& s : seen) out.push_back(s.method);
        return out;
    }
    std::string folder;
    // Null until the test calls make().
    std::unique_ptr<DesktopHost> h;
    std::vector<Seen> seen;  // written by the host thread while the main one waits
};

TEST_F(DesktopHostThreaded, LoadsFillAfterTheLatencyFromTheHostThread) {
    Settings s;
    s.admob.latency = 0.5;
    s.admob.neverFill = {"never"};
    make(s);
    call(kFM, "loadRewardedVideoAd", kS, {std::string("unit-1")});
    // 27 frames end at 0.45 s, just short of the 0.5 s latency; the 6 frames after them reach 0.55
    // s, just past it.
    run(0.45);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(yes(kFM, "isAdsAvailable"));
    run(0.1);
    ASSERT_EQ(methods(), (std::vector<std::string>{"onFireAdmobRewardedVideoAdLoaded"}));
    EXPECT_EQ(std::get<std::string>(seen[0].args[0]), "unit-1");
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(yes(kFM, "isAdsAvailable"));

    // A unit that never fills, a failed next load, offline: each fails.
    struct Case {
        const char* name;
        // The scenario step given before the load; empty means none, as the unit itself is the
        // cause of the failure.
        std::vector<std::string> step;
        std::string unit;
    } cases[] = {{"never fills", {}, "never"},
                 {"fail next", {"fail-next", "admob"}, "unit-1"},
                 {"network empty", {"fill", "all", "off"}, "unit-1"},
                 {"offline", {"offline"}, "unit-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so that an ad already loaded, or a network switched off by the
        // case before, does not carry over.
        make(s);
        seen.clear();
        std::string error;
        if (!c.step.empty()) {
            ASSERT_TRUE(h->command(c.step, &error)) << error;
        }
        call(kFM, "loadRewardedVideoAd", kS, {c.unit});
        // 36 frames, past the 0.5 s latency: a failure is reported after a wait too, so the test
        // has to let the time pass.
        run(0.6);
        EXPECT_EQ(methods(), (std::vector<std::string>{"onFireAdmobRewardedVideoAdFailedToLoad"}));
        EXPECT_FALSE(yes(kFM, "isAdsAvailable"));
    }
    // The failure of the next load is used up by one load.
    make(s);
    seen.clear();
    std::string error;
    // The step names a network, not a kind of ad: the rewarded load comes first and takes the
    // failure, and the interstitial load after it on the same network fills.
    ASSERT_TRUE(h->command({"fail-next", "facebook"}, &error));
    call(kFB, "loadRewardedAd", kS, {std::string("p")});
    call(kFB, "initInterstitialAd2", kS, {std::string("p2")});
    run(0.6);
    EXPECT_EQ(methods(), (std::vector<std::string>{"onRewardedError", "onAdLoaded2"}));
}

TEST_F(DesktopHostThreaded, VideoPaysOutOnlyWhenWatchedToTheEnd) {
    Settings s;
    s.videoSeconds = 2;
    make(s);
    call(kFB, "loadRewardedAd", kS, {std::string("p")});
    run(0.6);
    // Drops the callback of the load, so that the lists below hold only what the show causes.
    seen.clear();
    call(kFB, "showRewardedAd", "()V");
    ASSERT_NE(h->showing(), nullptr);
    EXPECT_FALSE(yes(kFB, "isRewardedAdLoaded"));  // used up by the show
    // Half of the 2 s video, so the close below comes before any reward is due.
    run(1.0);
    h->closeShowing();  // the player closes it early
    run(0.1);
    EXPECT_EQ(methods(), (std::vector<std::string>{"onRewardedLoggingImpression", "onRewardedVideoClosed"}));
    EXPECT_EQ(h->showing(), nullptr);

    // Watched to the end: the reward at the end, the close when the player closes.
    call(kFB, "loadRewardedAd", kS, {std::string("p")});
    run(0.6);
    seen.clear();
    call(kFB, "showRewardedAd", "()V");
    // 123 frames, or 2.05 s: just past the end of the 2 s video.
    run(2.05);
    EXPECT_EQ(methods(),
              (std::vector<std::string>{"onRewardedLoggingImpression", "onRewardedVideoCompleted"}));
    // The end of the video does not take the ad off the screen; it stays, marked as rewarded,
    // until closeShowing().
    ASSERT_NE(h->showing(), nullptr);
    EXPECT_TRUE(h->showing()->rewarded);
    h->closeShowing();
    // One frame is enough for the close to be reported.
    run(0.02);
    EXPECT_EQ(methods().back(), "onRewardedVideoClosed");

    // Nothing loaded: a show shows nothing.
    seen.clear();
    // Only the other network has loaded anything in this test, so this one has no ad to show.
    call(kFM, "showRewardedAd", "()V");
    EXPECT_EQ(h->showing(), nullptr);
    std::string error;
    EXPECT_FALSE(h->command({"watch"}, &error));
    EXPECT_NE(error.find("no ad is on show"), std::string::npos);
}

TEST_F(DesktopHostThreaded, StepsWatchAndCloseAndTheInterstitialCloses) {
    make();
    call(kFM, "loadRewardedVideoAd", kS, {std::string("u")});
    // Here the set-up call takes no unit and the load that follows names it; on the Facebook side
    // initInterstitialAd2 takes the placement and starts the load by itself.
    call(kFM, "initInterstitialAd2", "()V");
    call(kFM, "loadInterstitialAd2", kS, {std::string("i2")});
    run(0.6);
    seen.clear();
    std::string error;
    call(kFM, "showRewardedAd", "()V");
    // The step plays the ad to its end and closes it without any run() in between: all five
    // callbacks have arrived when command() returns, the reward before the close.
    ASSERT_TRUE(h->command({"watch"}, &error)) << error;
    EXPECT_EQ(methods(),
              (std::vector<std::string>{"onFireAdmobRewardedVideoAdOpened", "onFireAdmobRewardedVideoStarted",
                                        "onFireAdmobRewardedVideoCompleted", "onFireAdMobRewarded",
                                        "onFireAdmobRewardedVideoAdClosed"}));
    seen.clear();
    EXPECT_TRUE(yes(kFM, "isInterstitialAdsAvailable2"));
    call(kFM, "showInterstitialAd2", "()V");
    ASSERT_NE(h->showing(), nullptr);
    EXPECT_EQ(h->showing()->kind, Showing::Kind::Interstitial);
    ASSERT_TRUE(h->command({"close"}, &error));
    // An interstitial pays nothing, so its close is the one callback expected, again as soon as
    // the step returns.
    EXPECT_EQ(methods(), (std::vector<std::string>{"onFireAdmobInterstitial2AdClosed"}));

    // In order: a fill without on or off, an unknown network, a fetch without an outcome, a value
    // without its equals sign, an unknown step and an empty one.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"fill", "admob"},
                                                                              {"fill", "yahoo", "on"},
                                                                              {"fetch"},
                                                                              {"fetch", "ok", "novalue"},
                                                                              {"dance"},
                                                                              {}}) {
        EXPECT_FALSE(h->command(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(DesktopHostThreaded, RemoteValuesCachedThenFetched) {
    Settings s;
    s.cachedRemote = {{"adViewDelayTimeInSec", "30"}};
    s.fetchedRemote = {{"adSearchOrder2", "101"}};
    s.fetchLatency = 1.0;
    make(s);
    // Reads a value the way the game would, always as text; a key the host has no value for gives
    // an empty string.
    auto value = [&](const char* key) {
        return std::get<std::string>(
            call(kFM, "getRemoteConfigValue", "(Ljava/lang/String;)Ljava/lang/String;", {std::string(key)})
                .value);
    };
    call(kFM, "initRemoteConfig", "()V");
    EXPECT_EQ(value("adViewDelayTimeInSec"), "30");
    // The fetched values stay out of sight until the fetch completes, 1 s after the set-up call.
    EXPECT_EQ(value("adSearchOrder2"), "");
    run(1.0);
    EXPECT_EQ(methods(), (std::vector<std::string>{"onRemoteFetchComplete"}));
    EXPECT_EQ(value("adSearchOrder2"), "101");
    std::string error;
    // A fetch given as a step completes at once, without the latency. Each pair is a key and its
    // value, and a comma belongs to the value: adSearchOrder2 becomes "201,102".
    ASSERT_TRUE(h->command({"fetch", "ok", "adSearchOrder2=201,102", "AnalyticsService=2"}, &error));
    EXPECT_EQ(value("adSearchOrder2"), "201,102");
    EXPECT_EQ(value("AnalyticsService"), "2");
    ASSERT_TRUE(h->command({"fetch", "fail"}, &error));
    // The callback's first argument tells whether the fetch succeeded.
    EXPECT_EQ(std::get<bool>(seen.back().args[0]), false);
    EXPECT_EQ(value("adSearchOrder2"), "201,102");  // a failed fetch keeps what the host had
}

TEST_F(DesktopHostThreaded, AnswersOnlyTheContractsMethodsAndWritesAnalytics) {
    make();
    // Every host call of the contract is there, with its answer's kind.
    for (const host::contract::HostCall& c : host::contract::hostCalls()) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method);
        std::vector<host::Arg> args;
        // Builds one argument of the right kind for each in the signature; the values do not
        // matter here, only that the call is recognised.
        for (host::contract::Kind k : c.args()) {
            switch (k) {
                case host::contract::Kind::Int:
                    args.push_back(int32_t(1));
                    break;
                case host::contract::Kind::Long:
                    args.push_back(int64_t(1));
                    break;
                case host::contract::Kind::Bool:
                    args.push_back(true);
                    break;
                case host::contract::Kind::Double:
                    args.push_back(1.0);
                    break;
                default:
                    args.push_back(std::string("x"));
                    break;
            }
        }
        const host::Answer a = h->call(c.cls, c.method, c.signature, args);
        EXPECT_TRUE(a.found);
        const host::contract::Kind answer = c.answer();
        if (answer == host::contract::Kind::Bool) {
            EXPECT_TRUE(std::holds_alternative<bool>(a.value));
        } else if (answer == host::contract::Kind::Text) {
            EXPECT_TRUE(std::holds_alternative<std::string>(a.value));
        }
    }
    run(2);  // what those calls owe comes back: all of it in the contract
    // The handlers in SetUp put "wrong" into the name of a callback whose arguments do not fit its
    // signature.
    for (const Seen& s : seen) EXPECT_EQ(s.method.find("wrong"), std::string::npos) << s.method;
    make();
    // The calls above also logged an event. The old host is gone by now, so the file can be
    // removed and the line read below is the first of the new host.
    std::filesystem::remove(folder + "analytics.jsonl");
    EXPECT_FALSE(call(kFM, "noSuchMethod", "()V").found);
    // The name exists, but it answers a boolean: its signature is "()Z".
    EXPECT_FALSE(call(kFM, "isAdsAvailable", "()V").found);  // wrong signature
    EXPECT_FALSE(call("com/other/Thing", "isAdsAvailable", "()Z").found);
    const std::string app = host::kApplicationManager;
    std::string error;
    EXPECT_FALSE(yes(app, "isGameInstalledWithPackageName"));
    ASSERT_TRUE(h->command({"install", "com.example.other"}, &error));
    EXPECT_TRUE(std::get<bool>(call(app, "isGameInstalledWithPackageName", "(Ljava/lang/String;)Z",
                                    {std::string("com.example.other")})
                                   .value));
    ASSERT_TRUE(h->command({"offline"}, &error));
    EXPECT_FALSE(yes(app, "isConnectedToInternet"));
    call(app, "startGameFromPlayStoreWithPackageName", "(Ljava/lang/String;Ljava/lang/String;)V",
         {std::string("com.example.other"), std::string("ref")});
    // Exactly one, because the list belongs to the host made above; the store call in the loop
    // went to the one before it.
    ASSERT_EQ(h->requests().size(), 1u);
    EXPECT_NE(h->requests()[0].find("startGameFromPlayStoreWithPackageName"), std::string::npos);

    call(kFM, "logAnalyticEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V",
         {std::string("gaeX"), std::string("a\"b"), std::string("0"), int32_t(1)});
    // Read while the host is still alive, so the line must have reached the file without waiting
    // for a close.
    std::ifstream in(folder + "analytics.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // The time is 2.0 because the clock still stands where run(2) left it; make() does not set it
    // back. The quote inside the first value is escaped to keep the line valid JSON.
    EXPECT_EQ(line, R"({"t":2.0,"service":"firebase","event":"gaeX","value1":"a\"b","value2":"0","flag":1})");
}

// How many of this process's open files are `path`.
int openHandles(const std::string& path) {
    int n = 0;
    std::error_code ec;
    // On Linux each entry here is a link to one open file of this process. Where the folder cannot
    // be read the loop has nothing to go over and the count is 0.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        // The link gives the full path, so `path` must be absolute and spelled the same way to
        // match. An entry whose link cannot be read gives an empty path and is not counted.
        if (std::filesystem::read_symlink(fd.path(), linkError) == path) ++n;
    }
    return n;
}

std::string fileText(const std::string& path) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The analytics file is opened at its first line and kept open, each line
// readable as soon as it is written; a folder that is not there yet is
// tried again at the next line, and nothing of the later lines is lost.
TEST(DesktopHostRecords, TheAnalyticsFileStaysOpenAndEachLineIsFlushed) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("trihop-records-" + std::to_string(::getpid()))).string() +
        "/";
    // Leftovers of an earlier run would let the first write succeed, and the test needs it to
    // fail.
    std::filesystem::remove_all(folder);
    const std::string path = folder + "analytics.jsonl";
    const host::contract::HostCall& event =
        host::contract::hostCall(host::kFirebaseManager, "logAnalyticEvent");
    // The three texts and the number that logAnalyticEvent takes; only the event name differs
    // between the calls.
    auto args = [](const char* name) {
        return std::vector<host::Arg>{std::string(name), std::string("a"), std::string("b"), int32_t(0)};
    };
    std::vector<std::string> warnings;
    engine::log::setSink([&](engine::LogLevel level, const std::string&, const std::string& message) {
        if (level >= engine::LogLevel::Warn) warnings.push_back(message);
    });
    {
        host::desktop::HostRecords records(folder);
        // True says that the records deal with this call, not that the line was written; initAdmob
        // below gets false because it is not theirs.
        EXPECT_TRUE(records.answer(event, args("lost"), 0.5));  // no folder yet
        EXPECT_EQ(warnings, (std::vector<std::string>{"cannot write " + path}));
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(records.answer(event, args("first"), 1.0));
        // The whole file is compared: the line from before the folder existed is not written
        // afterwards, and the next one starts the file.
        EXPECT_EQ(fileText(path),
                  R"({"t":1.0,"service":"firebase","event":"first","value1":"a","value2":"b","flag":0})"
                  "\n");
        EXPECT_EQ(openHandles(path), 1);
        EXPECT_TRUE(records.answer(event, args("second"), 2.0));
        EXPECT_NE(fileText(path).find(R"("event":"second")"), std::string::npos);
        EXPECT_EQ(openHandles(path), 1);  // the same handle, not one per line
        EXPECT_FALSE(records.answer(host::contract::hostCall(host::kFirebaseManager, "initAdmob"), {}, 3.0));
    }
    EXPECT_EQ(openHandles(path), 0);  // closed with the host
    // The sink refers to the local `warnings`, so it is removed before that goes out of scope.
    engine::log::reset();
    std::filesystem::remove_all(folder);
}

TEST(DesktopHostSettings, ParsesTheExampleAndRefusesMistakes) {
    std::ifstream in(std::string(TRIHOP_SOURCE_DIR) + "/host/desktop/example-config.json");
    std::stringstream text;
    text << in.rdbuf();
    Settings s;
    std::string error;
    // The example file is read from the source tree, so a change to the settings format that
    // leaves it behind fails here.
    ASSERT_TRUE(host::desktop::parseSettings(text.str(), &s, &error)) << error;
    EXPECT_TRUE(s.admob.fill && s.facebook.fill);
    EXPECT_EQ(s.deviceUuid, "desktop-0001");
    // In order: a root that is no object, a negative latency, a remote value that is not text, a
    // video of no length, a device id that is not text and an unknown key.
    for (const char* bad : {"[1]", "{\"admob\": {\"latency\": -1}}", "{\"remote\": {\"cached\": {\"k\": 3}}}",
                            "{\"videoSeconds\": 0}", "{\"device\": {\"uuid\": 7}}", "{\"nope\": 1}"}) {
        EXPECT_FALSE(host::desktop::parseSettings(bad, &s, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
