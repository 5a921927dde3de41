// The player record: stored-key defaults, getters and setters, the picture
// name builders, the palette, the key count and the character catalogue.

#include <climits>

#include "engine/core/Node.h"
#include "engine/ui/Sprite.h"
#include "game/shell/BallProperties.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
#include "tests/support/GameFixture.h"

using testing_support::GameTest;

namespace {

// The cases write the player's record through the static accessors of Universal and PGBoard and
// read it back, often straight from the key-value store to pin the key and the raw value. Counters
// travel one way at a time: a setter copies a static member into the store, and a getter reads the
// store without touching that member. Statics and store are therefore two separate states that
// agree only after a setter has run. The last case turns character ids into descriptors, with a
// fallback for ids it does not know.
class PlayerRecordTest : public GameTest {};

TEST_F(PlayerRecordTest, FreshInstallDefaults) {
    // An absent coin key reads as 50, while the static member checked below starts at 0. The two
    // are not linked, which matters as soon as something calls setCoins.
    EXPECT_EQ(Universal::getCoins(), 50);
    EXPECT_EQ(Universal::getGamesPlayed(), 0);
    EXPECT_EQ(Universal::getHighScore(), 0);
    EXPECT_EQ(Universal::getSelectedBallCharacterId(), 7809);
    EXPECT_EQ(Universal::getPurchasePrice(), 100);
    EXPECT_EQ(Universal::getVipPurchasePrice(), 400);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 0);
    EXPECT_FALSE(PGBoard::isUnlockedKeysFulled());
    EXPECT_FALSE(Universal::isSoundPaused());
    EXPECT_FALSE(Universal::getShopUserDefValueForKey(Universal::shopColorKey(100)));
    // Keys written by the host read as their defaults when it has not written them.
    EXPECT_EQ(store()->getIntegerForKey(res::kAdCounterKey, 0), 0);
    EXPECT_EQ(store()->getStringForKey(res::kProfileName, ""), "");

    // The statics at load.
    EXPECT_EQ(Universal::SCORE, 0);
    EXPECT_EQ(Universal::COIN_COUNT, 0);
    EXPECT_EQ(Universal::DEVICE, 2);
    EXPECT_EQ(Universal::BACKGROUND, 0);
    EXPECT_EQ(Universal::selectedPngNo, 7809);
    for (const auto& c : Universal::colors) EXPECT_EQ(c, engine::Color3B(0, 0, 0));
    EXPECT_EQ(Universal::selectedColor, engine::Color3B(0, 0, 0));
}

// A counter stored beyond the int range (another writer, an older build)
// reads as the nearest limit, not as a default a later store would keep.
TEST_F(PlayerRecordTest, CountersStoredBeyondTheIntRangeReadAsTheLimit) {
    struct Case {
        const char* key;
        std::string stored;
        // A plain function pointer lets one loop drive three different static getters.
        int (*get)();
        int expected;
    } cases[] = {
        {"HIGHSCORE", "99999999999", Universal::getHighScore, INT_MAX},
        {"COIN_COUNT", "99999999999999999999999", Universal::getCoins, INT_MAX},
        {"GAMESPLAYED", "-99999999999", Universal::getGamesPlayed, INT_MIN},
        {"COIN_COUNT", "2147483647", Universal::getCoins, INT_MAX},
        {"COIN_COUNT", "many", Universal::getCoins, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The values go in as text because no int could carry them. The longest run of nines does
        // not fit 64 bits either, INT_MAX itself must pass unchanged, and "many" is no number at
        // all, so it reads as the coin default of 50.
        store()->setStringForKey(c.key, c.stored);
        EXPECT_EQ(c.get(), c.expected);
    }
}

TEST_F(PlayerRecordTest, SettersStoreTheMembersAndGettersReadTheStore) {
    // Right after start the member holds 0: setCoins stores 0, not 50.
    Universal::setCoins();
    // A stored 0 is a real value and not a missing key, so the default of 50 no longer applies.
    EXPECT_EQ(Universal::getCoins(), 0);

    // The counter setters take no argument, so the members must be filled before the three calls
    // below.
    Universal::COIN_COUNT = 275;
    Universal::GAMESPLAYED = 12;
    Universal::HIGH_SCORE = 88;
    Universal::setCoins();
    Universal::setGamesPlayed();
    Universal::setHighScore();
    Universal::COIN_COUNT = 1;  // a getter does not read the member
    EXPECT_EQ(Universal::getCoins(), 275);
    EXPECT_EQ(Universal::getGamesPlayed(), 12);
    EXPECT_EQ(Universal::getHighScore(), 88);
    EXPECT_EQ(Universal::COIN_COUNT, 1);  // nor write it
    // The fallback of -1 tells a missing key from a stored number.
    EXPECT_EQ(store()->getIntegerForKey("HIGHSCORE", -1), 88);

    Universal::setPurchasePrice(150);
    Universal::setVipPurchasePrice(600);
    Universal::setShopUserDefKeyForValue(Universal::shopColorKey(112), true);
    EXPECT_EQ(Universal::getPurchasePrice(), 150);
    EXPECT_EQ(Universal::getVipPurchasePrice(), 600);
    // The flag was written through shopColorKey(112) and is read by its literal key, which fixes
    // the spelling that existing stores depend on.
    EXPECT_TRUE(Universal::getShopUserDefValueForKey("SHOP_COLOR_112"));

    // Stored values survive the store being closed and opened again.
    engine::UserDefault::destroyInstance();
    // COIN_COUNT still holds 1 here, so 275 can only have come from the reopened store.
    EXPECT_EQ(Universal::getCoins(), 275);
    EXPECT_TRUE(Universal::getShopUserDefValueForKey("SHOP_COLOR_112"));
}

// The getter has a floor but no ceiling: 7808 is lifted to 7809, while 9000 passes through
// unchanged. Ids too high for the catalogue are dealt with later, where BallProperties::create
// falls back, as it does for 7900.
TEST_F(PlayerRecordTest, SelectedCharacterBelowTheFirstIdReadsAsTheFirst) {
    struct Case {
        int stored, read;
    };
    for (Case c : {Case{5, 7809}, Case{-3, 7809}, Case{7808, 7809}, Case{7809, 7809}, Case{7838, 7838},
                   Case{9000, 9000}}) {
        Universal::setSelectedBallCharacterId(c.stored);
        EXPECT_EQ(Universal::getSelectedBallCharacterId(), c.read) << c.stored;
        // Corrected on read, not in the store.
        EXPECT_EQ(store()->getIntegerForKey("selectedBallCharacterId", 0), c.stored);
    }
}

TEST_F(PlayerRecordTest, PictureNamesByDeviceAndTheme) {
    struct Case {
        int device, background;
        const char* with;
    };
    // The theme number follows the name, then comes the device part: nothing for 0, "_ipad" for 1,
    // "_4" for 2. A class outside these, such as 7, is treated like 0.
    for (Case c : {Case{0, 3, "background3.png"}, Case{1, 3, "background3_ipad.png"},
                   Case{2, 2, "background2_4.png"}, Case{7, 1, "background1.png"}}) {
        Universal::DEVICE = c.device;
        Universal::BACKGROUND = c.background;
        EXPECT_EQ(Universal::getResourceNameSuffixWithDevice("background", "png"), c.with);
        EXPECT_EQ(Universal::getResourceNameSuffixWithoutDevice("volumeOn", "png"),
                  "volumeOn" + std::to_string(c.background) + ".png");
    }
    // An over-long name is cut at 99 characters, never written past the buffer.
    Universal::DEVICE = 0;
    // The 200 letters alone pass the limit, so neither the theme number nor the extension fits in
    // the result.
    EXPECT_EQ(Universal::getResourceNameSuffixWithDevice(std::string(200, 'x'), "png").size(), 99u);
}

TEST_F(PlayerRecordTest, PaletteInIndexOrder) {
    Universal::prepareColors();
    EXPECT_EQ(Universal::colors[0], engine::Color3B(255, 255, 0));
    EXPECT_EQ(Universal::colors[6], engine::Color3B(166, 166, 166));
    EXPECT_EQ(Universal::colors[7], engine::Color3B(220, 20, 60));
    EXPECT_EQ(Universal::colors[25], engine::Color3B(0, 199, 140));
    EXPECT_EQ(Universal::colors[48], engine::Color3B(255, 165, 0));
    EXPECT_EQ(Universal::colors[49], engine::Color3B(0, 229, 238));
    // The palette goes back to black, as at load, so prepareColors has to run again before the
    // colors are used.
    Universal::resetStatics();
    EXPECT_EQ(Universal::colors[49], engine::Color3B(0, 0, 0));
}

TEST_F(PlayerRecordTest, KeyCountIsCappedAtThree) {
    PGBoard::addUnlockedKeysAmount(1);
    PGBoard::addUnlockedKeysAmount(1);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 2);
    EXPECT_FALSE(PGBoard::isUnlockedKeysFulled());
    // 2 + 5 would be 7; the sum is cut to 3 before it is stored.
    PGBoard::addUnlockedKeysAmount(5);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 3);
    EXPECT_TRUE(PGBoard::isUnlockedKeysFulled());
    PGBoard::addUnlockedKeysAmount(1);
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 3);
    PGBoard::setUnlockedKeysAmount(1);
    EXPECT_EQ(store()->getIntegerForKey("puzzleGameUnlockedKeysAmount", -1), 1);
    // 1 - 4 would be -3; the same call clamps at the lower end too.
    PGBoard::addUnlockedKeysAmount(-4);  // never below zero
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 0);
}

TEST_F(PlayerRecordTest, CharacterDescriptors) {
    auto first = BallProperties::create(7809);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pictureName, "SkeletalAnimation/Spine/7809/ball7809.png");
    EXPECT_EQ(first->characterId, 7809);
    EXPECT_FALSE(first->legendary);

    // 7835 is the last ordinary id before the legendary ones, 7836 to 7838.
    auto ordinary = BallProperties::create(7835);
    EXPECT_EQ(ordinary->characterId, 7835);
    EXPECT_FALSE(ordinary->legendary);
    for (int id : {7836, 7837, 7838}) {
        auto legend = BallProperties::create(id);
        EXPECT_EQ(legend->characterId, id);
        EXPECT_TRUE(legend->legendary) << id;
        EXPECT_EQ(legend->pictureName, BallProperties::picturePathFor(id));
    }
    // An unknown id yields a complete descriptor of 7809 rather than null, so callers get an id
    // that may differ from the one they asked for. 7808 sits just below the first id.
    for (int id : {7900, 7808, 0, -1}) {
        auto missing = BallProperties::create(id);
        EXPECT_EQ(missing->characterId, 7809) << id;
        EXPECT_EQ(missing->pictureName, first->pictureName);
        EXPECT_FALSE(missing->legendary);
    }
    // Every id of the catalogue has its picture.
    for (int id = BallShope::animationIdStartNo; id <= BallShope::lastId(); ++id) {
        // A later id that took the fallback would come back as 7809, so equality shows that the
        // catalogue has no gaps.
        EXPECT_EQ(BallProperties::create(id)->characterId, id);
    }
    EXPECT_EQ(BallShope::slotForId(7809), 100);
    // Slots run parallel to ids: 7838 - 7809 = 29, and 100 + 29 = 129.
    EXPECT_EQ(BallShope::slotForId(7838), 129);

    auto sprite = BallProperties::create(7812)->getBallSprite();
    ASSERT_TRUE(sprite);

    // Only the static is set, not the stored selection, so a legendary result shows that
    // getCurrentBall follows selectedPngNo.
    Universal::selectedPngNo = 7836;
    EXPECT_TRUE(Universal::getCurrentBall()->legendary);
}

}  // namespace
