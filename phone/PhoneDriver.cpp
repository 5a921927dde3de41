/*
 * Drives the game from a phone's surface, frame, touch and lifecycle calls. The first valid
 * surface starts the engine, then the host backend, then the game; later surfaces only resize.
 * Each drawFrame advances the game by one step and presents it, and destroy takes everything down
 * in the opposite order. _running and _paused gate nearly every entry point, so calls that come
 * too early, too late or twice do nothing, and notify reports each stage to the listener.
 */
#include "phone/PhoneDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "engine/Engine.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "game/launch/GameLifecycle.h"
#include "game/shell/GameApplication.h"
#include "game/shell/GameConfig.h"

namespace phone {

namespace {

constexpr const char* kTag = "phone";
constexpr double kFrame = 1.0 / 60.0;
// Applies to the real clock only; the virtual clock advances by kFrame whatever the real time.
constexpr double kLongestFrame = 0.25;  // after a stall, time jumps at most this much

engine::EventDispatcher* events() { return engine::Director::getInstance()->getEventDispatcher(); }

bool parseNumber(const std::string& text, double* out) {
    // Needed because strtod on an empty text stops at the terminator at once, which would pass the
    // test below as 0.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12x" stops at the x and fails, and "1e400" fails through
    // errno as an overflow.
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

}  // namespace

// Reads key=value words separated by white space; an empty text changes nothing and succeeds.
// Values are stored word by word, so "clock=virtual seed=-1" returns false with the virtual clock
// already set.
bool parseSettings(const std::string& text, Settings* settings, std::string* why) {
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        // Only the first '=' splits the word, and a word without one gets an empty value.
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        double number = 0;
        if (key == "render") {
            // Window is refused separately because parseRenderMode knows it as a mode.
            if (!engine::parseRenderMode(value, &settings->render) ||
                settings->render == engine::RenderMode::Window) {
                *why = "render=" + value + ": offscreen or none";
                return false;
            }
        } else if (key == "clock") {
            if (value != "virtual" && value != "real") {
                *why = "clock=" + value + ": virtual or real";
                return false;
            }
            settings->virtualClock = value == "virtual";
        } else if (key == "seed") {
            // The range is tested before the cast, since converting a negative double to an
            // unsigned type is undefined. The round trip then refuses fractions: 7.5 becomes 7,
            // which is not equal. The upper limit is the largest uint32_t.
            if (!parseNumber(value, &number) || number < 0 || number > 4294967295.0 ||
                number != static_cast<double>(static_cast<uint64_t>(number))) {
                *why = "seed=" + value + ": a whole number from 0 to 4294967295";
                return false;
            }
            settings->seed = static_cast<uint32_t>(number);
        } else if (key == "epoch") {
            if (!parseNumber(value, &number) || number < 0) {
                *why = "epoch=" + value + ": seconds since 1970";
                return false;
            }
            settings->clockEpoch = number;
        } else if (key == "audio") {
            if (value != "record" && value != "device") {
                *why = "audio=" + value + ": record or device";
                return false;
            }
            settings->recordOnlyAudio = value == "record";
        } else {
            *why = "unknown setting " + word;
            return false;
        }
    }
    return true;
}

Driver& Driver::instance() {
    static Driver driver;
    return driver;
}

void Driver::configure(const Settings& settings) {
    if (_running) engine::log::warn(kTag, "new settings while the game runs: they count from the next start");
    _settings = settings;
}

// True means a game is running on the surface. After false from a failed engine start, _running is
// still false, so a later surface tries again.
bool Driver::surfaceCreated(int width, int height) {
    if (width <= 0 || height <= 0) {
        engine::log::warn(kTag, "surface of %d x %d ignored", width, height);
        return false;
    }
    if (_running) {
        // The same game on a new surface (the activity came back with it).
        surfaceChanged(width, height);
        return true;
    }
    engine::EngineOptions o;
    o.resourceRoot = _settings.resourceRoot;
    o.writablePath = _settings.dataDir;
    // "/data/game" becomes "/data/game/"; an empty path stays empty rather than turning into the
    // root.
    if (!o.writablePath.empty() && o.writablePath.back() != '/') o.writablePath += '/';
    o.display.mode = _settings.render;
    o.display.width = width;
    o.display.height = height;
    o.designSize = {gameconfig::kDesignWidth, gameconfig::kDesignHeight};
    o.frameInterval = kFrame;
    o.clockMode = _settings.virtualClock ? engine::Clock::Mode::Virtual : engine::Clock::Mode::Real;
    o.clockEpoch = _settings.clockEpoch;
    o.seed = _settings.seed;
    o.recordOnlyAudio = _settings.recordOnlyAudio;
    std::string why;
    if (!engine::Engine::start(o, &why)) {
        engine::log::error(kTag, "the engine cannot start: %s", why.c_str());
        return false;
    }
    // Set before the first notify, so a listener that calls back into the driver finds it running.
    _running = true;
    _paused = false;
    _frames = 0;
    // The first real-clock frame is measured from here, so the time the game takes to start counts
    // in it, up to kLongestFrame.
    _lastTime = engine::Clock::instance().elapsed();
    notify(Event::EngineStarted);
    // Comes before GameLifecycle::start so that host calls made while the game starts already have
    // their backend; without a factory the backend is null.
    host::Bridge::instance().setBackend(_backendFactory ? _backendFactory() : nullptr);
    GameLifecycle::start();
    notify(Event::GameStarted);
    return true;
}

void Driver::surfaceChanged(int width, int height) {
    if (!_running || width <= 0 || height <= 0) return;
    if (engine::Display* display = engine::Engine::display()) display->resize(width, height);
    // Read after the resize, because the display's own pixel size wins over the one asked for. The
    // arguments serve only when there is no display or it reports no size.
    engine::Display* display = engine::Engine::display();
    const int w = display && display->pixelWidth() > 0 ? display->pixelWidth() : width;
    const int h = display && display->pixelHeight() > 0 ? display->pixelHeight() : height;
    engine::Director::getInstance()->resizeFrame(static_cast<float>(w), static_cast<float>(h));
}

// The answer says whether to keep calling, not whether something was drawn: a paused or
// non-animating game gives true without a step, an ending or stopped one false.
bool Driver::drawFrame() {
    if (!_running) return false;
    engine::Director* director = engine::Director::getInstance();
    if (director->isEnding()) return false;
    if (_paused || !director->isAnimating()) return true;
    double dt = kFrame;
    if (!_settings.virtualClock) {
        const double now = engine::Clock::instance().elapsed();
        // A frame 0.016 s after the last steps 0.016, one after a 3 s stall steps 0.25, and a
        // clock that went back steps 0.
        dt = std::clamp(now - _lastTime, 0.0, kLongestFrame);
        _lastTime = now;
    }
    director->stepFrame(dt);
    if (engine::Display* display = engine::Engine::display()) display->present();
    ++_frames;
    notify(Event::Frame);
    // Asked again because the step itself may have ended the game.
    return !director->isEnding();
}

void Driver::touchDown(int id, float x, float y) {
    if (!_running || _paused) return;
    auto* director = engine::Director::getInstance();
    // The touch arrives in surface coordinates and is converted to the design's before dispatch,
    // as for moves and releases.
    events()->dispatchTouchBegan(id, director->convertFrameToDesign({x, y}));
}

void Driver::touchMove(int id, float x, float y) {
    if (!_running || _paused) return;
    auto* director = engine::Director::getInstance();
    events()->dispatchTouchMoved(id, director->convertFrameToDesign({x, y}));
}

void Driver::touchUp(int id, float x, float y) {
    if (!_running || _paused) return;
    auto* director = engine::Director::getInstance();
    events()->dispatchTouchEnded(id, director->convertFrameToDesign({x, y}));
}

// One call stands for a whole key stroke, so both the press and the release are dispatched.
void Driver::backKey() {
    if (!_running || _paused) return;
    events()->dispatchKey(engine::KeyCode::Back, true);
    events()->dispatchKey(engine::KeyCode::Back, false);
}

void Driver::pause() {
    if (!_running || _paused) return;
    // Set first, so a nested pause during the background work returns at once; the game hears of
    // each background only once.
    _paused = true;
    engine::Engine::enterBackground(
        [] { GameApplication::sharedApplication()->applicationDidEnterBackground(); });
    notify(Event::Background);
}

void Driver::resume() {
    if (!_running || !_paused) return;
    _paused = false;
    engine::Engine::enterForeground(
        [] { GameApplication::sharedApplication()->applicationWillEnterForeground(); });
    // The time spent in the background is not a frame's.
    _lastTime = engine::Clock::instance().elapsed();
    notify(Event::Foreground);
}

// The game stops while the bridge and the engine still exist, as it may use both on its way out.
// Stopping is sent before anything is taken down, Stopped after the flags are cleared. _settings
// is kept, so the next surfaceCreated can start a new game with it.
void Driver::destroy() {
    if (!_running) return;
    notify(Event::Stopping);
    GameLifecycle::stop();
    host::Bridge::reset();
    engine::Engine::stop();
    _running = false;
    _paused = false;
    notify(Event::Stopped);
}

}  // namespace phone
