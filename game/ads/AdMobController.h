#pragma once
// The rewarded-video adapter. It drives AdMob rewarded video through host
// class FirebaseManager, and every rewarded-video event of either network
// passes through it on its way to VideoAdsManager. Its creation counts and
// reports one ad request (source "init").

#include <string>

#include "engine/core/Node.h"

class AdMobController : public engine::Node {
public:
    static AdMobController* sharedManager();
    static void destroyInstance();  // tests

    void initAdmob();
    void loadAds(const std::string& unitId);
    bool isAdsAvailable();
    // Shows the AdMob video when one is ready, then VideoAdsManager::adsClickToShow.
    void showRewardAds();

    void onRewardedVideoLoaded(bool fromFacebook);
    void onRewardedVideoFailedToLoad();
    // Whatever the network reports, the reward is 10 "currency".
    void onRewardedVideoFinished(double amount, const std::string& rewardType);
    // Posts the close task (VideoAdsManager::loadRewardAdsComplete) to the main-thread queue.
    void onRewardedVideoClosed(bool fromFacebook);

    static constexpr double kRewardAmount = 10.0;

private:
    AdMobController() = default;
};
