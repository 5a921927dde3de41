// The Best Reward board in `none` mode: the weighted prize order, one key per
// box and never below zero, the coins stored and counted up, the refused
// taps while a box opens, the video refill, "Unlock Ball" after nine boxes,
// the no-video path and leaving.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"
#include "game/shop/AlertView.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
#include "test_shop_support.h"

using namespace engine;

namespace {

// The cases play the board with taps and frames on top of the shop scene, then compare three
// places that must agree: the store, the board's own state and what is shown. A tap on a closed
// box spends a key and stores the coins at once, while the opening and the counter run on over
// later frames, so a case must let frames pass before it reads the label or taps again. Without a
// key, the same tap leads to a video or an alert. Keys and coins are stored before the scenes are
// made.
class BoardTest : public shop_test::ShopTest {
protected:
    // The board pushed over the shop, as the shop does.
    PGBoard* open(int keys, int coins = 50) {
        // Both amounts are written first so that the shop and the board start from them.
        PGBoard::setUnlockedKeysAmount(keys);
        store()->setIntegerForKey("COIN_COUNT", coins);
        // The empty scene is the bottom of the stack, with the shop second and the board third.
        // Leaving the board therefore leaves two scenes.
        runEmptyScene();
        director->pushScene(BallShope::createScene().get());
        // The pushed scene needs a frame to become the running one before the next is pushed over
        // it.
        frames(1);
        director->pushScene(PGBoard::createScene().get());
        frames(1);
        return board();
    }
    // Looked up from the running scene on each call, so a case does not hold on to a board that
    // has been left.
    PGBoard* board() const { return HelloWorldScene::layerOf<PGBoard>(director->getRunningScene()); }
    BallShope* shop() const { return HelloWorldScene::layerOf<BallShope>(director->getRunningScene()); }
    // Finds an alert among the board's direct children. Null means that none is open, and the
    // board itself must be running.
    AlertView* alert() const {
        for (const auto& c : board()->getChildren())
            if (auto* a = dynamic_cast<AlertView*>(c.get())) return a;
        return nullptr;
    }
    void tapBox(int i) { tapNode(board()->getItem(i)); }
    // A tap and the whole opening (0.85 s + 0.5 s) and the counter.
    void openBox(int i) {
        tapBox(i);
        // Three seconds: the opening takes 1.35 s, which leaves 1.65 s for the counter to finish.
        frames(60 * 3);
    }
    std::vector<int> order() const {
        std::vector<int> coins;
        for (const auto& r : board()->getRewardItems()) coins.push_back(r.coins);
        return coins;
    }
    // State -1 is a closed box; an opened one reads 1.
    bool closed(int i) const { return board()->getBoxes()[i].state == -1; }
};

TEST_F(BoardTest, ThePrizeOrderIsAWeightedShuffleOfTheTable) {
    ASSERT_NE(open(0), nullptr);
    std::vector<int> sortedTable;
    for (const auto& p : PGBoard::kPrizes) sortedTable.push_back(p.coins);
    std::sort(sortedTable.begin(), sortedTable.end());
    int bestLast = 0, smallestFirst = 0, smallestLast = 0;
    const int runs = 400;
    for (int n = 0; n < runs; ++n) {
        // Fixed seeds, 1000 to 1399, make the statistics below come out the same on each run.
        Random::instance().seed(1000 + n);
        board()->loadAllData();
        const auto& items = board()->getRewardItems();
        std::vector<int> coins = order();
        std::vector<int> sorted = coins;
        std::sort(sorted.begin(), sorted.end());
        // Comparing sorted copies checks the contents without the order: 2 + 3 + 5 + 8 + 10 + 10 +
        // 12 + 15 + 35 = 100.
        ASSERT_EQ(sorted, sortedTable);  // every prize once: 100 coins in all
        int draws = 0;
        for (size_t j = 0; j < items.size(); ++j) {
            draws += items[j].draws;
            EXPECT_FALSE(items[j].collected);
            if (j) {
                // Equal counts are allowed, as two prizes can be drawn equally often.
                EXPECT_GE(items[j - 1].draws, items[j].draws);  // most drawn first
            }
        }
        EXPECT_LE(draws, 461);
        // Each of the 461 draws adds one to some prize unless it is lost, so the sum is 461 less
        // the lost draws. This bound leaves room for 21 of them in one visit.
        EXPECT_GE(draws, 440);  // only a draw of 461 counts for none
        // The comparison counts as 0 or 1, so each line tallies the runs in which it held.
        bestLast += coins.back() == 35;
        smallestFirst += coins.front() == 2;
        smallestLast += coins.back() == 2;
    }
    // The weighting shows: the 35-coin prize (weight 20, tied with 15) comes
    // last about half the time, the 2-coin prize (weight 90, against 80 for the
    // 3-coin one) first most of the time, and never last.
    EXPECT_GT(bestLast, runs * 35 / 100);
    EXPECT_LT(bestLast, runs * 65 / 100);
    EXPECT_GT(smallestFirst, runs * 60 / 100);
    EXPECT_EQ(smallestLast, 0);
    // Given seeds give these orders (the shared source's draws, 461 a visit).
    struct Pinned {
        uint32_t seed;
        std::vector<int> coins;
    } pinned[] = {{1, {2, 3, 5, 10, 8, 12, 10, 35, 15}},  // 15 and 35 share their weight
                  {20240601, {2, 3, 5, 8, 10, 10, 12, 15, 35}}};
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.seed);
        // Seeded directly before loading: any other draw from the shared source in between would
        // shift the sequence and change the order.
        Random::instance().seed(p.seed);
        board()->loadAllData();
        EXPECT_EQ(order(), p.coins);
    }
    // The same seed draws the same order.
    Random::instance().seed(77);
    board()->loadAllData();
    const std::vector<int> first = order();
    Random::instance().seed(77);
    board()->loadAllData();
    EXPECT_EQ(order(), first);
}

TEST_F(BoardTest, EachBoxCostsAKeyAndGivesTheNextPrize) {
    ASSERT_NE(open(2, 50), nullptr);
    // Prizes belong to the order of opening and not to a box: the first box opened, here 7, gets
    // prizes[0], and box 0 later gets prizes[1].
    const std::vector<int> prizes = order();
    EXPECT_EQ(board()->getKeysHeld(), 2);
    EXPECT_TRUE(board()->getKeyBar()->isVisible());
    EXPECT_FALSE(board()->getWatchAdsButton()->isVisible());
    clearAudio();
    tapBox(7);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 1);
    // The coins are in the store before the opening has played, so leaving in the middle of it
    // does not lose them.
    EXPECT_EQ(Universal::getCoins(), 50 + prizes[0]);  // stored at once
    // Input is locked during the opening; otherwise the next two taps could spend the second key.
    EXPECT_FALSE(board()->isInputEnabled());
    tapBox(3);  // refused while the box opens
    tapBox(7);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 1);
    frames(60 * 3);
    EXPECT_TRUE(board()->isInputEnabled());
    EXPECT_EQ(board()->getBoxes()[7].coins, prizes[0]);
    EXPECT_EQ(board()->getBoxes()[7].state, 1);
    EXPECT_TRUE(closed(3));
    EXPECT_EQ(board()->getCoinCountLabel()->getString(), std::to_string(50 + prizes[0]));
    EXPECT_EQ(board()->getDisplayedCoins(), 50 + prizes[0]);
    // One opening gives exactly these three sounds, so the two refused taps were silent as well.
    EXPECT_EQ(effects(), (std::vector<std::string>{"Sound/tap-reward.mp3", "Sound/box-open.mp3",
                                                   "Sound/jump-reward-open.mp3"}));
    EXPECT_TRUE(sent("gaeBestReward_ItemClicked"));
    // The tap is ignored because the box is open, not because input is locked, which ended above.
    tapBox(7);  // an open box takes no key
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 1);

    openBox(0);  // the last key: the bar makes way for the video button
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 0);
    EXPECT_EQ(Universal::getCoins(), 50 + prizes[0] + prizes[1]);
    EXPECT_FALSE(board()->getKeyBar()->isVisible());
    EXPECT_TRUE(board()->getWatchAdsButton()->isVisible());
}

TEST_F(BoardTest, WithoutKeysATapOffersAVideoAndTheBoxStaysClosed) {
    struct Case {
        bool online;
        const char* message;
    } cases[] = {{false, "You are now offline. Enable internet connection to get rewards."},
                 {true, "Please wait. Ad is loading..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        // The host's answer about the connection decides only the message; in both cases no video
        // is ready.
        host->bools["ApplicationManager.isConnectedToInternet"] = c.online;
        ASSERT_NE(open(0), nullptr);
        // Cleared after opening, so that the exact list of events below holds only what the tap
        // sent.
        host->calls.clear();
        clearAudio();
        tapBox(4);
        EXPECT_TRUE(closed(4));
        EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 0);
        EXPECT_EQ(Universal::getCoins(), 50);
        EXPECT_EQ(effects(), std::vector<std::string>{"Sound/tap-reward.mp3"});
        EXPECT_EQ(events(), std::vector<std::string>{"gaeBestReward_AdsWatchClicked"});
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->getTitle(), "WATCH AD");
        EXPECT_EQ(alert()->getMessage(), c.message);
        // With no delegate, closing the alert reports to nobody and just removes it.
        EXPECT_EQ(alert()->getDelegate(), nullptr);
        tapNode(alert()->getButtonsMenu()->getChildren().front().get());
        EXPECT_EQ(alert(), nullptr);
        // The video button does the same.
        tapNode(board()->getWatchAdsButton());
        // The alert had been closed before this tap, so a new one must have been made.
        EXPECT_NE(alert(), nullptr);
    }
}

TEST_F(BoardTest, AReadyVideoIsShownWithTheBoardAsItsDelegate) {
    ASSERT_NE(open(0), nullptr);
    // These lines make a video available: ads are marked ready, the running type is the rewarded
    // one, and the host says that it is loaded. The tap then shows it instead of an alert.
    GameApplication::sharedApplication()->adsReady = true;
    VideoAdsManager* ads = VideoAdsManager::sharedManager();
    ads->runningAdType = VideoAdsManager::FBAN_REWARDED;
    host->bools["FBAudienceNetworkManager.isRewardedAdLoaded"] = true;
    host->calls.clear();
    tapBox(0);
    // Showing the video does not open the box; the player gets keys afterwards and taps again.
    EXPECT_TRUE(closed(0));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(GameApplication::sharedApplication()->videoAdSource, "PGBoard");
    EXPECT_FALSE(ads->closeHandled);
    // The manager holds the board as its delegate, so that the end of the video can be reported
    // back to it.
    EXPECT_EQ(ads->delegate, board());
    EXPECT_EQ(host->callsTo("FBAudienceNetworkManager.showRewardedAd").size(), 1u);
    const std::vector<std::string> sentEvents = events();
    // Asserted before indexing, so a shorter list stops the case instead of being read past its
    // end.
    ASSERT_GE(sentEvents.size(), 2u);
    EXPECT_EQ(sentEvents[0], "gaeBestReward_AdsWatchClicked");
    EXPECT_EQ(sentEvents[1], "gaeBestReward_AdsWatched");
    // Leaving the board while the video is out: the reward finds no one.
    tapNode(board()->getCrossButton());
    // The board must withdraw itself on leaving, or the manager would later call a board that is
    // gone.
    EXPECT_EQ(ads->delegate, nullptr);
}

TEST_F(BoardTest, ACompletedVideoRefillsTheKeysToThree) {
    for (int held : {0, 1, 2, 3}) {
        SCOPED_TRACE(held);
        // The fixture is torn down and built again by hand, giving each key count a fresh store
        // and board within one test.
        TearDown();
        SetUp();
        ASSERT_NE(open(held), nullptr);
        // The stored completion flag decides, not the call: without it the key count stays as it
        // was.
        board()->provideContentForViewAdd("rewarded Add");  // not watched to the end: nothing
        EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), held);
        store()->setBoolForKey(res::kIsAdWatchCompleted, true);
        board()->provideContentForViewAdd("rewarded Add");
        // The count is filled up to 3, not raised by 3: one key held gains two, and three held
        // gain none.
        EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 3);
        EXPECT_EQ(board()->getKeysHeld(), 3);
        // Taking the reward clears the flag, so a repeated call finds nothing to give. The
        // fallback of true shows that false was really stored.
        EXPECT_FALSE(store()->getBoolForKey(res::kIsAdWatchCompleted, true));
        EXPECT_TRUE(sent("gaeBestReward_AdsWatchCompleted"));
        // The reward is taken once.
        board()->provideContentForViewAdd("rewarded Add");
        EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 3);
    }
}

TEST_F(BoardTest, NineBoxesGiveExactlyOneHundredCoinsThenUnlockBallGoesBackToTheShop) {
    ASSERT_NE(open(3, 50), nullptr);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // Checked before each box, so the button must still be hidden with eight boxes open.
        EXPECT_FALSE(board()->getUnlockBallButton()->isVisible());
        // Three keys last for boxes 0 to 2, so refills come at i = 3 and i = 6, and 3 + 3 + 3 pays
        // for all nine.
        if (board()->getKeysHeld() == 0) {
            store()->setBoolForKey(res::kIsAdWatchCompleted, true);
            board()->provideContentForViewAdd("rewarded Add");
        }
        // Opened from the last box to the first, since the total must not depend on which box is
        // tapped.
        openBox(8 - i);
    }
    EXPECT_TRUE(board()->isCollectCompleted());
    EXPECT_EQ(Universal::getCoins(), 150);
    EXPECT_EQ(board()->getCoinCountLabel()->getString(), "150");
    EXPECT_TRUE(sent("gaeBestReward_AllItemsCollected"));
    EXPECT_TRUE(sent("gaeBestReward_BestItemClicked"));
    EXPECT_TRUE(board()->getUnlockBallButton()->isVisible());
    EXPECT_FALSE(board()->getKeyBar()->isVisible());
    // No keys are left at this point, which would normally bring up the video button, but a
    // finished board has nothing to offer a video for.
    EXPECT_FALSE(board()->getWatchAdsButton()->isVisible());
    clearAudio();
    tapNode(board()->getUnlockBallButton());
    ASSERT_NE(shop(), nullptr);
    EXPECT_EQ(director->getSceneCount(), 2u);
    EXPECT_EQ(effects(), std::vector<std::string>{"click.mp3"});
    // The shop was built when 50 coins were stored, so it has to refresh its label when it comes
    // back.
    EXPECT_EQ(shop()->getCoinCountLabel()->getString(), "150");
}

TEST_F(BoardTest, TheCounterClosesAQuarterOfTheGapEveryTwentiethOfASecond) {
    ASSERT_NE(open(0, 0), nullptr);
    Label* label = board()->getCoinCountLabel();
    struct Case {
        int from, to;
        // The step is a quarter of the gap, rounded down but at least 1. From 0 to 10: 10/4 gives
        // 2, 8/4 gives 2 again, then 6/4 gives 1, and from a gap of 3 the minimum of 1 carries it
        // to the end. Counting down mirrors this.
        std::vector<std::string> shown;
    } cases[] = {{0, 10, {"2", "4", "5", "6", "7", "8", "9", "10"}},
                 {10, 0, {"8", "6", "5", "4", "3", "2", "1", "0"}},
                 {0, 0, {"0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // A text that no count produces, so that even the 0 to 0 case shows whether the label was
        // written.
        label->setString("x");
        board()->showResourceValueIncremental(3, label, c.from, c.to);
        // Read before any frame has run: the first step is taken inside the call itself, so the
        // list starts at 2 and not at 0.
        std::vector<std::string> seen{label->getString()};
        for (int f = 0; f < 60; ++f) {
            frames(1);
            // Only changes are kept, because a value stays on screen for several frames.
            if (label->getString() != seen.back()) seen.push_back(label->getString());
        }
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ(board()->getDisplayedCoins(), c.to);
    }
}

TEST_F(BoardTest, LeavingAndComingBackShowsNineClosedBoxes) {
    ASSERT_NE(open(2), nullptr);
    openBox(0);
    frames(60);
    clearAudio();
    input()->dispatchKey(KeyCode::Back, true);
    input()->dispatchKey(KeyCode::Back, false);
    frames(1);
    ASSERT_NE(shop(), nullptr);
    EXPECT_TRUE(sent("gaeBestReward_BackKey"));
    EXPECT_EQ(effects(), std::vector<std::string>{"click.mp3"});
    director->pushScene(PGBoard::createScene().get());
    frames(1);
    // Opened boxes are not remembered between visits, but the key spent on one is: 2 - 1 leaves
    // the single key checked below.
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(closed(i));
    EXPECT_EQ(board()->getKeysHeld(), 1);
    // A key count stored below zero reads as none.
    tapNode(board()->getCrossButton());
    // Written past the clamping in addUnlockedKeysAmount, to see how the board copes with such a
    // value.
    PGBoard::setUnlockedKeysAmount(-3);
    director->pushScene(PGBoard::createScene().get());
    frames(1);
    EXPECT_EQ(board()->getKeysHeld(), 0);
    // With a count of -3 read as 0, the tap must take the no-key path and offer a video.
    tapBox(2);
    EXPECT_TRUE(closed(2));
    EXPECT_NE(alert(), nullptr);
}

}  // namespace
