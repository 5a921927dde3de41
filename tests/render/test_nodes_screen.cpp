// The other drawing nodes on screen: colour layers, clipping, labels,
// progress timers and particles; and the display's framebuffer (design
// scaling, resizing, the EGL path).
#include <cstdlib>

#include "RenderFixture.h"
#include "engine/core/Scene.h"
#include "engine/ui/ClippingRectangleNode.h"
#include "engine/ui/Label.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/Sprite.h"

using namespace engine;
using render_test::describe;
using render_test::near;
using render_test::Picture;

namespace {

// A fixed system path: the label tests stop at their ASSERT_TRUE on a machine without this font.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const Color4B kBlack(0, 0, 0, 255);
const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBlue(0, 0, 255, 255);

// Counts the pixels of a rectangle (design coordinates, one unit a pixel) that match `pred`.
template <class Pred>
int countIn(const Picture& p, int x0, int y0, int x1, int y1, Pred pred) {
    // The upper bounds are left out, so x 30..90 by y 40..80 gives 60 * 40 = 2400 pixels, and
    // rectangles that share an edge count no pixel twice.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pred(p.atDesign(x, y))) ++n;
    return n;
}

class NodesScreenTest : public render_test::OffscreenTest {
protected:
    // Labels open their fonts through a shared cache, which is emptied after each test so that the
    // next one starts without them.
    void TearDown() override {
        Label::destroyFontCache();
        render_test::OffscreenTest::TearDown();
    }
};

TEST_F(NodesScreenTest, ColourLayersBlendByTheirOpacity) {
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 100, 300));
    auto half = LayerColor::create(Color4B(255, 0, 0, 128), 200, 100);
    half->setPosition(0, 200);
    scene->addChild(half);
    auto p = shot();
    EXPECT_TRUE(near(p.atDesign(50, 100), kBlue));
    EXPECT_TRUE(near(p.atDesign(150, 100), kBlack));
    // Opacity 128 of 255 is about 0.502: red gives 255 * 0.502 = 128, and the blue below keeps 255
    // * 0.498 = 127. Over the black at x 150 the red alone is left. The tolerance of 2 allows for
    // rounding.
    EXPECT_TRUE(near(p.atDesign(50, 250), Color4B(128, 0, 127, 255), 2)) << describe(p.atDesign(50, 250));
    EXPECT_TRUE(near(p.atDesign(150, 250), Color4B(128, 0, 0, 255), 2)) << describe(p.atDesign(150, 250));
}

TEST_F(NodesScreenTest, ClippedChildrenStayInsideTheRectangle) {
    // The clip node at (20, 30) clips its own space's (10, 10, 60, 40): world x 30..90, y 40..80.
    auto clip = ClippingRectangleNode::create(Rect(10, 10, 60, 40));
    clip->setPosition(20, 30);
    scene->addChild(clip);
    auto big = LayerColor::create(kRed, 200, 200);
    big->setPosition(-20, -30);  // covers the whole screen area around the clip
    clip->addChild(big);

    // A nested clip that only partly overlaps: world x 70..130, y 40..60 -> 70..90 x 40..60.
    auto inner = ClippingRectangleNode::create(Rect(50, 10, 60, 20));
    clip->addChild(inner);
    auto green = LayerColor::create(kGreen, 200, 200);
    // The inner clip sits at the outer one's origin, so this offset cancels (20, 30) again and the
    // green layer spans world 0..200 both ways. What limits it on screen is the two clips.
    green->setPosition(-20, -30);
    inner->addChild(green);

    // Drawn after the clip: not clipped.
    auto after = LayerColor::create(kBlue, 10, 10);
    after->setPosition(180, 280);
    scene->addChild(after);

    auto p = shot();
    EXPECT_TRUE(near(p.atDesign(40, 70), kRed)) << describe(p.atDesign(40, 70));
    EXPECT_TRUE(near(p.atDesign(80, 50), kGreen)) << describe(p.atDesign(80, 50));
    EXPECT_TRUE(near(p.atDesign(60, 50), kRed)) << describe(p.atDesign(60, 50));
    EXPECT_TRUE(near(p.atDesign(185, 285), kBlue));
    // Nothing of either outside the outer rectangle.
    auto notBlack = [](Color4B c) { return !near(c, kBlack); };
    // Four strips surround the outer rectangle: below, above, left and right. The one above stops
    // at y 270 to leave out the blue layer, which starts at y 280.
    EXPECT_EQ(countIn(p, 0, 0, 200, 40, notBlack), 0);
    EXPECT_EQ(countIn(p, 0, 80, 200, 270, notBlack), 0);
    EXPECT_EQ(countIn(p, 0, 40, 30, 80, notBlack), 0);
    EXPECT_EQ(countIn(p, 90, 40, 200, 80, notBlack), 0);
    // The inner clip's part beyond the outer one (x 90..130) stays black too; inside, all of it drawn.
    EXPECT_EQ(countIn(p, 30, 40, 90, 80, notBlack), 60 * 40);

    // Clipping off: the child covers the screen.
    clip->setClippingEnabled(false);
    // Both clips have to be off: the inner one would still cut the green layer to its own
    // rectangle. Green is drawn after red, so it is what shows at (5, 5).
    inner->setClippingEnabled(false);
    auto open = shot("open.png");
    EXPECT_TRUE(near(open.atDesign(5, 5), kGreen)) << describe(open.atDesign(5, 5));
}

TEST_F(NodesScreenTest, LabelTextShowsInItsBox) {
    auto label = Label::createWithTTF("Hop", kFont, 48);
    ASSERT_TRUE(label);
    label->setTextColor(Color4B(255, 255, 0, 255));
    label->setPosition(100, 150);
    scene->addChild(label);
    auto shadowed = Label::createWithTTF("Best 12", kFont, 24);
    shadowed->enableOutline(Color4B(0, 0, 255, 255), 2);
    shadowed->enableShadow(Color4B(255, 0, 0, 255), Size(3, -3), 1);
    shadowed->setPosition(100, 60);
    scene->addChild(shadowed);
    auto p = shot();

    const Rect box = label->getBoundingBox();
    // The other label is white with blue and red around it. White fails on its blue part and red
    // on its missing green, so that label does not add to this count.
    auto yellow = [](Color4B c) { return c.r > 200 && c.g > 200 && c.b < 60; };
    const int inside = countIn(p, static_cast<int>(box.getMinX()), static_cast<int>(box.getMinY()),
                               static_cast<int>(box.getMaxX()), static_cast<int>(box.getMaxY()), yellow);
    EXPECT_GT(inside, 150);
    // No text colour outside the box.
    EXPECT_EQ(countIn(p, 0, 0, 200, 300, yellow), inside);

    const Rect b2 = shadowed->getBoundingBox();
    // Blue and red each demand that the other channel is low, so a white text pixel, high in both,
    // counts as neither.
    auto blue = [](Color4B c) { return c.b > 150 && c.r < 80; };
    auto red = [](Color4B c) { return c.r > 150 && c.b < 80; };
    auto white = [](Color4B c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    // The shadow is moved 3 to the right and 3 down and then blurred, so the search area grows by
    // 8 on those two sides and by 4 on the others.
    const int x0 = static_cast<int>(b2.getMinX()) - 4, x1 = static_cast<int>(b2.getMaxX()) + 8;
    const int y0 = static_cast<int>(b2.getMinY()) - 8, y1 = static_cast<int>(b2.getMaxY()) + 4;
    EXPECT_GT(countIn(p, x0, y0, x1, y1, white), 30);
    EXPECT_GT(countIn(p, x0, y0, x1, y1, blue), 30);
    EXPECT_GT(countIn(p, x0, y0, x1, y1, red), 10);
}

TEST_F(NodesScreenTest, LabelsAreDrawnAtTheFramebuffersResolution) {
    // Two pixels per design unit.
    display->resize(2 * kWidth, 2 * kHeight);
    // The director's frame has to follow the framebuffer. The design size is left as it was, and
    // that is what makes the scale 2.
    director->setFrameSize(2 * kWidth, 2 * kHeight);
    // A height of 0 lets the box grow with its lines, while the width of 120 is fixed and leaves
    // room on both sides of the centred word.
    auto label = Label::createWithTTF("Hop", kFont, 30, Size(120, 0), TextHAlignment::Center);
    ASSERT_TRUE(label);
    label->setPosition(100, 150);
    scene->addChild(label);
    // Kept from before the first draw, to compare with the size once the label has been drawn at
    // double resolution.
    const Size size = label->getContentSize();
    auto p = shot();
    EXPECT_FLOAT_EQ(label->getRasterScale(), 2);
    ASSERT_TRUE(label->getTexture());
    EXPECT_NEAR(label->getTexture()->getPixelsWide(), 2 * size.width, 2);
    EXPECT_NEAR(label->getTexture()->getPixelsHigh(), 2 * size.height, 2);
    EXPECT_EQ(label->getContentSize(), size);  // the layout does not change

    // The text fills its box on screen (in pixels, twice the units), centred.
    const Rect box = label->getBoundingBox();
    auto white = [](Color4B c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    int left = 0, right = 0, outside = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The loop runs over framebuffer pixels, so atDesign is given pixels here, and x and y
            // are halved before they are compared with the box, which is in design units.
            if (!white(p.atDesign(x, y))) continue;
            const float ux = x / 2.0f, uy = y / 2.0f;
            if (!box.containsPoint(Vec2(ux, uy)))
                ++outside;
            else if (ux < box.getMidX())
                ++left;
            else
                ++right;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(left, 400);
    EXPECT_GT(right, 400);
}

TEST_F(NodesScreenTest, RadialProgressCoversItsQuadrant) {
    const std::string path = tmp.file("white.png");
    // The picture is plain white so that the tint set below comes out as exact green.
    ASSERT_TRUE(render_test::writeSolidPng(path, 100, 100, Color4B(255, 255, 255, 255)));
    auto timer = ProgressTimer::create(Sprite::create(path));
    ASSERT_TRUE(timer);
    timer->setPosition(100, 150);  // covers 50..150 x 100..200
    timer->setColor(Color3B(0, 255, 0));
    timer->setPercentage(25);
    scene->addChild(timer);

    auto quadrant = [](const Picture& p, int qx, int qy) {  // qx, qy: 0 left/bottom, 1 right/top
        const int x0 = 50 + qx * 50, y0 = 100 + qy * 50;
        // Each 50 x 50 quadrant is counted 3 units in from its edges, which keeps pixels on the
        // borders out and leaves 44 x 44 = 1936.
        return countIn(p, x0 + 3, y0 + 3, x0 + 47, y0 + 47, [](Color4B c) { return near(c, kGreen, 8); });
    };
    const int full = 44 * 44;
    auto p = shot("quarter.png");
    EXPECT_EQ(quadrant(p, 1, 1), full);  // clockwise from 12: the top right
    EXPECT_EQ(quadrant(p, 1, 0), 0);
    EXPECT_EQ(quadrant(p, 0, 0), 0);
    EXPECT_EQ(quadrant(p, 0, 1), 0);

    timer->setReverseDirection(true);
    auto r = shot("reverse.png");
    // The same 25 % now runs counter-clockwise from 12, so it fills the top left and leaves the
    // top right empty.
    EXPECT_EQ(quadrant(r, 0, 1), full);
    EXPECT_EQ(quadrant(r, 1, 1), 0);

    // 62.5 %: top right, bottom right, and the right half of the bottom left (below the diagonal).
    timer->setReverseDirection(false);
    // 62.5 % of a turn is 225 degrees, two quadrants and 45 degrees more. The edge then runs from
    // the centre (100, 150) to the corner (50, 100), along y = x + 50. At x 90 the edge is at y
    // 140, so (90, 110) lies below it and is filled; at x 60 it is at y 110, so (60, 140) lies
    // above and stays empty.
    timer->setPercentage(62.5f);
    auto m = shot("more.png");
    EXPECT_EQ(quadrant(m, 1, 1), full);
    EXPECT_EQ(quadrant(m, 1, 0), full);
    EXPECT_EQ(quadrant(m, 0, 1), 0);
    EXPECT_TRUE(near(m.atDesign(90, 110), kGreen, 8)) << describe(m.atDesign(90, 110));
    EXPECT_TRUE(near(m.atDesign(60, 140), kBlack)) << describe(m.atDesign(60, 140));
}

TEST_F(NodesScreenTest, ParticlesDrawAsOneBatchAroundTheEmitter) {
    // A fixed seed makes the particles fly the same way in each run, so the pixel counts below do
    // not vary.
    Random::instance().seed(3);
    auto p = ParticleSystem::createWithTotalParticles(40);
    p->setDuration(ParticleSystem::kDurationInfinity);
    // At 400 a second the 40 particles are out after 0.1 s, well within the one second that each
    // lives.
    p->setEmissionRate(400);
    p->setLife(1);
    p->setSpeed(40);
    p->setAngleVar(360);
    p->setStartColor(Color4F(1, 0.5f, 0, 1));
    // The end colour equals the start colour, so a particle's age does not change its colour and
    // one colour test fits them all.
    p->setEndColor(Color4F(1, 0.5f, 0, 1));
    p->setStartSize(12);
    p->setPosition(100, 150);
    scene->addChild(p);
    frames(10);
    auto pic = shot();
    // The counters still hold the frame that the shot drew: one draw call for the whole system,
    // with one quad for each live particle.
    EXPECT_EQ(display->renderer()->stats().drawCalls, 1);
    EXPECT_EQ(display->renderer()->stats().quads, p->getParticleCount());
    auto orange = [](Color4B c) { return c.r > 120 && c.b < 30 && c.g > 20; };
    EXPECT_GT(countIn(pic, 70, 120, 130, 180, orange), 100);
    // The emitter is 50 units above this area, and at 40 units a second that distance takes 1.25
    // s.
    EXPECT_EQ(countIn(pic, 0, 0, 200, 100, orange), 0);  // nothing flew that far yet
}

TEST_F(NodesScreenTest, DesignUnitsScaleToTheFramebufferAndResizeFollows) {
    // A 750 x 1334 design on a 100 x 300 framebuffer: the visible width follows the aspect.
    display->resize(100, 300);
    director->setFrameSize(100, 300);
    director->setDesignResolutionSize(750, 1334);
    const Size visible = director->getVisibleSize();
    // The height sets the scale, 300 / 1334 pixels a unit, so 100 pixels across show 100 * 1334 /
    // 300 = 444.67 units rather than the 750 of the design.
    EXPECT_NEAR(visible.width, 1334.0f / 3, 0.01f);
    auto left = LayerColor::create(kRed, visible.width / 2, 1334);
    scene->addChild(left);
    auto p = shot();
    ASSERT_EQ(p.width, 100);
    ASSERT_EQ(p.height, 300);
    EXPECT_TRUE(near(p.at(10, 150), kRed));
    // The layer covers half the visible width, so it ends at pixel 50; the probes at 48 and 52
    // stand on either side of that edge.
    EXPECT_TRUE(near(p.at(48, 10), kRed));
    EXPECT_TRUE(near(p.at(52, 290), kBlack));
    EXPECT_EQ(display->pixelWidth(), 100);
}

// A screen laid out for 100 x 300 pixels, then shown in a 300 x 300 frame:
// all of it is drawn, centred, with black bars; a clip rectangle moves with it.
TEST_F(NodesScreenTest, AResizedFrameShowsTheWholeLayoutLetterboxed) {
    display->resize(100, 300);
    director->setFrameSize(100, 300);
    director->setDesignResolutionSize(750, 1334);
    const Size visible = director->getVisibleSize();
    // Blue tells the layout's own empty area apart from the black bars beside it.
    display->renderer()->setClearColor(Color4F(0, 0, 1, 1));  // the layout's own background
    scene->addChild(LayerColor::create(kRed, visible.width / 2, 1334));
    auto clip = ClippingRectangleNode::create(Rect(visible.width / 2, 0, visible.width / 2, 1334 / 2));
    // The green layer is larger than the clip, so where green ends on screen is decided by the
    // clip alone.
    clip->addChild(LayerColor::create(kGreen, visible.width, 1334));
    scene->addChild(clip);

    display->resize(300, 300);
    // Unlike setting the frame and design size afresh, this keeps the visible size worked out for
    // 100 x 300, as the next check confirms.
    director->resizeFrame(300, 300);
    EXPECT_EQ(director->getVisibleSize(), visible);
    auto p = shot();
    ASSERT_EQ(p.width, 300);
    struct Probe {
        int x, y;  // pixels, y up
        Color4B want;
    };
    // The scale stays 300 / 1334, so the layout is still 100 pixels wide and starts at (300 - 100)
    // / 2 = 100. Its left half covers x 100..150, and the clip covers x 150..200, y 0..150. Hence
    // (160, 140) is green and (160, 160), just above the clip, is background.
    for (Probe probe : {Probe{50, 150, kBlack}, Probe{250, 150, kBlack},    // the bars
                        Probe{102, 2, kRed}, Probe{148, 297, kRed},         // left half, both ends
                        Probe{160, 140, kGreen}, Probe{197, 2, kGreen},     // the clipped lower right
                        Probe{160, 160, kBlue}, Probe{197, 297, kBlue}}) {  // upper right: background
        SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
        EXPECT_TRUE(near(p.atDesign(probe.x, probe.y), probe.want));
    }
}

TEST(OffscreenEglTest, DrawsThroughEglWhenSdlIsSkipped) {
    setenv("TRIHOP_OFFSCREEN_GL", "egl", 1);
    DisplayOptions o;
    o.mode = RenderMode::Offscreen;
    o.width = 64;
    o.height = 48;
    std::string error;
    auto d = Display::create(o, &error);
    // Cleared before the skip below can leave the test, so that displays opened later in this
    // process do not inherit the setting.
    unsetenv("TRIHOP_OFFSCREEN_GL");
    if (!d) GTEST_SKIP() << "no EGL here: " << error;
    EXPECT_EQ(d->contextSource().rfind("egl-", 0), 0u) << d->contextSource();
    // SDL's video part was not started, so the context did not come by way of SDL.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    // This test has no fixture, so it drops any director left from before and sets up its own
    // frame, design size and scene.
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->setFrameSize(64, 48);
    director->setDesignResolutionSize(64, 48);
    auto scene = Scene::create();
    director->runWithScene(scene);
    director->setRenderer(d->renderer());
    auto layer = LayerColor::create(kGreen, 32, 48);
    scene->addChild(layer);
    director->stepFrame(1.0 / 60);
    render_test::TempDir tmp;
    ASSERT_TRUE(d->screenshot(tmp.file("egl.png")));
    Picture p;
    ASSERT_TRUE(image::load(tmp.file("egl.png"), &p.width, &p.height, &p.rgba, &error));
    // The layer is 32 of the 64 pixels wide, so x 10 falls on it and x 50 beside it.
    EXPECT_TRUE(near(p.at(10, 10), kGreen));
    EXPECT_TRUE(near(p.at(50, 10), kBlack));
    // The renderer belongs to the display, which lives until the test returns. The director lets
    // go of it first, then the scene is released and the director destroyed, so nothing is left
    // pointing at the renderer when the display goes.
    director->setRenderer(nullptr);
    scene.reset();
    Director::destroyInstance();
}

}  // namespace
