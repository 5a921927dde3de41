/*
 * Turns remote configuration text into the integers and the ad search order the ad code runs on,
 * with a built-in default behind each. The getters keep nothing: every call reads the value again
 * through VEXOFirebaseManager. Single numbers and comma lists both go through leadingInt, so they
 * accept the same spellings.
 */
#include "game/ads/TagManager.h"

#include <cctype>
#include <climits>

#include "engine/base/Log.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/shell/GameApplication.h"

namespace {

// Empty text gives the fallback silently, unreadable text gives it with a warning. Trailing
// characters are tolerated: "20s" gives 20, while "abc" gives the fallback. No range is checked,
// so "-5" comes back as -5.
int remoteInt(const char* key, int fallback) {
    const std::string text = VEXOFirebaseManager::sharedManager()->getRemoteConfigValue(key);
    if (text.empty()) return fallback;
    if (std::optional<int> v = TagManager::leadingInt(text)) return *v;
    engine::log::warn("tagmanager", "remote value %s is not a number (\"%s\"); using %d", key, text.c_str(),
                      fallback);
    return fallback;
}

}  // namespace

std::optional<int> TagManager::leadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches empty text, a lone sign and a doubled one such as "+-5".
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value cannot overflow however long the text is. The extra 1
        // lets 2147483648 through, which is valid only with a minus sign; the range check below
        // refuses it as a positive number.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// Order and duplicates are kept: "201, 102x,abc,201" gives 201, 102, 201.
std::vector<int> TagManager::parseCodeList(const std::string& text) {
    std::vector<int> codes;
    const std::vector<std::string> pieces =
        GameApplication::sharedApplication()->componentsSeparatedByString(text, ",");
    size_t unusable = 0;
    for (const std::string& piece : pieces) {
        if (std::optional<int> v = leadingInt(piece)) {
            codes.push_back(*v);
        } else if (++unusable == 1) {
            // Only the first bad piece is quoted, so a long broken list costs two log lines at
            // most.
            engine::log::warn("tagmanager", "ad code \"%s\" is not a number; left out", piece.c_str());
        }
    }
    if (unusable > 1) engine::log::warn("tagmanager", "%zu ad codes in all were not numbers", unusable);
    return codes;
}

int TagManager::getAnalyticsService() { return remoteInt("AnalyticsService", 0); }

int TagManager::getAdViewDelayTimeInSec() { return remoteInt("adViewDelayTimeInSec", 15); }

std::vector<int> TagManager::getDefaultAddValue() { return parseCodeList(kDefaultAdSearchOrder); }

std::vector<int> TagManager::getAdSearchOrder() {
    const std::string text = VEXOFirebaseManager::sharedManager()->getRemoteConfigValue("adSearchOrder2");
    std::vector<int> codes;
    if (!text.empty()) codes = parseCodeList(text);
    // Text without one readable code, such as "a,b", counts as empty here. Test mode discards even
    // a valid remote order.
    if (codes.empty() || GameApplication::sharedApplication()->isTestMode()) return getDefaultAddValue();
    if (codes.size() > kMaxAdSearchOrderCodes) {
        // A search order this long is a mistake on the console: walking it
        // would take a report per code and keep the slot empty for good.
        engine::log::warn("tagmanager", "adSearchOrder2 holds %zu codes; the first %zu are used",
                          codes.size(), kMaxAdSearchOrderCodes);
        codes.resize(kMaxAdSearchOrderCodes);
    }
    return codes;
}
