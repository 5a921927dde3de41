#include "game/ads/AdMobController.h"

#include "engine/base/MainQueue.h"
#include "engine/platform/UserDefault.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/VEXOFirebase.h"
#include "game/telemetry/VEXONetworking.h"

namespace {
engine::RefPtr<AdMobController> gInstance;
}

AdMobController* AdMobController::sharedManager() {
    if (!gInstance) {
        gInstance = engine::RefPtr<AdMobController>(new AdMobController());
        // Its creation counts as one ad request.
        engine::UserDefault* store = engine::UserDefault::getInstance();
        store->setIntegerForKey(res::kAdCounterKey, store->getIntegerForKey(res::kAdCounterKey, 0) + 1);
        store->flush();
        VEXONetworking::getInstance()->adRequestCount += 1;
        VEXONetworking::getInstance()->sendUserAdStatus(1, 0, 0, 0, 0, 0, 0, "init");
    }
    return gInstance.get();
}

void AdMobController::destroyInstance() { gInstance.reset(); }

void AdMobController::initAdmob() { VEXOFirebase::initAdmob(); }

void AdMobController::loadAds(const std::string& unitId) { VEXOFirebase::loadRewardedVideoAd(unitId); }

bool AdMobController::isAdsAvailable() { return VEXOFirebaseManager::sharedManager()->isAdsAvailable(); }

void AdMobController::showRewardAds() {
    VEXOFirebaseManager* firebase = VEXOFirebaseManager::sharedManager();
    if (!firebase->isAdsAvailable()) return;
    firebase->showRewardedAd();
    VideoAdsManager::sharedManager()->adsClickToShow();
}

void AdMobController::onRewardedVideoLoaded(bool) { VideoAdsManager::sharedManager()->adLoadComplete(); }

void AdMobController::onRewardedVideoFailedToLoad() { VideoAdsManager::sharedManager()->adLoadFailed(); }

void AdMobController::onRewardedVideoFinished(double, const std::string& rewardType) {
    VideoAdsManager::sharedManager()->reward(rewardType, "currency", kRewardAmount);
}

void AdMobController::onRewardedVideoClosed(bool) {
    // The close always reaches the orchestrator through the main-thread queue.
    engine::RefPtr<VideoAdsManager> manager(VideoAdsManager::sharedManager());
    engine::MainQueue::instance().post([manager] { manager->loadRewardAdsComplete(); });
}
