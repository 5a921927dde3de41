#pragma once
// Puts every game singleton and static back to its state at process start, so
// each test starts clean.
//
// The list is explicit and runs in one order (GameReset.cpp): a class with
// state of its own adds its reset there. It does not touch the engine (the
// test fixture resets it) and ends by installing the native callback handlers
// again (host::Bridge::reset drops them).

void resetGameState();
