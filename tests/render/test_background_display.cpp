// An offscreen display opened on a thread of its own (the trihop program's
// start-up): the content made before the context is handed over, with its
// pictures decoded (and premultiplied) by the background decoder, draws the
// same pixels as with a display opened on the spot and pictures decoded at
// their first draw; and a display that cannot be opened says why when it is
// waited for; and a display opens while another thread loads libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RenderFixture.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Sprite.h"

using namespace engine;

namespace {

struct Shot {
    bool ok = false;
    std::string source;
    std::vector<uint8_t> rgba;
};

// Starts the engine, builds a small scene (a colour layer, a half-clear
// picture, a picture drawn with a program of its own), then waits for the
// display if it opens in the background, draws one frame and reads it back.
// `inBackground` also decodes the pictures ahead; otherwise they are decoded
// at their first draw.
Shot drawScene(bool inBackground, const std::string& dir) {
    Shot out;
    EngineOptions o;
    o.display.mode = RenderMode::Offscreen;
    o.display.width = 120;
    o.display.height = 90;
    o.display.openInBackground = inBackground;
    o.writablePath = dir + "/";
    std::string why;
    if (!Engine::start(o, &why)) {
        ADD_FAILURE() << why;
        return out;
    }
    Director* director = Director::getInstance();
    if (inBackground) EXPECT_EQ(director->getRenderer(), nullptr);
    TextureCache::getInstance()->setDecodeAhead(inBackground);

    auto scene = Scene::create();
    director->runWithScene(scene);
    scene->addChild(LayerColor::create(Color4B(20, 40, 200, 255), 80, 90));
    const std::string png = dir + "/half.png";
    EXPECT_TRUE(render_test::writePng(
        png, 16, 16, [](int x, int) { return Color4B(250, 120, 10, static_cast<uint8_t>(x * 16)); }));
    auto picture = Sprite::create(png);
    picture->setPosition({60, 45});
    picture->setScale(3);
    scene->addChild(picture);
    auto tinted = Sprite::create(png);
    auto program = GLProgram::createWithFragmentSource(
        "varying vec4 v_fragmentColor;\nvarying vec2 v_texCoord;\nuniform sampler2D CC_Texture0;\n"
        "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord).gbra * v_fragmentColor; }\n");
    EXPECT_NE(program, nullptr);
    tinted->setGLProgramState(GLProgramState::create(program.get()));
    tinted->setPosition({20, 20});
    scene->addChild(tinted);

    if (!Engine::finishDisplay(&why)) {
        ADD_FAILURE() << why;
        Engine::stop();
        return out;
    }
    EXPECT_FALSE(Engine::display()->isOpening());
    EXPECT_EQ(director->getRenderer(), Engine::display()->renderer());
    director->stepFrame(1.0 / 60);
    out.source = Engine::display()->contextSource();
    const std::string shot = dir + "/shot.png";
    int w = 0, h = 0;
    std::string error;
    out.ok = Engine::display()->screenshot(shot) && image::load(shot, &w, &h, &out.rgba, &error) &&
             w == 120 && h == 90;
    scene.reset();
    Engine::stop();
    return out;
}

TEST(BackgroundDisplayThreaded, DrawsTheSamePixelsAsADisplayOpenedOnTheSpot) {
    render_test::TempDir tmp;
    Shot here = drawScene(false, tmp.path);
    if (!here.ok) GTEST_SKIP() << "no offscreen GL here";
    Shot ahead = drawScene(true, tmp.path);
    ASSERT_TRUE(ahead.ok);
    EXPECT_EQ(ahead.source.rfind("egl-", 0), 0u) << ahead.source;
    // Not a blank frame: the layer, the picture and the tinted picture are there.
    EXPECT_NE(std::count(here.rgba.begin(), here.rgba.end(), 0), static_cast<long>(here.rgba.size()));
    EXPECT_TRUE(ahead.rgba == here.rgba);
}

TEST(BackgroundDisplayThreaded, AFailedOpeningIsReportedWhenWaitedFor) {
    render_test::TempDir tmp;
    EngineOptions o;
    o.display.mode = RenderMode::Offscreen;
    o.display.width = 1 << 20;  // wider than any framebuffer
    o.display.height = 16;
    o.display.openInBackground = true;
    o.writablePath = tmp.path + "/";
    std::string why;
    ASSERT_TRUE(Engine::start(o, &why)) << why;
    EXPECT_FALSE(Engine::finishDisplay(&why));
    EXPECT_FALSE(why.empty());
    // Asked again, the display still says it is not there.
    std::string again;
    EXPECT_FALSE(Engine::display()->finishOpening(&again));
    EXPECT_EQ(again, why);
    EXPECT_EQ(Engine::display()->renderer(), nullptr);
    EXPECT_EQ(Director::getInstance()->getRenderer(), nullptr);
    Engine::stop();
}

TEST(BackgroundDisplayThreaded, StoppingWhileItOpensWaitsForIt) {
    render_test::TempDir tmp;
    EngineOptions o;
    o.display.mode = RenderMode::Offscreen;
    o.display.width = 32;
    o.display.height = 32;
    o.display.openInBackground = true;
    o.writablePath = tmp.path + "/";
    ASSERT_TRUE(Engine::start(o));
    Engine::stop();
    EXPECT_EQ(Engine::display(), nullptr);
    // The next start opens a display of its own.
    o.display.openInBackground = false;
    std::string why;
    if (!Engine::start(o, &why)) GTEST_SKIP() << why;
    EXPECT_NE(Engine::display()->renderer(), nullptr);
    Engine::stop();
}

// The display keeps the GL driver's libraries loaded once it has opened.
// Doing so must not hold the loader's lock while asking it for more: a
// library loaded on another thread at that moment (the network's first
// request, the first sound) would then wait for the display and the display
// for it, for good. The first display of the process is the one that pins,
// so this holds its own process (as each test does under ctest). Not a
// "Threaded" suite: ThreadSanitizer cannot see the loader's own locks, and
// reports what the two threads' loads share under them as races.
TEST(DisplayLoading, OpensWhileAnotherThreadLoadsLibraries) {
    std::atomic<bool> stopLoading{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        while (!stopLoading) {
            if (void* lib = dlopen(TRIHOP_TEST_LOADABLE, RTLD_NOW | RTLD_LOCAL)) {
                dlclose(lib);
                ++loads;
            }
        }
    });
    while (loads == 0) std::this_thread::yield();

    // Two threads waiting on each other never come back: give up loudly.
    std::mutex m;
    std::condition_variable cv;
    bool opened = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return opened; })) {
            std::fprintf(stderr,
                         "the display's opening and a library load on another thread wait for each other\n");
            std::_Exit(1);
        }
    });

    render_test::TempDir tmp;
    EngineOptions o;
    o.display.mode = RenderMode::Offscreen;
    o.display.width = 32;
    o.display.height = 32;
    o.writablePath = tmp.path + "/";
    std::string why;
    const bool started = Engine::start(o, &why);
    {
        std::lock_guard<std::mutex> lock(m);
        opened = true;
    }
    cv.notify_one();
    watchdog.join();
    stopLoading = true;
    loader.join();
    if (!started) GTEST_SKIP() << why;
    EXPECT_NE(Engine::display()->renderer(), nullptr);
    Engine::stop();
}

}  // namespace
