#pragma once
// Fixed settings of this build: the ad ids behind every ad code, the ids of
// the paced interstitials, and the base addresses of the statistics and
// promotion servers.
//
// The ids here are placeholders in the ad networks' forms; a release build
// puts its own account's ids here. The two server addresses can be replaced
// at start-up by the environment: TRIHOP_STATS_BASE_URL and
// TRIHOP_PROMO_BASE_URL (taken only when they are https addresses ending in
// "/" without spaces or control characters, or http://127.0.0.1[:port]/...
// for a server on this machine; otherwise ignored with a log line).

#include <string>
#include <vector>

class Config {
public:
    static Config* sharedManager();
    static void destroyInstance();  // tests (the next sharedManager reads the environment again)

    std::vector<std::string> rewardedUnitIds;               // 8, codes 201-208
    std::vector<std::string> fbanRewardedPlacementIds;      // 6, codes 101-106
    std::vector<std::string> fbanInterstitialPlacementIds;  // 2, codes 301-302
    std::vector<std::string> admobInterstitialUnitIds;      // 4, codes 401-404
    std::string interstitial2UnitId;
    std::string interstitial3UnitId;
    std::string fbanInterstitial2PlacementId;
    std::string statsBaseUrl;
    std::string promoBaseUrl;
    std::string ownStoreId;

    // An address acceptable as a server base: a web address as the engine
    // reads it (engine::readWebAddress: a host, no spaces or control
    // characters) that starts "https://" in lower case (or is
    // "http://127.0.0.1" with an optional port), has a host and port the
    // HTTP library takes, and ends in "/".
    static bool isAcceptableBaseUrl(const std::string& url);

private:
    Config();
};
