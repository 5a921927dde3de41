#pragma once
// Bringing the engine up and down, in one order, for every program that runs
// it: the trihop program, the benchmarks and the test fixtures.
//
//   Engine::start(options):  time and chance, files, display, renderer and
//                            director, caches, audio, network, stored settings
//   Engine::stop():          the director's scenes first (they hold textures
//                            and sounds), then stored settings, network, audio,
//                            caches, renderer, display, files
//
// start() makes every service fresh (whatever a previous run left is dropped
// first), so a test fixture calls it in SetUp and stop() in TearDown. The
// network and the stored settings open on first use; stop() ends them
// (the settings are synced to disk, the network thread is joined).
//
//     engine::EngineOptions o;
//     o.display.mode = engine::RenderMode::None;
//     o.resourceRoot = "build/resources";
//     o.writablePath = "/tmp/run/";
//     o.designSize = {750, 1334};
//     std::string why;
//     if (!engine::Engine::start(o, &why)) { /* why: one line */ }
//     ...
//     engine::Engine::stop();

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/Clock.h"
#include "engine/base/Math.h"
#include "engine/display/Display.h"

namespace engine {

struct EngineOptions {
    // Window, offscreen or none; the size is the window's or framebuffer's in pixels.
    DisplayOptions display;
    // "" keeps the folder FileUtils finds itself.
    std::string resourceRoot;
    // "" keeps the default writable folder (the XDG data folder).
    std::string writablePath;
    // The stored-settings file; "" is UserDefault.sqlite in the writable folder.
    std::string settingsFile;
    // The design resolution (fixed height); zero keeps the frame size.
    Size designSize{0, 0};
    // Seconds per frame of the director.
    double frameInterval = 1.0 / 60.0;
    // Real time (window) or virtual time advanced by the frames (headless).
    Clock::Mode clockMode = Clock::Mode::Virtual;
    // Wall-clock seconds of the virtual clock at start; unset keeps the clock's.
    std::optional<double> clockEpoch;
    // The shared random source's seed; unset draws one from the system.
    std::optional<uint32_t> seed;
    // Audio that only records what it is asked (headless runs, tests).
    bool recordOnlyAudio = true;
};

class Engine {
public:
    // False with a one-line reason when the display cannot be made; nothing
    // is left half started then.
    static bool start(const EngineOptions& options, std::string* why = nullptr);
    // With display.openInBackground (offscreen), start() leaves the display
    // opening on a thread of its own, and the director has no renderer yet:
    // this waits for the display and gives the director its renderer. Call
    // it before the first frame, after what needs no GL. False with a
    // one-line reason when the display could not be opened (stop() is then
    // still to be called). True at once otherwise.
    static bool finishDisplay(std::string* why = nullptr);
    // Safe to call when not started, and twice.
    static void stop();
    static bool isRunning();
    // The display of the running engine (null when stopped).
    static Display* display();

    // The app leaves the screen (window minimised, activity paused) and
    // comes back. enterBackground syncs the stored settings to disk (the
    // process may be killed there) and cancels every touch, then runs
    // `pause`, the app's own hook, or without one the engine's: frames
    // stopped, the music (if it plays) and the effects paused.
    // enterForeground runs `resume`, or without one undoes that pause. Each
    // is false and does nothing when the engine is not running or already
    // in that state.
    static bool enterBackground(const std::function<void()>& pause = {});
    static bool enterForeground(const std::function<void()>& resume = {});
    static bool isInBackground();
};

}  // namespace engine
