#pragma once
// The game in the program: its start-up, its background and foreground hooks,
// and the attract-mode bot. The seams of Content.h, Autoplay.h and the window
// loop call these.

#include <memory>
#include <string>

#include "app/Autoplay.h"
#include "app/Options.h"

namespace app {

// The first file the game's start-up needs that the resource folder lacks;
// "" when every one is there.
std::string missingGameResource();
// The game's launch hook: the start-up sequence and the main menu.
void startGame(const Options& options);
// The game's stop (GameLifecycle::stop); nothing when it is not running.
void stopGame();
// The app went to the background / came back (window minimised / restored):
// the game's hooks. False (nothing done) when the game is not running.
bool gameDidEnterBackground();
bool gameWillEnterForeground();
// The game's bot for --autoplay, seeded from the run's seed.
std::unique_ptr<Autoplay> createGameAutoplay();

}  // namespace app
