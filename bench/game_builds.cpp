// What an attract-mode run builds outside its frames' physics: a run's
// game scene and its game-over scene (built and dropped), and one launch of
// each kind into a running game scene (launched and taken out again).
// Headless, none mode, on the build's resources.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "GameBenchData.h"
#include "engine/Engine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/gameplay/GameOver.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/ObstacleLauncher.h"
#include "game/launch/GameLifecycle.h"
#include "game/shell/GameConfig.h"
#include "host/bridge/HostBridge.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// The game launched headless in a fresh data folder, its menu up.
class Launched {
public:
    Launched() {
        log::setLevel(LogLevel::Warn);
        const EngineOptions o = benchdata::freshGame("trihop-bench-builds", RenderMode::None, &_data);
        std::string why;
        ok = Engine::start(o, &why);
        host::Bridge::reset();
        ok = ok && GameLifecycle::start();
        frame();
    }
    ~Launched() {
        GameLifecycle::stop();
        host::Bridge::reset();
        Engine::stop();
        std::error_code ec;
        fs::remove_all(_data, ec);
    }
    void frame() { Director::getInstance()->stepFrame(1.0 / 60.0); }
    bool ok = false;

private:
    fs::path _data;
};

// A screen built, shown over the menu and left (its nodes freed at the end
// of the frame): 0 the game scene, 1 the game-over scene.
void BM_RunScreenBuild(benchmark::State& state) {
    Launched game;
    if (!game.ok) {
        state.SkipWithError("the game did not start");
        return;
    }
    const bool gameOver = state.range(0) != 0;
    auto* director = Director::getInstance();
    for (auto _ : state) {
        RefPtr<Scene> scene = gameOver ? GameOver::createScene() : GameScene::createScene();
        director->pushScene(scene.get());
        director->popScene();
        scene.reset();
        director->drainReleasePool();
    }
    if (director->getSceneStack().size() != 1) state.SkipWithError("the menu is not alone on the stack");
}
BENCHMARK(BM_RunScreenBuild)->ArgName("gameover")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One launch of a type (0..16) into the running game scene, taken out at once.
void BM_ObstacleLaunch(benchmark::State& state) {
    Launched game;
    if (!game.ok || !HelloWorldScene::showNewRun()) {
        state.SkipWithError("no run");
        return;
    }
    game.frame();
    auto* layer = HelloWorldScene::layerOf<GameScene>(Director::getInstance()->getRunningScene());
    if (!layer) {
        state.SkipWithError("no game layer");
        return;
    }
    ObstacleLauncher launcher([] { return 0u; });
    launcher.setField(layer, Director::getInstance()->getVisibleSize(), 0);
    const int type = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!launcher.launch(type)) {
            state.SkipWithError("not launched");
            return;
        }
        ObstacleLauncher::remove(launcher.newestNode(type));
        Director::getInstance()->drainReleasePool();
    }
}
BENCHMARK(BM_ObstacleLaunch)
    ->ArgName("type")
    ->Arg(0)
    ->Arg(4)
    ->Arg(13)
    ->Arg(14)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
