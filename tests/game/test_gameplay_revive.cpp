// The revive: the run continues where it froze, with 2 s of invulnerability
// (the blinking) and the launcher back 2.7 s later; and the end-of-run
// decision with a revive panel factory in place.

#include "test_gameplay_support.h"

namespace gameplay_test {
namespace {

using engine::RefPtr;
using engine::Vec2;

class ReviveTest : public GameplayTest {
protected:
    // A run that has landed and then crashed into an obstacle that still
    // overlaps the character.
    void crashed() {
        ASSERT_NE(start(), nullptr);
        landFirst();
        obstacle = place("small.png", "small", 1, game->getCharacterPosition());
        frames(1);
        ASSERT_TRUE(game->isRunOver());
        frames(20);
        clearSounds();
    }
    RefPtr<engine::Node> obstacle;
};

TEST_F(ReviveTest, ReviveContinuesTheRunWithTwoSecondsOfInvulnerability) {
    crashed();
    engine::Sprite* holder = game->getBallHolder();
    const int launched = launchedCount();
    game->revive();

    EXPECT_FALSE(game->isRunOver());
    EXPECT_TRUE(game->isInvulnerable());
    EXPECT_FALSE(game->getHasLanded());
    EXPECT_FLOAT_EQ(world()->getSpeed(), 12.0f);
    EXPECT_TRUE(game->getShadow()->isVisible());
    EXPECT_FALSE(game->isScheduled(GameScene::kGameOverTimer));
    EXPECT_FALSE(game->isScheduled(GameScene::kLauncherTimer));
    ASSERT_NE(holder->getActionByTag(GameScene::kBlinkActionTag), nullptr);

    // It grows back, blinks, and the obstacle it still overlaps does nothing.
    frames(13);
    EXPECT_FLOAT_EQ(holder->getScale(), 1.0f);
    EXPECT_LT(holder->getOpacity(), 100);
    EXPECT_FALSE(game->isRunOver());
    // A new obstacle on the character within the 2 s: nothing.
    RefPtr<engine::Node> second = place("medsmall.png", "medsmall", 1, game->getCharacterPosition());
    frames(2);
    EXPECT_FALSE(game->isRunOver());
    EXPECT_EQ(countEffect("pop.mp3"), 0);
    EXPECT_TRUE(second->getParent());

    // The blinking stops after 2.0 s.
    frames(120 - 15);
    EXPECT_FALSE(game->isInvulnerable());
    EXPECT_EQ(holder->getActionByTag(GameScene::kBlinkActionTag), nullptr);
    EXPECT_EQ(holder->getOpacity(), 255);
    EXPECT_TRUE(game->isScheduled(GameScene::kLauncherTimer));
    EXPECT_EQ(launchedCount(), launched);

    // The launcher starts again 0.7 s later: 2.7 s after the revive.
    frames(41);
    EXPECT_EQ(launchedCount(), launched);
    frames(1);
    EXPECT_GT(launchedCount(), launched);

    // Touching an obstacle now ends the run again.
    RefPtr<engine::Node> third = place("medium.png", "medium", 1, game->getCharacterPosition());
    frames(1);
    EXPECT_TRUE(game->isRunOver());
    EXPECT_EQ(countEffect("pop.mp3"), 1);
    EXPECT_TRUE(game->isScheduled(GameScene::kGameOverTimer));
}

TEST_F(ReviveTest, FirstLandingAfterTheReviveIsSilent) {
    crashed();
    game->revive();
    frames(5);
    game->onTap();  // jumpState was kept; a landing resets it
    ASSERT_TRUE(runUntil([&] { return game->getHasLanded(); }, 300));
    EXPECT_EQ(game->getJumpState(), 0);
    EXPECT_EQ(countEffect("land.mp3"), 0);
    frames(3);
    game->onTap();
    frames(5);
    ASSERT_TRUE(runUntil([&] { return game->getJumpState() == 0; }, 300));
    EXPECT_EQ(countEffect("land.mp3"), 1);
}

// A crash during invulnerability is looked at no further: no removal, no
// pick-up, nothing stored.
TEST_F(ReviveTest, InvulnerableContactChangesNothing) {
    crashed();
    store()->setIntegerForKey("HIGHSCORE", 0);
    game->revive();
    Universal::SCORE = 40;
    game->handleContact(obstacle, game->getBallHolder());
    EXPECT_FALSE(game->isRunOver());
    EXPECT_EQ(store()->getIntegerForKey("HIGHSCORE", -1), 0);
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(obstacle->getParent());
}

// The end of the run without a video pushes the game-over scene even when a
// panel factory is installed; the factory is only asked when a video is there.
TEST_F(ReviveTest, GameOverWithoutVideoIgnoresThePanelFactory) {
    int asked = 0;
    GameScene::setRevivePanelFactory([&](GameScene*) {
        ++asked;
        return engine::Node::create();
    });
    EXPECT_TRUE(GameScene::hasRevivePanelFactory());
    crashed();
    frames(90);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(director->getSceneCount(), 2u);
    GameScene::resetStatics();
    EXPECT_FALSE(GameScene::hasRevivePanelFactory());
}

}  // namespace
}  // namespace gameplay_test
