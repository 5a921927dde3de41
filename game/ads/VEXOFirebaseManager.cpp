/*
 * Keeps the ad search order and current ad code that VideoAdsManager works with, routes analytics
 * by a remote setting, and takes in the AdMob callbacks. Rewarded-video events go on to
 * AdMobController, while closed interstitials are replaced here by a fresh load. The order starts
 * as the built-in one and is replaced as a whole when a remote fetch ends.
 */
#include "game/ads/VEXOFirebaseManager.h"

#include "engine/base/Log.h"
#include "game/ads/AdMobController.h"
#include "game/ads/TagManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/Config.h"
#include "game/shell/VEXOFirebase.h"

namespace {
VEXOFirebaseManager* gInstance = nullptr;

// The base constructor is protected, so new needs this derived type; the virtual destructor lets
// destroyInstance delete it through the base pointer.
struct Made : VEXOFirebaseManager {};
}  // namespace

VEXOFirebaseManager* VEXOFirebaseManager::sharedManager() {
    if (!gInstance) {
        auto* made = new Made();
        // gInstance is still null during init, so init must not reach sharedManager: that would
        // build another manager and recurse without end. getDefaultAddValue parses a constant,
        // whereas getAdSearchOrder would come back here. A failed init is only logged and the
        // manager is kept.
        if (!made->init()) engine::log::warn("firebase", "manager initialisation failed");
        gInstance = made;
    }
    return gInstance;
}

void VEXOFirebaseManager::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

bool VEXOFirebaseManager::init() {
    adSearchOrder = TagManager::getDefaultAddValue();
    currentAdCode = 0;
    return true;
}

std::string VEXOFirebaseManager::getRemoteConfigValue(const std::string& key) {
    return VEXOFirebase::getRemoteConfigValue(key);
}

void VEXOFirebaseManager::onRemoteFetchCompleted(bool /*success*/) {
    // A failed fetch is handled like a successful one: the host answers what it
    // has, and the accessor falls back to the default order. The search
    // position of the orchestrator is left where it is.
    std::vector<int> order = TagManager::getAdSearchOrder();
    // A shorter order can leave the search position past its end, for example position 5 with
    // three codes; VideoAdsManager::walk then treats the search as exhausted and arms a restart.
    if (!order.empty()) adSearchOrder = std::move(order);
}

void VEXOFirebaseManager::sendEvent(const std::string& event) {
    sharedManager()->sendAnalyticsEvent(event, "0", "0", 1);
}

void VEXOFirebaseManager::sendAnalyticsEvent(const std::string& event, const std::string& value1,
                                             const std::string& value2, int flag) {
    // Read for every event, so a changed remote value applies from the next one.
    switch (TagManager::getAnalyticsService()) {
        case 0:
            VEXOFirebase::sendAnalyticsEvent(event, value1, value2, flag);
            VEXOFirebase::sendGoogleAnalyticsEvent(event, value1, value2, flag);
            break;
        case 1:
            VEXOFirebase::sendAnalyticsEvent(event, value1, value2, flag);
            break;
        case 2:
            VEXOFirebase::sendGoogleAnalyticsEvent(event, value1, value2, flag);
            break;
        default:
            break;  // analytics switched off remotely
    }
}

// ---- ad half -------------------------------------------------------------------

void VEXOFirebaseManager::onFireAdmobRewardedVideoAdLoaded(const std::string&) {
    AdMobController::sharedManager()->onRewardedVideoLoaded(false);
}

void VEXOFirebaseManager::onFireAdmobRewardedVideoAdFailedToLoad(const std::string&) {
    AdMobController::sharedManager()->onRewardedVideoFailedToLoad();
}

// The host gives the type first and the adapter takes the amount first; the middle text is
// dropped.
void VEXOFirebaseManager::onFireAdMobRewarded(const std::string& rewardType, const std::string&,
                                              double amount) {
    AdMobController::sharedManager()->onRewardedVideoFinished(amount, rewardType);
}

void VEXOFirebaseManager::onFireAdmobRewardedVideoAdClosed(const std::string&) {
    AdMobController::sharedManager()->onRewardedVideoClosed(false);
}

void VEXOFirebaseManager::onFireAdmobInterstitial2AdClosed(const std::string&) {
    // Cleared before the reload, since isFullScreenAdOnShow reports a covered game for as long as
    // it is set.
    VideoAdsManager::setPacedInterstitialOnShow(false);
    VEXOFirebase::initInterstitialAd2();
    // An AdMob turn in showAllFullScreenAds that finds no ad returns without asking for one, so it
    // relies on this load.
    VEXOFirebase::loadInterstitialAd2(Config::sharedManager()->interstitial2UnitId);
}

// Interstitial 3 has no part in the on-show flag, so its close only loads the next one.
void VEXOFirebaseManager::onFireAdmobInterstitial3AdClosed(const std::string&) {
    VEXOFirebase::initInterstitialAd3();
    VEXOFirebase::loadInterstitialAd3(Config::sharedManager()->interstitial3UnitId);
}

void VEXOFirebaseManager::loadInterstitialAd(const std::string& unitId) {
    VEXOFirebase::loadInterstitialAd(unitId);
}
bool VEXOFirebaseManager::isAdsAvailable() { return VEXOFirebase::isAdsAvailable(); }
// Does not test whether a video is loaded; isAdsAvailable answers that separately.
void VEXOFirebaseManager::showRewardedAd() { VEXOFirebase::showRewardedAd(); }
bool VEXOFirebaseManager::isInterstitialAdsAvailable() { return VEXOFirebase::isInterstitialAdsAvailable(); }
void VEXOFirebaseManager::showInterstitialAd() { VEXOFirebase::showInterstitialAd(); }
