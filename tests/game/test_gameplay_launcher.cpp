// The launcher: the draw for a seed, what each launch type builds, the
// timer each one arms, and no launch after the crash.

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "engine/base/Random.h"
#include "test_gameplay_support.h"

namespace gameplay_test {
namespace {

using engine::RefPtr;
using engine::Vec2;

// The draw the launcher must make, computed here from std::mt19937.
int expectedDraw(std::mt19937& mt) {
    uint32_t v;
    do {
        v = static_cast<uint32_t>(mt());
    } while (v > 0xFFFFFFEFu);
    return static_cast<int>(v / 0x0FFFFFFFu);
}

struct Expected {
    const char* picture;
    int tag, z;
    float div, next;
    bool repeating;
};
// The launch table, written out again here so that the code's own table is checked.
const std::map<int, Expected> kTable = {
    {0, {"small.png", 1, 0, 1.55f, 0.7f, true}},       {1, {"medsmall.png", 1, 0, 1.52f, 0.5f, false}},
    {2, {"medium.png", 1, 0, 1.43f, 1.2f, false}},     {3, {"large.png", 1, 0, 1.33f, 1.2f, false}},
    {4, {"234.png", 1, 0, 1.22f, 2.1f, false}},        {5, {"121.png", 1, 0, 1.36f, 1.75f, false}},
    {6, {"122222.png", 1, 0, 1.24f, 2.6f, false}},     {7, {"23.png", 1, 0, 1.35f, 1.75f, false}},
    {8, {"322.png", 1, 0, 1.32f, 1.75f, false}},       {9, {"2223.png", 1, 0, 1.2f, 2.5f, false}},
    {10, {"34.png", 1, 0, 1.275f, 1.75f, false}},      {11, {"22.png", 1, 0, 1.46f, 1.75f, false}},
    {12, {"33.png", 1, 0, 1.28f, 1.75f, false}},       {13, {"ring.png", 1, 21, 1.28f, 1.25f, false}},
    {14, {"menuCoin.png", 50, 0, 1.55f, 0.5f, false}}, {15, {"menuCoin.png", 50, 0, 1.55f, 0.5f, false}},
    {16, {"menuKey.png", 60, 0, 1.55f, 0.5f, false}},
};

TEST_F(GameplayTest, DrawSequenceFollowsTheSharedTwister) {
    ASSERT_NE(start(), nullptr);
    world()->setSpeed(0);
    for (uint32_t seed : {1u, 20240601u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        engine::Random::instance().seed(seed);
        std::mt19937 mt(seed);
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) {
            game->fireObject(0);
            const int expected = expectedDraw(mt);
            ASSERT_EQ(game->getObstacleType(), expected) << "launch " << i;
            seen.insert(expected);
        }
        // 0 to 15 all come up; a key never comes from the draw.
        EXPECT_EQ(seen.size(), 16u);
        EXPECT_EQ(seen.count(16), 0u);
    }
}

// Every type builds its picture with its tag, z and start point, and a body
// that drifts left and down, weightless, pushing nothing but reporting contacts.
TEST_F(GameplayTest, EachTypeBuildsItsLaunch) {
    ASSERT_NE(start(), nullptr);
    world()->setSpeed(0);
    const float w = 750, h = 1334, C = 91.14f;  // device class 2
    std::set<int> checked;
    auto check = [&](int type) {
        SCOPED_TRACE(type);
        const Expected& e = kTable.at(type);
        engine::Node* node = game->getObstacleNode(type);
        ASSERT_NE(node, nullptr);
        auto* sprite = dynamic_cast<engine::Sprite*>(node);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getTexture(), engine::TextureCache::getInstance()->getTextureForKey(e.picture));
        EXPECT_EQ(node->getParent(), game);
        EXPECT_EQ(node->getTag(), e.tag);
        EXPECT_EQ(node->getLocalZOrder(), e.z);
        EXPECT_FLOAT_EQ(node->getPositionX(), w + 2 * node->getContentSize().width);
        EXPECT_FLOAT_EQ(node->getPositionY(), h / e.div + C);
        auto* body = node->getPhysicsBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body, game->getObstacleBody(type));
        EXPECT_EQ(body->getWorld(), world());
        EXPECT_EQ(body->getTag(), e.tag);
        EXPECT_EQ(body->getVelocity(), Vec2(-36.24f, -10.344f));
        EXPECT_FALSE(body->isGravityEnabled());
        EXPECT_EQ(body->getCollisionBitmask(), 0u);
        EXPECT_EQ(body->getContactTestBitmask(), 1u);
        EXPECT_FLOAT_EQ(body->getMass(), 1.0f);
        EXPECT_FALSE(body->getShapes().empty());
        EXPECT_TRUE(game->isScheduled(GameScene::kLauncherTimer));
        checked.insert(type);
    };
    for (int i = 0; i < 500 && checked.size() < 16; ++i) {
        game->fireObject(0);
        check(game->getObstacleType());
    }
    EXPECT_EQ(checked.size(), 16u);
    Universal::SCORE = 74;
    game->onTap();
    game->fireObject(0);
    ASSERT_EQ(game->getObstacleType(), 16);
    check(16);
}

// Each launch arms the next as its type says: type 0 a repeating 0.7 s
// timer, the others one-shot timers of their own delay; one timer at a time.
TEST_F(GameplayTest, EachLaunchArmsItsNextTimer) {
    engine::Random::instance().seed(99);
    ASSERT_NE(start(), nullptr);
    world()->setSpeed(0);                       // nothing moves: nothing hits the character
    std::vector<std::pair<int, int>> launches;  // (frame, type)
    size_t before = 0;
    for (int frame = 1; frame <= 60 * 90 && launches.size() < 60; ++frame) {
        frames(1);
        const size_t now = game->getObjectsInFlight().size();
        if (now != before) {
            launches.emplace_back(frame, game->getObstacleType());
            before = now;
        }
    }
    ASSERT_GE(launches.size(), 50u);
    EXPECT_EQ(launches.front().first, 42);  // 0.7 s after the scene was built
    std::set<int> types;
    for (size_t i = 1; i < launches.size(); ++i) {
        const int previous = launches[i - 1].second;
        types.insert(previous);
        const int gap = launches[i].first - launches[i - 1].first;
        EXPECT_EQ(gap, static_cast<int>(std::lround(kTable.at(previous).next * 60)))
            << "after type " << previous;
    }
    EXPECT_TRUE(types.count(0)) << "no type 0 in the run: pick another seed";
}

TEST_F(GameplayTest, SameTypeTwiceKeepsBothInPlay) {
    ASSERT_NE(start(), nullptr);
    world()->setSpeed(0);
    RefPtr<engine::Node> older;
    int type = -1;
    for (int i = 0; i < 2000; ++i) {
        RefPtr<engine::Node> last = type >= 0 ? game->getObstacleNode(type) : nullptr;
        const int previous = type;
        game->fireObject(0);
        type = game->getObstacleType();
        if (type == previous && type < 14) {
            older = last;
            break;
        }
    }
    ASSERT_TRUE(older);
    EXPECT_EQ(older->getParent(), game);
    EXPECT_NE(game->getObstacleNode(type), older.get());
    EXPECT_EQ(game->getObstacleNode(type)->getParent(), game);
    // Coins of both coin types share one slot.
    EXPECT_EQ(game->getObstacleNode(14), game->getObstacleNode(15));
}

TEST_F(GameplayTest, NoLaunchAfterTheCrashEvenOnTheRepeatingTimer) {
    ASSERT_NE(start(), nullptr);
    world()->setSpeed(0);
    // Launch until the latest is a type 0: its repeating timer is the one pending.
    for (int i = 0; i < 400; ++i) {
        game->fireObject(0);
        if (game->getObstacleType() == 0) break;
    }
    ASSERT_EQ(game->getObstacleType(), 0);

    RefPtr<engine::Node> obstacle = place("small.png", "small", 1, Vec2(600, 1000));
    game->handleContact(game->getBallHolder(), obstacle);
    ASSERT_TRUE(game->isRunOver());
    const size_t count = game->getObjectsInFlight().size();
    frames(60 * 5);
    EXPECT_EQ(game->getObjectsInFlight().size(), count);
    // Still armed: it was the repeating timer, and each tick found the run over.
    EXPECT_TRUE(game->isScheduled(GameScene::kLauncherTimer));
}

// Launched things really fly: left and down at the launch velocity times the
// world speed, and the bot's list follows them.
TEST_F(GameplayTest, LaunchedThingsDriftAndAreListed) {
    ASSERT_NE(start(), nullptr);
    landFirst();
    world()->setSpeed(0);
    game->fireObject(0);
    world()->setSpeed(12);
    const int type = game->getObstacleType();
    engine::Node* node = game->getObstacleNode(type);
    ASSERT_NE(node, nullptr);
    const Vec2 at = node->getPosition();
    frames(6);  // 0.1 s real, 1.2 s simulated
    const Vec2 moved = node->getPosition() - at;
    EXPECT_NEAR(moved.x, -36.24f * 1.2f, 0.5f);
    EXPECT_NEAR(moved.y, -10.344f * 1.2f, 0.5f);

    auto flying = game->getObjectsInFlight();
    auto it = std::find_if(flying.begin(), flying.end(), [&](const auto& o) { return o.node == node; });
    ASSERT_NE(it, flying.end());
    EXPECT_EQ(it->type, type);
    EXPECT_EQ(it->tag, node->getTag());
    EXPECT_EQ(it->box, node->getBoundingBox());
    // The character, the ground and the wall are not in flight.
    for (const auto& o : flying) {
        EXPECT_NE(o.node, game->getBallHolder());
        EXPECT_NE(o.node, game->getGround());
    }
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

// A whole run nobody plays: things come in, one of the obstacles reaches the
// character, and 1.5 s later the game-over scene is up.
TEST_F(GameplayTest, UntouchedRunEndsAtAnObstacle) {
    engine::Random::instance().seed(4242);
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil([&] { return game->isRunOver(); }, 60 * 30));
    const engine::Vec2 c = game->getCharacterPosition();
    const float r = game->getCharacterRadius();
    const engine::Rect character(c.x - r, c.y - r, 2 * r, 2 * r);
    bool hit = false;
    for (const auto& o : game->getObjectsInFlight()) hit |= o.tag == 1 && o.box.intersectsRect(character);
    EXPECT_TRUE(hit);
    EXPECT_EQ(countEffect("pop.mp3"), 1);
    frames(91);
    EXPECT_EQ(director->getSceneCount(), 2u);
}

}  // namespace
}  // namespace gameplay_test
