/*
 * Launches the game, passes the window's background and foreground changes on to it, and wraps the
 * game's bot as an Autoplay. The two hooks share g_gameStarted with startGame: until that has run
 * they do nothing and answer false.
 */
#include "app/GameContent.h"

#include "app/bot/AutoPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "game/launch/GameLaunch.h"
#include "game/shell/GameApplication.h"

namespace app {

namespace {

// Taps where the game's bot says, as a finger would: down, then up.
class GameAutoplay final : public Autoplay {
public:
    explicit GameAutoplay(const AutoPlayer::Options& options) : _bot(options) {}
    ~GameAutoplay() override {
        // The bot's totals are logged when the wrapper is destroyed, so its owner decides when
        // they appear.
        engine::log::info("autoplay", "%d runs started, %d ended, %ld taps", _bot.runsStarted(),
                          _bot.runsEnded(), _bot.taps());
    }
    void beforeFrame(Controls& controls) override {
        // No position from the bot means no touch this frame; otherwise the whole tap happens
        // within one call.
        if (auto at = _bot.beforeFrame()) {
            controls.touchDown(*at);
            controls.touchUp(*at);
        }
    }

private:
    AutoPlayer _bot;
};

bool g_gameStarted = false;

}  // namespace

void startGame(const Options& options) {
    (void)options;
    // Set before the launch, so a hook called while the launch is running already reaches the
    // game.
    g_gameStarted = true;
    GameLaunch::applicationDidFinishLaunching();
}

bool gameDidEnterBackground() {
    if (!g_gameStarted) return false;
    GameApplication::sharedApplication()->applicationDidEnterBackground();
    return true;
}

bool gameWillEnterForeground() {
    if (!g_gameStarted) return false;
    GameApplication::sharedApplication()->applicationWillEnterForeground();
    return true;
}

std::unique_ptr<Autoplay> createGameAutoplay() {
    AutoPlayer::Options options;
    // The bot's own source follows the run's seed (read, never drawn from).
    options.seed = engine::Random::instance().seedUsed();
    return std::make_unique<GameAutoplay>(options);
}

}  // namespace app
