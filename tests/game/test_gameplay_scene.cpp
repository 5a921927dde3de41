// The game scene: how it is built, the device placements, the tap (jumps and
// points) and the landing.

#include <cmath>

#include "engine/ui/Label.h"
#include "game/shop/PGBoard.h"
#include "test_gameplay_support.h"

namespace gameplay_test {
namespace {

using engine::Vec2;

// Scenes are built whole through the fixture's start(), then driven by onTap(), dispatched
// touches, direct handleContact() calls and counted frames. start() has to come first, because it
// sets the `game` pointer that the tests and helpers use, and landFirst() follows where a test
// needs the character at rest. The score is the static Universal::SCORE, so tests write it
// directly and the label catches up on the next frame. Sounds are read from the audio engine's
// request log, which clearSounds() empties before a stretch that is counted.
TEST_F(GameplayTest, BuildsWorldCharacterAndLabels) {
    // The fake host has to be in place before start(), because the "gaeGameScene" event checked
    // below is sent while the scene is being set up.
    auto& host = useFakeHost();
    Universal::SCORE = 0;
    // Both stored values are written before start(), which copies them into Universal::HIGH_SCORE
    // and Universal::GAMESPLAYED.
    store()->setIntegerForKey("HIGHSCORE", 12);
    store()->setIntegerForKey("GAMESPLAYED", 4);
    ASSERT_NE(start(), nullptr);
    const float w = 750, h = 1334;

    auto* world = game->getPhysicsWorld();
    ASSERT_EQ(world, scene->getPhysicsWorld());
    EXPECT_EQ(world->getGravity(), Vec2(0, -30.22f));
    EXPECT_FLOAT_EQ(world->getSpeed(), 12.0f);
    EXPECT_EQ(world->getDebugDrawMask(), 0);

    // Ground and wall: static boxes that report contacts.
    auto* groundBody = game->getGround()->getPhysicsBody();
    ASSERT_NE(groundBody, nullptr);
    EXPECT_FALSE(groundBody->isDynamic());
    EXPECT_EQ(groundBody->getTag(), 0);
    EXPECT_EQ(groundBody->getContactTestBitmask(), 1u);
    // Point 2 is the corner at plus half the width and plus half the height, so the ground box is
    // 1001 by 614. The landing test adds the same 307 to the ground's position to find its top.
    EXPECT_EQ(groundBody->getFirstShape()->getPoints()[2], Vec2(500.5f, 307));
    auto* wallBody = game->getWall()->getPhysicsBody();
    EXPECT_EQ(game->getWall()->getTag(), 3);
    EXPECT_EQ(wallBody->getTag(), 3);
    EXPECT_EQ(game->getWall()->getPosition(), Vec2(-775, h * 0.5f));
    EXPECT_EQ(wallBody->getFirstShape()->getPoints()[2], Vec2(100, 1104));

    // The character: holder tag 20 with the chosen character's picture on a
    // circle body of half the holder's width.
    auto* holder = game->getBallHolder();
    EXPECT_EQ(holder->getTag(), 20);
    EXPECT_EQ(holder->getLocalZOrder(), 20);
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    auto* picture = dynamic_cast<engine::Sprite*>(holder->getChildren().front().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTexture(), engine::TextureCache::getInstance()->getTextureForKey(
                                         "SkeletalAnimation/Spine/7809/ball7809.png"));
    auto* body = game->getBallBody();
    EXPECT_EQ(body, holder->getPhysicsBody());
    EXPECT_EQ(body->getTag(), 20);
    EXPECT_FLOAT_EQ(body->getMass(), 1.0f);
    EXPECT_FLOAT_EQ(body->getVelocityLimit(), 151.0f);
    EXPECT_TRUE(body->isGravityEnabled());
    EXPECT_EQ(body->getContactTestBitmask(), 1u);
    EXPECT_FLOAT_EQ(game->getCharacterRadius(), holder->getContentSize().width / 2);
    EXPECT_FLOAT_EQ(body->getFirstShape()->getDensity(), 1.0f);

    // Labels and the state of a new run.
    EXPECT_EQ(game->getScoreLabel()->getString(), "0");
    EXPECT_EQ(game->getScoreLabel()->getPosition(), Vec2(w * 0.5f, h / 1.18f));
    EXPECT_EQ(game->getCoinLabel()->getString(), "50");  // a new player's coins
    EXPECT_EQ(game->getCoinLabel()->getDimensions(), engine::Size(w - 175, 100));
    EXPECT_EQ(game->getCoinLabel()->getHorizontalAlignment(), engine::TextHAlignment::Right);
    EXPECT_EQ(Universal::HIGH_SCORE, 12);
    EXPECT_EQ(Universal::GAMESPLAYED, 4);
    EXPECT_EQ(game->getJumpState(), 0);
    EXPECT_FALSE(game->isRunOver());
    EXPECT_FALSE(game->getHasLanded());
    EXPECT_FALSE(game->isForceKeyNext());
    EXPECT_FALSE(game->isInvulnerable());
    EXPECT_TRUE(game->isScheduled(GameScene::kLauncherTimer));
    EXPECT_EQ(events(host), std::vector<std::string>{"gaeGameScene"});

    // The holder fades in after 0.1 s; the picture spins at 360° a second.
    EXPECT_EQ(holder->getOpacity(), 0);
    frames(15);
    EXPECT_EQ(holder->getOpacity(), 255);
    frames(30);
    // 15 + 30 frames at 60 a second are 0.75 s, which is 270° of turn. One frame is 6°, so the
    // tolerance of 12° allows for two frames.
    EXPECT_NEAR(std::fmod(picture->getRotation(), 360.0f), 270.0f, 12.0f);  // 0.75 s

    // The per-frame handler shows the score and the coins.
    Universal::SCORE = 7;
    Universal::COIN_COUNT = 61;
    // Writing the statics does not touch the labels; the text changes only once a frame has run.
    frames(1);
    EXPECT_EQ(game->getScoreLabel()->getString(), "7");
    EXPECT_EQ(game->getCoinLabel()->getString(), "61");
}

// Ground, character and shadow sit higher or lower by device class; every
// launch starts `C` above h / div.
TEST_F(GameplayTest, DeviceOffsets) {
    struct Case {
        int device;
        float ground;
        float launch;
    };
    const Case cases[] = {{0, 80, 83}, {1, 50, 124.36f}, {2, 65, 91.14f}};
    const float w = 750, h = 1334;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // Each case gets a new director. The fixture's pointer must be taken again, since the old
        // object is gone, and the sizes set again, since the placements below are fractions of 750
        // x 1334.
        engine::Director::destroyInstance();
        director = engine::Director::getInstance();
        director->setFrameSize(750, 1334);
        director->setDesignResolutionSize(750, 1334);
        ASSERT_NE(start(c.device), nullptr);
        EXPECT_FLOAT_EQ(GameScene::groundOffsetForDevice(c.device), c.ground);
        EXPECT_FLOAT_EQ(ObstacleLauncher::heightOffsetForDevice(c.device), c.launch);
        // For device 0 the ground is at 1334 * 0.25 + 80 = 413.5. The same offset lifts the
        // character and the shadow, so the three keep their distances on every device class.
        EXPECT_EQ(game->getGround()->getPosition(), Vec2(w * 0.5f, h * 0.25f + c.ground));
        EXPECT_EQ(game->getBallHolder()->getPosition(), Vec2(w / 6, h / 1.95f + c.ground));
        EXPECT_EQ(game->getShadow()->getPosition(), Vec2(w / 6, h / 2.07f + c.ground));

        // With the world's speed at 0 the launched node stays at its starting height. The launcher
        // picks the type itself, so the test asks which one came and looks up that type's `div`.
        world()->setSpeed(0);
        game->fireObject(0);
        int type = game->getObstacleType();
        auto* node = game->getObstacleNode(type);
        ASSERT_NE(node, nullptr);
        EXPECT_FLOAT_EQ(node->getPositionY(), h / ObstacleLauncher::launchKind(type).div + c.launch);
        // The fixture lets go of this scene before the next turn destroys the director it ran
        // under.
        scene.reset();
    }
}

TEST_F(GameplayTest, ThreeJumpsThenTapsOnlyScore) {
    ASSERT_NE(start(), nullptr);
    landFirst();
    Universal::SCORE = 0;
    clearSounds();
    auto* body = game->getBallBody();

    const char* sounds[] = {"jump.mp3", "jump2.mp3", "jump3.mp3"};
    for (int jump = 1; jump <= 3; ++jump) {
        SCOPED_TRACE(jump);
        body->setVelocity(Vec2(3, -40));  // whatever it was doing: every jump starts from rest
        EXPECT_TRUE(game->onTap());
        EXPECT_EQ(game->getJumpState(), jump);
        EXPECT_EQ(Universal::SCORE, jump);
        // The jump replaces the velocity and does not add to it: from (3, -40) a sum would give
        // (3, 56.6), not (0, 96.6).
        EXPECT_TRUE(body->getVelocity().fuzzyEquals(Vec2(0, 96.6f), 1e-3f));
        EXPECT_EQ(effects().back(), sounds[jump - 1]);
        EXPECT_FALSE(game->getShadow()->isVisible());
        // Long enough to move, too short to land; a landing would put jumpState back to 0 and
        // break the count.
        frames(3);
    }
    EXPECT_EQ(effects().size(), 3u);

    // The fourth tap in the air: a point and nothing else.
    Vec2 before = body->getVelocity();
    // No frame runs between reading `before` and the comparison, so gravity cannot change the
    // velocity and exact equality holds.
    EXPECT_TRUE(game->onTap());
    EXPECT_EQ(Universal::SCORE, 4);
    EXPECT_EQ(game->getJumpState(), 3);
    EXPECT_EQ(body->getVelocity(), before);
    EXPECT_EQ(effects().size(), 3u);
}

TEST_F(GameplayTest, TouchesAreTaps) {
    ASSERT_NE(start(), nullptr);
    Universal::SCORE = 0;
    // Before the first landing a tap is an ordinary first jump.
    director->getEventDispatcher()->dispatchTouchBegan(0, Vec2(600, 200));
    // A began and ended pair counts as one tap: the score would be 2 if the end of the touch
    // counted as well.
    director->getEventDispatcher()->dispatchTouchEnded(0, Vec2(600, 200));
    EXPECT_EQ(Universal::SCORE, 1);
    EXPECT_EQ(game->getJumpState(), 1);
    EXPECT_EQ(countEffect("jump.mp3"), 1);
}

TEST_F(GameplayTest, TapsAfterTheCrashNeitherScoreNorJump) {
    ASSERT_NE(start(), nullptr);
    landFirst();
    Universal::SCORE = 5;
    // The obstacle is placed away from the character, so the crash comes only from the direct
    // handleContact() call. No frame runs after it, which lets the velocity be compared exactly.
    auto* obstacle = place("small.png", "small", 1, Vec2(600, 1000));
    ASSERT_NE(obstacle, nullptr);
    game->handleContact(game->getBallHolder(), obstacle);
    ASSERT_TRUE(game->isRunOver());
    clearSounds();
    Vec2 v = game->getBallBody()->getVelocity();

    for (int i = 0; i < 4; ++i) EXPECT_TRUE(game->onTap());
    EXPECT_EQ(Universal::SCORE, 5);
    EXPECT_EQ(game->getJumpState(), 0);
    EXPECT_EQ(game->getBallBody()->getVelocity(), v);
    EXPECT_TRUE(effects().empty());
}

TEST_F(GameplayTest, TapToAMultipleOf75SetsForceKeyNext) {
    ASSERT_NE(start(), nullptr);
    world()->setSpeed(0);
    Universal::SCORE = 73;
    game->onTap();
    EXPECT_FALSE(game->isForceKeyNext());
    game->onTap();  // 75
    EXPECT_TRUE(game->isForceKeyNext());

    // The next launch is a key, whatever was drawn, and the rule is spent.
    game->fireObject(0);
    EXPECT_EQ(game->getObstacleType(), ObstacleLauncher::kTypeKey);
    EXPECT_FALSE(game->isForceKeyNext());
    ASSERT_NE(game->getObstacleNode(16), nullptr);
    EXPECT_EQ(game->getObstacleNode(16)->getTag(), 60);

    // Any multiple of 75 raises the flag, and it can be raised again after a launch has used it
    // up.
    Universal::SCORE = 149;
    game->onTap();  // 150
    EXPECT_TRUE(game->isForceKeyNext());
}

TEST_F(GameplayTest, CoinPointsDoNotBringAKey) {
    ASSERT_NE(start(), nullptr);
    Universal::SCORE = 74;
    auto* coin = place("menuCoin.png", "menuCoin", 50, Vec2(600, 1000));
    ASSERT_NE(coin, nullptr);
    // The pick-up takes the score from 74 to 75 without the flag, so the rule belongs to the tap
    // and not to the score. The coin is passed first here and the holder first in the crash test:
    // the handler takes either order.
    game->handleContact(coin, game->getBallHolder());
    EXPECT_EQ(Universal::SCORE, 75);
    EXPECT_FALSE(game->isForceKeyNext());
}

// The character falls onto the ground: silently the first time, with
// "land.mp3" on every later landing; landing ends the jump.
TEST_F(GameplayTest, LandingIsSilentOnlyTheFirstTime) {
    ASSERT_NE(start(), nullptr);
    EXPECT_FALSE(game->getHasLanded());
    landFirst();
    EXPECT_TRUE(game->getShadow()->isVisible());
    EXPECT_EQ(countEffect("land.mp3"), 0);
    // At rest on the ground's top.
    const float groundTop = game->getGround()->getPositionY() + 307;
    EXPECT_NEAR(game->getCharacterPosition().y - game->getCharacterRadius(), groundTop, 1.0f);

    game->onTap();
    game->onTap();
    EXPECT_EQ(game->getJumpState(), 2);
    frames(5);
    EXPECT_GT(game->getCharacterPosition().y - game->getCharacterRadius(), groundTop + 20);
    // The landing is recognised by jumpState going back to 0, with 240 frames (4 s) as the limit.
    ASSERT_TRUE(runUntil([&] { return game->getJumpState() == 0; }, 240));
    EXPECT_EQ(countEffect("land.mp3"), 1);
    EXPECT_TRUE(game->getShadow()->isVisible());
    EXPECT_TRUE(game->getBallBody()->getVelocity().fuzzyEquals(Vec2(0, 0), 1.0f));
}

TEST_F(GameplayTest, KeySlotsShowTheKeysHeld) {
    // The keys are set before start(), because the panel is filled while the scene is built.
    PGBoard::setUnlockedKeysAmount(2);
    ASSERT_NE(start(), nullptr);
    auto* panel = game->getKeyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->getScale(), 0.75f);
    EXPECT_EQ(panel->getOpacity(), 128);
    const engine::Size ps = panel->getContentSize();
    // The position is the panel's centre. Half of the scaled size is added to the 25 margin on the
    // left and taken off below the 40 margin at the top; getContentSize() leaves the scale out.
    EXPECT_EQ(panel->getPosition(), Vec2(25 + 0.75f * ps.width / 2, 1334 - 40 - 0.75f * ps.height / 2));
    // Three slots and two keys; the middle slot centred.
    ASSERT_EQ(panel->getChildrenCount(), 5u);
    int keys = 0;
    for (const auto& child : panel->getChildren()) {
        auto* s = dynamic_cast<engine::Sprite*>(child.get());
        ASSERT_NE(s, nullptr);
        if (s->getTexture() ==
            engine::TextureCache::getInstance()->getTextureForKey("PuzzleGame/puzzle-game-unlocked-key.png"))
            ++keys;
    }
    EXPECT_EQ(keys, 2);
    const float slotW = 64;
    // Slot centres are one slot width plus a gap of 25 apart, so the first is 64 + 25 = 89 left of
    // the middle.
    EXPECT_EQ(panel->getChildren()[0]->getPosition(), Vec2(ps.width / 2 - (slotW + 25), ps.height / 2));

    // Rebuilt, not stacked.
    game->loadUnlockedKeys();
    auto* panelTexture = engine::TextureCache::getInstance()->getTextureForKey(
        "PuzzleGame/puzzle-game-unlocked-bg-shadow.png");
    // The panel is counted among the scene's children by its texture, because the rebuild may have
    // replaced the node that `panel` points to.
    int panels = 0;
    for (const auto& child : game->getChildren()) {
        auto* s = dynamic_cast<engine::Sprite*>(child.get());
        panels += s && s->getTexture() == panelTexture;
    }
    EXPECT_EQ(panels, 1);
}

}  // namespace
}  // namespace gameplay_test
