#pragma once
// Puts every game singleton and static back to its state at process start, so
// each test starts clean.
//
// A class with state of its own joins in from its own .cpp file, without
// touching this one:
//
//     static const bool kResetRegistered = registerGameReset("GameScene", &GameScene::resetStatics);
//
// resetGameState() runs the shell's, the ads' and the shop catalogue's resets
// first, then every registered one in registration order, then installs the
// native callback handlers again (host::Bridge::reset drops them).

// Runs every game reset. Does not touch the engine (the test fixture resets it).
void resetGameState();
// Adds a reset; answers true (for a static initialiser). A name registered
// twice keeps its first function.
bool registerGameReset(const char* name, void (*reset)());
