// The quit panel on the game-over screen: the back key opens and closes it,
// its tiles follow the catalogue and the host's installed apps, it swallows
// every other touch, a tile opens its game, No closes it and Yes ends the
// program. Runs on the generated resources (catalogue, logos, pictures).

#include <set>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/ClippingRectangleNode.h"
#include "engine/ui/Label.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/GameOver.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/promo/AdsManager.h"
#include "game/promo/CrossPromoUnit.h"
#include "game/promo/QuitPromoPanel.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/Universal.h"
#include "game/shop/ScrollableButton.h"
#include "support/GameFixture.h"

using namespace engine;
using namespace testing_support;

namespace {

class QuitPanelTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        if (!FileUtils::getInstance()->isFileExist(AdsManager::cataloguePath()))
            GTEST_SKIP() << "no generated resources";
        host = &useFakeHost();
        // Downloads and reports go nowhere: a closed port.
        Config::sharedManager()->promoBaseUrl = "http://127.0.0.1:1/plist/";
        Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
        AdsManager::setRandomSource([] { return 0u; });  // the catalogue in dictionary order
        Universal::BACKGROUND = 1;
        auto scene = GameOver::createScene();
        ASSERT_NE(scene, nullptr);
        director->runWithScene(scene.get());
        over = HelloWorldScene::layerOf<GameOver>(scene.get());
        ASSERT_NE(over, nullptr);
        frames(30);
    }
    void TearDown() override {
        over = nullptr;
        GameTest::TearDown();
        Label::destroyFontCache();
    }
    void back() {
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, true);
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, false);
        frames(1);
    }
    void tapAt(Vec2 p) {
        director->getEventDispatcher()->dispatchTouchBegan(0, p);
        frames(1);
        director->getEventDispatcher()->dispatchTouchEnded(0, p);
        frames(1);
    }
    QuitPromoPanel* panel() const { return over->getChildByName<QuitPromoPanel>(QuitPromoPanel::kName); }
    // The text on a cell's download button.
    static std::string buttonText(TableViewCell* cell) {
        for (const auto& child : cell->getChildren())
            if (auto* label = child->getChildByName<Label>("lblCenterText")) return label->getString();
        return {};
    }
    static ClippingRectangleNode* logoClip(TableViewCell* cell) {
        for (const auto& child : cell->getChildren())
            if (auto* tile = dynamic_cast<ScrollableButton*>(child.get()))
                for (const auto& c : tile->getChildren())
                    if (auto* clip = dynamic_cast<ClippingRectangleNode*>(c.get())) return clip;
        return nullptr;
    }
    static bool hasPicture(Node* parent, const std::string& suffix) {
        for (const auto& child : parent->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child.get());
            if (sprite && sprite->getTexture() && sprite->getTexture()->getPath().ends_with(suffix))
                return true;
        }
        return false;
    }

    FakeHost* host = nullptr;
    GameOver* over = nullptr;
};

TEST_F(QuitPanelTest, BackKeyOpensAndClosesAFreshPanelAndTheStackNeverGrows) {
    const size_t depth = director->getSceneCount();
    const size_t children = over->getChildren().size();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        back();
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel(), QuitPromoPanel::sharedManager());
        EXPECT_EQ(panel()->getLocalZOrder(), 1100);
        back();
        EXPECT_EQ(panel(), nullptr);
        frames(1);  // the removed panel is freed at the end of the frame...
        EXPECT_EQ(QuitPromoPanel::sharedManager(), nullptr);  // ...and forgotten
    }
    // No, then back: a new panel.
    back();
    tapAt(panel()->getNoButton()->convertToWorldSpace(Vec2(110, 40)));
    EXPECT_EQ(panel(), nullptr);
    back();
    EXPECT_NE(panel(), nullptr);
    back();
    frames(1);
    EXPECT_EQ(director->getSceneCount(), depth);
    EXPECT_EQ(over->getChildren().size(), children);
    EXPECT_FALSE(director->isEnding());
}

TEST_F(QuitPanelTest, TilesShowLogosBadgesAndLabelsByCatalogueAndInstalledApps) {
    // Jelly Tower is installed; the others are not.
    host->bools["ApplicationManager.isGameInstalledWithPackageName"] = false;
    back();
    ASSERT_NE(panel(), nullptr);
    AdsManager* ads = AdsManager::sharedManager();
    ASSERT_EQ(ads->adsList.size(), 7u);
    EXPECT_EQ(panel()->getTableView()->numberOfCells(), 7u);
    EXPECT_EQ(panel()->getQuestionLabel()->getString(), "DO YOU WANT TO QUIT THIS GAME?");

    // Visit every cell by scrolling the list to it.
    std::map<std::string, TableViewCell*> byPackage;
    for (size_t i = 0; i < ads->adsList.size(); ++i) {
        TableView* table = panel()->getTableView();
        Vec2 offset = table->offsetFromIndex(i);
        table->setContentOffset(Vec2(0, -offset.y), false);
        frames(1);
        TableViewCell* cell = table->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << i;
        const std::string id = ads->getAdsBundleId(int(i));
        SCOPED_TRACE(id);
        ClippingRectangleNode* clip = logoClip(cell);
        const bool known = id != "com.hopworks.wordgarden" && id != "com.hopworks.starchef";
        ASSERT_EQ(clip != nullptr, known);
        if (known) {
            bool animated = false;
            for (const auto& c : clip->getChildren())
                animated |= dynamic_cast<SkeletonAnimation*>(c.get()) != nullptr;
            EXPECT_TRUE(animated);
            EXPECT_TRUE(hasPicture(clip, "new.png"));  // known, not installed: the badge
            EXPECT_EQ(buttonText(cell), "Install Now!");
        } else {
            EXPECT_TRUE(hasPicture(
                cell, id == "com.hopworks.wordgarden" ? "wordgarden-loading.jpg" : "adloding-default.jpg"));
        }
    }
}

TEST_F(QuitPanelTest, InstalledGameShowsPlayNowWithoutBadgeAndDefaultLogoOnlyForTheDefaultGame) {
    host->bools["ApplicationManager.isGameInstalledWithPackageName"] = true;
    back();
    TableView* table = panel()->getTableView();
    TableViewCell* first = table->cellAtIndex(0);  // Orbit Dash: the default game's own logo
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(AdsManager::sharedManager()->getAdsBundleId(0), CrossPromoUnit::kDefaultPackageId);
    ASSERT_NE(logoClip(first), nullptr);
    EXPECT_FALSE(hasPicture(logoClip(first), "new.png"));
    EXPECT_EQ(buttonText(first), "Play Now!");

    // A unit of an unknown package keeps the default logo id, which then does not count.
    CrossPromoUnit unknown({"Star Chef", "com.hopworks.starchef", "x.png", "1"});
    EXPECT_FALSE(unknown.known);
    EXPECT_EQ(unknown.logoAnimationId, CrossPromoUnit::kDefaultLogoAnimationId);
    EXPECT_NE(unknown.packageId, "com.hopworks.starchef");
    EXPECT_FALSE(CrossPromoUnit().known);
}

TEST_F(QuitPanelTest, EveryKnownGameHasItsLogoAnimation) {
    for (const auto& g : CrossPromoUnit::knownGames()) {
        SCOPED_TRACE(g.packageId);
        CrossPromoUnit unit({g.title, g.packageId, "icon.png", "1"});
        EXPECT_TRUE(unit.known);
        auto logo = unit.getAnimationLogo();
        ASSERT_NE(logo, nullptr);
        ASSERT_NE(logo->getCurrentAnimation(), nullptr);
        EXPECT_EQ(logo->getCurrentAnimation()->name, "1");
        EXPECT_NE(unit.getAnimation(), nullptr);
        EXPECT_TRUE(FileUtils::getInstance()->isFileExist(unit.soundFile));
    }
}

TEST_F(QuitPanelTest, TouchesOutsideButtonsAreSwallowedAndATileOpensItsGame) {
    back();
    const Size win = director->getVisibleSize();
    const size_t depth = director->getSceneCount();
    // The top bar, the bottom bar's corner and the empty right side: nothing
    // happens (without the panel a tap here would start a new run).
    for (Vec2 p :
         {Vec2(win.width / 2, win.height - 20), Vec2(20, 20), Vec2(win.width - 10, win.height / 2)}) {
        tapAt(p);
        EXPECT_EQ(director->getSceneCount(), depth);
        EXPECT_NE(panel(), nullptr);
    }
    EXPECT_TRUE(host->callsTo("ApplicationManager.startGameFromPlayStoreWithPackageName").empty());

    // The first tile (not installed): the store with the referrer.
    host->strings["ApplicationManager.getApplicationPackageName"] = "com.trihop.game";
    TableViewCell* cell = panel()->getTableView()->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    tapAt(cell->convertToWorldSpace(Vec2(215, 300)));
    auto store = host->callsTo("ApplicationManager.startGameFromPlayStoreWithPackageName");
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(host::argText(store[0].args, 0), AdsManager::sharedManager()->getAdsBundleId(0));
    EXPECT_EQ(host::argText(store[0].args, 1),
              "com.trihop.game_QuitPromoPanel%26utm_medium%3DQuitPromoPanel");
    EXPECT_NE(panel(), nullptr);  // the panel stays
}

TEST_F(QuitPanelTest, YesEndsTheProgram) {
    back();
    QuitPromoPanel* shown = panel();
    ASSERT_NE(shown, nullptr);
    tapAt(shown->getYesButton()->convertToWorldSpace(Vec2(110, 40)));
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(director->isEnding());
}

}  // namespace
