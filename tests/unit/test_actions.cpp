/*
 * Checks actions by stepping a virtual clock and reading the node's state after a known number of
 * frames. Each test takes a node from node(), runs actions on it and calls frames(), where 30
 * frames make 0.5 s and 60 make 1 s. A table covers the single actions at their middle and end;
 * the later tests cover combined actions, stopping by tag, changes made from inside a running
 * callback, and arguments that create() turns down. The number of running actions shows whether an
 * action ended on the right frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/action/ActionManager.h"
#include "engine/action/Actions.h"
#include "engine/core/Node.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class ActionTest : public testing_support::EngineTest {
protected:
    // The start at (100, 100) is the base of the expected positions: a MoveBy of (-40, 20) has to
    // end at (60, 120). The expected values below change with it.
    RefPtr<Node> node() {
        auto n = Node::create();
        n->setPosition(100, 100);
        scene->addChild(n);
        return n;
    }
};

// make is a function, so the action is created inside the test, after prepare has set the node's
// state. The text given to check selects the expected values, \"end\" or otherwise the middle, and
// also labels a failure.
struct ActionCase {
    const char* name;
    std::function<RefPtr<Action>()> make;                // lasts 1 s
    std::function<void(Node*)> prepare;                  // state before the run
    std::function<void(Node*, const char* when)> check;  // checked at 0.5 s and at the end
};

// Positions and scales to a twentieth; opacity and colour bytes to one step
// (float time may land a hair before the half).
void near(float a, float b, const char* what, const char* when) {
    const std::string w = what;
    // Compared as std::string, since == on two const char pointers would compare addresses.
    bool byte = w == "alpha" || w == "red" || w == "green" || w == "blue";
    // The byte tolerance is a hair over 1, so either rounding of a half passes: a fade from 255 to
    // 0 stands at 127.5 halfway, and both 127 and 128 fit the expected 128.
    EXPECT_NEAR(a, b, byte ? 1.01f : 0.05f) << what << " at " << when;
}

// Rotation expectations depend on the way taken. From 10 to 350 the short way is -20 degrees, so
// the node passes 0 and ends at -10, not 350. From 360 to 180 the start counts as 0, which gives
// 90 at the half; turning back from 360 would give 270.
TEST_F(ActionTest, EachActionReachesItsMidAndEndStateOnTime) {
    auto nothing = [](Node*) {};
    std::vector<ActionCase> cases = {
        {"MoveTo", [] { return MoveTo::create(1, Vec2(200, 300)); }, nothing,
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getPositionX(), end ? 200 : 150, "x", w);
             near(n->getPositionY(), end ? 300 : 200, "y", w);
         }},
        {"MoveBy", [] { return MoveBy::create(1, Vec2(-40, 20)); }, nothing,
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getPositionX(), end ? 60 : 80, "x", w);
             near(n->getPositionY(), end ? 120 : 110, "y", w);
         }},
        {"BezierTo",
         [] {
             // The end point comes first, then the two control points. At the half a cubic curve
             // weighs its points 1, 3, 3, 1 over 8: x is (100 + 300 + 900 + 300) / 8 = 200 and y
             // is (100 + 900 + 900 + 100) / 8 = 250.
             return BezierTo::create(1, BezierConfig{Vec2(300, 100), Vec2(100, 300), Vec2(300, 300)});
         },
         nothing,
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getPositionX(), end ? 300 : 200, "x", w);
             near(n->getPositionY(), end ? 100 : 250, "y", w);
         }},
        {"BezierBy",
         [] {
             // These points are offsets from the start. At the half the offset is (0 + 0 + 300 +
             // 100) / 8 = 50 in x and (0 + 300 + 300 + 0) / 8 = 75 in y, hence (150, 175).
             return BezierBy::create(1, BezierConfig{Vec2(100, 0), Vec2(0, 100), Vec2(100, 100)});
         },
         nothing,
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getPositionX(), end ? 200 : 150, "x", w);
             near(n->getPositionY(), end ? 100 : 175, "y", w);
         }},
        {"JumpBy", [] { return JumpBy::create(1, Vec2(100, 0), 50, 1); }, nothing,
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getPositionX(), end ? 200 : 150, "x", w);
             near(n->getPositionY(), end ? 100 : 150, "y", w);  // apex at half time
         }},
        {"JumpTo", [] { return JumpTo::create(1, Vec2(0, 200), 10, 2); }, nothing,
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getPositionX(), end ? 0 : 50, "x", w);
             near(n->getPositionY(), end ? 200 : 150, "y", w);  // between two hops
         }},
        {"ScaleTo", [] { return ScaleTo::create(1, 3.0f, 2.0f); }, nothing,
         [](Node* n, const char* w) {
             // The node starts at scale 1, so halfway x is (1 + 3) / 2 = 2 and y is (1 + 2) / 2 =
             // 1.5.
             bool end = std::string(w) == "end";
             near(n->getScaleX(), end ? 3 : 2, "sx", w);
             near(n->getScaleY(), end ? 2 : 1.5f, "sy", w);
         }},
        {"ScaleBy", [] { return ScaleBy::create(1, 2.0f); }, [](Node* n) { n->setScale(1.5f); },
         [](Node* n, const char* w) { near(n->getScaleX(), std::string(w) == "end" ? 3 : 2.25f, "s", w); }},
        {"RotateTo short way", [] { return RotateTo::create(1, 350); }, [](Node* n) { n->setRotation(10); },
         [](Node* n, const char* w) { near(n->getRotation(), std::string(w) == "end" ? -10 : 0, "r", w); }},
        {"RotateTo from a full turn", [] { return RotateTo::create(1, 180); },
         [](Node* n) { n->setRotation(360); },
         [](Node* n, const char* w) { near(n->getRotation(), std::string(w) == "end" ? 180 : 90, "r", w); }},
        {"RotateBy", [] { return RotateBy::create(1, 720); }, nothing,
         [](Node* n, const char* w) { near(n->getRotation(), std::string(w) == "end" ? 720 : 360, "r", w); }},
        {"FadeOut", [] { return FadeOut::create(1); }, nothing,
         [](Node* n, const char* w) {
             near(n->getOpacity(), std::string(w) == "end" ? 0 : 128, "alpha", w);
         }},
        {"FadeIn", [] { return FadeIn::create(1); }, [](Node* n) { n->setOpacity(0); },
         [](Node* n, const char* w) {
             near(n->getOpacity(), std::string(w) == "end" ? 255 : 128, "alpha", w);
         }},
        {"FadeTo", [] { return FadeTo::create(1, 64); }, nothing,
         [](Node* n, const char* w) {
             // Halfway from 255 to 64 is 159.5, within the byte tolerance of 160.
             near(n->getOpacity(), std::string(w) == "end" ? 64 : 160, "alpha", w);
         }},
        {"TintTo", [] { return TintTo::create(1, 255, 0, 100); },
         [](Node* n) {
             n->setColor({55, 200, 0});
         },
         [](Node* n, const char* w) {
             bool end = std::string(w) == "end";
             near(n->getColor().r, end ? 255 : 155, "red", w);
             near(n->getColor().g, end ? 0 : 100, "green", w);
             near(n->getColor().b, end ? 100 : 50, "blue", w);
         }},
        {"TintBy clamps", [] { return TintBy::create(1, -100, 100, 0); },
         [](Node* n) {
             n->setColor({50, 200, 7});
         },
         [](Node* n, const char* w) {
             // Red goes 50, 0, -50 and green 200, 250, 300, so only the end leaves the byte range:
             // red has to stay at 0 and green stop at 255 instead of wrapping round.
             bool end = std::string(w) == "end";
             near(n->getColor().r, 0, "red", w);
             near(n->getColor().g, end ? 255 : 250, "green", w);
             near(n->getColor().b, 7, "blue", w);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto n = node();
        // The state has to be set before runAction, because the expected values are worked out
        // from it as the starting point.
        c.prepare(n.get());
        n->runAction(c.make());
        frames(30);
        c.check(n.get(), "half");
        // This makes 59 frames, one short of the full second, so the action must still be listed;
        // the single frame after it must finish it.
        frames(29);
        EXPECT_EQ(n->getNumberOfRunningActions(), 1u) << "finished a frame early";
        frames(1);
        c.check(n.get(), "end");
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u) << "still running after its duration";
        // Takes the finished node out of the scene, so the next case starts with only its own.
        n->removeFromParent();
    }
}

TEST_F(ActionTest, SequenceRunsStepsInOrderOnTime) {
    auto n = node();
    std::vector<std::pair<std::string, uint64_t>> events;
    auto mark = [&](const char* what) {
        // what is captured by value because it is a parameter of mark and is gone by the time the
        // callback runs; events and the fixture outlive the frames.
        return CallFunc::create([&, what] { events.emplace_back(what, director->getTotalFrames()); });
    };
    n->runAction(Sequence::create(mark("start"), MoveBy::create(0.5f, Vec2(30, 0)), mark("moved"),
                                  DelayTime::create(0.25f), mark("waited"), Hide::create(), mark("hidden")));
    frames(60);
    // Instant steps take no time of their own. The move ends at 0.5 s, frame 30, and the delay at
    // 0.75 s, frame 45, where \"waited\", Hide and \"hidden\" all run in that one frame.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, uint64_t>>{
                          {"start", 1}, {"moved", 30}, {"waited", 45}, {"hidden", 45}}));
    EXPECT_NEAR(n->getPositionX(), 130, 1e-3);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SpawnLastsAsLongAsItsLongestPart) {
    auto n = node();
    n->runAction(Spawn::create(MoveBy::create(0.5f, Vec2(50, 0)), FadeTo::create(1.0f, 0)));
    frames(30);
    EXPECT_NEAR(n->getPositionX(), 150, 1e-3);
    EXPECT_NEAR(n->getOpacity(), 128, 1);
    // The move is over but the fade is not, and the spawn counts as one action however many parts
    // it has.
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    frames(30);
    EXPECT_EQ(n->getOpacity(), 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatAndRepeatForever) {
    auto n = node();
    n->runAction(Repeat::create(MoveBy::create(0.25f, Vec2(10, 0)), 3));
    // Three rounds of 0.25 s take 45 frames and add 3 x 10 to x, so each round must start from
    // where the last one ended.
    frames(45);
    EXPECT_NEAR(n->getPositionX(), 130, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);

    // The blink: to 64 in 0.5 s and back in 0.5 s, for ever.
    auto blink = RepeatForever::create(Sequence::create(FadeTo::create(0.5f, 64), FadeTo::create(0.5f, 255)));
    n->runAction(blink);
    // The exact values guard against drift between rounds: opacity changes by about 6 steps a
    // frame (191 over 30 frames), so a slip of one frame in any of the five cycles would show.
    for (int cycle = 0; cycle < 5; ++cycle) {
        frames(30);
        EXPECT_EQ(n->getOpacity(), 64) << "cycle " << cycle;
        frames(30);
        EXPECT_EQ(n->getOpacity(), 255) << "cycle " << cycle;
    }
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, StopByTagStopsOnlyTaggedActions) {
    auto n = node();
    auto blink = RepeatForever::create(Sequence::create(FadeTo::create(0.2f, 64), FadeTo::create(0.2f, 255)));
    blink->setTag(10);
    n->runAction(blink);
    n->runAction(MoveBy::create(1, Vec2(60, 0)));
    // After 0.1 s the blink is halfway through its first fade, so it is stopped with the opacity
    // partly down.
    frames(6);
    ASSERT_NE(n->getActionByTag(10), nullptr);
    n->stopActionByTag(10);
    // Stopping does not have to restore the opacity, so it is set by hand; any later change from
    // 255 would mean that the blink still runs. The untagged move must go on and reach 160 after
    // 60 frames in all.
    n->setOpacity(255);
    EXPECT_EQ(n->getActionByTag(10), nullptr);
    frames(54);
    EXPECT_EQ(n->getOpacity(), 255);
    EXPECT_NEAR(n->getPositionX(), 160, 1e-3);

    // The move has ended by now, so the final count concerns only these delays. All three share
    // one tag, and stopping just the first match would leave two.
    for (int i = 0; i < 3; ++i) {
        auto d = DelayTime::create(5);
        d->setTag(7);
        n->runAction(d);
    }
    n->stopAllActionsByTag(7);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RemoveSelfInASequenceRemovesTheNodeSafely) {
    auto n = node();
    bool after = false;
    n->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                  CallFunc::create([&] { after = true; })));
    Node* raw = n.get();
    // Gives up the test's own reference, so it no longer keeps the node alive when RemoveSelf
    // takes it out of the scene in the middle of the sequence.
    n.reset();
    frames(10);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_FALSE(after);  // clean-up stopped the rest of the sequence
    (void)raw;
}

TEST_F(ActionTest, ActionStartedDuringAFrameWaitsForTheNext) {
    auto n = node();
    // The move covers one unit a frame, so a move already stepped in the frame that started it
    // would put x at 101 after frame 30. It has to stand at 100 there and finish after 30 further
    // frames.
    n->scheduleOnce([&](float) { n->runAction(MoveBy::create(0.5f, Vec2(30, 0))); }, 0.5f, "go");
    frames(30);  // the timer fires in frame 30 and starts the move
    EXPECT_NEAR(n->getPositionX(), 100, 1e-3);
    frames(30);
    EXPECT_NEAR(n->getPositionX(), 130, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallFuncStoppingItsOwnNodeIsSafe) {
    auto n = node();
    int calls = 0;
    n->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                                            ++calls;
                                                            // Stops the very sequence whose callback is running.
                                                            // Left alone, the loop would come round about five
                                                            // times in these 30 frames, so a single call shows
                                                            // that it did not go on.
                                                            n->stopAllActions();
                                                        }))));
    frames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, BadArgumentsAnswerNull) {
    // Each call has one bad argument, so the null can be traced to it: no jumps, no inner action,
    // or an empty list of steps.
    EXPECT_EQ(JumpBy::create(1, Vec2(), 10, 0), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(Sequence::create(std::vector<RefPtr<FiniteTimeAction>>{}), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

}  // namespace
