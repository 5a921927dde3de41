#pragma once
// Remote values with their built-in defaults, read through
// VEXOFirebaseManager::getRemoteConfigValue.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class TagManager {
public:
    // "AnalyticsService": 0 (also when empty) Firebase then Google, 1 Firebase, 2 Google, other none.
    static int getAnalyticsService();
    // "adViewDelayTimeInSec", default 15.
    static int getAdViewDelayTimeInSec();
    // "adSearchOrder2" as codes; the default order when empty, unusable or in
    // test mode. At most kMaxAdSearchOrderCodes codes are kept (one log line).
    static std::vector<int> getAdSearchOrder();
    static constexpr size_t kMaxAdSearchOrderCodes = 256;
    // The built-in order, parsed from kDefaultAdSearchOrder.
    static std::vector<int> getDefaultAddValue();

    static constexpr const char* kDefaultAdSearchOrder =
        "201,101,203,102,205,402,207,302,206,404,208,104,401,301";

    // The decimal integer at the start of `text`: white space skipped, an
    // optional sign, digits up to the first other character. Nothing when no
    // digit follows or the number is outside the int range.
    static std::optional<int> leadingInt(const std::string& text);
    // Splits at every ',' (a trailing empty piece dropped) and reads each
    // piece with leadingInt; pieces without a number are left out.
    static std::vector<int> parseCodeList(const std::string& text);
};
