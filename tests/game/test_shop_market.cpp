// The character shop in `none` mode: opening with the stored state, page
// snapping, choosing, "Unlock any" with its shuffle and its prices, the "No
// Coins!" alert, the board button, the back key and the cross, and bad
// stored values.

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "engine/action/Action.h"
#include "engine/ui/ScrollView.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/shell/Universal.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
#include "test_shop_support.h"

using namespace engine;

namespace {

// Plays the shop through its input dispatcher, with touches and key presses, and then reads the
// outcome from the scene, the store, the sound counts and the recorded events. Tests that need
// certain coins, prices or owned characters write them to the store before open(), so the shop is
// built from them. Frames are then run by hand until the animations have ended. The helpers look
// the shop up in the running scene on each call, so cell(), side() and goToPage() work only while
// the shop is the top screen.
constexpr const char* kShuffleSound = "Sound/suffle-dragon.mp3";

class MarketTest : public shop_test::ShopTest {
protected:
    // The shop pushed over a plain screen, as the menu does.
    BallShope* open() {
        runEmptyScene();
        auto scene = BallShope::createScene();
        // ASSERT_NE needs a function that returns void, so open() records the failure, returns
        // nullptr and leaves it to the caller's own ASSERT_NE to stop the test.
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        director->pushScene(scene.get());
        frames(1);
        return shop();
    }
    // Looked up afresh each time: with the board or the plain screen on top there is no BallShope
    // in the running scene and this gives nullptr, which the back key tests rely on.
    BallShope* shop() const { return HelloWorldScene::layerOf<BallShope>(director->getRunningScene()); }
    PGBoard* board() const { return HelloWorldScene::layerOf<PGBoard>(director->getRunningScene()); }
    size_t depth() const { return director->getSceneCount(); }

    // Ownership keys count from 7709 while the cells count from 7809. Character 7809 is therefore
    // key number 100 but cell 0, and the two bases must not be mixed.
    void own(int id) { Universal::setShopUserDefKeyForValue(Universal::shopColorKey(id - 7709), true); }
    bool owned(int id) const {
        return Universal::getShopUserDefValueForKey(Universal::shopColorKey(id - 7709));
    }
    // Writes the store directly, without telling an open shop. The coin label is expected to
    // follow once the shop is opened or comes back to the top.
    void setCoins(int coins) { store()->setIntegerForKey("COIN_COUNT", coins); }

    ScrollableButton* cell(int id) const { return shop()->getCharacterButtons().at(id - 7809).get(); }
    Sprite* picture(int id) const { return cell(id)->getChildByTag<Sprite>(BallShope::kCharacterTag); }
    bool inUse(int id) const { return cell(id)->getChildByTag(BallShope::kInUseTag)->isVisible(); }
    // A picture is grey when it has left the default program state and its fragment source
    // contains the word "grey". The second test is needed because another custom shader would also
    // differ from the default.
    bool grey(int id) const {
        return picture(id)->getGLProgramState() != GLProgramState::getDefault() &&
               picture(id)->getGLProgramState()->getGLProgram()->fragmentSource().find("grey") !=
                   std::string::npos;
    }
    // Compares the picture by file name, for example "ball7812.png" for 7812. A missing sprite or
    // texture counts as not showing it.
    static bool shows(const Sprite* s, int id) {
        return s && s->getTexture() &&
               s->getTexture()->getPath().find("ball" + std::to_string(id) + ".png") != std::string::npos;
    }

    // The width of one page, and so the distance between two neighbouring resting offsets: page 2
    // rests at x = -2 * side().
    float side() const { return shop()->cellSizeOfScrollView().width; }
    // A vertical middle of the pages, on screen.
    float pagesY() const {
        ScrollView* v = shop()->getScrollView();
        return v->getPositionY() + v->getViewSize().height / 2;
    }
    // Drags the pages by dx, holds still (so there is no glide) and lets go.
    void dragAndHold(float dx) {
        // A drag to the left starts near the right edge and a drag to the right near the left
        // edge, which gives the finger room to travel. Long drags still run past the screen, as
        // with dx = -5 * side().
        const Vec2 from(dx < 0 ? 700 : 50, pagesY());
        const int steps = 30;
        input()->dispatchTouchBegan(0, from);
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            input()->dispatchTouchMoved(0, from + Vec2(dx * i / steps, 0));
            frames(1);
        }
        // The finger rests here for 20 frames before it is lifted, so the release has no speed
        // left and the page is chosen by position alone.
        frames(20);
        input()->dispatchTouchEnded(0, from + Vec2(dx, 0));
        frames(30);
    }
    // Jumps without a touch. Setting the offset only moves the container, so scrollFinished is
    // called by hand to make the shop settle on the page. The ASSERT leaves this helper only, and
    // a calling test goes on after a failure.
    void goToPage(int page) {
        shop()->getScrollView()->setContentOffset(shop()->getContentOffsetOfCell(page));
        shop()->scrollFinished(shop()->getScrollView());
        frames(20);
        ASSERT_EQ(shop()->getCurrentPage(), page);
    }
    // Sends both halves of a key press, then runs a frame so that the change of screen has taken
    // place when the caller looks at depth().
    void pressBack() {
        input()->dispatchKey(KeyCode::Back, true);
        input()->dispatchKey(KeyCode::Back, false);
        frames(1);
    }
    // Runs "Unlock any" to its end.
    void unlockAny() {
        tapNode(shop()->getUnlockButton());
        // Four seconds at 60 frames a second. With 8 locked characters the shuffle makes 16
        // flashes of 9 frames, 144 frames in all, which leaves time for the draw and what follows
        // it.
        frames(60 * 4);
    }
    std::vector<int> ownedOn(int page) const {
        std::vector<int> ids;
        // The upper limit cuts the last page short: page 3 starts at 7836 and ends at 7838, so it
        // holds 3 characters where the other pages hold 9.
        for (int id = 7809 + 9 * page; id < std::min(7809 + 9 * page + 9, 7839); ++id)
            if (owned(id)) ids.push_back(id);
        return ids;
    }
};

TEST_F(MarketTest, AFreshInstallOwnsTheFirstCharacterAndCannotAffordMore) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(depth(), 2u);
    EXPECT_TRUE(owned(7809));
    EXPECT_EQ(cell(7809)->getName(), "YES");
    EXPECT_EQ(cell(7810)->getName(), "NO");
    EXPECT_TRUE(inUse(7809));
    EXPECT_FALSE(grey(7809));
    EXPECT_TRUE(grey(7810));
    EXPECT_FLOAT_EQ(picture(7809)->getScale(), 0.9f);
    EXPECT_FLOAT_EQ(picture(7810)->getScale(), 0.7f);
    EXPECT_TRUE(shows(shop()->getStageCharacter(), 7809));
    EXPECT_EQ(shop()->getCoinCountLabel()->getString(), "50");
    EXPECT_EQ(shop()->getCharacterButtons().size(), 30u);
    // The price belongs to the page on show: pages 0 to 2 share one price and page 3 has its own.
    for (int page : {0, 1, 2, 3}) {
        SCOPED_TRACE(page);
        goToPage(page);
        EXPECT_EQ(shop()->getPriceLabel()->getString(), page == 3 ? "400" : "100");
    }
    goToPage(0);
    clearAudio();
    // A new store has 50 coins and page 0 costs 100, so this must end in the alert, with the
    // coins, the ownership and the shuffle sound untouched.
    unlockAny();
    AlertView* alert = shop()->getAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getTitle(), "No Coins!");
    EXPECT_EQ(alert->getMessage(), "You do not have enough gems to purchase.");
    EXPECT_EQ(alert->getButtonTitles(), std::vector<std::string>{"Get Gems"});
    EXPECT_FLOAT_EQ(alert->getChildByName<Label>("lblTitle")->getFontSize(), 48);
    EXPECT_FLOAT_EQ(alert->getChildByName<Label>("lblMessage")->getFontSize(), 40);
    EXPECT_EQ(Universal::getCoins(), 50);
    EXPECT_EQ(ownedOn(0), std::vector<int>{7809});
    EXPECT_EQ(effectCount(kShuffleSound), 0);
    // Its button leads to the board.
    tapNode(alert->getButtonsMenu()->getChildren().front().get());
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(depth(), 3u);
    EXPECT_EQ(effectCount("Sound/tap-reward.mp3"), 1);
}

TEST_F(MarketTest, PagesSnapToTheNearestOneAndNeverBeyondTheEnds) {
    ASSERT_NE(open(), nullptr);
    const float s = side();
    // Each row is a start page, a drag in page widths and the page expected at rest. From page 3,
    // a drag of 1.4 widths to the right leaves the offset at -1.6 widths, nearest to page 2. From
    // page 0, -2.55 widths is nearest to page 3, so one drag may cross several pages.
    struct Case {
        int from;
        float dx;
        int page;
    } cases[] = {{0, -0.4f * s, 0}, {0, -0.6f * s, 1}, {0, -1.45f * s, 1}, {0, -2.55f * s, 3},
                 {0, -5.0f * s, 3}, {3, 3.0f * s, 0},  {3, 1.4f * s, 2},   {0, 0.7f * s, 0},
                 {0, 2.0f * s, 0},  {3, -0.7f * s, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.dx / s));
        // Goes through page 0 first, so that the row does not depend on where the previous drag
        // ended.
        goToPage(0);
        goToPage(c.from);
        dragAndHold(c.dx);
        EXPECT_EQ(shop()->getCurrentPage(), c.page);
        EXPECT_NEAR(shop()->getScrollView()->getContentOffset().x, -c.page * s, 0.01);
    }
    // The table of offsets behind it: the nearest page, limited to 0-3.
    EXPECT_EQ(shop()->getCellIndexOfContentOffsetOf(Vec2(-0.49f * s, 0)), 0);
    EXPECT_EQ(shop()->getCellIndexOfContentOffsetOf(Vec2(-0.51f * s, 0)), 1);
    EXPECT_EQ(shop()->getCellIndexOfContentOffsetOf(Vec2(-9 * s, 0)), 3);
    EXPECT_EQ(shop()->getCellIndexOfContentOffsetOf(Vec2(0.7f * s, 0)), 0);  // pulled right of page 0
}

TEST_F(MarketTest, AFlingSettlesOnAPageAndATouchDuringTheGlideSnapsToo) {
    ASSERT_NE(open(), nullptr);
    const float s = side();
    drag(Vec2(700, pagesY()), Vec2(500, pagesY()), 4);  // quick: it glides on
    ScrollView* view = shop()->getScrollView();
    ASSERT_TRUE(view->isMoving());
    frames(3);
    input()->dispatchTouchBegan(0, Vec2(375, pagesY()));  // stops the glide
    // The page is read while the finger is still down. The release must then snap to this same
    // page, not to one the stopped glide was heading for.
    const int page = shop()->getCurrentPage();
    input()->dispatchTouchEnded(0, Vec2(375, pagesY()));
    frames(30);
    EXPECT_EQ(shop()->getCurrentPage(), page);
    EXPECT_NEAR(view->getContentOffset().x, -page * s, 0.01);

    drag(Vec2(700, pagesY()), Vec2(100, pagesY()), 6);
    frames(240);
    EXPECT_FALSE(view->isMoving());
    EXPECT_NEAR(view->getContentOffset().x, -shop()->getCurrentPage() * s, 0.01);
    // The exact page depends on how far the glide carries, so only leaving page 0 is required
    // here; the check above it proves that the view rests on a page boundary.
    EXPECT_GE(shop()->getCurrentPage(), 1);
}

TEST_F(MarketTest, ADragThatStartsOnACharacterScrollsAndDoesNotChooseIt) {
    // The character has to be owned, or a tap on it would choose nothing and the test would pass
    // without proving anything.
    own(7810);
    ASSERT_NE(open(), nullptr);
    // 40 steps of about 11 x scale, and 400 of about 1 x scale (no step
    // alone looks like a drag): both scroll, neither chooses.
    for (int steps : {40, 400}) {
        SCOPED_TRACE(steps);
        goToPage(0);
        const Vec2 at = worldOf(cell(7810));
        drag(at, at - Vec2(side() * 0.8f, 0), steps);  // slow enough not to glide past page 1
        frames(240);
        // The choice lives in two places, the static selectedPngNo and the stored id, and neither
        // may change.
        EXPECT_EQ(Universal::selectedPngNo, 7809);
        EXPECT_EQ(Universal::getSelectedBallCharacterId(), 7809);
        EXPECT_EQ(shop()->getCurrentPage(), 1);
    }
    EXPECT_FALSE(sent("gaeMarket_ChooseProduct_7810"));
}

TEST_F(MarketTest, ChoosingAnOwnedCharacterStoresItAndTheNextRunUsesIt) {
    own(7812);
    ASSERT_NE(open(), nullptr);
    tapNode(cell(7811));  // locked: nothing
    EXPECT_EQ(Universal::selectedPngNo, 7809);
    tapNode(cell(7812));
    EXPECT_EQ(Universal::selectedPngNo, 7812);
    EXPECT_EQ(Universal::getSelectedBallCharacterId(), 7812);
    EXPECT_TRUE(sent("gaeMarket_ChooseProduct_7812"));
    EXPECT_TRUE(inUse(7812));
    EXPECT_FALSE(inUse(7809));
    // Lets the change of the stage picture finish, so that the new character is checked at full
    // opacity.
    frames(15);
    EXPECT_TRUE(shows(shop()->getStageCharacter(), 7812));
    EXPECT_EQ(shop()->getStageCharacter()->getOpacity(), 255);

    pressBack();
    EXPECT_EQ(depth(), 1u);
    EXPECT_TRUE(sent("gaeMarket_BackKey"));
    // The game scene is built but not pushed. It is enough to see that the first ball in the
    // holder takes its picture from the stored choice.
    auto run = GameScene::createScene();
    auto* game = HelloWorldScene::layerOf<GameScene>(run.get());
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(game->getBallHolder()->getChildren().empty());
    EXPECT_TRUE(shows(dynamic_cast<Sprite*>(game->getBallHolder()->getChildren().front().get()), 7812));
}

TEST_F(MarketTest, UnlockAnySpendsThePriceOnOneLockedCharacterOfThePageOnShow) {
    // The expected prices show that a purchase doubles only the price of its own kind. A buy on
    // pages 0 to 2 takes 100 to 200 and leaves the other price at 400, while a buy on page 3 takes
    // 400 to 800 and leaves 100 alone. The characters in ownedBefore lie on the row's own page,
    // which the check of the other pages relies on.
    struct Case {
        uint32_t seed;
        int page;
        int coins;
        std::vector<int> ownedBefore;
        int price, nextPrice, nextVip;
    } cases[] = {
        {1, 0, 150, {}, 100, 200, 400},
        {2, 0, 150, {}, 100, 200, 400},
        {7, 1, 300, {7818, 7822}, 100, 200, 400},
        {8, 2, 1000, {7827, 7828, 7829, 7830, 7831, 7832, 7833, 7834}, 100, 200, 400},  // the last locked
        {3, 3, 400, {}, 400, 100, 800},
        {4, 3, 900, {7836, 7838}, 400, 100, 800},  // the last legendary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " page " + std::to_string(c.page));
        // Restarts the fixture inside the test so that coins, prices and ownership from one row do
        // not reach the next. The calls stay paired, because the framework's own SetUp came before
        // the first and its TearDown follows the last.
        TearDown();
        SetUp();
        Random::instance().seed(c.seed);
        for (int id : c.ownedBefore) own(id);
        setCoins(c.coins);
        ASSERT_NE(open(), nullptr);
        goToPage(c.page);
        std::vector<int> before = ownedOn(c.page);
        // Counted from ownership after opening, so the first character is included: page 0 starts
        // with 8 locked, not 9.
        const int locked = (c.page == 3 ? 3 : 9) - static_cast<int>(before.size());
        clearAudio();
        // Drops the calls made while opening and changing pages, so the event list checked below
        // holds only those of the unlock.
        host->calls.clear();
        unlockAny();
        EXPECT_EQ(shop()->getAlert(), nullptr);
        // Exactly one more character, of this page.
        std::vector<int> after = ownedOn(c.page);
        ASSERT_EQ(after.size(), before.size() + 1);
        int bought = 0;
        // The draw is random, so the bought character is found as the one id that is new in the
        // list. No check depends on which id a seed gives.
        for (int id : after)
            if (std::find(before.begin(), before.end(), id) == before.end()) bought = id;
        for (int page = 0; page < 4; ++page)
            if (page != c.page) {
                // Only 7809 is owned elsewhere, by default, so page 0 has one character and the
                // others none.
                EXPECT_EQ(ownedOn(page).size(), page == 0 ? 1u : 0u);
            }
        EXPECT_EQ(Universal::getCoins(), c.coins - c.price);
        EXPECT_EQ(shop()->getCoinCountLabel()->getString(), std::to_string(c.coins - c.price));
        EXPECT_EQ(Universal::getPurchasePrice(), c.nextPrice);
        EXPECT_EQ(Universal::getVipPurchasePrice(), c.nextVip);
        EXPECT_EQ(Universal::getSelectedBallCharacterId(), bought);
        EXPECT_EQ(cell(bought)->getName(), "YES");
        EXPECT_FALSE(grey(bought));
        EXPECT_TRUE(inUse(bought));
        EXPECT_FALSE(inUse(7809));
        EXPECT_TRUE(shows(shop()->getStageCharacter(), bought));
        // 2n flashes then the draw, each with the shuffle sound.
        EXPECT_EQ(effectCount(kShuffleSound), 2 * locked + 1);
        EXPECT_EQ(effectCount("Sound/unlock-random-dragon.mp3"), 1);
        EXPECT_EQ(events(), (std::vector<std::string>{"gaeMarket_Unlock_" + std::to_string(c.price),
                                                      "gaeMarket_ChooseProduct_" + std::to_string(bought)}));
        EXPECT_EQ(shop()->getShuffleCount(), 0);
    }
}

TEST_F(MarketTest, TheShuffleFlashesOnlyCandidatesOneEveryFifteenHundredths) {
    setCoins(150);
    ASSERT_NE(open(), nullptr);
    tapNode(shop()->getUnlockButton());
    std::vector<int> flashFrames;
    std::set<int> flashed;
    // Remembers the previous frame for each cell, so a flash is counted once, when its mark
    // appears, and not again for each frame it stays visible.
    bool wasShown[30] = {};
    for (int f = 0; f < 200; ++f) {
        frames(1);
        for (int i = 0; i < 30; ++i) {
            const bool shown =
                shop()->getCharacterButtons()[i]->getChildByTag(BallShope::kShuffleTag)->isVisible();
            if (shown && !wasShown[i]) {
                flashFrames.push_back(f);
                flashed.insert(7809 + i);
            }
            wasShown[i] = shown;
        }
    }
    // 7809 is owned, which leaves 8 candidates, and each accounts for two flashes. The 200 frames
    // watched are more than the 144 these take.
    ASSERT_EQ(flashFrames.size(), 16u);
    // 9 frames at 60 a second are 0.15 s.
    for (size_t i = 1; i < flashFrames.size(); ++i) EXPECT_EQ(flashFrames[i] - flashFrames[i - 1], 9);
    for (int id : flashed) EXPECT_TRUE(id >= 7810 && id <= 7817) << id;
    EXPECT_EQ(Universal::getCoins(), 50);
}

TEST_F(MarketTest, TooFewCoinsOrAFullPageSpendNothing) {
    for (int id = 7809; id <= 7817; ++id) own(id);
    // Enough for page 0 at 100 but one short of page 3 at 400. On page 0 it is therefore the full
    // page, not the money, that stops the purchase.
    setCoins(399);
    ASSERT_NE(open(), nullptr);
    unlockAny();  // page 0 is full: nothing at all
    EXPECT_EQ(shop()->getAlert(), nullptr);
    EXPECT_EQ(effectCount(kShuffleSound), 0);
    goToPage(3);  // 400 a legendary character
    unlockAny();
    ASSERT_NE(shop()->getAlert(), nullptr);
    EXPECT_EQ(Universal::getCoins(), 399);
    EXPECT_TRUE(ownedOn(3).empty());
    EXPECT_EQ(Universal::getVipPurchasePrice(), 400);
    EXPECT_EQ(effectCount(kShuffleSound), 0);
}

TEST_F(MarketTest, TheUnlockButtonPulsesOnlyWhenABuyIsPossible) {
    // Exactly the price of page 0, so a balance equal to the price must count as enough.
    setCoins(100);
    ASSERT_NE(open(), nullptr);
    EXPECT_NE(shop()->getUnlockButton()->getActionByTag(BallShope::kUnlockPulseTag), nullptr);
    goToPage(3);
    EXPECT_EQ(shop()->getUnlockButton()->getActionByTag(BallShope::kUnlockPulseTag), nullptr);
    // Stopping the pulse must also put the colour back, or the button would stay at whatever shade
    // the action had reached.
    EXPECT_EQ(shop()->getUnlockButton()->getColor(), Color3B::white());
}

TEST_F(MarketTest, TheBoardButtonPulsesWithThreeKeysEachTimeTheShopComesBack) {
    PGBoard::setUnlockedKeysAmount(3);
    ASSERT_NE(open(), nullptr);
    EXPECT_NE(shop()->getWatchButton()->getActionByTag(BallShope::kWatchPulseTag), nullptr);
    tapNode(shop()->getWatchButton());
    ASSERT_NE(board(), nullptr);
    // Changed while the board covers the shop, so the shop can only show the new values by reading
    // them again when it returns.
    PGBoard::setUnlockedKeysAmount(1);
    setCoins(77);
    pressBack();
    ASSERT_NE(shop(), nullptr);
    EXPECT_EQ(shop()->getWatchButton()->getActionByTag(BallShope::kWatchPulseTag), nullptr);
    EXPECT_EQ(shop()->getWatchButton()->getOpacity(), 255);
    EXPECT_EQ(shop()->getCoinCountLabel()->getString(), "77");
}

TEST_F(MarketTest, TheCrossAndTheBackKeyPopToTheScreenThatOpenedTheShop) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        if (round == 0)
            ASSERT_NE(open(), nullptr);
        else {
            // The temporary pointer ends with this statement, and from then on the director's
            // stack keeps the scene alive.
            director->pushScene(BallShope::createScene().get());
            frames(1);
        }
        ASSERT_EQ(depth(), 2u);
        // Odd rounds leave by the cross. Even rounds go through the board and need two back
        // presses, each of which must pop exactly one screen.
        if (round % 2) {
            tapNode(shop()->getCrossButton());
            EXPECT_GE(effectCount("Sound/market-cross.mp3"), 1);
        } else {
            tapNode(shop()->getWatchButton());
            ASSERT_EQ(depth(), 3u);
            pressBack();  // the board
            EXPECT_EQ(depth(), 2u);
            pressBack();  // the shop
        }
        EXPECT_EQ(depth(), 1u);
        // The shop is no longer the running scene, so the lookup finds nothing.
        EXPECT_EQ(shop(), nullptr);
    }
}

TEST_F(MarketTest, BadStoredValuesKeepTheShopPlayable) {
    store()->setIntegerForKey("selectedBallCharacterId", 9999);       // no such character
    store()->setIntegerForKey("purchasePrice", -300);                 // would pay the player
    store()->setIntegerForKey("vipPurchasePrice", INT_MAX / 2 + 10);  // doubling would overflow
    setCoins(INT_MAX);
    // The static copy is set by hand from the stored id before the shop opens, so that the bad id
    // goes through the same getter.
    Universal::selectedPngNo = Universal::getSelectedBallCharacterId();
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(shows(shop()->getStageCharacter(), 7809));  // the default's picture
    // The negative stored price is replaced by the default 100, and the purchase below doubles
    // that to 200.
    EXPECT_EQ(shop()->getPriceLabel()->getString(), "100");
    unlockAny();
    EXPECT_EQ(Universal::getCoins(), INT_MAX - 100);
    EXPECT_EQ(Universal::getPurchasePrice(), 200);
    goToPage(3);
    unlockAny();
    EXPECT_EQ(Universal::getCoins(), INT_MAX - 100 - (INT_MAX / 2 + 10));
    // The stored price is large but valid, so it is charged in full. Twice 1073741833 would be
    // 2147483666, which is 19 over INT_MAX, so the next price stops at INT_MAX.
    EXPECT_EQ(Universal::getVipPurchasePrice(), INT_MAX);
    EXPECT_EQ(ownedOn(3).size(), 1u);

    store()->setIntegerForKey("COIN_COUNT", -40);  // below zero
    pressBack();
    ASSERT_NE(open(), nullptr);
    // A negative balance is shown as it is stored, yet it cannot buy and is not changed by the
    // attempt.
    EXPECT_EQ(shop()->getCoinCountLabel()->getString(), "-40");
    unlockAny();
    EXPECT_NE(shop()->getAlert(), nullptr);
    EXPECT_EQ(Universal::getCoins(), -40);
}

}  // namespace
