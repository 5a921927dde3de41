#include "app/Runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/Content.h"
#include "app/Host.h"
#include "app/Scenario.h"
#include "app/Trace.h"
#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/display/Display.h"
#include "engine/network/HttpClient.h"
#include "engine/network/OpenURL.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "game/shell/GameConfig.h"

#ifndef TRIHOP_INSTALLED_RESOURCES
#define TRIHOP_INSTALLED_RESOURCES "../share/games/trihop/resources"
#endif

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr double kHeadlessFrame = 1.0 / 60.0;
constexpr double kLongestWindowFrame = 0.25;  // after a stall, time jumps at most this much

// One line on standard error, prefixed with the program's name.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    std::fputs("trihop: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// With TRIHOP_MARK_FIRST_FRAME set, "first-frame-ns: N" on standard error
// once the first frame's pixels are finished (N: CLOCK_REALTIME in
// nanoseconds): start-up timed without the exit that follows.
void markFirstFrame() {
    if (!std::getenv("TRIHOP_MARK_FIRST_FRAME")) return;
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::fprintf(stderr, "first-frame-ns: %lld\n",
                 static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// An installed program's resources: <prefix>/share/games/trihop/resources
// beside <prefix>/games/trihop. "" when that folder is not there.
std::string installedResources(const std::string& executablePath) {
    if (executablePath.empty()) return {};
    std::error_code ec;
    fs::path dir = fs::absolute(executablePath, ec).parent_path() / TRIHOP_INSTALLED_RESOURCES;
    if (ec || !fs::is_directory(dir, ec)) return {};
    return dir.lexically_normal().string();
}

bool hasDisplayEnvironment() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

class Session final : public Controls {
public:
    explicit Session(const Options& options) : _o(options) {}
    ~Session() override {
        tearDown();
        removeTemporaryData();
    }

    int run(const std::string& executablePath) {
        if (int rc = setUp(executablePath); rc != 0) return rc;
        if (_o.render == engine::RenderMode::Window)
            loopWindow();
        else
            loopHeadless();
        return _exitCode;
    }

    // ---- Controls --------------------------------------------------------------
    void touchDown(engine::Vec2 p) override { events()->dispatchTouchBegan(kTouchId, p); }
    void touchMove(engine::Vec2 p) override { events()->dispatchTouchMoved(kTouchId, p); }
    void touchUp(engine::Vec2 p) override { events()->dispatchTouchEnded(kTouchId, p); }
    void backKey() override {
        events()->dispatchKey(engine::KeyCode::Back, true);
        events()->dispatchKey(engine::KeyCode::Back, false);
    }
    engine::Vec2 centre() const override {
        engine::Size v = engine::Director::getInstance()->getVisibleSize();
        return {v.width * 0.5f, v.height * 0.5f};
    }
    void resize(int width, int height) override {
        if (_display) _display->resize(width, height);
        int w = _display && _display->pixelWidth() > 0 ? _display->pixelWidth() : width;
        int h = _display && _display->pixelHeight() > 0 ? _display->pixelHeight() : height;
        // The screens stay as laid out at start-up, letterboxed in the new size.
        engine::Director::getInstance()->resizeFrame(static_cast<float>(w), static_cast<float>(h));
    }
    void shot(const std::string& name, const Step& step) override {
        const char* file = _player ? _player->file().c_str() : "";
        if (!_display || _display->mode() == engine::RenderMode::None) {
            say("warning: %s:%d: shot %s skipped: --render none draws nothing", file, step.line,
                name.c_str());
            return;
        }
        if (_o.shotsDir.empty()) {
            say("warning: %s:%d: shot %s skipped: no --shots folder given", file, step.line, name.c_str());
            return;
        }
        std::error_code ec;
        fs::create_directories(_o.shotsDir, ec);
        std::string path = (fs::path(_o.shotsDir) / (name + ".png")).string();
        // The screen as it stands now, input since the last frame included.
        engine::Director::getInstance()->drawScene();
        if (const engine::Renderer* r = engine::Director::getInstance()->getRenderer();
            r && r->lastFrameDrew())
            _unswapped = true;  // a window shows it with the next swap
        if (!_display->screenshot(path))
            say("warning: %s:%d: shot %s: cannot write %s", file, step.line, name.c_str(), path.c_str());
    }
    void host(const Step& step) override {
        std::string error;
        if (hostCommand(step.words, &error)) return;
        say("%s:%d: host %s: %s", _player->file().c_str(), step.line, step.words[0].c_str(), error.c_str());
        _exitCode = 2;
        _stop = true;
    }

private:
    static constexpr int kTouchId = 0;

    engine::EventDispatcher* events() const { return engine::Director::getInstance()->getEventDispatcher(); }

    // Set-up, one step after another; each says what went wrong in one line
    // and gives the program's exit code (0: go on).
    int setUp(const std::string& executablePath) {
        int width = _o.width, height = _o.height;
        engine::EngineOptions engineOptions;
        if (int rc = loadScenarioFile(&width, &height); rc != 0) return rc;
        if (int rc = chooseFolders(executablePath, &engineOptions); rc != 0) return rc;
        chooseChanceTimeAndSound(&engineOptions);
        if (int rc = startEngine(width, height, &engineOptions); rc != 0) return rc;
        if (int rc = openTraceAndAddresses(); rc != 0) return rc;
        if (int rc = startHostAndBot(); rc != 0) return rc;
        std::string contentError;
        if (!startContent(_o, &contentError)) {
            say("%s", contentError.c_str());
            return 1;
        }
        return finishDisplay();
    }

    // The scenario, if any: its leading `size` steps decide the window size.
    int loadScenarioFile(int* width, int* height) {
        if (_o.scenario.empty()) return 0;
        Scenario scenario;
        std::string error;
        if (!loadScenario(_o.scenario, &scenario, &error)) {
            say("%s", error.c_str());
            return 2;
        }
        _player = std::make_unique<ScenarioPlayer>(std::move(scenario));
        _player->initialSize(width, height);
        return 0;
    }

    // Files: the resource root and the writable folder.
    int chooseFolders(const std::string& executablePath, engine::EngineOptions* engineOptions) {
        std::string root = _o.resourcesDir;
        if (!root.empty()) {
            if (!isDirectory(root)) {
                say("--resources %s: no such folder", root.c_str());
                return 2;
            }
        } else {
            root = engine::FileUtils::findDefaultResourceRoot(executablePath);
            if (root.empty()) root = installedResources(executablePath);
            if (root.empty()) {
                say("no resource folder found (looked next to %s, in its parent and at %s from it); build "
                    "the resources or give --resources DIR",
                    executablePath.c_str(), TRIHOP_INSTALLED_RESOURCES);
                return 1;
            }
        }
        engineOptions->resourceRoot = absolute(root);
        if (!_o.dataDir.empty()) {
            std::error_code ec;
            fs::create_directories(_o.dataDir, ec);
            if (!isDirectory(_o.dataDir)) {
                say("--data %s: cannot create the folder", _o.dataDir.c_str());
                return 2;
            }
            engineOptions->writablePath = absolute(_o.dataDir);
        } else if (_o.render != engine::RenderMode::Window) {
            // Headless runs never touch the player's save: a fresh folder,
            // removed at exit.
            if (!makeTemporaryData()) return 1;
            engineOptions->writablePath = _temporaryData;
        }
        return 0;
    }

    // Chance, time and whether sounds are played or only recorded.
    void chooseChanceTimeAndSound(engine::EngineOptions* engineOptions) const {
        engineOptions->seed = _o.seed;
        engineOptions->clockMode = _o.render == engine::RenderMode::Window ? engine::Clock::Mode::Real
                                                                           : engine::Clock::Mode::Virtual;
        engineOptions->clockEpoch = _o.clockEpoch;
        // Headless runs record their sounds; SDL_AUDIODRIVER (e.g. "dummy")
        // asks for them to be played through that driver all the same.
        const char* audioDriver = std::getenv("SDL_AUDIODRIVER");
        engineOptions->recordOnlyAudio =
            _o.render != engine::RenderMode::Window && !(audioDriver && *audioDriver);
    }

    // The display, the director at the game's design size, and the rest of
    // the engine.
    int startEngine(int width, int height, engine::EngineOptions* engineOptions) {
        if (_o.render == engine::RenderMode::Window && !hasDisplayEnvironment()) {
            say("no display found (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless to play "
                "without a window");
            return 1;
        }
        engineOptions->display.mode = _o.render;
        engineOptions->display.width = width;
        engineOptions->display.height = height;
        engineOptions->display.vsync = true;
        // Offscreen, the GL driver loads on a thread of its own while the
        // host and the content start (finishDisplay() waits for it).
        engineOptions->display.openInBackground = _o.render == engine::RenderMode::Offscreen;
        engineOptions->designSize = {gameconfig::kDesignWidth, gameconfig::kDesignHeight};
        engineOptions->frameInterval = kHeadlessFrame;
        std::string why;
        if (!engine::Engine::start(*engineOptions, &why)) {
            if (_o.render == engine::RenderMode::Window)
                say("cannot open a window: %s; run with --headless to play without one", why.c_str());
            else
                say("cannot start %s rendering: %s", engine::renderModeName(_o.render), why.c_str());
            return 1;
        }
        _display = engine::Engine::display();
        return 0;
    }

    // The display opening in the background, before the first frame.
    int finishDisplay() {
        std::string why;
        if (engine::Engine::finishDisplay(&why)) return 0;
        say("cannot start %s rendering: %s", engine::renderModeName(_o.render), why.c_str());
        return 1;
    }

    // The trace, opened once the engine's clock is reset (so that its times
    // start at zero in every run of the process, not only the first), and
    // the addresses the game opens: printed and traced; in the window also
    // handed to xdg-open (http and https only; the engine refuses the rest).
    int openTraceAndAddresses() {
        if (!_o.traceFile.empty() && !Trace::open(_o.traceFile)) {
            say("--trace %s: cannot write the file", _o.traceFile.c_str());
            return 2;
        }
        const bool window = _o.render == engine::RenderMode::Window;
        engine::UrlOpener::setHandler([window](const std::string& url) {
            std::printf("open-url: %s\n", url.c_str());
            std::fflush(stdout);
            Trace::openURL(url);
            return window ? engine::UrlOpener::openWithSystem(url) : true;
        });
        Trace::installHooks();
        return 0;
    }

    // The host the game talks to, and the attract-mode bot.
    int startHostAndBot() {
        std::string hostError;
        if (!startHost(_o, &hostError)) {
            say("%s", hostError.c_str());
            return 2;
        }
        _hostStarted = true;
        if (_o.autoplay) {
            _bot = createAutoplay();
            if (!_bot) say("--autoplay: no bot to play; running without one");
        }
        return 0;
    }

    bool makeTemporaryData() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "trihop-data-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            say("cannot make a temporary data folder in %s: %s; give --data DIR", base.c_str(),
                std::strerror(errno));
            return false;
        }
        _temporaryData = pattern;
        return true;
    }

    void removeTemporaryData() {
        if (_temporaryData.empty()) return;
        std::error_code ec;
        fs::remove_all(_temporaryData, ec);
        if (ec)
            say("warning: cannot remove the temporary data folder %s: %s", _temporaryData.c_str(),
                ec.message().c_str());
        _temporaryData.clear();
    }

    bool capReached() const { return _o.frames && _frames >= *_o.frames; }

    // The scenario's and the bot's input for the coming frame; false: the run ends.
    bool inputForFrame() {
        if (_player) {
            ScenarioPlayer::Status status = _player->beforeFrame(*this);
            if (_stop || status != ScenarioPlayer::Status::Running) return false;
        }
        if (_bot) _bot->beforeFrame(*this);
        return !_stop;
    }

    void loopHeadless() {
        auto* director = engine::Director::getInstance();
        while (!capReached()) {
            if (!inputForFrame()) break;
            hostFrame();
            director->stepFrame(kHeadlessFrame);
            _display->present();
            if (_frames == 0) markFirstFrame();
            ++_frames;
            if (director->isEnding()) break;
        }
    }

    // Frames are paced at the director's frame interval (1/60 s) by the
    // loop itself: a swap that waits for vsync makes the wait short, one that
    // does not (software GL, virtual machines, Xvfb) would otherwise let the
    // loop spin at hundreds of frames a second.
    void loopWindow() {
        using Steady = std::chrono::steady_clock;
        auto* director = engine::Director::getInstance();
        auto& clock = engine::Clock::instance();
        const auto interval = std::chrono::duration_cast<Steady::duration>(
            std::chrono::duration<double>(director->getAnimationInterval()));
        engine::log::info("window", "frames paced at %.4g s by the program's timer (vsync %s)",
                          director->getAnimationInterval(),
                          _display->vsyncRequested() ? "asked for too" : "not available");
        double last = clock.elapsed();
        auto deadline = Steady::now();
        while (!_stop && !capReached()) {
            for (const engine::InputEvent& e : _display->pollEvents()) handle(e);
            if (_stop) break;
            double now = clock.elapsed();
            if (!director->isAnimating()) {
                // In the background: no frames, no input; wait for the window to come back.
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                last = now;
                deadline = Steady::now();
                continue;
            }
            if (!inputForFrame()) break;
            hostFrame();
            director->stepFrame(std::clamp(now - last, 0.0, kLongestWindowFrame));
            last = now;
            // A frame that changed nothing drew nothing: the window keeps
            // showing the last one, and the loop keeps its pace.
            if (const engine::Renderer* r = director->getRenderer(); !r || r->lastFrameDrew() || _unswapped) {
                _display->present();
                _unswapped = false;
            }
            ++_frames;
            if (director->isEnding()) break;
            // The next frame starts one interval after this one did; a late
            // frame starts the next at once, without a burst to catch up.
            deadline += interval;
            if (Steady::time_point at = Steady::now(); deadline < at)
                deadline = at;
            else
                std::this_thread::sleep_until(deadline);
        }
    }

    void handle(const engine::InputEvent& e) {
        using T = engine::InputEvent::Type;
        auto* director = engine::Director::getInstance();
        auto at = [&] { return director->convertFrameToDesign({e.x, e.y}); };
        switch (e.type) {
            case T::TouchBegan:
                events()->dispatchTouchBegan(e.touchId, at());
                break;
            case T::TouchMoved:
                events()->dispatchTouchMoved(e.touchId, at());
                break;
            case T::TouchEnded:
                events()->dispatchTouchEnded(e.touchId, at());
                break;
            case T::TouchCancelled:
                events()->dispatchTouchCancelled(e.touchId, at());
                break;
            case T::BackKey:
                backKey();
                break;
            case T::EnterBackground:
                // The game's own hook when it runs, else the engine's pause.
                engine::Engine::enterBackground(backgroundHooks().enterBackground);
                break;
            case T::EnterForeground:
                engine::Engine::enterForeground(backgroundHooks().enterForeground);
                break;
            case T::Resized:
                if (e.width > 0 && e.height > 0)
                    director->resizeFrame(static_cast<float>(e.width), static_cast<float>(e.height));
                break;
            case T::Quit:
                _stop = true;
                break;
        }
    }

    void tearDown() {
        if (_tornDown) return;
        _tornDown = true;
        _bot.reset();
        // The game first (its handlers out, its singletons and workers gone),
        // then the host it talks to, then the engine under both.
        stopContent();
        if (_hostStarted) stopHost();
        engine::Engine::stop();
        engine::UrlOpener::reset();
        _display = nullptr;
        Trace::removeHooks();
        Trace::close();
    }

    const Options& _o;
    engine::Display* _display = nullptr;  // the engine's
    std::unique_ptr<ScenarioPlayer> _player;
    std::unique_ptr<Autoplay> _bot;
    uint64_t _frames = 0;
    int _exitCode = 0;
    bool _stop = false;
    bool _unswapped = false;  // a frame was drawn since the window's last swap
    bool _hostStarted = false;
    bool _tornDown = false;
    std::string _temporaryData;  // headless without --data: removed at exit
};

}  // namespace

int runProgram(const Options& options, const std::string& executablePath) {
    Session session(options);
    return session.run(executablePath);
}

}  // namespace app
