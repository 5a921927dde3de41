/*
 * Forwards Facebook rewarded-video callbacks to AdMobController, so both networks' events reach
 * the same listener. A dismissed interstitial 2 stays out of that path: it clears the on-show flag
 * kept by VideoAdsManager and loads its successor.
 */
#include "game/ads/FBANManager.h"

#include "game/ads/AdMobController.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/Config.h"
#include "game/shell/FBAN.h"

namespace {
engine::RefPtr<FBANManager> gInstance;
}

FBANManager* FBANManager::sharedManager() {
    if (!gInstance) gInstance = engine::RefPtr<FBANManager>(new FBANManager());
    return gInstance.get();
}

void FBANManager::destroyInstance() { gInstance.reset(); }

void FBANManager::onRewardedAdLoaded(const std::string&) {
    AdMobController::sharedManager()->onRewardedVideoLoaded(true);
}

// Neither the placement nor the error text goes on, so the search learns only that the current
// code failed.
void FBANManager::onRewardedError(const std::string&, const std::string&) {
    AdMobController::sharedManager()->onRewardedVideoFailedToLoad();
}

void FBANManager::onRewardedVideoCompleted(double amount, const std::string& rewardType) {
    AdMobController::sharedManager()->onRewardedVideoFinished(amount, rewardType);
}

void FBANManager::onRewardedVideoClosed(const std::string&) {
    AdMobController::sharedManager()->onRewardedVideoClosed(true);
}

void FBANManager::onInterstitialDismissed() {
    // A dismissed Facebook interstitial 1 ends the video slot like a closed video.
    AdMobController::sharedManager()->onRewardedVideoClosed(true);
}

void FBANManager::onInterstitialDismissed2() {
    // While this flag stands, isFullScreenAdOnShow answers true and reloadPacedInterstitial does
    // nothing.
    VideoAdsManager::setPacedInterstitialOnShow(false);
    // Without this load the next Facebook turn would find no ad and be skipped.
    FBAN::initInterstitialAd2(Config::sharedManager()->fbanInterstitial2PlacementId);
}
