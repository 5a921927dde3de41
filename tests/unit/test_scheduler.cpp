/*
 * Checks when timers and per-frame updates fire, by recording frame numbers or labels from inside
 * callbacks and comparing them with exact lists. Steps are fixed at 1/60 s, so a delay in seconds
 * becomes a whole number of frames. Most tests arm timers through a node attached to the running
 * scene; two talk to the Scheduler directly, using addresses of local ints as targets, and must
 * unschedule those before returning. Together they cover replacing a key, re-arming and cancelling
 * from a callback, pausing, node lifetime and the order within a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Scheduler.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class SchedulerTest : public testing_support::EngineTest {
protected:
    // The scene is running, so timers armed on the returned node count from the next frame.
    RefPtr<Node> addNode() {
        auto n = Node::create();
        scene->addChild(n);
        return n;
    }
};

TEST_F(SchedulerTest, RepeatingTimerFiresOnExactFramesUnderFixedSteps) {
    auto n = addNode();
    std::vector<uint64_t> firedAt;
    // 0.5 s is 30 frames. Running 95 leaves five spare frames after the third firing, which must
    // stay silent.
    n->schedule([&](float) { firedAt.push_back(director->getTotalFrames()); }, 0.5f, "tick");
    frames(95);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{30, 60, 90}));
}

TEST_F(SchedulerTest, OneShotFiresOnceAfterItsDelay) {
    auto n = addNode();
    std::vector<uint64_t> firedAt;
    n->scheduleOnce([&](float) { firedAt.push_back(director->getTotalFrames()); }, 0.7f, "once");
    frames(200);
    ASSERT_EQ(firedAt.size(), 1u);
    // 0.7 s * 60 = 42 frames.
    EXPECT_EQ(firedAt[0], 42u);
    EXPECT_FALSE(n->isScheduled("once"));
}

TEST_F(SchedulerTest, RepeatCountAndDelay) {
    auto n = addNode();
    std::vector<uint64_t> firedAt;
    // First after 1 s, then every 0.25 s, two more times.
    n->schedule([&](float) { firedAt.push_back(director->getTotalFrames()); }, 0.25f, 2, 1.0f, "r");
    frames(300);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{60, 75, 90}));
}

TEST_F(SchedulerTest, ArmingAnArmedKeyReplacesTheTimer) {
    auto n = addNode();
    int first = 0, second = 0;
    n->scheduleOnce([&](float) { ++first; }, 0.5f, "launch");
    frames(10);
    n->scheduleOnce([&](float) { ++second; }, 0.5f, "launch");
    // The total is now 39, one short of the replacement's due frame, 10 + 30 = 40.
    frames(29);  // frame 30: the first timer would have fired
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    frames(1);  // 30 frames after re-arming
    EXPECT_EQ(second, 1);
    frames(60);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(SchedulerTest, TimerCanReArmItsOwnKeyFromItsCallback) {
    auto n = addNode();
    std::vector<uint64_t> firedAt;
    // Held in a named std::function so that the lambda can pass itself on. It captures by
    // reference, so fire and firedAt have to outlive the last firing. The size is tested after the
    // push, so the third call does not re-arm.
    std::function<void(float)> fire = [&](float) {
        firedAt.push_back(director->getTotalFrames());
        if (firedAt.size() < 3) n->scheduleOnce(fire, 0.1f, "chain");
    };
    n->scheduleOnce(fire, 0.1f, "chain");
    frames(60);
    // Each re-armed timer starts counting on the frame after its arming.
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{6, 12, 18}));
}

TEST_F(SchedulerTest, UnscheduleInsideCallbackStopsIt) {
    auto n = addNode();
    int count = 0;
    n->schedule(
        [&](float) {
            // Cancels the timer during its second call; the eight frames left must add nothing.
            if (++count == 2) n->unschedule("t");
        },
        0.0f, "t");
    frames(10);
    EXPECT_EQ(count, 2);
}

TEST_F(SchedulerTest, EveryFrameTimerAndUpdateRunOncePerFrame) {
    struct Counter : Node {
        int updates = 0;
        void update(float) override { ++updates; }
    };
    RefPtr<Counter> c(new Counter());
    scene->addChild(c);
    int ticks = 0;
    c->schedule([&](float) { ++ticks; }, 0.0f, "each");
    c->scheduleUpdate();
    frames(7);
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(c->updates, 7);
}

TEST_F(SchedulerTest, PausedNodeTimersWaitAndResumeWhereTheyWere) {
    auto n = addNode();
    std::vector<uint64_t> firedAt;
    n->schedule([&](float) { firedAt.push_back(director->getTotalFrames()); }, 0.5f, "tick");
    frames(20);
    n->pause();
    frames(100);
    n->resume();
    frames(10);
    // The 20 frames before the pause still count: 10 more after resuming complete the 30, at
    // overall frame 20 + 100 + 10 = 130. The frame counter itself does not stop for a paused node.
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{130}));
}

// Pausing reaches the target's timers and update whenever they were armed
// (before the pause, or while paused, replacing a key), takes effect within
// the frame it happens in, and resuming brings all of them back.
TEST_F(SchedulerTest, PauseReachesEveryTimerAndUpdateOfItsTargetAtOnce) {
    Scheduler* s = director->getScheduler();
    // The values are never read; only the addresses serve as target identities.
    int target = 0, pauser = 0;
    std::vector<std::string> ran;
    s->schedule([&](float) { ran.push_back("old"); }, &target, 0.0f, false, "tick");
    s->scheduleUpdate(&target, 0, false, [&](float) { ran.push_back("update"); });
    frames(1);
    // The timer precedes the update within the frame.
    EXPECT_EQ(ran, (std::vector<std::string>{"old", "update"}));

    // A timer of another target, armed first, pauses this one: its timer
    // and its update, later in the same frame, do not run.
    ran.clear();
    // Clears the target first so that the pauser's timer is armed ahead of the target's and runs
    // before it.
    s->unscheduleAllForTarget(&target);
    // Repeat count 0 and delay 0 make this fire once, on the next frame, so it cannot pause the
    // target again after the later resume.
    s->schedule([&](float) { s->pauseTarget(&target); }, &pauser, 0.0f, 0, 0.0f, false, "pause");
    s->schedule([&](float) { ran.push_back("old"); }, &target, 0.0f, false, "tick");
    s->scheduleUpdate(&target, 0, false, [&](float) { ran.push_back("update"); });
    frames(1);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(s->isTargetPaused(&target));

    // Armed while paused (a new key and a replaced one): waits too.
    s->schedule([&](float) { ran.push_back("new"); }, &target, 0.0f, false, "other");
    s->schedule([&](float) { ran.push_back("replaced"); }, &target, 0.0f, false, "tick");
    s->scheduleUpdate(&target, 0, false, [&](float) { ran.push_back("update"); });
    frames(3);
    EXPECT_TRUE(ran.empty());

    s->resumeTarget(&target);
    frames(1);
    // Replacing "tick" moves it behind "other", which was armed in between. A second
    // scheduleUpdate replaces the first, so "update" appears once.
    EXPECT_EQ(ran, (std::vector<std::string>{"new", "replaced", "update"}));

    // Armed as paused: the whole target pauses, its other timers too.
    ran.clear();
    // The fourth argument after the callback's target and interval position, true here, is the
    // paused flag; passing it stops "other", "tick" and the update as well.
    s->schedule([&](float) { ran.push_back("late"); }, &target, 0.0f, true, "late");
    frames(1);
    EXPECT_TRUE(ran.empty());
    s->resumeTarget(&target);
    frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"new", "replaced", "late", "update"}));
    // Both targets are locals and the callbacks capture locals, so nothing may stay registered
    // once the test returns.
    s->unscheduleAllForTarget(&target);
    s->unscheduleAllForTarget(&pauser);
}

TEST_F(SchedulerTest, TimersOfANodeNotYetRunningWaitForIt) {
    auto n = Node::create();
    int count = 0;
    n->scheduleOnce([&](float) { ++count; }, 0.1f, "x");
    frames(30);
    EXPECT_EQ(count, 0);
    scene->addChild(n);
    // The delay starts when the node enters the scene: the 30 earlier frames count for nothing,
    // and 0.1 s takes 6 more.
    frames(6);
    EXPECT_EQ(count, 1);
}

TEST_F(SchedulerTest, RemovedNodeLosesItsTimers) {
    auto n = addNode();
    int count = 0;
    n->schedule([&](float) { ++count; }, 0.0f, "t");
    frames(3);
    // The local reference keeps the node alive, so the timer is lost through the removal and not
    // through destruction.
    n->removeFromParent();
    frames(3);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(n->isScheduled("t"));
}

TEST_F(SchedulerTest, UpdatePriorityOrder) {
    std::vector<int> order;
    Scheduler* s = director->getScheduler();
    int a, b, c;
    s->scheduleUpdate(&a, 5, false, [&](float) { order.push_back(5); });
    s->scheduleUpdate(&b, -1, false, [&](float) { order.push_back(-1); });
    // Shares priority 5 with the first; 55 is just a label to tell them apart. Lower priorities
    // run first, and equal ones keep the order in which they were armed.
    s->scheduleUpdate(&c, 5, false, [&](float) { order.push_back(55); });
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{-1, 5, 55}));
    s->unscheduleAllForTarget(&a);
    s->unscheduleAllForTarget(&b);
    s->unscheduleAllForTarget(&c);
}

}  // namespace
