#pragma once
// The game driven as a phone's activity drives it: the activity's lifecycle
// and its surface, input and frames, one call each. phone/PhoneExports.cpp
// binds these to the native methods of com.vexo.trihop.GameActivityNative
// (host/java); this class knows nothing of Java, so a C++ program can drive
// it too.
//
//   configure(settings)    before the first surface: where the resources
//                          are, the writable folder, how frames are drawn
//                          and timed (a phone passes its APK's unpacked
//                          resources and its files folder)
//   surfaceCreated(w, h)   starts the engine (its display made for the
//                          surface), the host backend and the game
//                          (GameLifecycle::start); again while the game runs,
//                          it only takes the new size
//   surfaceChanged(w, h)   the new size; the screens keep their layout,
//                          letterboxed
//   drawFrame()            one frame: the host's due work, then the
//                          director's frame; none while paused, stopped or
//                          before the surface. False once the game has ended
//                          (the activity finishes then)
//   touchDown/Move/Up(id, x, y)   surface pixels, origin top-left
//   backKey()              the back key, pressed and let go
//   pause()                to the background: settings synced, touches
//                          cancelled, the game's background hook (frames
//                          stop, music and effects paused)
//   resume()               back: the game's foreground hook (frames run,
//                          music and effects resumed)
//   destroy()              the game's stop (GameLifecycle::stop), the host
//                          backend dropped, the engine's stop. The process
//                          lives on: a later surfaceCreated starts the game
//                          again, and it plays exactly as the first time.
//
// On the desktop the display is the engine's own: offscreen EGL (the
// default) or, when told, the `none` mode that draws nothing. On a phone the
// surface belongs to the activity: its GLSurfaceView makes the EGL context
// current on the render thread before onSurfaceCreated, and every call here
// then comes from that one thread (the activity queues touches, the back key
// and the lifecycle onto it with queueEvent), which becomes the game's main
// thread.
//
// Main thread only (the thread of surfaceCreated). Calls in the wrong state
// (a frame before the surface, a pause while paused) do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/Display.h"
#include "host/bridge/HostBridge.h"

namespace phone {

struct Settings {
    std::string resourceRoot;  // "" keeps the folder the engine finds
    std::string dataDir;       // "" keeps the default writable folder
    engine::RenderMode render = engine::RenderMode::Offscreen;
    // Frames advance a virtual clock by exactly 1/60 s (tests, recordings);
    // otherwise each frame takes the real time since the last.
    bool virtualClock = false;
    std::optional<uint32_t> seed;      // unset: drawn from the system
    std::optional<double> clockEpoch;  // virtual clock's wall-clock start
    bool recordOnlyAudio = false;      // audio that only records (no device)
};

// Reads "render=none clock=virtual seed=7 epoch=1700000000 audio=record"
// (any of the keys, in any order; unknown keys and bad values are an error)
// into `settings`. False with one line in `why`.
bool parseSettings(const std::string& text, Settings* settings, std::string* why);

class Driver {
public:
    enum class Event { EngineStarted, GameStarted, Frame, Background, Foreground, Stopping, Stopped };
    // Sees each step as it happens: EngineStarted after the engine's start
    // and before the game's (a trace opens there), Frame after each frame,
    // Stopping before the game's stop.
    using Observer = std::function<void(Event event, uint64_t frame)>;

    static Driver& instance();

    void configure(const Settings& settings);
    bool surfaceCreated(int width, int height);
    void surfaceChanged(int width, int height);
    bool drawFrame();
    void touchDown(int id, float x, float y);
    void touchMove(int id, float x, float y);
    void touchUp(int id, float x, float y);
    void backKey();
    void pause();
    void resume();
    void destroy();

    bool isRunning() const { return _running; }
    bool isPaused() const { return _paused; }
    // Frames drawn since the surface was created.
    uint64_t frames() const { return _frames; }

    void setObserver(Observer observer) { _observer = std::move(observer); }
    // How the host backend is made at each start (null: the `none` host).
    // The JNI exports set the Java host classes' backend.
    void setBackendFactory(std::function<std::unique_ptr<host::Backend>()> factory) {
        _backendFactory = std::move(factory);
    }

private:
    Driver() = default;
    void notify(Event event) {
        if (_observer) _observer(event, _frames);
    }

    Settings _settings;
    Observer _observer;
    std::function<std::unique_ptr<host::Backend>()> _backendFactory;
    bool _running = false;
    bool _paused = false;
    uint64_t _frames = 0;
    double _lastTime = 0;
};

}  // namespace phone
