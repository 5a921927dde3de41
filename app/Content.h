#pragma once
// What the program plays, in one place: the first scene (the game, or with
// --demo the engine demo), the game's background and foreground hooks, and
// the attract-mode bot (--autoplay).

#include <functional>
#include <memory>
#include <string>

#include "app/Options.h"
#include "app/Scenario.h"

namespace app {

// Runs after the display, director, files, settings, audio, host and trace
// are set up, and runs the first scene: the game, or with --demo the engine
// demo. False, with one line in `why`, when the resource folder lacks a file
// the game needs (nothing is started then).
bool startContent(const Options& options, std::string* why);
// Stops what startContent started (the game's stop, GameLifecycle::stop),
// before the host and the engine stop; nothing when nothing runs.
void stopContent();

// The first file the game's start-up needs that the resource folder lacks;
// "" when every one is there.
std::string missingGameResource();

// The game's own hooks for the app going to the background and coming back
// (window minimised / restored); empty functions when the game is not
// running (the demo), and the engine's default pause is used instead.
struct BackgroundHooks {
    std::function<void()> enterBackground;
    std::function<void()> enterForeground;
};
BackgroundHooks backgroundHooks();

// The attract mode: a bot that plays the game by touch, for ever or for
// --frames. The runner asks it for input before every frame, through the
// same Controls a scenario uses.
class Autoplay {
public:
    virtual ~Autoplay() = default;
    // Before each frame: look at the running scene, touch if it should.
    virtual void beforeFrame(Controls& controls) = 0;
};

// The game's bot (app/bot/AutoPlayer.h), seeded from the run's seed; null
// would mean none, and the run goes on without one (the runner says so once).
std::unique_ptr<Autoplay> createAutoplay();

}  // namespace app
