// The game's one start and stop, run twice in one process as a phone's
// process runs it: the program's whole run (engine, host, game, trace) twice
// with the same options writes the same trace, byte for byte, and a host
// callback that arrives between the two runs is dropped with one log line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Runner.h"
#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "game/launch/GameLifecycle.h"
#include "host/bridge/HostBridge.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int runOnce(const fs::path& trace) {
    std::vector<std::string> words = {
        "trihop",     "--headless",  "--render", "none",        "--autoplay",
        "--host",     "desktop",     "--seed",   "5",           "--clock",
        "1700000000", "--frames",    "1800",     "--resources", TRIHOP_TEST_RESOURCES,
        "--trace",    trace.string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    app::Options options;
    std::string message;
    EXPECT_EQ(app::parseOptions(int(words.size()), argv.data(), &options, &message), app::ParseOutcome::Run)
        << message;
    return app::runProgram(options, "");
}

TEST(GameLifecycle, TwoRunsInOneProcessWriteTheSameTraceAndACallbackBetweenThemIsDropped) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("trihop_lifecycle_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    ASSERT_EQ(runOnce(dir / "first.jsonl"), 0);
    EXPECT_FALSE(GameLifecycle::isRunning());

    // Between the runs: no handler, one line, nothing queued for the next run.
    std::vector<std::string> lines;
    engine::log::setSink([&](engine::LogLevel level, const std::string& tag, const std::string& message) {
        if (level >= engine::LogLevel::Warn) lines.push_back(tag + ": " + message);
    });
    EXPECT_TRUE(host::Bridge::instance().nativeHandlerKeys().empty());
    EXPECT_FALSE(host::Bridge::instance().dispatchNative(host::kFBAudienceNetworkManager,
                                                         "onRewardedAdLoaded", {std::string("placement")}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"bridge: no handler for native callback "
                                        "com/vexo/trihop/FBAudienceNetworkManager.onRewardedAdLoaded"}));
    EXPECT_EQ(engine::MainQueue::instance().pending(), 0u);
    engine::log::reset();

    ASSERT_EQ(runOnce(dir / "second.jsonl"), 0);
    const std::string first = readFile(dir / "first.jsonl"), second = readFile(dir / "second.jsonl");
    ASSERT_NE(first.find("\"kind\":\"native\""), std::string::npos) << "the desktop host never called back";
    EXPECT_EQ(first, second);
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
