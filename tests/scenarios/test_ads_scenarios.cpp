// Rewarded videos, the revive offer, interstitials and the status reports
// end to end: `trihop --headless --host desktop` plays a scenario, and the
// trace (with the reports caught by a local HTTP server) shows what happened.
//
// Arguments after the gtest flags: the trihop program, this folder.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string g_trihop, g_scenarios;

using testsupport::readFile;
const auto& shq = testsupport::shellQuoted;

class AdsScenario : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trihop-ads-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        server.Get(R"(/trihop/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(req.target);
            res.set_content("ok", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        server.stop();
        if (serverThread.joinable()) serverThread.join();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Plays the scenario (with its .json host config when there is one) and
    // answers the trace lines.
    std::vector<Json> play(const std::string& name, const std::string& seed = "3",
                           const fs::path& scenarioFile = {}) {
        const fs::path config = fs::path(g_scenarios) / (name + ".json");
        const fs::path scenario =
            scenarioFile.empty() ? fs::path(g_scenarios) / (name + ".scenario") : scenarioFile;
        const fs::path trace = dir / (name + ".jsonl");
        const std::string command =
            "TRIHOP_STATS_BASE_URL=http://127.0.0.1:" + std::to_string(port) + "/trihop/ " + shq(g_trihop) +
            " --headless --render none --host desktop " +
            (fs::exists(config) ? "--host-config " + shq(config.string()) + " " : "") + "--seed " + seed +
            " --clock 1700000000 --data " + shq((dir / name).string()) + " --scenario " +
            shq(scenario.string()) + " --trace " + shq(trace.string()) + " 2>" + shq((dir / "err").string());
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err");
        std::vector<Json> lines;
        std::istringstream in(readFile(trace));
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        traceText = readFile(trace);
        return lines;
    }

    // Times of the lines that match.
    static std::vector<double> times(const std::vector<Json>& t,
                                     const std::function<bool(const Json&)>& match) {
        std::vector<double> out;
        for (const Json& l : t)
            if (match(l)) out.push_back(l["t"].get<double>());
        return out;
    }
    static std::function<bool(const Json&)> sound(const std::string& file) {
        return [file](const Json& l) { return l["kind"] == "sound" && l["file"] == file; };
    }
    static std::function<bool(const Json&)> native(const std::string& method) {
        return [method](const Json& l) { return l["kind"] == "native" && l["method"] == method; };
    }
    static std::function<bool(const Json&)> hostCall(const std::string& method) {
        return [method](const Json& l) { return l["kind"] == "host" && l["method"] == method; };
    }
    static std::function<bool(const Json&)> pushed(const std::string& scene) {
        return [scene](const Json& l) {
            return l["kind"] == "scene" && l["op"] == "push" && l["name"] == scene;
        };
    }
    // The board's video closed once and the keys were stored as 3, once:
    // the close's time and the store's.
    static void keysRefilledByTheVideo(const std::vector<Json>& t, double* close, double* stored) {
        const auto closes = times(t, native("onFireAdmobRewardedVideoAdClosed"));
        ASSERT_EQ(closes.size(), 1u);
        const auto keys = matching(t, [](const Json& l) {
            return l["kind"] == "store" && l["key"] == "puzzleGameUnlockedKeysAmount";
        });
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0]["value"], 3);
        *close = closes[0];
        *stored = keys[0]["t"].get<double>();
    }
    static std::vector<Json> matching(const std::vector<Json>& t,
                                      const std::function<bool(const Json&)>& match) {
        std::vector<Json> out;
        for (const Json& l : t)
            if (match(l)) out.push_back(l);
        return out;
    }

    fs::path dir;
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    std::mutex mutex;
    std::vector<std::string> received;
    std::string traceText;
};

// (a) The offer, a touch, the video watched to the end: the run goes on where
// it froze, with 2 s of invulnerability and the launcher 2.7 s later.
TEST_F(AdsScenario, ReviveAfterAVideoWatchedToTheEnd) {
    const auto t = play("ads_revive_watched");
    const auto crashes = times(t, sound("pop.mp3"));
    const auto shows = times(t, hostCall("showRewardedAd"));
    const auto rewards = times(t, native("onFireAdMobRewarded"));
    const auto closes = times(t, native("onFireAdmobRewardedVideoAdClosed"));
    const auto revives = times(t, sound("click.mp3"));
    ASSERT_GE(crashes.size(), 1u);
    ASSERT_EQ(shows.size(), 1u);
    ASSERT_EQ(rewards.size(), 1u);
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_EQ(revives.size(), 1u);
    EXPECT_GT(shows[0], crashes[0] + 1.5);  // the offer came 1.5 s after the crash
    EXPECT_LE(rewards[0], closes[0]);
    // The reward reaches the offer after the close, in the frame that handles
    // the close (one hop through the main-thread queue).
    EXPECT_GE(revives[0], closes[0]);
    EXPECT_LT(revives[0], closes[0] + 1.0 / 60 - 1e-6);
    EXPECT_LT(traceText.find("onFireAdmobRewardedVideoAdClosed"), traceText.find("\"click.mp3\""));
    EXPECT_TRUE(times(t, pushed("GameOver")).empty());
    // The run goes on: nothing can end it for 2 s, nothing comes for 2.7 s.
    ASSERT_GE(crashes.size(), 2u);
    EXPECT_GT(crashes[1], revives[0] + 2.7);
    // The video's analytics carry the revive offer's label.
    bool completed = false;
    for (const Json& l : matching(t, hostCall("logAnalyticEvent")))
        completed |= l["args"][0] == "gaeRewardVideo" && l["args"][1] == "AdsShowCompleted" &&
                     l["args"][2] == "Revive";
    EXPECT_TRUE(completed);

    // Every report reached the local server, with the address the trace shows.
    std::vector<std::string> sent;
    for (const Json& l : matching(t, [](const Json& l) { return l["kind"] == "http"; })) {
        const std::string url = l["url"];
        const std::string prefix = "http://127.0.0.1:" + std::to_string(port);
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        sent.push_back(url.substr(prefix.size()));
    }
    // The server's thread may still be reading the last of them; the bound
    // only guards against a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (received.size() >= sent.size()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> got = received, want = sent;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    auto has = [&](const std::string& part) {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(
        has("/trihop/"
            "rewarded_ad_status?udid=desktop-0001&adid=1&total_session=1&total_ad_show=1&request_sent=1"));
    EXPECT_TRUE(has("&ad_show=1&ad_cross=0&ad_click=0&adshow_complete=0&country=0&adshow_source=Revive&"));
    EXPECT_TRUE(has("&adshow_complete=1&country=0&0=Revive&"));
    EXPECT_TRUE(has("&request_sent=1&adload_complete=0") && has("&adrequest_source=Revive&"));
}

// (b) Closed early: no reward, the offer stays; Skip leads to the game-over scene.
TEST_F(AdsScenario, VideoClosedEarlyLeavesTheOfferAndSkipEndsTheRun) {
    const auto t = play("ads_revive_closed_early");
    const auto closes = times(t, native("onFireAdmobRewardedVideoAdClosed"));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(times(t, native("onFireAdMobRewarded")).empty());
    EXPECT_TRUE(times(t, sound("click.mp3")).empty());  // no revive
    const auto overs = times(t, pushed("GameOver"));
    ASSERT_EQ(overs.size(), 1u);
    // Not the countdown: the offer stayed 6 s after the close, until Skip.
    EXPECT_GT(overs[0], closes[0] + 5.9);
}

// (c) Nobody touches the offer: game over when the countdown ends.
TEST_F(AdsScenario, CountdownRunsOutIntoGameOver) {
    const auto t = play("ads_revive_countdown");
    const auto crashes = times(t, sound("pop.mp3"));
    const auto overs = times(t, pushed("GameOver"));
    ASSERT_EQ(crashes.size(), 1u);
    ASSERT_EQ(overs.size(), 1u);
    EXPECT_NEAR(overs[0], crashes[0] + 1.5 + 5.0, 0.05);
    EXPECT_TRUE(times(t, hostCall("showRewardedAd")).empty());
}

// (d) The Best Reward board's video refills the keys to 3, after the close.
TEST_F(AdsScenario, BoardVideoRefillsTheKeysToThree) {
    const auto t = play("ads_board_refill");
    ASSERT_EQ(times(t, pushed("PGBoard")).size(), 1u);
    double close = 0, stored = 0;
    ASSERT_NO_FATAL_FAILURE(keysRefilledByTheVideo(t, &close, &stored));
    // After the close, in the frame that handles it.
    EXPECT_GE(stored, close);
    EXPECT_LT(stored, close + 1.0 / 60 - 1e-6);
    EXPECT_LT(traceText.find("onFireAdmobRewardedVideoAdClosed"),
              traceText.find("puzzleGameUnlockedKeysAmount"));
    bool completed = false;
    for (const Json& l : matching(t, hostCall("logAnalyticEvent")))
        completed |= l["args"][0] == "gaeRewardVideo" && l["args"][1] == "AdsShowCompleted" &&
                     l["args"][2] == "PGBoard";
    EXPECT_TRUE(completed);
}

// (e) Paced interstitials: Facebook first, none within the remote delay, then AdMob.
TEST_F(AdsScenario, InterstitialsAlternateAndRespectTheRemoteDelay) {
    const auto t = play("ads_interstitials");
    const auto overs = times(t, pushed("GameOver"));
    const auto facebook = times(t, hostCall("showInterstitialAd2"));
    ASSERT_EQ(overs.size(), 3u);
    std::vector<std::string> shown;
    for (const Json& l : matching(t, hostCall("showInterstitialAd2")))
        shown.push_back(l["class"].get<std::string>().substr(l["class"].get<std::string>().rfind('/') + 1));
    EXPECT_EQ(shown, (std::vector<std::string>{"FBAudienceNetworkManager", "FirebaseManager"}));
    ASSERT_EQ(facebook.size(), 2u);
    EXPECT_DOUBLE_EQ(facebook[0], overs[0]);
    EXPECT_DOUBLE_EQ(facebook[1], overs[2]);  // game over 2 came within the 6 s delay
    EXPECT_EQ(times(t, native("onInterstitialDismissed2")).size(), 1u);
    EXPECT_EQ(times(t, native("onFireAdmobInterstitial2AdClosed")).size(), 1u);
}

// (f) The remote fetch replaces the search order: the next load reads the new list.
TEST_F(AdsScenario, RemoteFetchReplacesTheSearchOrder) {
    const auto t = play("ads_remote_order");
    const auto fetched = times(t, native("onRemoteFetchComplete"));
    ASSERT_EQ(fetched.size(), 1u);
    const auto admob = matching(t, hostCall("loadRewardedVideoAd"));
    const auto facebook = matching(t, hostCall("loadRewardedAd"));
    ASSERT_EQ(admob.size(), 1u);  // code 201 at launch, before the fetch
    EXPECT_LT(admob[0]["t"].get<double>(), fetched[0]);
    ASSERT_EQ(facebook.size(), 1u);  // after the close: code 102 at position 0
    EXPECT_GT(facebook[0]["t"].get<double>(), fetched[0]);
    EXPECT_EQ(facebook[0]["args"][0], "000000000000000_000000000000102");
}

static bool isAdReport(const Json& l) {
    return l["kind"] == "http" && l["url"].get<std::string>().find("rewarded_ad_status") != std::string::npos;
}

// A remote search order of 120,000 codes without an id: the game keeps the
// first 256, walks them in one loop when the video closes, and plays on; the
// reports stay bounded (one per failed code at most, through a bounded queue).
TEST_F(AdsScenario, AHugeRemoteOrderPlaysOnWithBoundedReports) {
    std::string order;
    for (int i = 0; i < 120000; ++i) order += "150,";
    order += "201";
    const fs::path file = dir / "ads_huge_order.scenario";
    {
        std::ofstream out(file);
        out << "size 750x1334\nwait 2\nhost fetch ok adSearchOrder2=" << order << "\nwait 0.1\n"
            << "tap\nwait 5\ntap 375 900\nwait 1\nhost watch\nwait 35\n"  // the video; the walk; a restart
            << "tap\nwait 3\nquit\n";                                     // and a second run
    }
    const auto t = play("ads_remote_order", "3", file);
    EXPECT_EQ(times(t, sound("click.mp3")).size(), 1u);  // the revive
    EXPECT_EQ(times(t, native("onFireAdmobRewardedVideoAdClosed")).size(), 1u);
    // After the close: two walks (the close's, the restart 30 s later) of 255
    // load-failed reports each at most; the queue lets at most 8 + 64 of a
    // burst through.
    const double closed = times(t, native("onFireAdmobRewardedVideoAdClosed"))[0];
    size_t failed = 0;
    for (const Json& l : matching(t, isAdReport))
        if (l["t"].get<double>() >= closed &&
            l["url"].get<std::string>().find("adload_failed=1") != std::string::npos)
            ++failed;
    EXPECT_GT(failed, 0u);
    EXPECT_LE(failed, 2u * (8 + 64));
    // Nothing of the huge order is ever loaded, and the game plays on.
    EXPECT_EQ(times(t, hostCall("loadRewardedVideoAd")).size(), 1u);
    EXPECT_GE(times(t, sound("pop.mp3")).size(), 2u);  // the revived run went on to its next crash
}

// No connection at launch: the search fails through and waits 30 s, then 60 s;
// the connection comes back during the second wait and the search starts at
// once: the next crash gets the revive offer, long before the back-off ends.
TEST_F(AdsScenario, AnOutageAtLaunchEndsWithTheConnection) {
    const auto t = play("ads_outage_at_launch");
    // Walks start at 0, after the first wait and right after the connection returns.
    std::vector<double> walks;
    for (const Json& l : matching(t, hostCall("loadRewardedVideoAd")))
        if (l["args"][0] == "ca-app-pub-0000000000000000/0000000201") walks.push_back(l["t"].get<double>());
    ASSERT_GE(walks.size(), 3u);
    EXPECT_EQ(walks[0], 0.0);
    const auto failures = times(t, native("onFireAdmobRewardedVideoAdFailedToLoad"));
    ASSERT_FALSE(failures.empty());
    // The first walk ends with its last failure; the restart comes 30 s later.
    double lastOfFirstWalk = 0;
    for (double f : failures)
        if (f < walks[1]) lastOfFirstWalk = std::max(lastOfFirstWalk, f);
    EXPECT_NEAR(walks[1] - lastOfFirstWalk, 30.0, 0.6);
    // The connection is back at 60 s: the third walk starts within a second,
    // not at the end of the 60 s wait (about 98 s).
    EXPECT_GE(walks[2], 60.0);
    EXPECT_LT(walks[2], 61.1);
    // The offer came and paid: the video shown, the revive.
    EXPECT_EQ(times(t, hostCall("showRewardedAd")).size(), 1u);
    EXPECT_EQ(times(t, sound("click.mp3")).size(), 1u);
    EXPECT_TRUE(times(t, pushed("GameOver")).empty());
}

// Interstitial codes in the rewarded order: never asked for in the slot,
// never offered as a reward, never leaving the cycle stopped.
TEST_F(AdsScenario, InterstitialCodesInTheRewardedOrderNeverStopTheCycle) {
    const auto t = play("ads_interstitial_codes");
    EXPECT_TRUE(times(t, hostCall("loadInterstitialAd")).empty());
    EXPECT_TRUE(times(t, hostCall("initInterstitialAd")).size() <= 1u);  // the creation's own
    // The restart after the back-off passed 402 and 301 and loaded 201.
    // At launch 201 fails, the new order's 301 is passed, 201 and 101 fail:
    // exhausted. The networks fill at 5 s; the restart comes after the 30 s
    // wait, passes 402 and 301 and loads 201.
    const auto loads = matching(t, hostCall("loadRewardedVideoAd"));
    ASSERT_GE(loads.size(), 3u);
    EXPECT_LT(loads[1]["t"].get<double>(), 2.0);
    EXPECT_NEAR(loads[2]["t"].get<double>(), 31.5, 0.1);
    EXPECT_EQ(loads[2]["args"][0], "ca-app-pub-0000000000000000/0000000201");
    EXPECT_EQ(times(t, sound("click.mp3")).size(), 1u);  // the revive paid
    EXPECT_TRUE(times(t, pushed("GameOver")).empty());
    // After the video's close the next load was asked.
    const auto closes = times(t, native("onFireAdmobRewardedVideoAdClosed"));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_GE(loads.back()["t"].get<double>(), closes[0]);
}

// The back key during the board's video: the ad's, so the board stays open
// and the video watched to its end refills the keys.
TEST_F(AdsScenario, TheBackKeyDuringABoardVideoLeavesTheBoardOpen) {
    const auto t = play("ads_back_key_board_video");
    ASSERT_EQ(times(t, pushed("PGBoard")).size(), 1u);
    for (const Json& l : matching(t, hostCall("logAnalyticEvent")))
        EXPECT_NE(l["args"][0], "gaeBestReward_BackKey");
    EXPECT_TRUE(matching(t, [](const Json& l) { return l["kind"] == "scene" && l["op"] == "pop"; }).empty());
    double close = 0, stored = 0;
    ASSERT_NO_FATAL_FAILURE(keysRefilledByTheVideo(t, &close, &stored));
    EXPECT_GE(stored, close);
    // The interstitial at the game over was not closed by the back key while
    // its countdown ran: only the host's close ended it.
    EXPECT_EQ(times(t, native("onInterstitialDismissed2")).size(), 1u);
}

// The same seed, config and scenario give the same trace, byte for byte.
TEST_F(AdsScenario, TheSameRunGivesTheSameTrace) {
    play("ads_revive_watched");
    const std::string first = traceText;
    fs::remove_all(dir / "ads_revive_watched");
    play("ads_revive_watched");
    // The server's port is part of the report addresses: the same in both runs.
    EXPECT_EQ(traceText, first);
}

}  // namespace

int main(int argc, char** argv) {
    return testsupport::runTests(argc, argv, "TRIHOP SCENARIO_DIR", {&g_trihop, &g_scenarios});
}
