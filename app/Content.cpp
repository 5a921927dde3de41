#include "app/Content.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "app/Demo.h"
#include "app/Host.h"
#include "app/bot/AutoPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Ticks.h"
#include "engine/physics/Physics.h"
#include "engine/storage/FileUtils.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/launch/GameLifecycle.h"
#include "game/promo/AdsManager.h"
#include "game/shell/GameApplication.h"

namespace app {

namespace {

long residentKb();

// Taps where the game's bot says, as a finger would: down, then up.
// It also times itself and the physics: at the end it says how much game
// time passed per second of wall time, what the physics alone would allow
// (game time per second of stepping, in frames where a world stepped), and
// the bot's share of the wall time.
class GameAutoplay final : public Autoplay {
public:
    using Clock = std::chrono::steady_clock;
    explicit GameAutoplay(const AutoPlayer::Options& options) : _bot(options) {
        engine::PhysicsWorld::setTimingEnabled(true);
    }
    ~GameAutoplay() override {
        engine::log::info("autoplay", "%d runs started, %d ended, %ld taps", _bot.runsStarted(),
                          _bot.runsEnded(), _bot.taps());
        if (_frames > 1) {
            const double wall = std::chrono::duration<double>(Clock::now() - _first).count();
            const double physics = engine::PhysicsWorld::getSteppingSeconds();
            const long physicsFrames = engine::PhysicsWorld::getSteppingFrames();
            engine::log::info("autoplay",
                              "%ld frames in %.3f s: game time %.0fx wall time; physics alone %.0fx; "
                              "bot %.1f%%, physics %.1f%% of the wall time; resident now %ld kB",
                              _frames, wall, static_cast<double>(_frames) / 60.0 / wall,
                              physics > 0 ? static_cast<double>(physicsFrames) / 60.0 / physics : 0.0,
                              100.0 * engine::ticks::toSeconds(_botTicks) / wall, 100.0 * physics / wall,
                              residentKb());
        }
        engine::PhysicsWorld::setTimingEnabled(false);
    }
    void beforeFrame(Controls& controls) override {
        if (_frames++ == 0) {
            _first = Clock::now();
            engine::PhysicsWorld::setTimingEnabled(true);
        }
        // The bot's turn is timed by the cheap tick counter, as the physics
        // is: a steady-clock read on each side of it every frame would cost
        // the run about a quarter of a percent.
        const uint64_t t0 = engine::ticks::now();
        // A simulated ad covers the game until it is closed: like a
        // player, the bot closes it once it has run to its end.
        auto at = adCloseToTap();
        if (!at) at = _bot.beforeFrame();
        _botTicks += engine::ticks::now() - t0;
        if (at) {
            controls.touchDown(*at);
            controls.touchUp(*at);
        }
    }

private:
    AutoPlayer _bot;
    long _frames = 0;
    uint64_t _botTicks = 0;  // engine::ticks
    Clock::time_point _first;
};

bool g_gameStarted = false;

// Resident memory of this process now (not its peak), in kB.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

std::string missingGameResource() {
    auto* files = engine::FileUtils::getInstance();
    std::vector<std::string> needed = {"multiple.plist", "multiple2.plist", HelloWorldScene::kFont};
    for (const auto* list : {&GameApplication::preloadedSounds(), &GameApplication::preloadedPictures()})
        needed.insert(needed.end(), list->begin(), list->end());
    for (const std::string& name : needed) {
        if (!files->isFileExist(name)) return name;
    }
    return {};
}

bool startContent(const Options& options, std::string* why) {
    if (options.demo) {
        startDemo();
        return true;
    }
    const std::string missing = missingGameResource();
    if (!missing.empty()) {
        *why = "the game's resources are not in " + engine::FileUtils::getInstance()->getResourceRoot() +
               " (no " + missing + "); build them or give --resources DIR (--demo runs the engine demo)";
        return false;
    }
    // The catalogue's shuffle draws from the C library's arc4random; a run
    // with --seed draws from the engine's seeded generator instead, so the
    // same seed gives the same list (and the same trace).
    if (options.seed) AdsManager::setRandomSource([] { return engine::Random::instance().next32(); });
    g_gameStarted = true;
    GameLifecycle::start();
    return true;
}

void stopContent() {
    if (!g_gameStarted) return;
    g_gameStarted = false;
    GameLifecycle::stop();
}

BackgroundHooks backgroundHooks() {
    if (!g_gameStarted) return {};
    return {[] { GameApplication::sharedApplication()->applicationDidEnterBackground(); },
            [] { GameApplication::sharedApplication()->applicationWillEnterForeground(); }};
}

std::unique_ptr<Autoplay> createAutoplay() {
    AutoPlayer::Options options;
    // The bot's own source follows the run's seed (read, never drawn from).
    options.seed = engine::Random::instance().seedUsed();
    return std::make_unique<GameAutoplay>(options);
}

}  // namespace app
