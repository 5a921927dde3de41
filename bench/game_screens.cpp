// The game as a whole, in-process: its start-up to the first frame of the
// menu, one frame of a run in flight (update and physics alone, and with
// drawing offscreen), resident memory over many attract-mode runs, and the
// game time simulated per second of wall time. Runs and menus are driven by
// the attract-mode bot. Whole-program timings are in scripts/bench-game.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "GameBenchData.h"
#include "app/bot/AutoPlayer.h"
#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/display/Display.h"
#include "engine/render/Texture.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/launch/GameLifecycle.h"
#include "game/shell/GameApplication.h"
#include "game/shell/GameConfig.h"
#include "host/bridge/HostBridge.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Resident set size of this process, in kB.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A fresh process state, like the program's headless start, in a fresh data
// folder. With `offscreen`, a GL display draws the frames.
class World {
public:
    explicit World(bool offscreen) {
        log::setLevel(LogLevel::Warn);
        const EngineOptions o = benchdata::freshGame(
            "trihop-bench", offscreen ? RenderMode::Offscreen : RenderMode::None, &_data);
        std::string why;
        if (!Engine::start(o, &why)) error = "no offscreen display: " + why;
        _display = Engine::display();
        host::Bridge::reset();
        GameLifecycle::stop();
    }
    ~World() {
        GameLifecycle::stop();
        host::Bridge::reset();
        Engine::stop();
        std::error_code ec;
        fs::remove_all(_data, ec);
    }

    bool launch() { return GameLifecycle::start(); }

    // One frame as the headless program runs it: the bot's tap, then the frame.
    void frame(AutoPlayer& bot) {
        tap(bot);
        step();
    }
    void tap(AutoPlayer& bot) {
        Director* d = Director::getInstance();
        if (auto p = bot.beforeFrame()) {
            d->getEventDispatcher()->dispatchTouchBegan(0, *p);
            d->getEventDispatcher()->dispatchTouchEnded(0, *p);
        }
    }
    // The director's frame (timers, updates, actions, physics, drawing), and
    // with a display, until the frame is drawn.
    void step() {
        Director::getInstance()->stepFrame(1.0 / 60.0);
        if (_display) _display->present();
    }

    std::string error;

private:
    fs::path _data;
    Display* _display = nullptr;  // the engine's; null without drawing
};

AutoPlayer::Options quickBot(int attentionMin, int attentionMax) {
    AutoPlayer::Options o;
    o.screenPauseFrames = 20;
    o.attentionMin = attentionMin;
    o.attentionMax = attentionMax;
    return o;
}

// (a) The game's start-up to the end of the menu's first frame.
// The engine's start (display included), the game's launch, the first frame
// drawn; the whole process (loading, linking) is timed by scripts/bench-game.
void BM_StartUpToFirstMenuFrame(benchmark::State& state) {
    const bool offscreen = state.range(0) != 0;
    for (auto _ : state) {
        auto world = std::make_unique<World>(offscreen);
        if (!world->error.empty()) {
            state.SkipWithError(world->error.c_str());
            return;
        }
        world->launch();
        world->step();
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstMenuFrame)->ArgName("offscreen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// (b) One frame of a run in flight: the director's frame alone is timed; the
// bot that keeps the run going (it never lets go here) is counted apart.
void BM_RunFrame(benchmark::State& state) {
    const bool offscreen = state.range(0) != 0;
    World world(offscreen);
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    world.launch();
    AutoPlayer bot(quickBot(0, 0));
    // Into a run, and on until things are in flight.
    for (int i = 0; i < 60 * 5; ++i) world.frame(bot);
    auto* game = HelloWorldScene::layerOf<GameScene>(Director::getInstance()->getRunningScene());
    if (!game) {
        state.SkipWithError("no run in flight");
        return;
    }
    using Clock = std::chrono::steady_clock;
    size_t inFlight = 0;
    long frames = 0;
    double botSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        world.tap(bot);
        const auto t1 = Clock::now();
        world.step();
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        botSeconds += std::chrono::duration<double>(t1 - t0).count();
        inFlight += game->getObjectsInFlight().size();
        ++frames;
    }
    state.counters["in_flight"] = static_cast<double>(inFlight) / static_cast<double>(frames);
    state.counters["bot_us"] = botSeconds * 1e6 / static_cast<double>(frames);
    if (HelloWorldScene::layerOf<GameScene>(Director::getInstance()->getRunningScene()) != game)
        state.SkipWithError("the run ended during the measurement");
}
BENCHMARK(BM_RunFrame)->ArgName("offscreen")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// (c) Resident memory after 20 and after 1,000 attract-mode runs (none mode).
void BM_SoakRuns(benchmark::State& state) {
    for (auto _ : state) {
        World world(false);
        world.launch();
        AutoPlayer bot(quickBot(3, 12));
        long rss20 = 0, rss1000 = 0, frames = 0;
        const auto start = std::chrono::steady_clock::now();
        while (bot.runsEnded() < 1000) {
            world.frame(bot);
            ++frames;
            if (rss20 == 0 && bot.runsEnded() >= 20) rss20 = residentKb();
        }
        rss1000 = residentKb();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rss_kB_after_20_runs"] = static_cast<double>(rss20);
        state.counters["rss_kB_after_1000_runs"] = static_cast<double>(rss1000);
        state.counters["game_s_per_wall_s"] = frames / 60.0 / wall;
        state.counters["scene_stack"] = static_cast<double>(Director::getInstance()->getSceneCount());
    }
}
BENCHMARK(BM_SoakRuns)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// (d) Game time simulated per second of wall time, in none mode: attract
// mode as the program runs it (menus, runs, game-over screens).
void BM_GameTimePerWallSecond(benchmark::State& state) {
    World world(false);
    world.launch();
    AutoPlayer bot;  // the program's own settings
    long frames = 0;
    for (auto _ : state) {
        world.frame(bot);
        ++frames;
    }
    state.SetItemsProcessed(frames);
    state.counters["game_s_per_wall_s"] =
        benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
    state.counters["runs"] = bot.runsEnded();
}
BENCHMARK(BM_GameTimePerWallSecond)->MinTime(5.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
