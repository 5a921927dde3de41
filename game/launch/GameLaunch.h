#pragma once
// The game's start-up: what the engine runs when the app has finished
// launching. This is the top of the game library, the one folder that sees
// every other one (ads, gameplay, the body cache, the native callbacks); the
// state it fills lives below, in GameApplication (game/shell).

class GameLaunch {
public:
    // The launch hook: records the main thread, sets the 1/60 s frame interval
    // and runs loadGame(). Answers loadGame's result.
    static bool applicationDidFinishLaunching();
    // The start-up sequence, in order: design resolution, device scale,
    // initializeOthers, the paced Facebook interstitial's first load, the
    // palette, the preloads, the body files, the device class, "keynik", the
    // interstitial delay, and the main menu as the first scene.
    static bool loadGame();

    // ---- loadGame's steps, callable one by one (tests) ----------------------
    // The host services, the device strings, the launch event, the per-launch
    // stored flags and the user domain id.
    static void initializeOthers();
    // The 8 sounds and 20 pictures of GameApplication::preloadedSounds/Pictures.
    static void preloadResources();
    // "multiple.plist" then "multiple2.plist" into the body cache.
    static void loadBodyFiles();
};
