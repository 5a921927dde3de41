// Partial redraw in a real window: an X server of the test's own (Xvfb), the
// SDL window on it, frames with something moving, something blinking and
// still frames. Before each swap the window's back buffer must hold the
// picture a full redraw gives (the renderer's screenshot, drawn whole), so
// what the window kept from the last frame is right, whichever way the
// renderer keeps it (preserved swaps or its framebuffer object).
#include <GLES2/gl2.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "RenderFixture.h"
#include "engine/action/Actions.h"
#include "engine/core/Scene.h"
#include "engine/render/internal/GLRenderer.h"
#include "engine/ui/Sprite.h"

extern char** environ;

using namespace engine;

namespace {

// An Xvfb on a display number nobody uses (Xvfb picks it itself and writes
// it to a pipe once it listens, so two tests starting at once never race
// for one number); stopped (by its id) at the end.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const char* argv[] = {"Xvfb",       "-displayfd", "3",   "-screen", "0",
                              "400x600x24", "-nolisten",  "tcp", nullptr};
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&io, fds[1], 3);
        posix_spawn_file_actions_addclose(&io, fds[0]);
        if (posix_spawnp(&_pid, "Xvfb", &io, nullptr, const_cast<char**>(argv), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&io);
        close(fds[1]);
        // The display number, then a newline, once the server is ready.
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        while (_pid > 0 && poll(&pfd, 1, 10'000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~OwnXServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    bool ready() const { return _pid > 0 && !name.empty(); }
    std::string name;

private:
    pid_t _pid = -1;
};

// Keeps an environment variable's value and puts it back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : _name(name) {
        const char* before = std::getenv(name);
        _had = before != nullptr;
        if (_had) _saved = before;
        setenv(name, value, 1);
    }
    ~EnvVar() {
        if (_had)
            setenv(_name, _saved.c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    const char* _name;
    std::string _saved;
    bool _had = false;
};

RefPtr<Texture> solid(Color4B c, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    return Texture::createWithPixels(w, h, std::move(px));
}

// The window's back buffer, top row first (the scene is opaque, so
// premultiplied and straight alpha are the same bytes).
std::vector<uint8_t> windowPixels(int w, int h) {
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4), out(raw.size());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(h - 1 - y) * row, row,
                    out.data() + static_cast<size_t>(y) * row);
    return out;
}

class WindowRedrawTest : public ::testing::TestWithParam<bool> {};

TEST_P(WindowRedrawTest, TheWindowHoldsTheFullRedrawsPictureFrameAfterFrame) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb here";
    OwnXServer x;
    if (!x.ready()) GTEST_SKIP() << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar where("DISPLAY", x.name.c_str());
    EngineOptions o;
    o.display.mode = RenderMode::Window;
    o.display.width = 300;
    o.display.height = 400;
    o.seed = 1;
    std::string error;
    ASSERT_TRUE(Engine::start(o, &error)) << error;
    auto* gl = dynamic_cast<GLRenderer*>(Engine::display()->renderer());
    ASSERT_TRUE(gl);
    ASSERT_TRUE(gl->partialRedraw());
    // Preserved swaps where the window offers them (Mesa's X11 EGL does), or the object's copy.
    const bool preserved = GetParam();
    ASSERT_TRUE(gl->setPreservedSwapsAllowed(preserved));
    if (preserved && !gl->windowPreserved()) GTEST_SKIP() << "this window cannot preserve its swaps";
    EXPECT_EQ(gl->windowPreserved(), preserved);
    Director* director = Director::getInstance();
    auto scene = Scene::create();
    director->runWithScene(scene);
    const int w = gl->framebufferWidth(), h = gl->framebufferHeight();
    const Size view = director->getVisibleSize();

    auto sky = Sprite::createWithTexture(solid(Color4B(40, 120, 200, 255), 2, 2));
    sky->setAnchorPoint(Vec2(0, 0));
    sky->setScale(view.width / 2, view.height / 2);
    scene->addChild(sky, -1);
    auto mover = Sprite::createWithTexture(solid(Color4B(250, 200, 0, 255), 40, 40));
    mover->setPosition(60, 100);
    mover->runAction(MoveBy::create(0.5f, Vec2(300, 400)).get());
    scene->addChild(mover);
    auto blinker = Sprite::createWithTexture(solid(Color4B(255, 255, 255, 120), 80, 30));
    blinker->setPosition(view.width / 2, view.height - 100);
    blinker->runAction(Sequence::create(FadeTo::create(0.25f, 20), FadeTo::create(0.25f, 255)).get());
    scene->addChild(blinker);

    int partial = 0, still = 0;
    for (int f = 0; f < 45; ++f) {
        SCOPED_TRACE(f);
        director->stepFrame(1.0 / 60.0);
        const Renderer::Stats s = gl->stats();
        if (s.redrawRects == 0) ++still;
        if (s.redrawRects > 0 && !s.fullRedraw) ++partial;
        // Without preserved swaps the back buffer holds nothing after a
        // swap; a frame that drew nothing is then not looked at (nor swapped).
        if (gl->lastFrameDrew() || gl->windowPreserved()) {
            const std::vector<uint8_t> shown = windowPixels(w, h);
            std::vector<uint8_t> whole;
            ASSERT_TRUE(gl->readPixels(&whole));
            EXPECT_TRUE(shown == whole);
        }
        // As the program's loop: a frame that drew nothing is not swapped.
        if (gl->lastFrameDrew()) Engine::display()->present();
    }
    EXPECT_GT(partial, 20);
    EXPECT_GT(still, 5);  // both actions are over after 30 frames
    scene.reset();
    sky.reset();
    mover.reset();
    blinker.reset();
    Engine::stop();
}

INSTANTIATE_TEST_SUITE_P(Swaps, WindowRedrawTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Preserved" : "CopiedFromTheObject"; });

}  // namespace
