#pragma once
// Receives the native callbacks of host class FBAudienceNetworkManager and
// forwards them to the rewarded-video adapter; holds the turn flag of the
// paced interstitial.

#include <string>

#include "engine/core/Node.h"

class FBANManager : public engine::Node {
public:
    static FBANManager* sharedManager();
    static void destroyInstance();  // tests

    // The next due paced interstitial is tried on Facebook when true, on AdMob when false.
    bool facebookTurn = true;

    void onRewardedAdLoaded(const std::string& placementId);
    void onRewardedError(const std::string& placementId, const std::string& error);
    void onRewardedVideoCompleted(double amount, const std::string& rewardType);
    void onRewardedVideoClosed(const std::string& placementId);
    void onRewardedAdClicked(const std::string&) {}
    void onRewardedLoggingImpression(const std::string&) {}
    void onInterstitialDismissed();
    void onInterstitialDismissed2();
    void onInterstitialDisplayed() {}
    void onError() {}
    void onAdLoaded() {}
    void onAdClicked() {}
    void onLoggingImpression() {}
    void onError2() {}
    void onAdLoaded2() {}

    FBANManager() = default;
};
