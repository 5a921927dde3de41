#pragma once
// The Best Reward board: nine closed boxes that hold 100 coins together.
// Opening a box costs one key (at most three are held); whichever box is
// tapped gives the next prize of an order drawn, weighted, each time the
// board opens, so the small prizes tend to come first and the 35-coin best
// reward last. With no key a tap offers a rewarded video, which refills the
// keys to three. When all nine are open, "Unlock Ball" goes back to the
// shop. The shop pushes the board as a screen of its own; closing pops back.
//
// The key count (stored "puzzleGameUnlockedKeysAmount") and its static
// accessors are part of the player record and live here too.

#include <array>
#include <string>
#include <vector>

#include "game/ads/VideoAdsManager.h"
#include "game/shop/StorePanel.h"

namespace engine {
class Scene;
}  // namespace engine

class PGBoard : public StorePanel, public VideoAdsDelegate {
public:
    // ---- the key count -------------------------------------------------------------------
    static constexpr int kMaxUnlockedKeys = 3;
    static int getUnlockedKeysAmount();
    static void setUnlockedKeysAmount(int);
    // Stores min(held + n, 3), never below 0.
    static void addUnlockedKeysAmount(int);
    static bool isUnlockedKeysFulled();

    // ---- the prizes ---------------------------------------------------------------------------
    struct Prize {
        int kind, coins, weight;
    };
    // kind 3 is coins, the only kind there is.
    static constexpr std::array<Prize, 9> kPrizes{{{3, 2, 90},
                                                   {3, 3, 80},
                                                   {3, 5, 70},
                                                   {3, 8, 60},
                                                   {3, 10, 50},
                                                   {3, 10, 40},
                                                   {3, 12, 30},
                                                   {3, 15, 20},
                                                   {3, 35, 20}}};
    static constexpr int kBestCoins = 35;
    struct RewardItem {
        int kind = 3, coins = 0;
        bool collected = false;
        int draws = 0;
    };
    struct Box {
        int kind = -1, coins = -1, state = -1;  // -1 while closed; state 1 once opened
    };
    static constexpr int kIconTag = 100;
    static constexpr const char* kFont = "KOMIKAX.ttf";
    // The title plate drawn at the top of "puzzle-game-banner.png": its
    // centre below the picture's top edge, and the width a text may take on
    // it (the plate is 340 wide with a border of 4).
    static constexpr float kBannerPlateCentreFromTop = 32;
    static constexpr float kBannerPlateTextWidth = 300;

    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<PGBoard> create();
    bool init() override;

    engine::Vec2 getItemPosition(int i) const;
    engine::Vec2 getKeysPosition(int k) const;
    bool isCollectCompleted() const;
    int currentCollectableItemsIndex() const;
    void itemsCallback(engine::Ref* box);
    void watchAds();
    void btnAdsCallback(engine::Ref* button);
    // A completed rewarded video: the keys go back to three.
    void provideContentForViewAdd(const std::string& text) override;

    void loadAllData();
    void loadAllItems();
    void loadWatchAdsBtn();
    void loadUnlockedKeys();
    void loadScoreBar();
    void unlockedKeyPressed(int k, int i);
    void itemsCollected(int kind, int i);
    void showResourceScaleEffect(engine::Node* picture);
    void showResourceValueIncremental(int kind, engine::Label* label, int from, int to);
    void onBackKey();

    // ---- read access (tests) -------------------------------------------------------------------
    const std::array<RewardItem, 9>& getRewardItems() const { return rewardItems; }
    const std::array<Box, 9>& getBoxes() const { return boxes; }
    int getKeysHeld() const { return keysHeld; }
    bool isInputEnabled() const { return inputEnabled; }
    int getDisplayedCoins() const { return displayedCoins; }
    engine::Label* getCoinCountLabel() const { return coinCountLabel.get(); }
    engine::Sprite* getKeyBar() const { return keyBar.get(); }
    engine::MenuItem* getWatchAdsButton() const { return watchAdsButton.get(); }
    engine::MenuItem* getUnlockBallButton() const { return unlockBallButton.get(); }
    engine::MenuItem* getItem(int i) const { return i >= 0 && i < 9 ? _items[i].get() : nullptr; }
    engine::Node* getItemsLayer() const { return itemsLayer.get(); }
    engine::Label* getBannerTitle() const { return bannerTitle; }
    engine::Sprite* getBannerCoin() const { return bannerCoin; }
    engine::Label* getBannerTotal() const { return bannerTotal; }

protected:
    // The removal (the panel kit's pops the board's screen): the video
    // forgets the board first; the click sound comes last.
    void beforeRemoval() override;
    void afterRemoval() override;

private:
    // The steps of the board's build before the boxes: the background and
    // the cross, the banner with its title, coin and total, the market frame.
    void loadFrame();
    void loadBanner();
    void addBannerTitle(engine::Sprite* banner);
    // Answers the coin's right edge in the banner's units.
    float addBannerCoin(engine::Sprite* banner);
    void addBannerTotal(engine::Sprite* banner, float coinRight);
    void loadMarketFrame();
    void openBox(int i);
    void finishBox(int i);

    std::array<RewardItem, 9> rewardItems{};
    std::array<Box, 9> boxes{};
    int keysHeld = 0;
    bool inputEnabled = true;
    int displayedCoins = 0;
    engine::RefPtr<engine::Label> coinCountLabel;
    engine::RefPtr<engine::Sprite> coinIcon, keyBar;
    engine::RefPtr<engine::MenuItem> watchAdsButton, unlockBallButton;
    engine::RefPtr<engine::Node> itemsLayer;
    // The banner's texts and coin (children of the banner).
    engine::Label* bannerTitle = nullptr;
    engine::Sprite* bannerCoin = nullptr;
    engine::Label* bannerTotal = nullptr;
    std::array<engine::RefPtr<engine::MenuItem>, 9> _items{};
};
