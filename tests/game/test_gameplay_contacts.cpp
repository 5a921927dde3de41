// The contact rules: pick-ups, removal at the wall, the ring's back half,
// and the crash with what it stores, freezes and shows.

#include <algorithm>
#include <climits>

#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "engine/ui/ParticleSystem.h"
#include "game/gameplay/GameOver.h"
#include "game/shop/PGBoard.h"
#include "test_gameplay_support.h"

namespace gameplay_test {
namespace {

using engine::RefPtr;
using engine::Vec2;

// A node counts as in the scene while it has a parent, and null gives false. The tests hold their
// nodes in a RefPtr, so they can still ask after a removal has dropped the scene's own reference.
bool inScene(engine::Node* n) { return n && n->getParent(); }

// The contact comes from the physics world here, not from a direct handleContact() call: the coin
// is placed on the character and two frames let the world report it. The score is set after the
// landing, so whatever start() and landFirst() do to it cannot change the expected 4.
TEST_F(GameplayTest, CoinOnTheCharacterIsPickedUp) {
    auto& host = useFakeHost();
    ASSERT_NE(start(), nullptr);
    landFirst();
    Universal::SCORE = 3;
    clearSounds();
    RefPtr<engine::Node> coin = place("menuCoin.png", "menuCoin", 50, game->getCharacterPosition());
    ASSERT_TRUE(coin);
    frames(2);

    EXPECT_FALSE(inScene(coin));
    // The body has to be out of the physics world as well, or a coin already taken could go on
    // making contacts. A coin left with no body at all passes too.
    EXPECT_EQ(coin->getPhysicsBody() ? coin->getPhysicsBody()->getWorld() : nullptr, nullptr);
    EXPECT_EQ(Universal::COIN_COUNT, 51);
    EXPECT_EQ(Universal::SCORE, 4);
    EXPECT_EQ(countEffect("click.mp3"), 1);
    auto sent = events(host);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "gaeGameScene_BucksEarn"), 1);
    frames(1);
    EXPECT_EQ(game->getCoinLabel()->getString(), "51");
}

// Counters at the int limit stay there (no signed overflow, no negative
// balance stored).
TEST_F(GameplayTest, CountersAtTheIntLimitStayThere) {
    // Stored before start(), because the run takes its balance from the store when it begins; the
    // assertion after the landing confirms it arrived.
    store()->setIntegerForKey("COIN_COUNT", INT_MAX);
    ASSERT_NE(start(), nullptr);
    landFirst();
    ASSERT_EQ(Universal::COIN_COUNT, INT_MAX);
    Universal::SCORE = INT_MAX;
    place("menuCoin.png", "menuCoin", 50, game->getCharacterPosition());
    frames(2);
    EXPECT_EQ(Universal::COIN_COUNT, INT_MAX);
    EXPECT_EQ(Universal::SCORE, INT_MAX);
    // A tap raises the score by a path of its own, so it is tried at the limit as well as the
    // coin.
    game->onTap();
    EXPECT_EQ(Universal::SCORE, INT_MAX);
    // The balance also has to survive setCoins() and getCoins(): an addition that wrapped would
    // come back negative instead of as INT_MAX.
    Universal::setCoins();
    EXPECT_EQ(Universal::getCoins(), INT_MAX);
}

// Keys: one more held (at most three); the fourth still sounds, is reported
// and leaves the scene.
TEST_F(GameplayTest, KeyOnTheCharacterIsPickedUpUpToThree) {
    struct Case {
        int held, after;
    };
    // From none to one, from two up to the limit, and at the limit, where the count stays at three
    // but everything else still happens.
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{3, 3}}) {
        SCOPED_TRACE(c.held);
        // The framework runs SetUp() and TearDown() once around the whole test, so the loop calls
        // them itself to give each case a fresh scene and store. The fake host and the number of
        // keys held must be set again after that, and before start().
        TearDown();
        SetUp();
        auto& host = useFakeHost();
        PGBoard::setUnlockedKeysAmount(c.held);
        ASSERT_NE(start(), nullptr);
        landFirst();
        clearSounds();
        // Unlike a coin, a key must leave both the score and the coins as they were.
        const int score = Universal::SCORE, coins = Universal::COIN_COUNT;
        RefPtr<engine::Node> key = place("menuKey.png", "menuKey", 60, game->getCharacterPosition());
        frames(2);

        EXPECT_FALSE(inScene(key));
        EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), c.after);
        EXPECT_EQ(countEffect("click.mp3"), 1);
        auto sent = events(host);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "gaeGameScene_KeysEarn"), 1);
        EXPECT_EQ(Universal::SCORE, score);
        EXPECT_EQ(Universal::COIN_COUNT, coins);
        // The slots are rebuilt: three slots and the keys held.
        EXPECT_EQ(game->getKeyPanel()->getChildrenCount(), 3u + c.after);
    }
}

// Obstacles, coins and keys that reach the wall are removed there, and
// nothing is counted for them.
TEST_F(GameplayTest, WallRemovesObstaclesCoinsAndKeys) {
    ASSERT_NE(start(), nullptr);
    landFirst();
    Universal::SCORE = 9;
    clearSounds();
    // All four things share the wall's x and differ only in height, at 0, +300, -300 and +500, so
    // each one meets the wall at its own place.
    const Vec2 atWall = game->getWall()->getPosition();
    RefPtr<engine::Node> obstacle = place("large.png", "large", 1, atWall);
    RefPtr<engine::Node> coin = place("menuCoin.png", "menuCoin", 50, atWall + Vec2(0, 300));
    RefPtr<engine::Node> key = place("menuKey.png", "menuKey", 60, atWall + Vec2(0, -300));
    RefPtr<engine::Node> back = place("ringback.png", "ringback", 100, atWall + Vec2(0, 500));
    frames(2);

    EXPECT_FALSE(inScene(obstacle));
    EXPECT_FALSE(inScene(coin));
    EXPECT_FALSE(inScene(key));
    EXPECT_TRUE(inScene(back));  // the ring's back half has no rule
    EXPECT_EQ(Universal::SCORE, 9);
    EXPECT_EQ(Universal::COIN_COUNT, 50);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 0);
    EXPECT_TRUE(effects().empty());
    EXPECT_FALSE(game->isRunOver());
}

// A launched ring: front (tag 1, z 21) and back (tag 100, z 19) at one point;
// the back half takes part in no rule, and leaves with the front at the wall.
TEST_F(GameplayTest, RingBackHalfHasNoRule) {
    ASSERT_NE(start(), nullptr);
    // With the world stopped, launched things stay at their start points, so the contacts below
    // are just the ones passed in by hand.
    world()->setSpeed(0);
    // The type is drawn from 16 equal bands, so a launch has a 1 in 16 chance of being a ring.
    // Missing it 400 times in a row has a chance of about 6 in a million million.
    for (int i = 0; i < 400 && game->getObstacleType() != ObstacleLauncher::kTypeRing; ++i)
        game->fireObject(0);
    ASSERT_EQ(game->getObstacleType(), ObstacleLauncher::kTypeRing);
    engine::Node* front = game->getObstacleNode(ObstacleLauncher::kTypeRing);
    ASSERT_NE(front, nullptr);
    engine::Node* back = nullptr;
    // getObstacleNode() answers the front half, so the back half is found in the flight list by
    // its tag and by sharing the front's exact position.
    for (const auto& o : game->getObjectsInFlight())
        if (o.tag == 100 && o.node->getPosition() == front->getPosition()) back = o.node;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(front->getTag(), 1);
    EXPECT_EQ(front->getLocalZOrder(), 21);
    EXPECT_EQ(front->getPhysicsBody()->getTag(), 1);
    EXPECT_EQ(back->getLocalZOrder(), 19);
    EXPECT_EQ(back->getPhysicsBody()->getTag(), 0);
    // The back half pushes nothing, but its contact mask is still set. Its contacts can therefore
    // reach the handler, and it is the rules that must ignore them.
    EXPECT_EQ(back->getPhysicsBody()->getCollisionBitmask(), 0u);
    EXPECT_EQ(back->getPhysicsBody()->getContactTestBitmask(), 1u);
    EXPECT_EQ(back->getPhysicsBody()->getVelocity(), ObstacleLauncher::velocity());

    // The last contact takes both halves out of the scene. Without these references the inScene()
    // checks after it could read freed nodes.
    RefPtr<engine::Node> keepFront = front, keepBack = back;
    clearSounds();
    const int score = Universal::SCORE;
    // The back half meets the character, the wall and the ground in turn, as first or second
    // argument, since a contact may name its two nodes in either order.
    game->handleContact(back, game->getBallHolder());
    game->handleContact(game->getWall(), back);
    game->handleContact(back, game->getGround());
    EXPECT_FALSE(game->isRunOver());
    EXPECT_TRUE(inScene(back));
    EXPECT_EQ(Universal::SCORE, score);
    EXPECT_TRUE(effects().empty());

    // Only the front is named in this contact; the back must leave as a result of the front's
    // removal.
    game->handleContact(front, game->getWall());
    EXPECT_FALSE(inScene(front));
    EXPECT_FALSE(inScene(back));
}

// Each side is null once. The ground with a null partner must not count as a landing, and the
// handler still answers true.
TEST_F(GameplayTest, ContactWithoutNodesIsIgnored) {
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(game->handleContact(nullptr, game->getBallHolder()));
    EXPECT_TRUE(game->handleContact(game->getGround(), nullptr));
    EXPECT_FALSE(game->getHasLanded());
}

// The crash, driven by the world: an obstacle on the character.
TEST_F(GameplayTest, CrashFreezesStoresAndEndsTheRun) {
    store()->setIntegerForKey("GAMESPLAYED", 6);
    ASSERT_NE(start(), nullptr);
    landFirst();
    // One coin taken first brings the balance to 51, so the value stored at the crash can be told
    // from the 50 the run began with.
    RefPtr<engine::Node> coin = place("menuCoin.png", "menuCoin", 50, game->getCharacterPosition());
    frames(2);
    ASSERT_EQ(Universal::COIN_COUNT, 51);
    clearSounds();

    world()->setSpeed(12);
    RefPtr<engine::Node> far = place("medium.png", "medium", 1, Vec2(500, 1100));
    // A moving obstacle shows whether the crash really freezes the world. At speed 12, the 30
    // frames checked below are 6 simulated seconds, in which it would drift about 217 points left
    // and 62 down.
    far->getPhysicsBody()->setVelocity(ObstacleLauncher::velocity());
    RefPtr<engine::Node> obstacle = place("small.png", "small", 1, game->getCharacterPosition());
    frames(1);
    ASSERT_TRUE(game->isRunOver());
    EXPECT_EQ(countEffect("pop.mp3"), 1);
    EXPECT_FLOAT_EQ(world()->getSpeed(), 0.0f);
    EXPECT_EQ(store()->getIntegerForKey("COIN_COUNT", -1), 51);
    // The crash itself does not count a game: the 6 stored before the start is unchanged.
    EXPECT_EQ(store()->getIntegerForKey("GAMESPLAYED", -1), 6);
    EXPECT_TRUE(game->isScheduled(GameScene::kGameOverTimer));
    EXPECT_FALSE(game->getShadow()->isVisible());
    // The obstacle that was hit stays where it is, unlike one that reaches the wall.
    EXPECT_TRUE(inScene(obstacle));

    // Frozen: nothing moves, and a second touch is not a second crash.
    const Vec2 farAt = far->getPosition();
    game->handleContact(game->getBallHolder(), far);
    frames(30);
    EXPECT_EQ(far->getPosition(), farAt);
    EXPECT_EQ(countEffect("pop.mp3"), 1);
    // The character shrinks away; the shadow stays hidden.
    EXPECT_NEAR(game->getBallHolder()->getScale(), 0.001f, 1e-4);
    EXPECT_FALSE(game->getShadow()->isVisible());

    // 1.5 s after the crash, without a video: the game-over scene over this one.
    EXPECT_EQ(director->getSceneCount(), 1u);
    // Together with the 30 frames above this makes 90, which at 60 a second is the full 1.5 s.
    frames(60);
    ASSERT_EQ(director->getSceneCount(), 2u);
    auto* top = director->getRunningScene();
    ASSERT_FALSE(top->getChildren().empty());
    EXPECT_NE(dynamic_cast<GameOver*>(top->getChildren().front().get()), nullptr);
    // The game scene stays at the bottom of the stack: game over is pushed over it and does not
    // replace it.
    EXPECT_EQ(director->getSceneStack().front().get(), scene.get());
    EXPECT_TRUE(game->isScheduled(GameScene::kGameOverTimer));  // repeating
}

// There is no landFirst() here, so the crash comes while the character's opening action is still
// running. A crash that merely added its shrink would leave more than one action.
TEST_F(GameplayTest, CrashStopsTheCharactersActions) {
    ASSERT_NE(start(), nullptr);
    // The fade-in is still running.
    ASSERT_GT(game->getBallHolder()->getNumberOfRunningActions(), 0u);
    RefPtr<engine::Node> obstacle = place("small.png", "small", 1, Vec2(600, 1000));
    game->handleContact(obstacle, game->getBallHolder());
    // Only the shrink is left.
    EXPECT_EQ(game->getBallHolder()->getNumberOfRunningActions(), 1u);
    // 14 frames are about 0.23 s, by which time the shrink must have reached its final scale.
    frames(14);
    EXPECT_NEAR(game->getBallHolder()->getScale(), 0.001f, 1e-4);
}

// The best score is stored only when this run beats it.
TEST_F(GameplayTest, BestScoreStoredOnlyWhenBeaten) {
    struct Case {
        int score, best, stored, writes;
    };
    // Below the best, equal to it and above it. A tie of 10 with 10 does not beat the best, so it
    // must not cause a write.
    for (const Case c : {Case{5, 10, 10, 0}, Case{10, 10, 10, 0}, Case{11, 10, 11, 1}}) {
        SCOPED_TRACE(c.score);
        TearDown();
        SetUp();
        store()->setIntegerForKey("HIGHSCORE", c.best);
        ASSERT_NE(start(), nullptr);
        Universal::HIGH_SCORE = 0;  // the crash reads the stored best again
        int writes = 0;
        // Installed after the best has been seeded, so that write is not counted. It captures the
        // local counter by reference and must be removed before the counter goes out of scope.
        engine::UserDefault::setWriteObserver(
            [&](const std::string& key, const engine::Value&, bool) { writes += key == "HIGHSCORE"; });
        Universal::SCORE = c.score;
        RefPtr<engine::Node> obstacle = place("small.png", "small", 1, Vec2(600, 1000));
        game->handleContact(game->getBallHolder(), obstacle);
        engine::UserDefault::setWriteObserver(nullptr);
        EXPECT_EQ(store()->getIntegerForKey("HIGHSCORE", -1), c.stored);
        // The best in memory was set to 0, so it has to be refreshed even when nothing is written:
        // a score of 5 against a stored 10 leaves 10 in both places.
        EXPECT_EQ(Universal::HIGH_SCORE, c.stored);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(GameplayTest, PickUpsAfterTheCrashAreNotTaken) {
    ASSERT_NE(start(), nullptr);
    RefPtr<engine::Node> obstacle = place("small.png", "small", 1, Vec2(600, 1000));
    game->handleContact(game->getBallHolder(), obstacle);
    clearSounds();
    const int score = Universal::SCORE, coins = Universal::COIN_COUNT;
    // Placed after the crash, when the world stands still, so the contacts are passed in by hand,
    // one in each argument order.
    RefPtr<engine::Node> coin = place("menuCoin.png", "menuCoin", 50, Vec2(600, 900));
    RefPtr<engine::Node> key = place("menuKey.png", "menuKey", 60, Vec2(600, 800));
    game->handleContact(game->getBallHolder(), coin);
    game->handleContact(key, game->getBallHolder());
    EXPECT_TRUE(inScene(coin));
    EXPECT_TRUE(inScene(key));
    EXPECT_EQ(Universal::SCORE, score);
    EXPECT_EQ(Universal::COIN_COUNT, coins);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 0);
    EXPECT_TRUE(effects().empty());
}

TEST_F(GameplayTest, CrashBurst) {
    ASSERT_NE(start(), nullptr);
    landFirst();
    // Read before the crash, because the burst must appear where the character was when it was
    // hit.
    const Vec2 at = game->getCharacterPosition();
    RefPtr<engine::Node> obstacle = place("small.png", "small", 1, Vec2(600, 1000));
    game->handleContact(game->getBallHolder(), obstacle);

    auto* burst = dynamic_cast<engine::ParticleSystem*>(game->getCrashParticles());
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->getParent(), game);
    EXPECT_EQ(burst->getLocalZOrder(), 4);
    EXPECT_EQ(burst->getPosition(), at);
    EXPECT_EQ(burst->getTotalParticles(), 90);
    EXPECT_FLOAT_EQ(burst->getDuration(), 1.0f);
    EXPECT_FLOAT_EQ(burst->getLife(), 1.5f);
    EXPECT_FLOAT_EQ(burst->getLifeVar(), 0.0f);
    EXPECT_FLOAT_EQ(burst->getSpeed(), 200.0f);
    EXPECT_FLOAT_EQ(burst->getSpeedVar(), 0.0f);  // one speed for all
    EXPECT_EQ(burst->getGravity(), Vec2(0, -260));
    EXPECT_FLOAT_EQ(burst->getScale(), 3.0f);
    EXPECT_EQ(burst->getStartColor(), engine::Color4F(1, 1, 1, 1));
    EXPECT_EQ(burst->getStartColorVar(), engine::Color4F(0, 0, 0, 0));
    EXPECT_EQ(burst->getEndColor(), engine::Color4F(0, 0, 0, 1));
    // An end alpha of 1 with a variance of 1 puts about half the draws above 1, and those are held
    // at 1. That is why some 45 of the 90 particles should end fully opaque.
    EXPECT_EQ(burst->getEndColorVar(), engine::Color4F(0, 0, 0, 1));
    EXPECT_EQ(burst->getTexture(), engine::TextureCache::getInstance()->getTextureForKey(
                                       "SkeletalAnimation/Spine/7809/ball7809.png"));

    // All at once, in every direction; the end alpha within 0..1, about half
    // of them fully opaque.
    frames(1);
    // An emitter that spread its 90 particles over the 1 s duration would have made only one or
    // two after this single frame.
    ASSERT_EQ(burst->getParticleCount(), 90);
    int opaque = 0;
    bool up = false, down = false, left = false, right = false;
    for (int i = 0; i < burst->getParticleCount(); ++i) {
        const auto& p = burst->particles()[static_cast<size_t>(i)];
        // deltaColor is the change per second and timeToLive the seconds left, so this gives the
        // alpha at the end of life without running the burst out. For example, alpha 1 with a
        // delta of -0.5 and 1.5 s left ends at 0.25.
        const float endAlpha = p.color.a + p.deltaColor.a * p.timeToLive;
        EXPECT_GE(endAlpha, -1e-3f);
        EXPECT_LE(endAlpha, 1 + 1e-3f);
        opaque += endAlpha > 0.999f;
        EXPECT_NEAR(p.color.r + p.deltaColor.r * p.timeToLive, 0.0f, 1e-3);
        // 100 is half the launch speed of 200, so a particle counts for a direction when it heads
        // within about 60 degrees of it. One frame of gravity shifts y by only about 4.
        up |= p.dir.y > 100;
        down |= p.dir.y < -100;
        left |= p.dir.x < -100;
        right |= p.dir.x > 100;
    }
    // The bounds lie 20 either side of the expected 45, over four standard deviations, so a random
    // draw should hardly ever fail here.
    EXPECT_GT(opaque, 25);
    EXPECT_LT(opaque, 65);
    EXPECT_TRUE(up && down && left && right);
}

}  // namespace
}  // namespace gameplay_test
