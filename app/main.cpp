// trihop: plays the game in a window, or runs it headless for tests.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "engine/base/Clock.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"

int main(int argc, char** argv) {
    CLI::App app{"trihop: a one-touch arcade game"};
    bool headless = false;
    std::string render = "offscreen";
    long frames = -1;
    long long seed = -1;
    std::string resources;
    app.add_flag("--headless", headless, "Run without a window on the virtual clock");
    app.add_option("--render", render, "Rendering when headless: none or offscreen")
        ->check(CLI::IsMember({"none", "offscreen"}));
    app.add_option("--frames", frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seed", seed, "Seed of the shared random source")->check(CLI::NonNegativeNumber);
    app.add_option("--resources", resources, "Resource folder");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return e.get_exit_code() == 0 ? rc : 2;
    }

    if (!headless) {
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !*x) && (!w || !*w)) {
            std::fprintf(stderr, "trihop: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                                 "run with --headless to play without a window\n");
            return 1;
        }
        std::fprintf(stderr, "trihop: window mode is not available in this build; run with --headless\n");
        return 1;
    }

    if (seed >= 0) engine::Random::instance().seed(static_cast<uint32_t>(seed));
    engine::Clock::instance().setMode(engine::Clock::Mode::Virtual);
    auto* director = engine::Director::getInstance();
    director->setFrameSize(750, 1334);
    director->setDesignResolutionSize(750, 1334);
    director->runWithScene(engine::Scene::create());
    for (long i = 0; (frames < 0 || i < frames) && !director->isEnding(); ++i) director->stepFrame();
    engine::Director::destroyInstance();
    return 0;
}
