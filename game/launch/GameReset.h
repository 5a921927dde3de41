#pragma once
// Puts every game singleton and static back to its state at process start, so
// each test starts clean.
//
// The list is explicit and runs in one order (GameReset.cpp): a class with
// state of its own adds its reset there. It touches neither the engine nor
// the native-callback handlers: GameLifecycle::stop runs it between taking
// the handlers out and the engine's stop.

void resetGameState();
