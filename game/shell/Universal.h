#pragma once
// Game-wide state shared by the screens, and the accessors between that state
// and the stored settings. A getter answers what the store holds (and leaves
// the member alone); a setter stores the member's current value. Every write
// is flushed.

#include <memory>
#include <string>

#include "engine/base/Math.h"

class BallProperties;

class Universal {
public:
    static int SCORE, COIN_COUNT, HIGH_SCORE, GAMESPLAYED, DEVICE /*2*/, BACKGROUND /*0*/,
        selectedPngNo /*7809*/;
    static engine::Color3B colors[50];
    static engine::Color3B selectedColor;

    static int getCoins();
    static void setCoins();
    static int getGamesPlayed();
    static void setGamesPlayed();
    static int getHighScore();
    static void setHighScore();
    static bool getShopUserDefValueForKey(const std::string& key);
    static void setShopUserDefKeyForValue(const std::string& key, bool value);
    static int getPurchasePrice();
    static void setPurchasePrice(int);
    static int getVipPurchasePrice();
    static void setVipPurchasePrice(int);
    static int getSelectedBallCharacterId();
    static void setSelectedBallCharacterId(int id);
    static std::unique_ptr<BallProperties> getCurrentBall();
    static std::string getResourceNameSuffixWithDevice(const std::string& prefix,
                                                       const std::string& extension);
    static std::string getResourceNameSuffixWithoutDevice(const std::string& prefix,
                                                          const std::string& extension);
    static void prepareColors();
    // value + n, held at the int limits: counters stop at the limit.
    static int addSaturated(int value, int n);
    static void resetStatics();  // back to the values at load (tests)

    // Key of the shop flag of a slot: "SHOP_COLOR_<slot>" (slot = character id - 7709).
    static std::string shopColorKey(int slot);
    // Stored "bg_music_paused": the player switched the sound off.
    static bool isSoundPaused();
};
