#pragma once
// The program's run: set-up, the frame loop (window or headless), tear-down.
//
// Set-up, in order: the scenario (its leading `size` steps decide the window
// size), the resource root, the writable folder, the random seed, the clock,
// the audio backend, the display, the director, the trace and its hooks, the
// host, and finally startContent() (Content.h), which starts the game
// (GameLifecycle::start) or the demo and runs the first scene.
//
// Tear-down, in order: the bot, the game (stopContent: GameLifecycle::stop),
// the host, the engine, the trace. A process may run the program any number
// of times (the Java launcher called again in one VM): each run plays as the
// first.
//
// Headless loop, per frame: the scenario's due steps, the autoplay bot, the
// host, then one director frame of exactly 1/60 s of virtual time. It ends
// when the scenario ends or quits, when --frames frames have run, or when the
// game ends the director.
//
// Window loop, per frame: the window's events (mouse touches, back key,
// background/foreground, resize, quit), the scenario and bot as above, the
// host, then one director frame of the real time since the last, and the
// frame is shown; the loop then sleeps until one frame interval (1/60 s)
// after the frame began, whether or not the swap waited for vsync.
//
// The writable folder: --data, else in a window the player's own (XDG)
// folder, else (headless) a fresh temporary folder removed at exit.

#include <memory>
#include <string>

#include "app/Options.h"

namespace app {

// Exit codes: 0 done; 1 the program could not start (no display, no
// resources); 2 bad options or scenario.
int runProgram(const Options& options, const std::string& executablePath);

}  // namespace app
