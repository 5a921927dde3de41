#pragma once
// The character shop ("Market"): the 30 characters on four pages swiped
// horizontally, owned ones in colour and choosable, locked ones grey. "Unlock
// any" spends coins on a random locked character of the page on show after a
// short shuffle; the second button leads to the Best Reward board. The menu
// and the game-over screen push the shop as a screen of its own; the back key
// and the cross pop back to the screen that pushed it.
//
// Cells are scrollable buttons tagged with the shop slot (100 to 129), named
// "YES" when owned and "NO" when locked, with children tagged 500 (the
// character), 501 (the shuffle highlight) and 502 (the in-use highlight).

#include <string>
#include <vector>

#include "engine/ui/ScrollView.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shop/AlertView.h"
#include "game/shop/ScrollableButton.h"
#include "game/shop/StorePanel.h"

namespace engine {
class Scene;
}  // namespace engine

// A video-ad delegate that keeps the default (empty) reaction.
class BallShope : public StorePanel,
                  public VideoAdsDelegate,
                  public engine::ScrollViewDelegate,
                  public AlertViewDelegate {
public:
    // ---- the catalogue -------------------------------------------------------------
    static constexpr int animationIdStartNo = 7809, totalDragonNo = 30, totalCellNo = 4, perCellDragonNo = 9;
    static constexpr int itemVip[4] = {1, 1, 1, 2};
    static constexpr int purchaseIncrease = 100;
    // Shop slot of a character id (its button tag and stored flag number).
    static constexpr int slotForId(int id) { return id - 7709; }
    static constexpr int lastId() { return animationIdStartNo + totalDragonNo - 1; }
    // Page of a position in the list of cells (id - 7809).
    static constexpr int pageOfIndex(int index) { return index / perCellDragonNo; }

    // Cell children.
    static constexpr int kCharacterTag = 500, kShuffleTag = 501, kInUseTag = 502;
    static constexpr const char* kOwned = "YES";
    static constexpr const char* kLocked = "NO";
    static constexpr const char* kFont = "KOMIKAX.ttf";

    // A new screen holding one shop (its first child); null when it cannot be built.
    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<BallShope> create();
    bool init() override;
    // Each time the shop comes on screen: coins, the board button's pulse.
    void onEnter() override;

    int getPurchasePrice() const;
    // The price of a cell's own page (ordinary or legendary).
    int purchasePriceForIndex(int index) const;
    engine::Size cellSizeOfScrollView() const;
    engine::Vec2 getContentOffsetOfCell(int i) const;
    int getCellIndexOfContentOffsetOf(engine::Vec2 offset) const;

    void menuItemCallBack(ScrollableButton* cell);
    void purchaseItemCallBack(engine::Ref* sender);
    void unlockRandom(float dt);
    void itemPurchase(ScrollableButton* cell);
    void videoItemCallBack(engine::Ref* sender);
    void alertViewCallBack(int alertTag, int buttonIndex) override;
    // The glide after a drag came to rest, or a new touch stopped it: snap to the nearest page.
    void scrollFinished(engine::ScrollView* view);
    void checkPurchaseButtonHighlight();
    void setcharacter();
    void highLightSelectedButton();
    void unhighLightSelectedButton();
    void unlockAniamtion(ScrollableButton* cell);
    void onBackKey();

    // engine::ScrollViewDelegate
    void scrollViewDidStop(engine::ScrollView* view) override { scrollFinished(view); }
    void scrollViewGlideInterrupted(engine::ScrollView* view) override { scrollFinished(view); }

    // ---- read access (tests) ---------------------------------------------------------
    int getCurrentPage() const { return currentPage; }
    int getShuffleCount() const { return shuffleCount; }
    int getShuffleSteps() const { return shuffleSteps; }
    const std::vector<engine::RefPtr<ScrollableButton>>& getCharacterButtons() const {
        return characterButtons;
    }
    const std::vector<engine::RefPtr<ScrollableButton>>& getUnlockCandidates() const {
        return unlockCandidates;
    }
    engine::ScrollView* getScrollView() const { return _scrollView.get(); }
    engine::MenuItem* getUnlockButton() const { return unlockButton.get(); }
    engine::MenuItem* getWatchButton() const { return watchButton.get(); }
    engine::Label* getPriceLabel() const { return priceLabel.get(); }
    engine::Label* getCoinCountLabel() const { return coinCountLabel.get(); }
    engine::Sprite* getStageCharacter() const { return stageCharacter.get(); }
    engine::Sprite* getStage() const { return stagePicture; }
    float getStageLift() const { return stageLift; }
    // The share of the stage character's height that may stand behind the
    // pages' top edge (its bottom rim, as on a phone).
    static constexpr float kStageDipShare = 0.1f;
    AlertView* getAlert() const;

    // Action tags of the pulses.
    static constexpr int kUnlockPulseTag = 11, kWatchPulseTag = 12;

protected:
    // The removal (the panel kit's pops the shop's screen): the scrolling
    // view's delegate goes first, the cells are let go last.
    void beforeRemoval() override;
    void afterRemoval() override;

private:
    void loadTitleLabel();
    void checKfirstProduct();
    void loadScrollView();
    // One page of the scroll view centred at `centre` in `container`, with
    // its cells (false: no page picture, so no pages at all).
    bool addPage(engine::Node* container, int index, engine::Vec2 centre);
    // A character's cell at `at` on `page`: the shuffle and in-use marks
    // (hidden), the character (greyed while locked), the tap.
    void addCharacterCell(engine::Node* page, int slot, engine::Vec2 at, bool legendary);
    void loadPurchaseButton();
    void loadBallLabel();
    void showNoCoinsAlert(bool largeTitle);
    void pushBoard();
    // The cells of the page on show: [first, last).
    void currentPageRange(int* first, int* last) const;
    ScrollableButton* cellOfId(int id) const;

    int currentPage = 0;
    int shuffleCount = 0;
    int shuffleSteps = 0;
    std::vector<engine::RefPtr<ScrollableButton>> characterButtons;
    std::vector<engine::RefPtr<ScrollableButton>> unlockCandidates;
    engine::RefPtr<engine::ScrollView> _scrollView;
    engine::RefPtr<engine::MenuItem> unlockButton, watchButton;
    engine::RefPtr<engine::Label> priceLabel, coinCountLabel;
    engine::RefPtr<engine::Sprite> stageCharacter;
    // The stage picture, and how far stage and character are raised above
    // their phone place so that the pages do not cover the character.
    engine::Sprite* stagePicture = nullptr;
    float stageLift = 0;
    // The pages' top edge in the shop's coordinates.
    float pagesTop() const;
};
