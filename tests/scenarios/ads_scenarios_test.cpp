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
    std::vector<Json> play(const std::string& name, const std::string& seed = "3") {
        const fs::path config = fs::path(g_scenarios) / (name + ".json");
        const fs::path trace = dir / (name + ".jsonl");
        const std::string command =
            "TRIHOP_STATS_BASE_URL=http://127.0.0.1:" + std::to_string(port) + "/trihop/ " + shq(g_trihop) +
            " --headless --render none --host desktop " +
            (fs::exists(config) ? "--host-config " + shq(config.string()) + " " : "") + "--seed " + seed +
            " --clock 1700000000 --data " + shq((dir / name).string()) + " --scenario " +
            shq((fs::path(g_scenarios) / (name + ".scenario")).string()) + " --trace " + shq(trace.string()) +
            " 2>" + shq((dir / "err").string());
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
    EXPECT_GT(revives[0], closes[0]);  // the reward reaches the offer after the close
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
    for (int i = 0; i < 200; ++i) {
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
    const auto closes = times(t, native("onFireAdmobRewardedVideoAdClosed"));
    ASSERT_EQ(closes.size(), 1u);
    const auto keys = matching(
        t, [](const Json& l) { return l["kind"] == "store" && l["key"] == "puzzleGameUnlockedKeysAmount"; });
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["value"], 3);
    EXPECT_GT(keys[0]["t"].get<double>(), closes[0]);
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
