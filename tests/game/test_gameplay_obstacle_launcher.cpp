// The obstacle launcher on its own: the type and the next delay it answers
// for a given sequence of drawn values, and what one launch puts in a bare
// field (no game scene around it).

#include <deque>

#include "game/gameplay/ObstacleLauncher.h"
#include "test_gameplay_support.h"

namespace gameplay_test {
namespace {

using engine::RefPtr;
using engine::Vec2;

// A draw source that hands out the given values and counts what it gave.
struct Scripted {
    std::deque<uint32_t> values;
    int taken = 0;
    ObstacleLauncher::Draw source() {
        return [this] {
            ++taken;
            if (values.empty()) return 0u;
            const uint32_t v = values.front();
            values.pop_front();
            return v;
        };
    }
};

TEST(ObstacleLauncherDraw, BandsRejectionAndTheRequestedKey) {
    struct Case {
        std::vector<uint32_t> values;  // taken in this order for one draw
        bool keyRequested;
        int type;
    };
    const Case cases[] = {
        {{0u}, false, 0},
        {{0x0FFFFFFEu}, false, 0},  // the top of band 0
        {{0x0FFFFFFFu}, false, 1},  // the bottom of band 1
        {{0x1FFFFFFEu}, false, 2},
        {{0xD0000000u}, false, 13},
        {{0xFFFFFFEFu}, false, 15},                           // the largest value kept
        {{0xFFFFFFF0u, 0xFFFFFFFFu, 0x30000000u}, false, 3},  // values above it are drawn again
        {{0x50000000u}, true, 16},                            // a key, the draw still made
        {{0xFFFFFFFFu, 0x00000001u}, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        Scripted draws{{c.values.begin(), c.values.end()}};
        ObstacleLauncher launcher(draws.source());
        if (c.keyRequested) launcher.requestKey();
        EXPECT_EQ(launcher.drawType(), c.type);
        EXPECT_EQ(draws.taken, static_cast<int>(c.values.size()));
        EXPECT_FALSE(launcher.isKeyRequested());
    }
}

// fire() draws, launches and answers the next timer of the type it drew;
// without a field it launches nothing but keeps the draws and the timing.
TEST(ObstacleLauncherDraw, FireAnswersTheNextTimerOfTheTypeDrawn) {
    struct Step {
        uint32_t value;
        bool keyBefore;
        int type;
        ObstacleLauncher::Next next;
    };
    const Step steps[] = {
        {0x00000000u, false, 0, {0.7f, true}},    {0x10000000u, false, 1, {0.5f, false}},
        {0x60000000u, false, 6, {2.6f, false}},   {0x90000000u, false, 9, {2.5f, false}},
        {0xD0000000u, false, 13, {1.25f, false}}, {0xE0000000u, false, 14, {0.5f, false}},
        {0xF0000000u, false, 15, {0.5f, false}},  {0x40000000u, true, 16, {0.5f, false}},
        {0x40000000u, false, 4, {2.1f, false}},
    };
    Scripted draws;
    for (const Step& s : steps) draws.values.push_back(s.value);
    ObstacleLauncher launcher(draws.source());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.type);
        if (s.keyBefore) launcher.requestKey();
        EXPECT_EQ(launcher.fire(), s.next);
        EXPECT_EQ(launcher.lastType(), s.type);
        EXPECT_EQ(launcher.newestNode(s.type), nullptr);
    }
    EXPECT_EQ(draws.taken, static_cast<int>(std::size(steps)));
}

// Launches into a bare node: the start point by device class, the ring's
// two halves, the shared coin slot, and removal taking the back half along.
TEST_F(GameplayTest, LauncherBuildsIntoABareField) {
    auto field = engine::Node::create();
    auto holder = engine::Scene::createWithPhysics();
    holder->addChild(field);
    director->runWithScene(holder);
    const engine::Size visible(700, 1300);

    struct Device {
        int device;
        float C;
    };
    for (const Device d : {Device{0, 83}, Device{1, 124.36f}, Device{2, 91.14f}, Device{7, 91.14f}}) {
        SCOPED_TRACE(d.device);
        ObstacleLauncher launcher;
        launcher.setField(field, visible, d.device);
        ASSERT_TRUE(launcher.launch(3));
        engine::Node* large = launcher.newestNode(3);
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(large->getParent(), field.get());
        EXPECT_FLOAT_EQ(large->getPositionX(), 700 + 2 * large->getContentSize().width);
        EXPECT_FLOAT_EQ(large->getPositionY(), 1300 / 1.33f + d.C);
        EXPECT_EQ(launcher.newestBody(3), large->getPhysicsBody());
        EXPECT_EQ(large->getPhysicsBody()->getVelocity(), Vec2(-36.24f, -10.344f));
    }

    ObstacleLauncher launcher;
    launcher.setField(field, visible, 2);
    field->removeAllChildren();
    ASSERT_TRUE(launcher.launch(ObstacleLauncher::kTypeRing));
    std::vector<ObstacleLauncher::FlightObject> flying;
    ObstacleLauncher::listInFlight(*field, &flying);
    ASSERT_EQ(flying.size(), 2u);
    RefPtr<engine::Node> front = launcher.newestNode(ObstacleLauncher::kTypeRing);
    RefPtr<engine::Node> back = flying[0].node == front ? flying[1].node : flying[0].node;
    EXPECT_EQ(front->getTag(), 1);
    EXPECT_EQ(front->getLocalZOrder(), 21);
    EXPECT_EQ(back->getTag(), 100);
    EXPECT_EQ(back->getLocalZOrder(), 19);
    EXPECT_EQ(back->getPosition(), front->getPosition());
    EXPECT_EQ(back->getPhysicsBody()->getTag(), 0);
    EXPECT_EQ(front->getPhysicsBody()->getTag(), 1);
    for (const auto& o : flying) EXPECT_EQ(o.type, ObstacleLauncher::kTypeRing);

    ObstacleLauncher::remove(front);
    EXPECT_EQ(front->getParent(), nullptr);
    EXPECT_EQ(back->getParent(), nullptr);
    ObstacleLauncher::listInFlight(*field, &flying);
    EXPECT_TRUE(flying.empty());

    // 14 and 15 are one coin slot; the newest of the two is in it.
    ASSERT_TRUE(launcher.launch(14));
    ASSERT_TRUE(launcher.launch(15));
    EXPECT_EQ(launcher.newestNode(14), launcher.newestNode(15));
    EXPECT_EQ(launcher.newestNode(14)->getTag(), 50);
    EXPECT_FALSE(launcher.launch(17));
    EXPECT_FALSE(launcher.launch(-1));
}

}  // namespace
}  // namespace gameplay_test
