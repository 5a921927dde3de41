// Redrawing only what changed: which rectangles a frame redraws (render mode
// none, a renderer that records what reaches the backend), and that the
// pictures are the ones a full redraw gives, byte for byte (offscreen).

#include <functional>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/action/Actions.h"
#include "engine/render/internal/GLRenderer.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"

using namespace engine;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
using PixelRect = Renderer::PixelRect;

// Keeps what the backend is asked to do: the areas cleared and the batches drawn.
class DamageRenderer : public Renderer {
public:
    DamageRenderer() { setPartialRedraw(true); }
    std::vector<PixelRect> areas;
    std::vector<std::pair<BlendFunc, size_t>> drawn;  // blend and index count of each batch
    int fullFrames = 0, batches = 0;
    const std::vector<PixelRect>& damage() const { return lastDamage(); }
    // Forgets what was recorded so far. The list behind damage() belongs to the base class and is
    // not touched, nor is the partial redraw switch.
    void reset() {
        areas.clear();
        drawn.clear();
        fullFrames = batches = 0;
    }

protected:
    void onBeginFrame(Color4F) override { ++fullFrames; }
    void onBeginArea(Color4F, const PixelRect& area) override { areas.push_back(area); }
    void submit(const Batch& b) override {
        ++batches;
        drawn.emplace_back(b.blend, b.indexCount);
    }
};

// Shared edges count as inside, so a rectangle contains itself.
bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}
bool meets(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// A node's box in pixels (one design unit is one pixel here).
PixelRect box(const Node* n) {
    // The box is relative to the node's parent, and the casts drop any fraction. For a direct
    // child of the scene it can be compared with the damage as it is; for a deeper node the
    // parent's origin has to be added first.
    const Rect r = n->getBoundingBox();
    return {static_cast<int>(r.getMinX()), static_cast<int>(r.getMinY()), static_cast<int>(r.size.width),
            static_cast<int>(r.size.height)};
}
// One damage rectangle must hold the whole of r. A box covered only by two rectangles together
// counts as not covered, and an empty list covers nothing.
bool covered(const std::vector<PixelRect>& damage, const PixelRect& r) {
    for (const PixelRect& d : damage)
        if (contains(d, r)) return true;
    return false;
}
// True as soon as one damage rectangle overlaps r, even by a single pixel. With an empty list it
// is false, so a check that something was not touched means little unless another check shows that
// there was damage.
bool touched(const std::vector<PixelRect>& damage, const PixelRect& r) {
    for (const PixelRect& d : damage)
        if (meets(d, r)) return true;
    return false;
}

// Makes a texture of one colour, four bytes per pixel in the order r, g, b, a. The default 20 by
// 20 picture takes 1600 bytes, the size the pixel-changing case below passes to setPixels.
RefPtr<Texture> solid(Color4B c, int w = 20, int h = 20) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    return Texture::createWithPixels(w, h, std::move(px));
}

class PartialRedrawTest : public testing_support::EngineTest {
protected:
    // Puts two small sprites far apart, so that damage to one can be told from damage to the
    // other. The frame drawn here uses up the damage of adding them, and the reset after it lets a
    // test's records begin with its own changes.
    void SetUp() override {
        EngineTest::SetUp();
        TextureCache::destroyInstance();
        director->setRenderer(&r);
        a = Sprite::createWithTexture(solid(Color4B(255, 0, 0, 255)));
        a->setPosition(100, 100);
        scene->addChild(a);
        b = Sprite::createWithTexture(solid(Color4B(0, 0, 255, 255)));
        b->setPosition(500, 1000);
        scene->addChild(b);
        frames(1);
        r.reset();
    }
    void TearDown() override {
        // The director was handed a pointer to r, a member of this fixture, so it is withdrawn
        // before anything else goes. The sprites are then released ahead of the texture cache.
        director->setRenderer(nullptr);
        a.reset();
        b.reset();
        TextureCache::destroyInstance();
        EngineTest::TearDown();
    }
    DamageRenderer r;
    RefPtr<Sprite> a, b;
};

TEST_F(PartialRedrawTest, AFrameThatChangesNothingDrawsNothing) {
    // Nothing changed since the frame in SetUp, so even the first of these three must reach the
    // backend with no area and no batch.
    frames(3);
    EXPECT_FALSE(r.lastFrameDrew());
    EXPECT_EQ(r.fullFrames, 0);
    EXPECT_TRUE(r.areas.empty());
    EXPECT_EQ(r.batches, 0);
    EXPECT_EQ(r.stats().redrawPixels, 0);
    // The counts still describe what the frame holds.
    EXPECT_EQ(r.stats().quads, 2);
}

// Each change of what a node shows redraws its old and new box, and nothing
// near the other sprite.
TEST_F(PartialRedrawTest, EachKindOfChangeRedrawsTheNodesOldAndNewBoxOnly) {
    // Made once outside the loop and captured by reference, so it has to outlive the cases.
    auto grey = GLProgramState::create(GLProgram::defaultProgram());
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The lambdas reach a through the fixture, not through a copy, so each one acts on the sprite
    // that the latest SetUp created.
    const std::vector<Case> cases = {
        {"position", [&] { a->setPosition(130, 90); }},
        {"scale", [&] { a->setScale(2.5f); }},
        {"rotation", [&] { a->setRotation(30); }},
        {"opacity", [&] { a->setOpacity(100); }},
        {"colour", [&] { a->setColor(Color3B(0, 255, 0)); }},
        {"hidden", [&] { a->setVisible(false); }},
        {"pixels of its texture",
         [&] { a->getTexture()->setPixels(20, 20, std::vector<uint8_t>(1600, 90)); }},
        {"another texture", [&] { a->setTexture(solid(Color4B(0, 255, 0, 255)).get()); }},
        {"a child added",
         [&] {
             auto child = Sprite::createWithTexture(solid(Color4B(9, 9, 9, 255), 4, 4));
             child->setPosition(10, 10);
             a->addChild(child);
         }},
        {"removed", [&] { a->removeFromParent(); }},
        {"a program state", [&] { a->setGLProgramState(grey.get()); }},
        {"an action", [&] { a->runAction(MoveBy::create(0.5f, Vec2(40, 0)).get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh scene, because some changes, such as removal or a new child,
        // would spoil the next case.
        SetUp();
        // Must be read before the change: afterwards the node only knows its new box, while the
        // old one has to be redrawn too, to wipe the previous picture.
        const PixelRect before = box(a.get());
        c.change();
        frames(2);  // an action moves from its second frame on
        const PixelRect after = box(a.get());
        // r.areas gathers the rectangles of both frames, as nothing resets it in between. The old
        // and the new box may therefore be covered by different frames.
        EXPECT_EQ(r.fullFrames, 0);
        ASSERT_FALSE(r.areas.empty());
        if (!a->getChildren().empty()) {
            // The sprite itself draws as before: only its new child is redrawn.
            const PixelRect child = box(a->getChildren()[0].get());
            // The child's box is relative to the sprite, so the sprite's corner is added. A plain
            // sum is enough because the sprite is neither scaled nor rotated in this case.
            EXPECT_TRUE(covered(r.areas, {before.x + child.x, before.y + child.y, child.w, child.h}));
        } else {
            EXPECT_TRUE(covered(r.areas, before));
            // A removed sprite still reports a box, but it is no longer shown, so only its old
            // place has to be redrawn.
            if (a->getParent()) {
                EXPECT_TRUE(covered(r.areas, after));
            }
        }
        EXPECT_FALSE(touched(r.areas, box(b.get())));
        TearDown();
    }
    // The loop ended with a TearDown, and the test framework calls TearDown once more after the
    // body, so the fixture is set up again for it.
    SetUp();
}

TEST_F(PartialRedrawTest, AUniformChangeRedrawsWhatDrawsWithThatState) {
    auto state = GLProgramState::create(GLProgram::defaultProgram());
    b->setGLProgramState(state.get());
    // Uses up the damage of assigning the state, so that what follows comes from the uniform
    // alone.
    frames(1);
    r.reset();
    // Only the state is changed and no node is called, so the renderer has to find for itself that
    // b draws with it.
    state->setUniformFloat("u_level", 0.5f);
    frames(1);
    EXPECT_TRUE(covered(r.damage(), box(b.get())));
    EXPECT_FALSE(touched(r.damage(), box(a.get())));
    // A program that reads the clock is drawn again every frame.
    auto clocked = GLProgram::createWithFragmentSource(
        "varying vec4 v_fragmentColor; uniform vec4 CC_Time;\n"
        "void main() { gl_FragColor = v_fragmentColor * fract(CC_Time.y); }\n");
    ASSERT_TRUE(clocked);
    a->setGLProgramState(GLProgramState::create(clocked.get()).get());
    // Lets the program change settle. The single frame after the reset then has no change but the
    // clock, and a must still be redrawn.
    frames(2);
    r.reset();
    frames(1);
    EXPECT_TRUE(covered(r.damage(), box(a.get())));
    EXPECT_FALSE(touched(r.damage(), box(b.get())));
}

// Far-apart changes are redrawn apart; only the batches that reach into a
// rectangle are drawn for it.
TEST_F(PartialRedrawTest, FarApartChangesAreSeparateRectanglesWithTheirOwnBatches) {
    a->setOpacity(200);
    b->setOpacity(200);
    frames(1);
    ASSERT_EQ(r.areas.size(), 2u);
    EXPECT_EQ(r.areas, r.damage());
    EXPECT_EQ(r.batches, 2);  // one sprite's batch for each rectangle
    EXPECT_FALSE(meets(r.areas[0], r.areas[1]));
}

// A partial frame draws the batches a full one would: consecutive sprites
// of one opaque picture stay one draw, with blending off.
TEST_F(PartialRedrawTest, APartialFrameKeepsBatchesAndOpaqueDraws) {
    auto tile = solid(Color4B(200, 100, 50, 255));
    std::vector<RefPtr<Sprite>> row;
    for (int i = 0; i < 5; ++i) {
        row.push_back(Sprite::createWithTexture(tile));
        // Tiles 20 wide stand 22 apart, so neighbours leave a gap of 2 and do not overlap.
        row.back()->setPosition(300 + 22.0f * i, 600);
        scene->addChild(row.back());
    }
    frames(1);
    r.reset();
    // Moving the middle tile by 4 leaves its old and new box overlapping, which is why one
    // rectangle is expected, not two.
    row[2]->setPositionY(604);
    frames(1);
    ASSERT_EQ(r.areas.size(), 1u);
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].first, BlendFunc::disabled());
    // Five quads of six indices make 30: the batch is submitted whole although only one of its
    // tiles moved.
    EXPECT_EQ(r.drawn[0].second, 5u * 6);
    EXPECT_FALSE(touched(r.areas, box(a.get())));
}

TEST_F(PartialRedrawTest, LargeDamageANewViewOrClearColourAndTheSwitchDrawTheWholeFrame) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    RefPtr<LayerColor> cover;
    // The cases share one scene and run in order, so the resized frame and the pushed scene stay
    // in place for those after them. Switching partial redraw off has to come last, because the
    // check after the loop relies on it still being off.
    const std::vector<Case> cases = {
        {"a layer over most of the screen",
         [&] {
             cover = LayerColor::create(Color4B(10, 20, 30, 255), 700, 1200);
             scene->addChild(cover);
         }},
        {"a new clear colour", [&] { r.setClearColor(Color4F(0.2f, 0.2f, 0.2f, 1)); }},
        {"invalidated", [&] { r.invalidate(); }},
        {"a resized frame", [&] { director->resizeFrame(1000, 1334); }},
        {"a scene pushed (two small sprites gone)", [&] { director->pushScene(Scene::create()); }},
        {"partial redraw off", [&] { r.setPartialRedraw(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.setPartialRedraw(true);
        // Absorbs what the previous case left behind, such as the removed cover, so the full frame
        // counted below is due to this case's change.
        frames(1);
        r.reset();
        c.change();
        frames(1);
        EXPECT_EQ(r.fullFrames, 1);
        EXPECT_TRUE(r.areas.empty());
        EXPECT_TRUE(r.stats().fullRedraw);
        EXPECT_EQ(r.stats().redrawRects, 1);
        if (cover) cover->removeFromParent(), cover.reset();
    }
    // Off, even an unchanged frame is drawn whole.
    frames(1);
    // There was no reset since the last case, so its one full frame and this unchanged one add up
    // to 2.
    EXPECT_EQ(r.fullFrames, 2);
}

// Offscreen: a scene with something moving, something blinking, a list
// scrolling under its clip, a text that changes, a panel that comes and
// goes and still frames between them, drawn with and without partial
// redraw: every frame's pixels are the same.
class PartialRedrawScreenTest : public render_test::OffscreenTest {
protected:
    void TearDown() override {
        // Both caches are emptied before the base class tears down, so that nothing they hold
        // outlives what it takes away.
        TextureCache::destroyInstance();
        Label::destroyFontCache();
        OffscreenTest::TearDown();
    }

    struct Run {
        std::vector<std::vector<uint8_t>> frames;
        // A frame drawn whole is counted in neither number.
        int partialFrames = 0, emptyFrames = 0;
    };

    // Plays the same 48 frames whichever way partial is set. Time advances by a fixed step, not by
    // the real clock, so frame i of two runs shows the same moment and can be compared byte for
    // byte.
    Run play(bool partial) {
        Run run;
        auto* gl = dynamic_cast<GLRenderer*>(display->renderer());
        if (!gl) {
            ADD_FAILURE() << "no GL renderer";
            return run;
        }
        gl->setPartialRedraw(partial);
        gl->setClearColor(Color4F(0.1f, 0.2f, 0.3f, 1));
        auto sky = Sprite::createWithTexture(solid(Color4B(40, 120, 200, 255), 200, 300));
        sky->setAnchorPoint(Vec2(0, 0));
        scene->addChild(sky, -1);
        auto mover = Sprite::createWithTexture(solid(Color4B(250, 200, 0, 255), 16, 16));
        mover->setPosition(20, 40);
        mover->setRotation(10);
        // At 60 steps a second this moves 2.5 pixels across and about 0.62 up per frame, so the
        // rotated sprite keeps landing between pixels, where a damage box that is slightly too
        // small would leave traces.
        mover->runAction(MoveBy::create(1.0f, Vec2(150, 37.3f)).get());
        scene->addChild(mover, 2);
        auto blinker = Sprite::createWithTexture(solid(Color4B(255, 255, 255, 160), 30, 12));
        blinker->setPosition(100, 250);
        blinker->runAction(Sequence::create(FadeTo::create(0.3f, 40), FadeTo::create(0.3f, 255)).get());
        scene->addChild(blinker, 1);
        // The window is 80 high and its content 400, so most rows lie outside the clip and come
        // into view only by scrolling.
        auto list = ScrollView::create(Size(120, 80));
        list->setPosition(40, 120);
        auto content = Node::create();
        content->setContentSize(Size(120, 400));
        for (int i = 0; i < 10; ++i) {
            auto row =
                Sprite::createWithTexture(solid(Color4B(static_cast<uint8_t>(i * 25), 80, 90, 255), 100, 30));
            row->setPosition(60, 20 + 40.0f * i);
            content->addChild(row);
        }
        list->setContainer(content.get());
        scene->addChild(list, 1);
        auto text = Label::createWithTTF("0", kFont, 18);
        // Without a usable font the label is null, and the run goes on without it; both runs then
        // lack it alike.
        if (text) {
            text->setPosition(150, 280);
            scene->addChild(text, 3);
        }
        RefPtr<LayerColor> panel;
        for (int f = 0; f < 48; ++f) {
            if (f == 10) list->setContentOffset(Vec2(0, -150), true);
            if (text && f % 7 == 0) text->setString(std::to_string(f));
            if (f == 20) {
                panel = LayerColor::create(Color4B(0, 0, 0, 128), 120, 90);
                panel->setPosition(30, 150);
                scene->addChild(panel, 5);
            }
            if (f == 30) panel->removeFromParent();
            if (f == 38) mover->stopAllActions(), blinker->stopAllActions();  // still frames from here on
            director->stepFrame(1.0 / 60.0);
            display->present();
            const Renderer::Stats& s = gl->stats();
            if (s.redrawRects == 0) ++run.emptyFrames;
            if (s.redrawRects > 0 && !s.fullRedraw) ++run.partialFrames;
            std::vector<uint8_t> pixels;
            // Read after every step, including those that drew nothing: the picture kept from
            // earlier must then still equal a full redraw.
            EXPECT_TRUE(gl->readPixels(&pixels));
            run.frames.push_back(std::move(pixels));
        }
        // The panel is not listed, since it was already removed at frame 30.
        for (Node* n : {static_cast<Node*>(sky.get()), static_cast<Node*>(mover.get()),
                        static_cast<Node*>(blinker.get()), static_cast<Node*>(list.get())})
            n->removeFromParent();
        if (text) text->removeFromParent();
        return run;
    }
};

TEST_F(PartialRedrawScreenTest, EveryFrameIsTheFullRedrawsPictureByteForByte) {
    const Run full = play(false);
    // play adds its nodes to the fixture's scene, so that member is replaced together with the
    // director's scene.
    director->replaceScene(scene = Scene::create());
    const Run partial = play(true);
    ASSERT_EQ(full.frames.size(), partial.frames.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole pixel buffers, and the loop
    // goes on to name each frame that differs.
    for (size_t i = 0; i < full.frames.size(); ++i)
        EXPECT_TRUE(full.frames[i] == partial.frames[i]) << "frame " << i;
    // Shows that the reference run really was drawn without partial frames.
    EXPECT_EQ(full.partialFrames, 0);
    EXPECT_GT(partial.partialFrames, 30);  // most frames change a little
    // Frames 38 to 47 are the still ones, ten in all. The text changes at 42, a multiple of 7,
    // which leaves nine, one more than asked for.
    EXPECT_GE(partial.emptyFrames, 8);     // the still ones draw nothing
}

}  // namespace
