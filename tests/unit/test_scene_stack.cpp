/*
 * Exercises the director's scene stack and the window-to-design size mapping, one small scenario
 * per test. The inherited fixture supplies a director and a scene already at depth 1, so the first
 * push reports depth 2. Tests change the stack or the frame size, step time with frames() at a
 * fixed 1/60 s, then check node state. The stack tests also compare a log of operation and depth
 * strings, filled by an observer that SetUp installs, which pins down both the order and the
 * number of scene changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/action/Actions.h"
#include "engine/core/Node.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class SceneStackTest : public testing_support::EngineTest {
protected:
    // The observer goes in after the base set-up, so the logs expected below begin with the test's
    // own first operation.
    void SetUp() override {
        EngineTest::SetUp();
        director->setSceneObserver([this](SceneOp op, Scene*, size_t depth) {
            // Indexed by the numeric value of SceneOp, so the order of these strings must match
            // the order of the enumerators.
            static const char* names[] = {"run", "push", "pop", "replace"};
            log.push_back(std::string(names[static_cast<int>(op)]) + ":" + std::to_string(depth));
        });
    }
    std::vector<std::string> log;
};

// Counts enter and exit calls while still forwarding to Node, so the node's normal handling of
// both events is kept.
struct EnterCounter : Node {
    int enters = 0, exits = 0;
    void onEnter() override {
        Node::onEnter();
        ++enters;
    }
    void onExit() override {
        Node::onExit();
        ++exits;
    }
};

TEST_F(SceneStackTest, PushPausesCoveredTimersAndActionsAndPopResumesThem) {
    auto covered = Node::create();
    scene->addChild(covered);
    int ticks = 0;
    covered->schedule([&](float) { ++ticks; }, 0.0f, "tick");
    // 60 units in 1 s is one unit per frame, so position and tick count should both read 30 after
    // 30 frames.
    covered->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    EXPECT_EQ(ticks, 30);
    EXPECT_NEAR(covered->getPositionX(), 30, 1e-3);

    auto top = Scene::create();
    director->pushScene(top);
    // 100 frames is longer than the rest of the move, so an action that kept running under the
    // pushed scene would show up as x = 60.
    frames(100);
    EXPECT_EQ(ticks, 30);
    EXPECT_NEAR(covered->getPositionX(), 30, 1e-3);
    EXPECT_FALSE(covered->isRunning());

    director->popScene();
    frames(30);
    EXPECT_EQ(ticks, 60);
    EXPECT_NEAR(covered->getPositionX(), 60, 1e-3);
    EXPECT_EQ(log, (std::vector<std::string>{"push:2", "pop:1"}));
}

TEST_F(SceneStackTest, ReEnteringSceneCallsOnEnterAgain) {
    RefPtr<EnterCounter> c(new EnterCounter());
    scene->addChild(c);
    // The scene is already running, so addChild enters the node at once, without waiting for a
    // frame.
    EXPECT_EQ(c->enters, 1);
    director->pushScene(Scene::create());
    EXPECT_EQ(c->exits, 1);
    director->popScene();
    EXPECT_EQ(c->enters, 2);
}

TEST_F(SceneStackTest, PopToRootCleansEverySceneAboveTheRoot) {
    auto a = Scene::create(), b = Scene::create();
    auto onA = Node::create();
    a->addChild(onA);
    int ticksA = 0;
    onA->schedule([&](float) { ++ticksA; }, 0.0f, "t");
    director->pushScene(a);
    director->pushScene(b);
    EXPECT_EQ(director->getSceneCount(), 3u);
    director->popToRootScene();
    EXPECT_EQ(director->getSceneCount(), 1u);
    EXPECT_EQ(director->getRunningScene(), scene.get());
    EXPECT_TRUE(scene->isRunning());
    EXPECT_FALSE(onA->isScheduled("t"));  // popped scenes are cleaned up
    frames(5);
    EXPECT_EQ(ticksA, 0);
    // Popping to the root is reported as one pop per scene, each with the depth left after it: 3
    // to 2, then 2 to 1.
    EXPECT_EQ(log, (std::vector<std::string>{"push:2", "push:3", "pop:2", "pop:1"}));
}

TEST_F(SceneStackTest, ReplaceSwapsTheTopKeepingTheDepth) {
    auto a = Scene::create(), b = Scene::create();
    director->pushScene(a);
    director->replaceScene(b);
    EXPECT_EQ(director->getSceneCount(), 2u);
    EXPECT_EQ(director->getRunningScene(), b.get());
    EXPECT_FALSE(a->isRunning());
    // The replaced scene left the stack, so this pop uncovers the root and not a.
    director->popScene();
    EXPECT_EQ(director->getRunningScene(), scene.get());
    EXPECT_EQ(log, (std::vector<std::string>{"push:2", "replace:2", "pop:1"}));
}

TEST_F(SceneStackTest, PoppingTheLastSceneEndsAndAnEmptyPopIsSafe) {
    director->popScene();
    EXPECT_TRUE(director->isEnding());
    EXPECT_EQ(director->getRunningScene(), nullptr);
#ifdef NDEBUG
    director->popScene();  // release builds take the safe path
    EXPECT_EQ(director->getSceneCount(), 0u);
#endif
}

TEST_F(SceneStackTest, SceneCanPopItselfFromItsOwnTimer) {
    auto top = Scene::create();
    auto n = Node::create();
    top->addChild(n);
    // Fires on the 6th frame (0.1 s * 60), so the scene is popped while its own node's callback is
    // still executing, and four more frames run afterwards.
    n->scheduleOnce([&](float) { director->popScene(); }, 0.1f, "close");
    director->pushScene(top);
    // Must follow pushScene, which gives the stack its own reference. The local n keeps the node
    // alive for the final check.
    top.reset();  // only the stack owns it now
    frames(10);
    EXPECT_EQ(director->getSceneCount(), 1u);
    EXPECT_FALSE(n->isRunning());
}

TEST_F(SceneStackTest, VisibleSizeFollowsTheWindowAtFixedHeight) {
    struct Case {
        float w, h, visibleWidth;
    };
    // Visible width is w / h * 1334: for 1080x2340 that is 0.46154 * 1334 = 615.69, and for
    // 1536x2048 it is 0.75 * 1334 = 1000.5.
    for (Case c : {Case{750, 1334, 750}, Case{1080, 2340, 615.69f}, Case{1536, 2048, 1000.5f},
                   Case{1600, 2560, 833.75f}}) {
        director->setFrameSize(c.w, c.h);
        EXPECT_NEAR(director->getVisibleSize().width, c.visibleWidth, 0.01) << c.w << "x" << c.h;
        EXPECT_EQ(director->getVisibleSize().height, 1334);
    }
}

// After start-up a resize keeps what was laid out and letterboxes it: the
// viewport is the largest centred rectangle of the laid-out shape, and a
// window pixel maps into design units through it.
TEST_F(SceneStackTest, AResizeKeepsTheLayoutAndLetterboxesIt) {
    struct Case {
        float w, h;
        Rect viewport;
    };
    // A bar is half the leftover space. At 1500 wide it is (1500 - 750) / 2 = 375, and at 2000
    // high it is (2000 - 1334) / 2 = 333.
    for (Case c : {Case{1500, 1334, Rect(375, 0, 750, 1334)},  // wider: bars left and right
                   Case{750, 2000, Rect(0, 333, 750, 1334)},   // taller: bars above and below
                   Case{375, 667, Rect(0, 0, 375, 667)},       // the same shape, smaller
                   Case{1000, 1334, Rect(125, 0, 750, 1334)}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Restores the 750x1334 layout on every pass, so each resize starts from the same shape.
        director->setFrameSize(750, 1334);
        director->resizeFrame(c.w, c.h);
        EXPECT_EQ(director->getVisibleSize(), Size(750, 1334));
        EXPECT_EQ(director->getViewportRect(), c.viewport);
        // The window's centre is the layout's centre; the viewport's top
        // left corner is the layout's.
        Vec2 centre = director->convertFrameToDesign({c.w / 2, c.h / 2});
        EXPECT_NEAR(centre.x, 375, 0.5f);
        EXPECT_NEAR(centre.y, 667, 0.5f);
        // The viewport is measured from the bottom of the window but frame points from the top,
        // hence the flip. For 750x2000, 2000 - 1667 = 333, which maps to design y = 1334, the top
        // edge.
        Vec2 corner = director->convertFrameToDesign({c.viewport.getMinX(), c.h - c.viewport.getMaxY()});
        EXPECT_NEAR(corner.x, 0, 0.01f);
        EXPECT_NEAR(corner.y, 1334, 0.01f);
    }
    // setFrameSize lays out afresh: the whole frame again.
    director->setFrameSize(1000, 1334);
    // The same 1000x1334 window had bars of 125 after resizeFrame in the last case; here the
    // layout itself widens.
    EXPECT_EQ(director->getViewportRect(), Rect(0, 0, 1000, 1334));
    EXPECT_EQ(director->getVisibleSize(), Size(1000, 1334));
}

TEST_F(SceneStackTest, StoppedAnimationFreezesFrames) {
    auto n = Node::create();
    scene->addChild(n);
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 0.0f, "t");
    director->stopAnimation();
    frames(10);
    EXPECT_EQ(ticks, 0);
    director->startAnimation();
    frames(10);
    // Ten and not twenty: frames requested while stopped are dropped, not caught up later.
    EXPECT_EQ(ticks, 10);
}

}  // namespace
