#pragma once
// What the program plays: the one place the first scene is started.

#include "app/Options.h"

namespace app {

// Runs after the display, director, files, settings, audio, host and trace
// are set up; must run the first scene. For now this is the built-in demo;
// the game's own start-up takes its place here.
void startContent(const Options& options);

}  // namespace app
