/*
 * Exercises the engine's base layer and the node basics: tick timing, the random source, Value
 * conversions, affine transforms, node spaces and child order, and the queue that carries tasks to
 * the main thread. The random source, the queue and the Director are shared by the whole process,
 * so the tests that use them reset, clear or destroy them before relying on their state. The queue
 * tests call drain themselves; the last one lets a Director frame do it, to pin the order of
 * posted tasks and timers.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/base/MainQueue.h"
#include "engine/base/Math.h"
#include "engine/base/Random.h"
#include "engine/base/Ticks.h"
#include "engine/base/Value.h"
#include "engine/core/Node.h"
#include "engine/core/Scheduler.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// The tick counter's stretches, turned into seconds, hold the sleeps inside
// them and fit inside the steady clock's stretches around them (whatever the
// machine's load).
TEST(Ticks, StretchesInSecondsAgreeWithTheSteadyClock) {
    using Steady = std::chrono::steady_clock;
    uint64_t sum = 0;
    double steadySum = 0;
    for (int i = 0; i < 3; ++i) {
        const auto s0 = Steady::now();
        // The tick readings are taken inside the steady ones, so a pause between any two of these
        // lines can only widen the outer stretch.
        const uint64_t t0 = ticks::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t t1 = ticks::now();
        const auto s1 = Steady::now();
        sum += t1 - t0;
        steadySum += std::chrono::duration<double>(s1 - s0).count();
    }
    const double seconds = ticks::toSeconds(sum);
    // Three sleeps of 20 ms last at least 0.060 s. They may last longer, so the upper limit comes
    // from the steady clock; the 1% slack allows for the two clocks' rates differing.
    EXPECT_GT(seconds, 0.060 * 0.99);
    EXPECT_LE(seconds, steadySum * 1.01);
}

TEST(Random, SeededSourceIsTheStandardMersenneTwister) {
    Random::reset();
    Random::instance().seed(5489);
    EXPECT_EQ(Random::instance().next32(), 3499211612u);  // MT19937's reference first output
    Random::instance().seed(42);
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 5; ++i) a.push_back(Random::instance().below(1000));
    Random::instance().seed(42);
    for (int i = 0; i < 5; ++i) b.push_back(Random::instance().below(1000));
    // The same seed must replay the same numbers through below() too, however many raw draws each
    // call takes.
    EXPECT_EQ(a, b);
    Random::reset();
}

TEST(Random, RejectionDrawsAreUnbiased) {
    Random::reset();
    Random::instance().seed(7);
    // With a bound just above 2^31, plain modulo would make the lower half
    // twice as likely as the upper one; rejection keeps them equal.
    const uint32_t bound = 0x80000001u;
    int lower = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        uint32_t v = Random::instance().below(bound);
        ASSERT_LT(v, bound);
        if (v < bound / 2) ++lower;
    }
    // The share's standard deviation over 20000 fair draws is about 0.0035, so 0.02 leaves more
    // than five of them, and the fixed seed makes the result repeatable.
    EXPECT_NEAR(lower / double(n), 0.5, 0.02);

    std::array<int, 3> counts{};
    for (int i = 0; i < 30000; ++i) ++counts[Random::instance().below(3)];
    // Each count has a standard deviation of about 82 around 10000, so 400 is nearly five of them.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);

    // A bound of 0 leaves no value below it, yet the call still returns 0.
    EXPECT_EQ(Random::instance().below(0), 0u);
    EXPECT_EQ(Random::instance().below(1), 0u);
    for (int i = 0; i < 1000; ++i) {
        // Both ends belong to the range: -2 and 2 are accepted results.
        int32_t v = Random::instance().between(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
    }
    Random::reset();
}

TEST(Value, ConversionsAndCopyOnWrite) {
    ValueMap m{{"n", Value(3)}, {"s", Value("12")}, {"b", Value(true)}, {"d", Value(2.5)}};
    Value v(m);
    EXPECT_EQ(v["n"].asInt(), 3);
    EXPECT_EQ(v["s"].asInt(), 12);
    EXPECT_TRUE(v["b"].asBool());
    EXPECT_EQ(v["d"].asString(), "2.5");
    // An absent key reads as null, and so does a key looked up in a value that holds no map, such
    // as the integer 5 below.
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(Value(5)["x"].isNull());

    Value copy = v;
    // The write goes through the copy's own map and must not show in v, even if the two shared
    // storage until here.
    copy.asValueMap()["n"] = Value(4);
    EXPECT_EQ(v["n"].asInt(), 3);  // the original is untouched
    EXPECT_EQ(copy["n"].asInt(), 4);
    EXPECT_NE(v, copy);
}

TEST(Math, TransformsComposeAndInvert) {
    // The rightmost factor acts first: (1, 0) is scaled to (2, 0), turned a quarter
    // counterclockwise to (0, 2), then moved to (10, 22).
    AffineTransform t = AffineTransform::translation(10, 20) * AffineTransform::rotation(kPi / 2) *
                        AffineTransform::scaling(2, 2);
    Vec2 p = t.apply(Vec2(1, 0));
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 22, 1e-5);
    Vec2 back = t.inverse().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0, 1e-5);
}

class NodeSpaceTest : public testing_support::EngineTest {};

TEST_F(NodeSpaceTest, ConversionsFollowAnchorScaleAndRotation) {
    auto parent = Node::create();
    parent->setPosition(100, 100);
    parent->setContentSize(Size(200, 100));
    parent->setAnchorPoint(Vec2(0.5f, 0.5f));  // lower-left corner at (0, 50)
    parent->setScale(2);
    scene->addChild(parent);
    // The anchor is at (100, 50) in the node's own units. At scale 2 the node's origin lies 200
    // left of and 100 below the position (100, 100), which gives (-100, 0).
    EXPECT_TRUE(parent->convertToWorldSpace(Vec2(0, 0)).fuzzyEquals(Vec2(-100, 0)));
    EXPECT_TRUE(parent->convertToNodeSpace(Vec2(100, 100)).fuzzyEquals(Vec2(100, 50)));
    // The AR form measures from the anchor instead of the corner, so the node's own position maps
    // to zero.
    EXPECT_TRUE(parent->convertToNodeSpaceAR(Vec2(100, 100)).fuzzyEquals(Vec2(0, 0)));
    Rect box = parent->getBoundingBox();
    EXPECT_NEAR(box.size.width, 400, 1e-3);
    EXPECT_NEAR(box.origin.y, 0, 1e-3);

    parent->setScale(1);
    parent->setRotation(90);  // clockwise
    // A clockwise quarter turn carries (10, 0) to (0, -10), and adding the anchor's place (100,
    // 100) gives (100, 90).
    EXPECT_TRUE(parent->convertToWorldSpaceAR(Vec2(10, 0)).fuzzyEquals(Vec2(100, 90), 1e-3));
}

TEST_F(NodeSpaceTest, OpacityCascadesAndChildrenSortByZThenArrival) {
    auto parent = Node::create();
    auto a = Node::create(), b = Node::create(), c = Node::create();
    parent->addChild(a, 1);
    parent->addChild(b, 0);
    parent->addChild(c, 1);
    const auto& kids = parent->getChildren();
    EXPECT_EQ(kids[0].get(), b.get());
    EXPECT_EQ(kids[1].get(), a.get());
    EXPECT_EQ(kids[2].get(), c.get());
    // A reorder to the same z still counts as a new arrival, so the order goes from b, a, c to b,
    // c, a.
    parent->reorderChild(a, 1);  // same z, now arrived last
    EXPECT_EQ(parent->getChildren()[2].get(), a.get());

    parent->setOpacity(128);
    a->setOpacity(128);
    // Both opacities multiply: 128 * 128 / 255 is 64.25, shown as 64. Node b keeps its own full
    // 255 and so shows the parent's 128.
    EXPECT_EQ(a->getDisplayedOpacity(), 64);
    EXPECT_EQ(b->getDisplayedOpacity(), 128);
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(b->getDisplayedOpacity(), 255);
}

TEST_F(NodeSpaceTest, AddingANodeTwiceIsRefusedInRelease) {
#ifdef NDEBUG
    auto p1 = Node::create(), p2 = Node::create(), n = Node::create();
    p1->addChild(n);
    p2->addChild(n);
    EXPECT_EQ(n->getParent(), p1.get());
    // The refused call leaves both sides alone: n stays with p1 and p2 gains no child.
    EXPECT_EQ(p2->getChildrenCount(), 0u);
#else
    GTEST_SKIP() << "asserts in debug builds";
#endif
}

TEST(MainQueueThreaded, TasksPostedFromManyThreadsRunOnTheMainThreadInOrder) {
    auto& q = MainQueue::instance();
    q.clear();
    const auto mainId = std::this_thread::get_id();
    constexpr int kThreads = 4, kPerThread = 500;
    std::array<std::vector<int>, kThreads> seen;
    // This flag and the vectors need no lock as long as tasks run inside drain on this thread,
    // which is the very thing under test.
    bool offMain = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                q.post([&, t, i] {
                    // t and i are copied into the task because the loops move on before it runs;
                    // everything else is captured by reference and outlives the drains.
                    if (std::this_thread::get_id() != mainId) offMain = true;
                    seen[t].push_back(i);
                });
        });
    size_t ran = 0;
    // Drain while the producers are still posting.
    while (ran < size_t(kThreads * kPerThread)) ran += q.drain();
    // By now all 2000 tasks have run, so the joins have no posts to wait for. The extra drain
    // would push the count past 2000 if a task were left over.
    for (auto& th : threads) th.join();
    ran += q.drain();
    EXPECT_EQ(ran, size_t(kThreads * kPerThread));
    EXPECT_FALSE(offMain);
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), size_t(kPerThread));
        // Order is promised per posting thread only; tasks of different threads may interleave in
        // the log freely.
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[i], i);
    }
}

// A drain with nothing posted runs nothing; a task posted while the queue is
// drained, or after a clear, is not lost: it runs on the next drain.
TEST(MainQueueThreaded, PostsDuringADrainOrAfterAClearRunOnTheNextDrain) {
    auto& q = MainQueue::instance();
    q.clear();
    EXPECT_EQ(q.drain(), 0u);
    std::vector<int> ran;
    q.post([&] {
        ran.push_back(1);
        // This post comes from inside a running drain, so the queue has to accept it, but the
        // drain in progress must not pick it up.
        q.post([&] { ran.push_back(2); });
    });
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(q.pending(), 1u);
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(q.drain(), 0u);

    q.post([&] { ran.push_back(3); });
    q.clear();
    EXPECT_EQ(q.drain(), 0u);
    // Joining at once puts the post before the drain, so the count of 1 does not depend on thread
    // timing.
    std::thread([&] { q.post([&] { ran.push_back(4); }); }).join();
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
}

TEST(MainQueueThreaded, DirectorFrameDrainsPostsBeforeTimers) {
    Director::destroyInstance();
    Clock::reset();
    auto* d = Director::getInstance();
    auto scene = Scene::create();
    d->runWithScene(scene);
    std::vector<std::string> order;
    // With interval 0 the timer is due every frame, so a single step is enough to log it once.
    scene->schedule([&](float) { order.push_back("timer"); }, 0.0f, "t");
    // The thread has ended before the frame starts, so the post is already waiting and only the
    // frame's own order decides the log.
    std::thread([&] {
        d->getScheduler()->performFunctionInMainThread([&] { order.push_back("posted"); });
    }).join();
    d->stepFrame(1.0 / 60);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer"}));
    // The local reference is dropped before the director goes, so the scene is not kept alive past
    // it.
    scene.reset();
    Director::destroyInstance();
}

}  // namespace
