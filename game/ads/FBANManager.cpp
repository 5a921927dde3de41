#include "game/ads/FBANManager.h"

#include "engine/base/Log.h"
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

// The rewarded-video events go to AdMobController, which comes with the
// video-ad orchestration; until then they are received and dropped here.

void FBANManager::onRewardedAdLoaded(const std::string&) {
    // seam: AdMobController::sharedManager()->onRewardedVideoLoaded(true);
    engine::log::debug("fban", "rewarded video loaded (no orchestrator yet)");
}

void FBANManager::onRewardedError(const std::string&, const std::string& error) {
    // seam: AdMobController::sharedManager()->onRewardedVideoFailedToLoad();
    engine::log::debug("fban", "rewarded video failed: %s (no orchestrator yet)", error.c_str());
}

void FBANManager::onRewardedVideoCompleted(double amount, const std::string& rewardType) {
    // seam: AdMobController::sharedManager()->onRewardedVideoFinished(amount, rewardType);
    engine::log::debug("fban", "reward %s %.1f (no orchestrator yet)", rewardType.c_str(), amount);
}

void FBANManager::onRewardedVideoClosed(const std::string&) {
    // seam: AdMobController::sharedManager()->onRewardedVideoClosed(true);
    engine::log::debug("fban", "rewarded video closed (no orchestrator yet)");
}

void FBANManager::onInterstitialDismissed() {
    // A dismissed Facebook interstitial 1 ends the video slot like a closed video.
    // seam: AdMobController::sharedManager()->onRewardedVideoClosed(true);
    engine::log::debug("fban", "interstitial dismissed (no orchestrator yet)");
}

void FBANManager::onInterstitialDismissed2() {
    FBAN::initInterstitialAd2(Config::sharedManager()->fbanInterstitial2PlacementId);
}
