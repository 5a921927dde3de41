// The shop and the Best Reward board through the trihop program, headless,
// with the trace: from the menu into the shop, a swipe to the last page, an
// unlock with stored coins, the choice, back to the menu and a run that shows
// the new character; and from the game-over screen through the shop to the
// board, three boxes opened with three keys, and back out. The stack depth in
// the trace comes back to where it was.
//
// Arguments after the gtest flags: the trihop program, this folder and the
// build's resource folder.

#include <gtest/gtest.h>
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

#include "engine/render/Image.h"
#include "engine/storage/UserDefault.h"
#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string g_trihop, g_scenarios, g_resources;

using testsupport::readFile;
using testsupport::shellQuoted;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool load(const fs::path& p) {
        std::string error;
        return engine::image::load(p.string(), &width, &height, &rgba, &error);
    }
    // The mean colour of a square of side 2r around (x, y), y from the top.
    std::array<double, 3> mean(int x, int y, int r) const {
        std::array<double, 3> sum{0, 0, 0};
        int n = 0;
        for (int j = y - r; j < y + r; ++j)
            for (int i = x - r; i < x + r; ++i) {
                const uint8_t* p = &rgba[(static_cast<size_t>(j) * width + i) * 4];
                for (int c = 0; c < 3; ++c) sum[c] += p[c];
                ++n;
            }
        for (double& v : sum) v /= n;
        return sum;
    }
};

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

class ShopScenario : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) /
              (std::string("trihop_shop_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Stored values the player brings to the run, written as the program will read them.
    void storeBefore(const std::vector<std::pair<std::string, int>>& values) {
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setStoragePath((dir / "data" / "UserDefault.sqlite").string());
        for (const auto& [key, value] : values)
            engine::UserDefault::getInstance()->setIntegerForKey(key, value);
        engine::UserDefault::getInstance()->flush();
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setStoragePath("");
    }

    std::vector<json> play(const std::string& scenario, const std::string& render) {
        const fs::path trace = dir / "trace.jsonl";
        const std::string command = shellQuoted(g_trihop) + " --headless --render " + render +
                                    " --seed 5 --clock 1700000000 --data " +
                                    shellQuoted((dir / "data").string()) + " --scenario " +
                                    shellQuoted((fs::path(g_scenarios) / scenario).string()) + " --shots " +
                                    shellQuoted((dir / "shots").string()) + " --trace " +
                                    shellQuoted(trace.string()) + " 2>" + shellQuoted((dir / "err").string());
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                                   << readFile(dir / "err");
        std::vector<json> lines;
        std::istringstream in(readFile(trace));
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    static std::vector<std::string> scenes(const std::vector<json>& trace) {
        std::vector<std::string> out;
        for (const json& j : trace)
            if (j["kind"] == "scene")
                out.push_back(j["op"].get<std::string>() + " " + j["name"].get<std::string>() + " " +
                              std::to_string(j["depth"].get<int>()));
        return out;
    }
    // The values stored under a key, in order.
    static std::vector<json> stored(const std::vector<json>& trace, const std::string& key) {
        std::vector<json> out;
        for (const json& j : trace)
            if (j["kind"] == "store" && j["key"] == key) out.push_back(j["value"]);
        return out;
    }
    static std::vector<std::string> events(const std::vector<json>& trace, const std::string& prefix) {
        std::vector<std::string> out;
        for (const json& j : trace)
            if (j["kind"] == "host" && j["method"] == "logAnalyticEvent") {
                const std::string name = j["args"][0].get<std::string>();
                if (name.rfind(prefix, 0) == 0) out.push_back(name);
            }
        return out;
    }
    static int sounds(const std::vector<json>& trace, const std::string& file) {
        int n = 0;
        for (const json& j : trace) n += j["kind"] == "sound" && j["file"] == file;
        return n;
    }

    fs::path dir;
};

TEST_F(ShopScenario, AnUnlockedLegendaryCharacterIsChosenAndPlaysTheNextRun) {
    storeBefore({{"COIN_COUNT", 1000}});
    const std::vector<json> trace = play("shop_unlock_and_run.scenario", "offscreen");
    EXPECT_EQ(scenes(trace), (std::vector<std::string>{"run HelloWorldScene 1", "push BallShope 2",
                                                       "pop BallShope 1", "push GameScene 2"}));
    ASSERT_FALSE(stored(trace, "COIN_COUNT").empty());
    EXPECT_EQ(stored(trace, "COIN_COUNT").front(), 600);  // exactly the legendary price
    EXPECT_EQ(stored(trace, "vipPurchasePrice"), std::vector<json>{800});
    EXPECT_EQ(stored(trace, "SHOP_COLOR_127"), std::vector<json>{true});
    EXPECT_EQ(stored(trace, "selectedBallCharacterId"), (std::vector<json>{7836, 7836}));
    EXPECT_EQ(events(trace, "gaeMarket_"),
              (std::vector<std::string>{"gaeMarket_Unlock_400", "gaeMarket_ChooseProduct_7836",
                                        "gaeMarket_ChooseProduct_7836", "gaeMarket_BackKey"}));
    EXPECT_EQ(sounds(trace, "Sound/suffle-dragon.mp3"), 7);  // 2 x 3 flashes and the draw
    EXPECT_EQ(sounds(trace, "Sound/unlock-random-dragon.mp3"), 1);

    // The run shows 7836, not the default: the middle of the character on
    // screen has the colour of the middle of its picture.
    Picture shot, own, other;
    ASSERT_TRUE(shot.load(dir / "shots" / "run.png"));
    ASSERT_TRUE(own.load(fs::path(g_resources) / "SkeletalAnimation/Spine/7836/ball7836.png"));
    ASSERT_TRUE(other.load(fs::path(g_resources) / "SkeletalAnimation/Spine/7809/ball7809.png"));
    const int x = 750 / 6, y = 1334 - static_cast<int>(1334 / 1.95f + 50);
    const auto onScreen = shot.mean(x, y, 6);
    EXPECT_LT(distance(onScreen, own.mean(own.width / 2, own.height / 2, 6)), 40);
    EXPECT_GT(distance(onScreen, other.mean(other.width / 2, other.height / 2, 6)), 60);
}

TEST_F(ShopScenario, ThreeKeysOpenThreeBoxesAndTheStackComesBackToTheGameOverScreen) {
    storeBefore({{"COIN_COUNT", 1000}, {"puzzleGameUnlockedKeysAmount", 3}});
    const std::vector<json> trace = play("shop_board_from_gameover.scenario", "none");
    EXPECT_EQ(scenes(trace), (std::vector<std::string>{
                                 "run HelloWorldScene 1", "push GameScene 2", "push GameOver 3",
                                 "push BallShope 4", "push PGBoard 5", "pop PGBoard 4", "pop BallShope 3"}));
    EXPECT_EQ(stored(trace, "puzzleGameUnlockedKeysAmount"), (std::vector<json>{2, 1, 0}));
    // Coins: the run's end stores them, then each box adds its prize.
    const std::vector<json> coins = stored(trace, "COIN_COUNT");
    ASSERT_GE(coins.size(), 3u);
    std::vector<int> gains;
    for (size_t i = coins.size() - 3; i < coins.size(); ++i)
        gains.push_back(coins[i].get<int>() - coins[i - 1].get<int>());
    for (int g : gains)
        EXPECT_TRUE(g == 2 || g == 3 || g == 5 || g == 8 || g == 10 || g == 12 || g == 15 || g == 35);
    EXPECT_EQ(events(trace, "gaeBestReward_"),
              (std::vector<std::string>{"gaeBestReward_Open", "gaeBestReward_ItemClicked",
                                        "gaeBestReward_ItemClicked", "gaeBestReward_ItemClicked",
                                        "gaeBestReward_BackKey"}));
    EXPECT_EQ(events(trace, "gaeMarket_"), std::vector<std::string>{"gaeMarket_BackKey"});
    EXPECT_EQ(sounds(trace, "Sound/box-open.mp3"), 3);
}

}  // namespace

int main(int argc, char** argv) {
    return testsupport::runTests(argc, argv, "TRIHOP SCENARIO_DIR RESOURCE_DIR",
                                 {&g_trihop, &g_scenarios, &g_resources});
}
