// Window mode's input, on SDL's offscreen video driver (asked for by name,
// so the window path runs without a screen): SDL events become the
// game's touches, back key, background/foreground, resizes and quit.
#include <GLES2/gl2.h>

#include <cstdlib>

#include "RenderFixture.h"
#include "engine/core/Scene.h"
#include "engine/ui/Sprite.h"

using namespace engine;
using Type = InputEvent::Type;

namespace {

// Opens a real 300 x 500 window display for each test and puts the environment back afterwards.
// The helpers build SDL events by hand and queue them, so the tests go through the same SDL queue
// as real input.
class WindowEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* before = std::getenv("SDL_VIDEODRIVER");
        // Copied, because setenv may invalidate the pointer that getenv returned. _had tells a
        // variable that was unset from one that was set but empty.
        _saved = before ? before : "";
        _had = before != nullptr;
        // Has to happen before the display is created, since SDL picks its video driver when video
        // starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DisplayOptions o;
        o.mode = RenderMode::Window;
        o.width = 300;
        o.height = 500;
        std::string error;
        display = Display::create(o, &error);
        // Skipping here leaves out the test body but TearDown still runs, with display null, so
        // the environment is restored in this case too.
        if (!display) GTEST_SKIP() << "no GL window on SDL's offscreen driver: " << error;
    }
    void TearDown() override {
        // The display goes first, while the driver name it was opened with is still in the
        // environment.
        display.reset();
        if (_had)
            setenv("SDL_VIDEODRIVER", _saved.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    // SDL copies the event into its queue, so a local is enough. The return value is 1 when it was
    // queued, 0 when a filter dropped it and negative on error.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // Motion and button events use different members of the SDL_Event union. Motion always
        // carries the left-button mask here, so dropping a motion that follows no press depends on
        // the press itself, not on the mask.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    // SDL gives finger positions as fractions of the window, 0 to 1, not as pixels.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // Release is the default because the back key is reported on release.
    static SDL_Event key(SDL_Keycode k, Uint32 type = SDL_KEYUP, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    std::unique_ptr<Display> display;

private:
    std::string _saved;
    bool _had = false;
};

TEST_F(WindowEventsTest, SdlEventsBecomeGameInput) {
    ASSERT_EQ(display->mode(), RenderMode::Window);
    // Emptied first, so the list compared below holds just the events pushed here.
    display->pollEvents();  // whatever the window's creation queued
    const float w = static_cast<float>(display->pixelWidth()), h = static_cast<float>(display->pixelHeight());

    // The mouse is the finger, only while its button is down.
    push(mouse(SDL_MOUSEMOTION, 5, 5));
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    push(mouse(SDL_MOUSEMOTION, 30, 40));
    push(mouse(SDL_MOUSEBUTTONUP, 50, 60));
    // A finger, in window pixels; a second finger meanwhile is ignored.
    push(finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
    push(finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));
    push(finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f));
    // Lifting the ignored finger must not end the touch that finger 7 still holds.
    push(finger(SDL_FINGERUP, 8, 0.9f, 0.9f));
    push(finger(SDL_FINGERUP, 7, 0.5f, 0.75f));
    // Keys: Escape and Backspace are the back key; others nothing.
    push(key(SDLK_ESCAPE));
    push(key(SDLK_a));
    push(key(SDLK_BACKSPACE));
    // Space and Enter: a touch at the centre while the key is down. Key
    // repeats, a second tap key and the mouse meanwhile add nothing.
    push(key(SDLK_SPACE, SDL_KEYDOWN));
    push(key(SDLK_SPACE, SDL_KEYDOWN, true));
    push(key(SDLK_RETURN, SDL_KEYDOWN));
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    push(key(SDLK_RETURN));
    // Ends the touch that Space began; Return's release just before did not, as Return never owned
    // it.
    push(key(SDLK_SPACE));
    // The press was ignored while Space was held, so its release is ignored too.
    push(mouse(SDL_MOUSEBUTTONUP, 10, 20));
    // With all keys up again, Return starts and ends a touch of its own.
    push(key(SDLK_RETURN, SDL_KEYDOWN));
    push(key(SDLK_RETURN));
    // Minimise and restore; a restore that follows no minimise says nothing.
    push(window(SDL_WINDOWEVENT_RESTORED));
    push(window(SDL_WINDOWEVENT_MINIMIZED));
    push(window(SDL_WINDOWEVENT_RESTORED));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);

    // A single poll must return the whole queue, in the order it was pushed.
    auto events = display->pollEvents();
    struct Want {
        Type type;
        float x, y;
    };
    const std::vector<Want> want = {
        {Type::TouchBegan, 10, 20},
        {Type::TouchMoved, 30, 40},
        {Type::TouchEnded, 50, 60},
        {Type::TouchBegan, w / 2, h / 4},
        {Type::TouchMoved, w / 2, h / 2},
        {Type::TouchEnded, w / 2, h * 0.75f},
        {Type::BackKey, 0, 0},
        {Type::BackKey, 0, 0},
        {Type::TouchBegan, w / 2, h / 2},
        {Type::TouchEnded, w / 2, h / 2},
        {Type::TouchBegan, w / 2, h / 2},
        {Type::TouchEnded, w / 2, h / 2},
        {Type::EnterBackground, 0, 0},
        {Type::EnterForeground, 0, 0},
        {Type::Quit, 0, 0},
    };
    // An ASSERT, because the loop indexes events by the length of want.
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(events[i].type, want[i].type) << i;
        // The touch id is 0 throughout, even for the finger SDL calls 7.
        EXPECT_EQ(events[i].touchId, 0) << i;
        EXPECT_NEAR(events[i].x, want[i].x, 0.01f) << i;
        EXPECT_NEAR(events[i].y, want[i].y, 0.01f) << i;
    }
}

TEST_F(WindowEventsTest, ResizingReportsTheNewPixelSizeAndFramesFollow) {
    display->pollEvents();
    display->resize(200, 320);
    auto events = display->pollEvents();
    // Whether a resize event arrives is left open, but there may be at most one and it has to
    // carry the display's current pixel size.
    int resized = 0;
    for (const auto& e : events)
        if (e.type == Type::Resized) {
            ++resized;
            EXPECT_EQ(e.width, display->pixelWidth());
            EXPECT_EQ(e.height, display->pixelHeight());
        }
    EXPECT_LE(resized, 1);
    EXPECT_EQ(display->pixelWidth(), 200);
    EXPECT_EQ(display->pixelHeight(), 320);

    // A frame drawn at the new size shows in the screenshot, after present.
    Director::destroyInstance();
    Director* d = Director::getInstance();
    // Frame and design size are equal, so one design unit is one pixel and the probes below can
    // use pixel positions.
    d->setFrameSize(200, 320);
    d->setDesignResolutionSize(200, 320);
    auto scene = Scene::create();
    d->runWithScene(scene);
    d->setRenderer(display->renderer());
    // Covers the left half, x 0 to 100: the probe at 50 is blue and the one at 150 stays
    // background.
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 100, 320));
    d->stepFrame(1.0 / 60);
    display->present();
    render_test::TempDir tmp;
    ASSERT_TRUE(display->screenshot(tmp.file("window.png")));
    render_test::Picture p;
    std::string error;
    ASSERT_TRUE(image::load(tmp.file("window.png"), &p.width, &p.height, &p.rgba, &error));
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 320);
    EXPECT_TRUE(render_test::near(p.at(50, 100), Color4B(0, 0, 255, 255)));
    EXPECT_TRUE(render_test::near(p.at(150, 100), Color4B(0, 0, 0, 255)));
    // Detached before the Director is destroyed, and the local reference to the scene is dropped
    // first as well.
    d->setRenderer(nullptr);
    scene.reset();
    Director::destroyInstance();
}

// The window's frame is drawn into the window itself (bars black around
// the letterboxed view), and its screenshot is the same, byte for byte, as
// an offscreen display's of the same scene.
TEST_F(WindowEventsTest, FramesGoStraightIntoTheWindowAndShotsMatchOffscreen) {
    render_test::TempDir tmp;
    ASSERT_TRUE(render_test::writePng(tmp.file("solid.png"), 8, 8, [](int x, int y) {
        return Color4B(static_cast<uint8_t>(30 * x), static_cast<uint8_t>(30 * y), 90, 255);
    }));
    // Plays one fixed scene on whichever display it is given, with a new Director each time, so
    // the two screenshots can differ only through the display.
    auto shoot = [&](Display& display, const std::string& file, std::vector<uint8_t>* backBuffer) {
        Director::destroyInstance();
        Director* d = Director::getInstance();
        d->setFrameSize(300, 400);
        d->setDesignResolutionSize(300, 400);
        // The 300 x 400 view keeps its size in a frame 100 taller, which leaves bars of 50 rows
        // above and below.
        d->resizeFrame(300, 500);  // a taller window: bars above and below
        auto scene = Scene::create();
        d->runWithScene(scene);
        d->setRenderer(display.renderer());
        scene->addChild(LayerColor::create(Color4B(200, 40, 40, 255), 300, 400));
        auto sprite = Sprite::create(tmp.file("solid.png"));
        sprite->setPosition(150, 200);
        // 8 x 8 scaled by 10 covers x 110..190, so the translucent layer added next, 120 wide,
        // overlaps its left edge and blending over it is compared too.
        sprite->setScale(10);
        scene->addChild(sprite);
        scene->addChild(LayerColor::create(Color4B(0, 0, 255, 100), 120, 300));
        d->stepFrame(1.0 / 60);
        if (backBuffer) {
            backBuffer->assign(300 * 500 * 4, 0);
            // Framebuffer 0 is the window's own. It is read before present, since a buffer swap
            // may leave the back buffer's contents undefined. Rows are 1200 bytes, a multiple of
            // 4, so GL's default packing adds no padding.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glReadPixels(0, 0, 300, 500, GL_RGBA, GL_UNSIGNED_BYTE, backBuffer->data());
        }
        display.present();
        EXPECT_TRUE(display.screenshot(tmp.file(file)));
        d->setRenderer(nullptr);
        scene.reset();
        Director::destroyInstance();
    };
    // The read-back and the index arithmetic below use 300 and 500 as constants.
    ASSERT_EQ(display->pixelWidth(), 300);
    ASSERT_EQ(display->pixelHeight(), 500);
    std::vector<uint8_t> back;
    shoot(*display, "window.png", &back);
    // GL rows bottom-up: row 10 is in the lower bar, row 250 in the view.
    auto at = [&](int x, int y) {
        // Four bytes a pixel: (150, 10) starts at (10 * 300 + 150) * 4 = 12600. The window's alpha
        // is left out of the comparison.
        const uint8_t* p = &back[(static_cast<size_t>(y) * 300 + x) * 4];
        return Color4B(p[0], p[1], p[2], 255);
    };
    EXPECT_TRUE(render_test::near(at(150, 10), Color4B(0, 0, 0, 255)));
    // Row 80 is 30 above the lower bar, and x 290 is right of both the sprite and the blue layer,
    // so the plain red layer shows.
    EXPECT_TRUE(render_test::near(at(290, 80), Color4B(200, 40, 40, 255)));

    // The window is closed before the offscreen display opens; TearDown then finds display already
    // null.
    display.reset();
    DisplayOptions o;
    o.mode = RenderMode::Offscreen;
    o.width = 300;
    o.height = 500;
    std::string error;
    auto offscreen = Display::create(o, &error);
    ASSERT_TRUE(offscreen) << error;
    shoot(*offscreen, "offscreen.png", nullptr);
    // Decodes the file, so the comparison is of pixels and not of the encoded PNG.
    auto bytes = [&](const char* name) {
        render_test::Picture p;
        std::string why;
        EXPECT_TRUE(image::load(tmp.file(name), &p.width, &p.height, &p.rgba, &why)) << why;
        return p.rgba;
    };
    const std::vector<uint8_t> window = bytes("window.png");
    // Without the size check, two pictures that failed to load would be equal as empty vectors.
    EXPECT_EQ(window.size(), 300u * 500u * 4u);
    EXPECT_TRUE(window == bytes("offscreen.png"));
}

TEST_F(WindowEventsTest, AWindowLargerThanTheScreenIsScaledDownKeepingItsShape) {
    display.reset();
    // The display bounds can be asked for only while SDL video is running. The matching quit below
    // gives this use back before the display starts its own.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    DisplayOptions o;
    o.mode = RenderMode::Window;
    // Different factors make the shape differ from the screen's. With 1000 x 800 usable, 2000 x
    // 3200 is asked for and should shrink to 500 x 800; cutting each side separately would give
    // 1000 x 800 and the wrong ratio.
    o.width = usable.w * 2;
    o.height = usable.h * 4;
    std::string error;
    display = Display::create(o, &error);
    ASSERT_TRUE(display) << error;
    EXPECT_LE(display->pixelWidth(), usable.w);
    EXPECT_LE(display->pixelHeight(), usable.h);
    // The tolerance allows for rounding to whole pixels.
    EXPECT_NEAR(static_cast<float>(display->pixelWidth()) / display->pixelHeight(),
                static_cast<float>(o.width) / o.height, 0.01f);
}

}  // namespace
