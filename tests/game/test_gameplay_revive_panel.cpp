// The revive offer over a crashed run: its countdown, Skip, a touch asking
// for the video (again after one closed early), and the revive after a
// paid-out video.

#include "engine/ui/ProgressTimer.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/RevivePanel.h"
#include "game/shell/GameApplication.h"
#include "test_gameplay_support.h"
#include "tests/support/GameFixture.h"

namespace gameplay_test {
namespace {

using engine::RefPtr;

class RevivePanelTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        fake = &useFakeHost();
        fake->bools["FirebaseManager.isAdsAvailable"] = true;  // code 201, AdMob, is ready
        VideoAdsManager::sharedManager();
        GameApplication::sharedApplication()->adsReady = true;
        GameScene::setRevivePanelFactory(
            [](GameScene*) -> RefPtr<engine::Node> { return RevivePanel::create(); });
    }
    // A crashed run with the offer on it (1.5 s after the crash).
    RevivePanel* offered() {
        EXPECT_NE(start(), nullptr);
        landFirst();
        place("small.png", "small", 1, game->getCharacterPosition());
        EXPECT_TRUE(runUntil([&] { return findPanel() != nullptr; }, 200));
        return findPanel();
    }
    RevivePanel* findPanel() {
        for (const auto& child : game->getChildren()) {
            if (auto* p = dynamic_cast<RevivePanel*>(child.get())) return p;
        }
        return nullptr;
    }
    void touchPanel() {
        auto* events = director->getEventDispatcher();
        events->dispatchTouchBegan(0, {300, 600});
        events->dispatchTouchEnded(0, {300, 600});
    }
    size_t shows() const { return fake->callsTo("FirebaseManager.showRewardedAd").size(); }
    void hostReports(const char* method, std::vector<host::Arg> args) {
        host::Bridge::instance().dispatchNative(host::kFirebaseManager, method, std::move(args));
    }
    testing_support::FakeHost* fake = nullptr;
};

TEST_F(RevivePanelTest, CountdownRunsFiveSecondsThenShowsGameOver) {
    Universal::SCORE = 12;
    RevivePanel* panel = offered();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getLocalZOrder(), 100);
    const size_t depth = director->getSceneCount();
    EXPECT_NE(panel->getScoreLabel(), nullptr);
    frames(150);  // 2.5 s
    EXPECT_NEAR(panel->getCountdownRing()->getPercentage(), 50, 2);
    frames(148);
    EXPECT_EQ(director->getSceneCount(), depth);
    frames(3);
    EXPECT_EQ(director->getSceneCount(), depth + 1);  // the game-over scene, over the game with its panel
    EXPECT_EQ(findPanel(), panel);
}

TEST_F(RevivePanelTest, SkipHaltsTheRingAndShowsGameOver) {
    RevivePanel* panel = offered();
    ASSERT_NE(panel, nullptr);
    frames(60);
    const size_t depth = director->getSceneCount();
    panel->btnPressCallback(panel->getSkipButton());
    const float at = panel->getCountdownRing()->getPercentage();
    EXPECT_NEAR(at, 80, 2);
    EXPECT_EQ(director->getSceneCount(), depth + 1);
    EXPECT_EQ(shows(), 0u);
    frames(400);  // the ring never finishes: no second game over
    EXPECT_EQ(director->getSceneCount(), depth + 1);
}

TEST_F(RevivePanelTest, TouchAsksForTheVideoAgainAfterAnEarlyCloseThenRevives) {
    RevivePanel* panel = offered();
    ASSERT_NE(panel, nullptr);
    const size_t depth = director->getSceneCount();
    frames(30);
    touchPanel();
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(GameApplication::sharedApplication()->videoAdSource, "Revive");
    const float halted = panel->getCountdownRing()->getPercentage();
    // Closed early: nothing paid, the panel stays, halted.
    hostReports("onFireAdmobRewardedVideoAdClosed", {std::string("u")});
    frames(400);
    EXPECT_EQ(findPanel(), panel);
    EXPECT_FLOAT_EQ(panel->getCountdownRing()->getPercentage(), halted);
    EXPECT_EQ(director->getSceneCount(), depth);
    EXPECT_TRUE(game->isRunOver());

    // A second touch asks again; this time the video pays out.
    touchPanel();
    EXPECT_EQ(shows(), 2u);
    clearSounds();
    hostReports("onFireAdMobRewarded", {std::string("coins"), std::string(), 1.0});
    hostReports("onFireAdmobRewardedVideoAdClosed", {std::string("u")});
    EXPECT_EQ(findPanel(), panel);  // nothing before the close has crossed the queue
    frames(3);
    EXPECT_EQ(findPanel(), nullptr);
    EXPECT_FALSE(game->isRunOver());
    EXPECT_TRUE(game->isInvulnerable());
    EXPECT_EQ(countEffect("click.mp3"), 1);
    EXPECT_EQ(director->getSceneCount(), depth);
}

}  // namespace
}  // namespace gameplay_test
