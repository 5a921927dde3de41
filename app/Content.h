#pragma once
// What the program plays: the one place the first scene is started.

#include <string>

#include "app/Options.h"

namespace app {

// Runs after the display, director, files, settings, audio, host and trace
// are set up, and runs the first scene: the game, or with --demo the engine
// demo. False, with one line in `why`, when the resource folder lacks a file
// the game needs (nothing is started then).
bool startContent(const Options& options, std::string* why);
// Stops what startContent started (the game's stop), before the host and the
// engine stop; nothing when nothing runs.
void stopContent();

}  // namespace app
