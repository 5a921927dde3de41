/*
 * Passes rewarded-ad requests to the Firebase classes and hands their results to a single
 * listener. sharedManager creates the instance on first use, which also counts and reports an ad
 * request. The result callbacks go through listener(), which logs and drops the event when no
 * listener is set.
 */
#include "game/ads/AdMobController.h"

#include "engine/base/Log.h"
#include "game/ads/AdCounters.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/VEXOFirebase.h"
#include "game/telemetry/VEXONetworking.h"

namespace {
engine::RefPtr<AdMobController> gInstance;
}

AdMobController* AdMobController::sharedManager() {
    if (!gInstance) {
        // Set before the reporting below, so a nested sharedManager() call would find the instance
        // and not count twice.
        gInstance = engine::RefPtr<AdMobController>(new AdMobController());
        // Its creation counts as one ad request.
        adcounters::incrementStored(res::kAdCounterKey);
        VEXONetworking* net = VEXONetworking::getInstance();
        net->adRequestCount = adcounters::plusOne(net->adRequestCount);
        net->sendUserAdStatus(1, 0, 0, 0, 0, 0, 0, "init");
    }
    return gInstance.get();
}

// The next sharedManager() call makes a new instance, and so counts and reports another request.
void AdMobController::destroyInstance() { gInstance.reset(); }

RewardedAdListener* AdMobController::listener(const char* event) {
    if (!_listener) engine::log::warn("admob", "%s with no orchestrator to tell; dropped", event);
    return _listener;
}

void AdMobController::initAdmob() { VEXOFirebase::initAdmob(); }

void AdMobController::loadAds(const std::string& unitId) { VEXOFirebase::loadRewardedVideoAd(unitId); }

bool AdMobController::isAdsAvailable() { return VEXOFirebaseManager::sharedManager()->isAdsAvailable(); }

void AdMobController::showRewardAds() {
    VEXOFirebaseManager* firebase = VEXOFirebaseManager::sharedManager();
    // With no ad ready, nothing is shown and the listener is not told.
    if (!firebase->isAdsAvailable()) return;
    firebase->showRewardedAd();
    if (RewardedAdListener* l = listener("show")) l->adsClickToShow();
}

void AdMobController::onRewardedVideoLoaded(bool) {
    if (RewardedAdListener* l = listener("load complete")) l->adLoadComplete();
}

void AdMobController::onRewardedVideoFailedToLoad() {
    if (RewardedAdListener* l = listener("load failure")) l->adLoadFailed();
}

void AdMobController::onRewardedVideoFinished(double, const std::string& rewardType) {
    // The amount reported with the ad is ignored: the listener gets the fixed kRewardAmount, and
    // only the type is passed on.
    if (RewardedAdListener* l = listener("reward")) l->reward(rewardType, "currency", kRewardAmount);
}

void AdMobController::onRewardedVideoClosed(bool) {
    // The host contract has already brought the close to the main thread:
    // the reward reaches the screen in this frame, not one later.
    if (RewardedAdListener* l = listener("close")) l->loadRewardAdsComplete();
}
