/*
 * Holds the game-wide counters, device class, theme and colours as static members, and reads and
 * writes their stored counterparts through UserDefault. Members and store are not kept in step
 * automatically: a getter returns the stored value without touching the member, and the setters
 * without a parameter save whatever the member holds. A caller therefore copies a getter's answer
 * into the member before changing and saving it. The class also builds resource file names from
 * the theme number and device class.
 */
#include "game/shell/Universal.h"

#include <charconv>
#include <climits>
#include <cstdio>

#include "engine/storage/UserDefault.h"
#include "game/shell/BallProperties.h"
#include "game/shell/ResourcePaths.h"

namespace {

engine::UserDefault* store() { return engine::UserDefault::getInstance(); }

constexpr engine::Color3B kBlack{0, 0, 0};

int readSelectedId() {
    const int id = store()->getIntegerForKey("selectedBallCharacterId", 7809);
    // 7809 is the lowest id accepted, so a smaller stored number reads as 7809.
    return id < 7809 ? 7809 : id;
}

// A stored counter: a whole number beyond the int range reads as the nearest
// limit (a count that grew past it is not reset to the default, which the
// next store would then make permanent); anything else as getIntegerForKey.
int readCounter(const char* key, int def) {
    const std::string text = store()->getStringForKey(key, "");
    long long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number: "12abc" stops at the a and goes to the fallback below. For
    // a number too large for long long, from_chars still moves end past all the digits, so this
    // test covers that case too.
    if (end == text.data() + text.size() && !text.empty()) {
        // On this error n is left unchanged, so the sign has to come from the text.
        if (ec == std::errc::result_out_of_range) return text[0] == '-' ? INT_MIN : INT_MAX;
        // With a 32-bit int, a stored 3000000000 fits long long and reads as 2147483647.
        if (ec == std::errc() && n > INT_MAX) return INT_MAX;
        if (ec == std::errc() && n < INT_MIN) return INT_MIN;
    }
    // Ordinary in-range numbers also end here, as does an empty text, for which def is passed
    // along.
    return store()->getIntegerForKey(key, def);
}

}  // namespace

// The builtin reports overflow instead of running into undefined signed arithmetic. Overflow can
// only go in the direction of n, so its sign picks the limit: INT_MAX - 1 plus 5 gives INT_MAX,
// and INT_MIN plus -1 gives INT_MIN. With n at zero the sum always fits.
int Universal::addSaturated(int value, int n) {
    int out = 0;
    if (!__builtin_add_overflow(value, n, &out)) return out;
    return n > 0 ? INT_MAX : INT_MIN;
}

int Universal::SCORE = 0;
int Universal::COIN_COUNT = 0;
int Universal::HIGH_SCORE = 0;
int Universal::GAMESPLAYED = 0;
int Universal::DEVICE = 2;
int Universal::BACKGROUND = 0;
int Universal::selectedPngNo = 7809;
engine::Color3B Universal::colors[50] = {};
engine::Color3B Universal::selectedColor = kBlack;

namespace {
// Color3B starts white; the palette and the colour slot start all zero.
struct ZeroColors {
    // Runs during static initialisation; colors is defined earlier in this file, so it is already
    // constructed here.
    ZeroColors() {
        for (auto& c : Universal::colors) c = kBlack;
    }
} gZeroColors;
}  // namespace

// A store without a count answers 50, while COIN_COUNT starts at 0. Calling setCoins before the
// member has been loaded would save that 0 over the player's coins.
int Universal::getCoins() { return readCounter("COIN_COUNT", 50); }
void Universal::setCoins() {
    store()->setIntegerForKey("COIN_COUNT", COIN_COUNT);
    store()->flush();
}

int Universal::getGamesPlayed() { return readCounter("GAMESPLAYED", 0); }
void Universal::setGamesPlayed() {
    store()->setIntegerForKey("GAMESPLAYED", GAMESPLAYED);
    store()->flush();
}

int Universal::getHighScore() { return readCounter("HIGHSCORE", 0); }
void Universal::setHighScore() {
    store()->setIntegerForKey("HIGHSCORE", HIGH_SCORE);
    store()->flush();
}

bool Universal::getShopUserDefValueForKey(const std::string& key) {
    return store()->getBoolForKey(key, false);
}
void Universal::setShopUserDefKeyForValue(const std::string& key, bool value) {
    store()->setBoolForKey(key, value);
    store()->flush();
}

int Universal::getPurchasePrice() { return store()->getIntegerForKey(res::kPurchasePrice, 100); }
void Universal::setPurchasePrice(int price) {
    store()->setIntegerForKey(res::kPurchasePrice, price);
    store()->flush();
}

int Universal::getVipPurchasePrice() { return store()->getIntegerForKey(res::kVipPurchasePrice, 400); }
void Universal::setVipPurchasePrice(int price) {
    store()->setIntegerForKey(res::kVipPurchasePrice, price);
    store()->flush();
}

int Universal::getSelectedBallCharacterId() { return readSelectedId(); }
// The id is stored as given, and a value below 7809 is only raised when read back. selectedPngNo
// is not updated here, so getCurrentBall keeps using the old number until a caller changes it.
void Universal::setSelectedBallCharacterId(int id) {
    store()->setIntegerForKey("selectedBallCharacterId", id);
    store()->flush();
}

std::unique_ptr<BallProperties> Universal::getCurrentBall() { return BallProperties::create(selectedPngNo); }

std::string Universal::getResourceNameSuffixWithDevice(const std::string& prefix,
                                                       const std::string& extension) {
    // With prefix "background", extension "png" and BACKGROUND 3, device class 1 gives
    // background3_ipad.png, class 2 gives background3_4.png and other classes give
    // background3.png.
    const char* pattern = DEVICE == 1 ? "%s%d_ipad.%s" : DEVICE == 2 ? "%s%d_4.%s" : "%s%d.%s";
    char buffer[100];
    // snprintf cuts an over-long name at 99 characters instead of overrunning.
    std::snprintf(buffer, sizeof buffer, pattern, prefix.c_str(), BACKGROUND, extension.c_str());
    return buffer;
}

std::string Universal::getResourceNameSuffixWithoutDevice(const std::string& prefix,
                                                          const std::string& extension) {
    return prefix + std::to_string(BACKGROUND) + "." + extension;
}

std::string Universal::shopColorKey(int slot) { return "SHOP_COLOR_" + std::to_string(slot); }

bool Universal::isSoundPaused() { return store()->getBoolForKey("bg_music_paused", false); }

void Universal::prepareColors() {
    static constexpr engine::Color3B kPalette[50] = {
        {255, 255, 0},   {0, 0, 255},     {0, 255, 0},     {255, 0, 0},     {255, 127, 0},   {255, 0, 255},
        {166, 166, 166}, {220, 20, 60},   {139, 95, 101},  {205, 104, 137}, {238, 18, 137},  {139, 28, 98},
        {139, 71, 137},  {148, 0, 211},   {75, 0, 130},    {106, 90, 205},  {65, 105, 225},  {162, 181, 205},
        {28, 134, 238},  {141, 182, 205}, {51, 161, 201},  {152, 245, 255}, {83, 134, 139},  {131, 139, 139},
        {0, 238, 238},   {0, 199, 140},   {118, 238, 198}, {0, 255, 127},   {46, 139, 87},   {144, 238, 144},
        {0, 139, 0},     {127, 255, 0},   {173, 255, 47},  {110, 139, 61},  {154, 205, 50},  {139, 139, 0},
        {128, 128, 0},   {205, 198, 115}, {205, 173, 0},   {218, 165, 32},  {255, 69, 0},    {255, 106, 106},
        {113, 198, 113}, {56, 142, 142},  {113, 113, 198}, {142, 56, 142},  {198, 113, 113}, {139, 69, 19},
        {255, 165, 0},   {0, 229, 238},
    };
    // Until this copy runs, each entry of colors is black; a second call restores the same
    // palette.
    for (int i = 0; i < 50; ++i) colors[i] = kPalette[i];
}

// Resets memory only. Saved settings stay in the store, so the getters still answer them
// afterwards. The values here repeat the initialisers above and must change together with them.
void Universal::resetStatics() {
    SCORE = 0;
    COIN_COUNT = 0;
    HIGH_SCORE = 0;
    GAMESPLAYED = 0;
    DEVICE = 2;
    BACKGROUND = 0;
    selectedPngNo = 7809;
    for (auto& c : colors) c = kBlack;
    selectedColor = kBlack;
}
