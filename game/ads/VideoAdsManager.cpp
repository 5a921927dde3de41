#include "game/ads/VideoAdsManager.h"

#include "engine/platform/UserDefault.h"
#include "game/ads/AdMobController.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/shell/Config.h"
#include "game/shell/FBAN.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shell/VEXOFirebase.h"
#include "game/telemetry/VEXONetworking.h"

namespace {

engine::RefPtr<VideoAdsManager> gInstance;

constexpr const char* kVideoAdsImpression = "videoAdsImpression";

engine::UserDefault* store() { return engine::UserDefault::getInstance(); }

void analytics(const std::string& event, const std::string& value1, const std::string& value2) {
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent(event, value1, value2, 0);
}

// One status report with one flag set: 0 request sent, 1 load complete,
// 2 load failed, 3 ad shown, 6 show completed.
void report(int flag, const std::string& source) {
    int f[7] = {0, 0, 0, 0, 0, 0, 0};
    f[flag] = 1;
    VEXONetworking::getInstance()->sendUserAdStatus(f[0], f[1], f[2], f[3], f[4], f[5], f[6], source);
}

// The code at the search position, where the reports read it too.
void setCurrentAdCode(int code) {
    VEXOFirebaseManager::sharedManager()->currentAdCode = code;
    VEXONetworking::getInstance()->currentAdCode = code;
}

std::string videoAdSource() { return GameApplication::sharedApplication()->videoAdSource; }

}  // namespace

VideoAdsManager* VideoAdsManager::sharedManager() {
    if (!gInstance) {
        gInstance = engine::RefPtr<VideoAdsManager>(new VideoAdsManager());
        // The members are in place before the first load reads them.
        gInstance->initializeAds();
        gInstance->loadAds();
    }
    return gInstance.get();
}

VideoAdsManager* VideoAdsManager::existingManager() { return gInstance.get(); }

void VideoAdsManager::destroyInstance() { gInstance.reset(); }

// ---- codes ----------------------------------------------------------------------

int VideoAdsManager::adTypeForCode(int code) {
    if (code >= 101 && code <= 200) return FBAN_REWARDED;
    if (code >= 201 && code <= 300) return ADMOB_REWARDED;
    if (code >= 301 && code <= 400) return FBAN_INTERSTITIAL;
    if (code >= 401 && code <= 500) return ADMOB_INTERSTITIAL;
    return ADMOB_REWARDED;
}

std::string VideoAdsManager::adIdForCode(int code) {
    const Config* c = Config::sharedManager();
    auto pick = [](const std::vector<std::string>& ids, int index) {
        return index >= 0 && index < static_cast<int>(ids.size()) ? ids[index] : std::string("0");
    };
    if (code >= 101 && code <= 106) return pick(c->fbanRewardedPlacementIds, code - 101);
    if (code >= 201 && code <= 208) return pick(c->rewardedUnitIds, code - 201);
    if (code >= 301 && code <= 302) return pick(c->fbanInterstitialPlacementIds, code - 301);
    if (code >= 401 && code <= 404) return pick(c->admobInterstitialUnitIds, code - 401);
    return "0";
}

std::string VideoAdsManager::sessionAge() {
    const long now = GameApplication::sharedApplication()->getTime();
    return std::to_string(now - store()->getIntegerForKey(res::kSessionStartTimeStamp, 0));
}

size_t VideoAdsManager::orderLength() const {
    return VEXOFirebaseManager::sharedManager()->adSearchOrder.size();
}

int VideoAdsManager::codeAt(unsigned int index) const {
    const auto& order = VEXOFirebaseManager::sharedManager()->adSearchOrder;
    return index < order.size() ? order[index] : 0;
}

// ---- loading ----------------------------------------------------------------------

void VideoAdsManager::initializeAds() {
    setRunningAdType();
    AdMobController::sharedManager()->initAdmob();
    FBAN::initRewardedAd();
    VEXOFirebase::initInterstitialAd();
    VEXOFirebase::initInterstitialAd2();
    VEXOFirebase::loadInterstitialAd2(Config::sharedManager()->interstitial2UnitId);
}

void VideoAdsManager::setRunningAdType() {
    runningAdType = ADMOB_REWARDED;
    if (adSearchIndex < orderLength()) runningAdType = adTypeForCode(codeAt(adSearchIndex));
}

std::string VideoAdsManager::getAdsUnitId() const {
    if (adSearchIndex >= orderLength()) return "0";
    return adIdForCode(codeAt(adSearchIndex));
}

void VideoAdsManager::loadAds() {
    if (adSearchIndex >= orderLength()) return;
    setRunningAdType();
    setCurrentAdCode(codeAt(adSearchIndex));
    const std::string id = getAdsUnitId();
    if (id == "0") {
        adLoadFailed();
        return;
    }
    switch (runningAdType) {
        case ADMOB_REWARDED:
            AdMobController::sharedManager()->loadAds(id);
            break;
        case FBAN_REWARDED:
            FBAN::loadRewardedAd(id);
            break;
        case FBAN_INTERSTITIAL:
            FBAN::initInterstitialAd(id);  // creating it starts its load
            break;
        case ADMOB_INTERSTITIAL:
            VEXOFirebase::initInterstitialAd();
            VEXOFirebaseManager::sharedManager()->loadInterstitialAd(id);
            break;
        default:
            break;
    }
}

void VideoAdsManager::adLoadComplete() {
    // Back by three; runningAdType stays, so the loaded video is the one
    // queried and shown.
    adSearchIndex = adSearchIndex >= 3 ? adSearchIndex - 3 : 0;
    analytics("gaeRewardVideo", "AdsReceived", "0");
    report(1, "0");
}

void VideoAdsManager::adLoadFailed() {
    adSearchIndex += 1;
    if (adSearchIndex < orderLength()) {
        loadAds();
        report(2, "0");
        return;
    }
    // Exhausted: nothing more is tried until a late load complete or a close
    // brings the position back inside the order.
    setCurrentAdCode(0);
}

// ---- showing ----------------------------------------------------------------------

bool VideoAdsManager::isVideoAdsAvailable() {
    if (!GameApplication::sharedApplication()->adsReady) return false;
    switch (runningAdType) {
        case ADMOB_REWARDED:
            return AdMobController::sharedManager()->isAdsAvailable();
        case FBAN_REWARDED:
            return FBAN::isRewardedAdLoaded();
        case FBAN_INTERSTITIAL:
            return FBAN::isInterstitialAdLoaded();
        case ADMOB_INTERSTITIAL:
            return VEXOFirebaseManager::sharedManager()->isInterstitialAdsAvailable();
        default:
            return false;
    }
}

void VideoAdsManager::showVideoAds(VideoAdsDelegate* caller) {
    if (!isVideoAdsAvailable()) return;
    delegate = caller;
    store()->setBoolForKey(res::kIsAdWatchCompleted, false);
    store()->flush();
    switch (runningAdType) {
        case ADMOB_REWARDED:
            AdMobController::sharedManager()->showRewardAds();
            break;
        case FBAN_REWARDED:
            FBAN::showRewardedAd();
            analytics("gaeAdsClicked_FBAN", "0", sessionAge());
            report(3, videoAdSource());
            break;
        case FBAN_INTERSTITIAL:
            FBAN::showInterstitialAd();
            break;
        case ADMOB_INTERSTITIAL:
            VEXOFirebaseManager::sharedManager()->showInterstitialAd();
            break;
        default:
            break;
    }
}

void VideoAdsManager::adsClickToShow() {
    analytics("gaeAdsClicked", "0", sessionAge());
    report(3, videoAdSource());
}

void VideoAdsManager::reward(const std::string& rewardType, const std::string& currency, double amount) {
    (void)rewardType;
    (void)currency;
    engine::UserDefault* s = store();
    s->setBoolForKey(res::kIsAdWatchCompleted, true);
    s->setIntegerForKey(res::kWatchAdRewardAmountKey, static_cast<int>(amount));
    s->flush();
    const std::string source = videoAdSource();
    analytics("gaeRewardVideo", "AdsShowCompleted", source);
    analytics("gaeAdsShowCompleted", "0", sessionAge());
    report(6, source);
    s->setIntegerForKey(res::kAdCounterKey, s->getIntegerForKey(res::kAdCounterKey, 0) + 1);
    s->flush();
    VEXONetworking::getInstance()->adRequestCount += 1;
    report(0, source);
}

void VideoAdsManager::loadRewardAdsComplete() {
    const bool watched = store()->getBoolForKey(res::kIsAdWatchCompleted, false);
    if (!closeHandled) {
        VideoAdsDelegate* waiting = delegate;
        delegate = nullptr;
        // The screen may remove itself in the call: nothing of it is touched after.
        if (waiting && watched) waiting->provideContentForViewAdd(kRewardText);
    }
    videoAdsShowCompleted();
    loadAds();
    closeHandled = true;
}

void VideoAdsManager::videoAdsShowCompleted() {
    GameApplication::sharedApplication()->videosWatched += 1;
    engine::UserDefault* s = store();
    s->setIntegerForKey(kVideoAdsImpression, s->getIntegerForKey(kVideoAdsImpression, 0) + 1);
    s->flush();
}

void VideoAdsManager::setConnectedToInternet() {
    connectedToInternet = VEXOApplicationWrapper::sharedManager()->isConnectedToInternet();
}
