/*
 * Offers stateless calls for a rewarded ad and two interstitials; the rewarded placement id goes
 * to the load call, the interstitial ids to their init calls.
 */
#pragma once
// Static facade over host class FBAudienceNetworkManager.

#include <string>

class FBAN {
public:
    static void initRewardedAd();
    static void loadRewardedAd(const std::string& placementId);
    static bool isRewardedAdLoaded();
    static void showRewardedAd();
    static void initInterstitialAd(const std::string& placementId);
    static bool isInterstitialAdLoaded();
    static void showInterstitialAd();
    static void initInterstitialAd2(const std::string& placementId);
    static bool isInterstitialAdLoaded2();
    static void showInterstitialAd2();
};
