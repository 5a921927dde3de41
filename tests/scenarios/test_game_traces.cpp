// The game through the trihop program, headless: a fresh install plays the
// scenario game_fresh_install.scenario (the menu, a run, the crash, the
// game-over screen, two more runs) and the trace must show the screens with
// the stack depth, the sounds, the stored record and the analytics calls in
// order, the same byte for byte on a second run. The `none` host answers
// every call as missing (found:false); the calls themselves must be there.
//
// Arguments after the gtest flags: the trihop program and this folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string g_trihop, g_scenarios;

using testsupport::readFile;
using testsupport::shellQuoted;

class GameScenario : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id too: the same test may run at the same time from
        // another build tree on the machine.
        dir = fs::path(::testing::TempDir()) /
              (std::string("trihop_game_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Runs the scenario on a fresh data folder; answers the trace's text.
    std::string play(const std::string& scenario, const std::string& run, const std::string& seed = "1") {
        const fs::path data = dir / ("data-" + run), trace = dir / ("trace-" + run + ".jsonl");
        const std::string command =
            shellQuoted(g_trihop) + " --headless --render none --seed " + seed +
            " --clock 1700000000 --data " + shellQuoted(data.string()) + " --scenario " +
            shellQuoted((fs::path(g_scenarios) / scenario).string()) + " --trace " +
            shellQuoted(trace.string()) + " 2>" + shellQuoted((dir / ("err-" + run)).string());
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                                   << readFile(dir / ("err-" + run));
        return readFile(trace);
    }

public:
    static std::vector<json> parse(const std::string& text) {
        std::vector<json> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) out.push_back(json::parse(line));
        }
        return out;
    }

protected:
    fs::path dir;
};

// The lines that tell the flow, without their times: the screens, the
// sounds, the record's keys and the Firebase copy of each analytics event.
std::vector<std::string> flow(const std::vector<json>& trace) {
    std::vector<std::string> out;
    for (const json& e : trace) {
        const std::string kind = e["kind"];
        if (kind == "scene") {
            out.push_back("scene " + e["op"].get<std::string>() + " " + e["name"].get<std::string>() + " " +
                          std::to_string(e["depth"].get<int>()));
        } else if (kind == "sound") {
            out.push_back(std::string(e["music"].get<bool>() ? "music " : "sound ") +
                          e["file"].get<std::string>());
        } else if (kind == "store") {
            const std::string key = e["key"];
            if (key == "GAMESPLAYED" || key == "HIGHSCORE" || key == "COIN_COUNT" || key == "bg_music_paused")
                out.push_back("store " + key + " " + e["value"].dump());
        } else if (kind == "host" && e["method"] == "logAnalyticEvent") {
            out.push_back("event " + e["args"].dump());
        }
    }
    return out;
}

TEST_F(GameScenario, AFreshInstallPlaysThreeRunsAndTracesTheFlow) {
    const std::vector<json> trace = parse(play("game_fresh_install.scenario", "a"));
    ASSERT_FALSE(trace.empty());

    const std::vector<std::string> expected = {
        // Start-up and the menu.
        R"(event ["sessionStart","0","0",1])",
        "music background-music.mp3",
        "scene run HelloWorldScene 1",
        // A tap: the first run, two jumps, the crash (best score 2, the coins of a new player).
        R"(event ["gaeHelloWorld_Play","0","0",1])",
        "sound start.mp3",
        R"(event ["gaeGameScene","0","0",1])",
        "scene push GameScene 2",
        "sound jump.mp3",
        "sound jump2.mp3",
        "sound land.mp3",
        "sound pop.mp3",
        "store GAMESPLAYED 0",
        "store HIGHSCORE 2",
        "store COIN_COUNT 50",
        // The game-over screen counts the run and reports score and best.
        "store GAMESPLAYED 1",
        "store COIN_COUNT 50",
        R"(event ["gaeGameOverScene","2","2",0])",
        "scene push GameOver 3",
        // A tap there: the finished run gives way to the second run.
        R"(event ["gaeGameOver_Play","0","0",1])",
        "sound click.mp3",
        R"(event ["gaeGameScene","0","0",1])",
        "scene pop GameOver 2",
        "scene pop GameScene 1",
        "scene push GameScene 2",
        "sound pop.mp3",
        "store GAMESPLAYED 1",
        "store COIN_COUNT 50",
        "store GAMESPLAYED 2",
        "store COIN_COUNT 50",
        R"(event ["gaeGameOverScene","0","2",0])",
        "scene push GameOver 3",
        // The third run, again in place of the second.
        R"(event ["gaeGameOver_Play","0","0",1])",
        "sound click.mp3",
        R"(event ["gaeGameScene","0","0",1])",
        "scene pop GameOver 2",
        "scene pop GameScene 1",
        "scene push GameScene 2",
    };
    EXPECT_EQ(flow(trace), expected);

    // Times never go back; every analytics event goes to both services with
    // the same arguments and the `none` host has neither.
    double last = 0;
    std::vector<json> firebase, google;
    for (const json& e : trace) {
        EXPECT_GE(e["t"].get<double>(), last) << e.dump();
        last = e["t"].get<double>();
        if (e["kind"] != "host") continue;
        EXPECT_FALSE(e["found"].get<bool>()) << e.dump();
        if (e["method"] == "logAnalyticEvent") {
            EXPECT_EQ(e["class"], "com/vexo/trihop/FirebaseManager");
            EXPECT_EQ(e["sig"], "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V");
            firebase.push_back(e["args"]);
        }
        if (e["method"] == "sendGoogleAnalyticsEvent") google.push_back(e["args"]);
    }
    EXPECT_EQ(firebase, google);
}

TEST_F(GameScenario, TheSameRunGivesTheSameTraceByteForByte) {
    const std::string first = play("game_fresh_install.scenario", "a");
    const std::string second = play("game_fresh_install.scenario", "b");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

// Three minutes of attract mode (seed 3) with the given host arguments:
// its trace's events, or nothing when the run failed.
std::vector<json> attractRun(const fs::path& dir, const std::string& hostArgs) {
    const fs::path data = dir / "data", trace = dir / "trace.jsonl";
    const std::string command =
        shellQuoted(g_trihop) + " --headless --render none --seed 3 --clock 1700000000 --data " +
        shellQuoted(data.string()) + hostArgs + " --autoplay --frames 10800 --trace " +
        shellQuoted(trace.string()) + " 2>" + shellQuoted((dir / "err").string());
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err");
    EXPECT_NE(readFile(dir / "err").find("autoplay:"), std::string::npos);
    return GameScenario::parse(readFile(trace));
}

struct AttractCount {
    int runs = 0, overs = 0, deepest = 0, adsShown = 0, adsClosed = 0;
};

AttractCount countAttract(const std::vector<json>& events) {
    AttractCount c;
    for (const json& e : events) {
        if (e["kind"] == "host" && std::string(e["method"]).rfind("showInterstitialAd", 0) == 0) ++c.adsShown;
        if (e["kind"] == "native" &&
            (e["method"] == "onInterstitialDismissed2" || e["method"] == "onFireAdmobInterstitial2AdClosed"))
            ++c.adsClosed;
        if (e["kind"] != "scene") continue;
        c.deepest = std::max(c.deepest, e["depth"].get<int>());
        if (e["op"] == "push" && e["name"] == "GameScene") ++c.runs;
        if (e["op"] == "push" && e["name"] == "GameOver") ++c.overs;
    }
    return c;
}

TEST_F(GameScenario, TheAttractModePlaysRunAfterRunOnAFlatStack) {
    const AttractCount c = countAttract(attractRun(dir, ""));
    // Several runs, each over the menu alone.
    EXPECT_GE(c.runs, 4);
    EXPECT_GE(c.overs, c.runs - 1);
    EXPECT_EQ(c.deepest, 3);
}

// With the simulated phone host, interstitials cover the game after runs;
// the bot closes each once its countdown is over, as a player would, and
// plays on.
TEST_F(GameScenario, TheAttractModeClosesTheSimulatedAdsAndPlaysOn) {
    const AttractCount c = countAttract(attractRun(dir, " --host desktop"));
    EXPECT_GE(c.runs, 4);
    EXPECT_GE(c.overs, c.runs - 1);
    EXPECT_GE(c.adsShown, 2);
    EXPECT_GE(c.adsClosed, c.adsShown - 1);
}

// The whole program killed at random moments while the bot plays on one data
// folder: after every kill the settings file passes the integrity check,
// nothing is moved aside, and no counter goes back.
TEST_F(GameScenario, KilledAtRandomMomentsTheAttractModeLosesNothing) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string file = (data / "UserDefault.sqlite").string();
    auto read = [&](const char* key, std::string* integrity) {
        sqlite3* db = nullptr;
        long long value = 0;
        if (!fs::exists(file)) return value;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (integrity &&
                sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                *integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
            st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
                if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    };
    constexpr int kKills = 60;
    // Under AddressSanitizer the program starts and plays several times more
    // slowly; stretch the kill moments with it so they still land in play.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kSlowdown = 6;
#else
    constexpr int kSlowdown = 1;
#endif
    std::srand(20261223);
    long long games = 0, best = 0;
    int killed = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        const std::string seed = std::to_string(round + 1);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen((dir / "err").string().c_str(), "w", stderr);
            execl(g_trihop.c_str(), g_trihop.c_str(), "--headless", "--render", "none", "--seed",
                  seed.c_str(), "--data", data.string().c_str(), "--autoplay", static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(static_cast<useconds_t>((50000 + std::rand() % 400000) * kSlowdown));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        std::string integrity = "ok";
        const long long g = read("GAMESPLAYED", &integrity), b = read("HIGHSCORE", nullptr);
        EXPECT_EQ(integrity, "ok");
        EXPECT_GE(g, games);
        EXPECT_GE(b, best);
        games = std::max(games, g);
        best = std::max(best, b);
    }
    for (auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find(".broken-"), std::string::npos) << e.path();
    EXPECT_GE(killed, kKills - 2);  // a few may end on their own
    EXPECT_GT(games, 10);           // the bot got somewhere
    std::printf("%d kills: %lld runs stored, best score %lld\n", killed, games, best);
}

// A PNG's pixel size from its header; false when it is not a PNG.
bool pngSize(const fs::path& p, uint32_t* w, uint32_t* h) {
    const std::string data = readFile(p);
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    *w = be32(16);
    *h = be32(20);
    return true;
}

// The docs' screenshots, offscreen: every screen of the walk is written at
// the window's pixel size, and each one shows something else.
TEST_F(GameScenario, TheScreenshotWalkWritesEveryScreen) {
    struct Walk {
        const char* scenario;
        const char* seed;
        const char* aspect;
        uint32_t width, height;
    };
    for (const Walk& walk : {Walk{"game_shots_theme1_16x9.scenario", "2", "16x9", 750, 1334},
                             Walk{"game_shots_theme2_4x3.scenario", "9", "4x3", 1536, 2048}}) {
        SCOPED_TRACE(walk.scenario);
        const fs::path shots = dir / (std::string("shots-") + walk.aspect);
        const std::string command =
            shellQuoted(g_trihop) + " --headless --render offscreen --seed " + walk.seed +
            " --clock 1700000000 --data " + shellQuoted((dir / walk.aspect).string()) + " --scenario " +
            shellQuoted((fs::path(g_scenarios) / walk.scenario).string()) + " --shots " +
            shellQuoted(shots.string()) + " 2>" + shellQuoted((dir / "err").string());
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err");
        std::vector<std::string> seen;
        for (const char* screen : {"menu", "info", "run", "crash", "gameover"}) {
            const std::string theme = walk.aspect == std::string("16x9") ? "1" : "2";
            const fs::path png =
                shots / (std::string(screen) + "-theme" + theme + "-" + walk.aspect + ".png");
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(pngSize(png, &w, &h)) << png;
            EXPECT_EQ(w, walk.width);
            EXPECT_EQ(h, walk.height);
            const std::string bytes = readFile(png);
            for (const std::string& other : seen) EXPECT_NE(bytes, other) << screen;
            seen.push_back(bytes);
        }
    }
}

// The quit panel's screenshot walks: each writes two frames of the list
// gliding with its logos playing, and the two must differ.
TEST_F(GameScenario, TheScreenshotWalkOfTheQuitPanelShowsItMoving) {
    for (const char* aspect : {"16x9", "4x3"}) {
        SCOPED_TRACE(aspect);
        const fs::path shots = dir / (std::string("quit-") + aspect);
        const std::string command =
            shellQuoted(g_trihop) + " --headless --render offscreen --host desktop --host-config " +
            shellQuoted((fs::path(g_scenarios) / "game_quit_panel.host.json").string()) +
            " --seed 1 --clock 1700000000 --data " +
            shellQuoted((dir / (std::string("data-") + aspect)).string()) + " --scenario " +
            shellQuoted(
                (fs::path(g_scenarios) / (std::string("game_shots_quit_") + aspect + ".scenario")).string()) +
            " --shots " + shellQuoted(shots.string()) + " >/dev/null 2>" +
            shellQuoted((dir / "err").string());
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err");
        const std::string a = readFile(shots / (std::string("quit-panel-a-") + aspect + ".png"));
        const std::string b = readFile(shots / (std::string("quit-panel-b-") + aspect + ".png"));
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        EXPECT_NE(a, b);
    }
}

// The quit panel through the program on the desktop host: game over, back
// opens the panel, the list scrolls, a tile of a game that is not installed
// opens its store page with the referrer, a tile of an installed one starts
// it (each with its analytics event and promotion report), No closes the
// panel, back opens it again, and Yes ends the program with exit 0 before the
// scenario's last tap, leaving the stored record readable and whole.
TEST_F(GameScenario, TheQuitPanelOpensPromotedGamesAndYesQuits) {
    const fs::path data = dir / "data", trace = dir / "trace.jsonl";
    const std::string command =
        shellQuoted(g_trihop) + " --headless --render none --host desktop --host-config " +
        shellQuoted((fs::path(g_scenarios) / "game_quit_panel.host.json").string()) +
        " --seed 1 --clock 1700000000 --data " + shellQuoted(data.string()) + " --scenario " +
        shellQuoted((fs::path(g_scenarios) / "game_quit_panel.scenario").string()) + " --trace " +
        shellQuoted(trace.string()) + " >/dev/null 2>" + shellQuoted((dir / "err").string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err");

    std::vector<std::string> seen;  // what the panel did, in order
    int gameScenes = 0;
    double lastTime = 0;
    for (const json& e : parse(readFile(trace))) {
        lastTime = e["t"].get<double>();
        const std::string kind = e["kind"];
        if (kind == "scene" && e["name"] == "GameScene" && e["op"] == "push") ++gameScenes;
        if (kind == "host" && e["method"] == "logAnalyticEvent") {
            const std::string name = e["args"][0];
            if (name.rfind("gaeOpen", 0) == 0 || name == "gaeGameOver_Play") seen.push_back("event " + name);
        } else if (kind == "host" && (e["method"] == "startGameFromPlayStoreWithPackageName" ||
                                      e["method"] == "startInstalledGameWithPackageName")) {
            seen.push_back(e["method"].get<std::string>() + " " + e["args"].dump());
        } else if (kind == "http") {
            const std::string url = e["url"];
            if (url.ends_with("/plist/online-config.plist")) seen.push_back("download catalogue");
            if (url.find("cross_promo_ad_status") == std::string::npos) continue;
            const bool store = url.find("&install_clicked=1&store_open=1&game_open=0&") != std::string::npos;
            const bool game = url.find("&install_clicked=1&store_open=0&game_open=1&") != std::string::npos;
            seen.push_back(store ? "report store" : game ? "report game" : "report ? " + url);
        }
    }
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{
            "download catalogue",  // the first opening of the panel starts it
            "event gaeOpenURL_QuitPromoPanel_com.hopworks.wordgarden",
            "report store",
            R"(startGameFromPlayStoreWithPackageName ["com.hopworks.wordgarden","com.vexo.trihop_QuitPromoPanel%26utm_medium%3DQuitPromoPanel"])",
            "event gaeOpenGame_QuitPromoPanel_com.hopworks.orbitdash",
            "report game",
            R"(startInstalledGameWithPackageName ["com.hopworks.orbitdash"])",
        }));
    EXPECT_EQ(gameScenes, 1);  // Yes ended the program: the last tap started no run
    EXPECT_LT(lastTime, 15.5);

    // The desktop host recorded both requests.
    const std::string requests = readFile(data / "host-requests.jsonl");
    EXPECT_NE(requests.find("startGameFromPlayStoreWithPackageName"), std::string::npos);
    EXPECT_NE(requests.find("startInstalledGameWithPackageName"), std::string::npos);

    // The stored record survived the quit: the run's best score is there.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((data / "UserDefault.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'HIGHSCORE'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

}  // namespace

int main(int argc, char** argv) {
    return testsupport::runTests(argc, argv, "TRIHOP SCENARIO_DIR", {&g_trihop, &g_scenarios});
}
