#include "game/ads/VideoAdsManager.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/storage/UserDefault.h"
#include "game/ads/AdCounters.h"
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
bool gPacedOnShow = false;

constexpr const char* kTag = "videoads";
constexpr const char* kSearchRetryKey = "videoads.searchRetry";
constexpr const char* kConnectivityKey = "videoads.connectivity";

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

void VideoAdsManager::destroyInstance() {
    gInstance.reset();
    gPacedOnShow = false;
}

VideoAdsManager::~VideoAdsManager() {
    if (engine::Director* d = engine::Director::peek()) d->getScheduler()->unscheduleAllForTarget(this);
}

bool VideoAdsManager::isFullScreenAdOnShow() {
    return gPacedOnShow || (gInstance && gInstance->showOutstanding);
}

void VideoAdsManager::setPacedInterstitialOnShow(bool onShow) { gPacedOnShow = onShow; }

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
    // Counted as the statistics reports count it: never negative, and right
    // past 2^31 seconds (the start is stored in 32 bits).
    return std::to_string(
        VEXONetworking::sessionAge(GameApplication::sharedApplication()->getTime(),
                                   store()->getIntegerForKey(res::kSessionStartTimeStamp, 0)));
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
    AdMobController::sharedManager()->setListener(this);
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

void VideoAdsManager::loadAds() { walk(0); }

void VideoAdsManager::walk(unsigned step) {
    const size_t length = orderLength();
    if (adSearchIndex >= length && step == 0) {
        // Past the end (a shorter order came from the remote configuration):
        // exhausted, and the restart is armed unless it already is.
        searchExhausted();
        return;
    }
    // Each failed code that leaves the walk inside the order is one
    // load-failed report, sent once the walk has settled (they carry the code
    // it settled on, as the host will see it).
    size_t failures = 0;
    auto stepOn = [&] {
        if (adSearchIndex < length) adSearchIndex += 1;
        if (adSearchIndex < length) ++failures;
    };
    if (step) stepOn();
    bool asked = false;
    while (adSearchIndex < length) {
        setRunningAdType();
        setCurrentAdCode(codeAt(adSearchIndex));
        const std::string id = getAdsUnitId();
        // A code without an id fails at once; an interstitial code cannot pay
        // the reward the slot is there for, and never reports a load outcome.
        if (id == "0" || !paysReward(runningAdType)) {
            stepOn();
            continue;
        }
        if (runningAdType == ADMOB_REWARDED)
            AdMobController::sharedManager()->loadAds(id);
        else
            FBAN::loadRewardedAd(id);
        asked = true;
        break;
    }
    if (!asked) searchExhausted();
    for (size_t i = 0; i < failures; ++i) report(2, "0");
}

void VideoAdsManager::searchExhausted() {
    setCurrentAdCode(0);
    if (searchWaiting) return;
    searchWaiting = true;
    engine::log::info(kTag, "every ad code failed; the search starts again in %.0f s", searchRetrySeconds);
    arm(kSearchRetryKey, searchRetrySeconds, &VideoAdsManager::restartSearch);
    searchRetrySeconds = std::min(searchRetrySeconds * 2, kLastRetrySeconds);
    updateConnectivityWatch();
}

void VideoAdsManager::restartSearch() {
    disarm(kSearchRetryKey);
    searchWaiting = false;
    updateConnectivityWatch();
    reloadPacedInterstitial();
    adSearchIndex = 0;
    walk(0);
}

void VideoAdsManager::reloadPacedInterstitial() {
    // Its load outcome never reaches the game (the host reports it on its own
    // thread, to a handler without effect): an outage that emptied the slot
    // is mended when the search starts again.
    if (gPacedOnShow || VEXOFirebase::isInterstitialAdsAvailable2()) return;
    VEXOFirebase::initInterstitialAd2();
    VEXOFirebase::loadInterstitialAd2(Config::sharedManager()->interstitial2UnitId);
}

void VideoAdsManager::arm(const char* key, float seconds, void (VideoAdsManager::*what)()) {
    engine::Director* d = engine::Director::peek();
    if (!d) return;
    // The manager is never in a scene: its timers run unpaused on the director's scheduler.
    d->getScheduler()->schedule([this, what](float) { (this->*what)(); }, this, seconds, 0, 0.0f, false, key);
}

void VideoAdsManager::disarm(const char* key) {
    if (engine::Director* d = engine::Director::peek()) d->getScheduler()->unschedule(key, this);
}

void VideoAdsManager::updateConnectivityWatch() {
    engine::Director* d = engine::Director::peek();
    if (!d) return;
    engine::Scheduler* s = d->getScheduler();
    const bool wanted = searchWaiting;
    if (!wanted) {
        s->unschedule(kConnectivityKey, this);
        return;
    }
    if (s->isScheduled(kConnectivityKey, this)) return;
    setConnectedToInternet();
    _lastOnline = connectedToInternet;
    s->schedule([this](float) { pollConnectivity(); }, this, kConnectivityPollSeconds, false,
                kConnectivityKey);
}

void VideoAdsManager::pollConnectivity() {
    setConnectedToInternet();
    const bool back = connectedToInternet && !_lastOnline;
    _lastOnline = connectedToInternet;
    if (!back) return;
    engine::log::info(kTag, "connection back: ads load again");
    if (searchWaiting) restartSearch();
}

void VideoAdsManager::adLoadComplete() {
    // Back by three; runningAdType stays, so the loaded video is the one
    // queried and shown.
    adSearchIndex = adSearchIndex >= 3 ? adSearchIndex - 3 : 0;
    searchRetrySeconds = kFirstRetrySeconds;
    if (searchWaiting) {
        // A late fill ends the wait.
        disarm(kSearchRetryKey);
        searchWaiting = false;
        updateConnectivityWatch();
    }
    analytics("gaeRewardVideo", "AdsReceived", "0");
    report(1, "0");
}

void VideoAdsManager::adLoadFailed() { walk(1); }

// ---- showing ----------------------------------------------------------------------

bool VideoAdsManager::isVideoAdsAvailable() {
    if (!GameApplication::sharedApplication()->adsReady) return false;
    // An interstitial in the slot (an older search position) pays nothing:
    // no screen offers it as a reward.
    switch (runningAdType) {
        case ADMOB_REWARDED:
            return AdMobController::sharedManager()->isAdsAvailable();
        case FBAN_REWARDED:
            return FBAN::isRewardedAdLoaded();
        default:
            return false;
    }
}

void VideoAdsManager::showVideoAds(VideoAdsDelegate* caller) {
    if (!isVideoAdsAvailable()) return;
    delegate = caller;
    showOutstanding = true;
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
    {
        // The watched flag and the amount it pays are one write: a kill
        // between them must not leave a reward with no amount.
        engine::UserDefault::Batch rewardEarned;
        engine::UserDefault* s = store();
        s->setBoolForKey(res::kIsAdWatchCompleted, true);
        s->setIntegerForKey(res::kWatchAdRewardAmountKey, static_cast<int>(amount));
    }
    const std::string source = videoAdSource();
    analytics("gaeRewardVideo", "AdsShowCompleted", source);
    analytics("gaeAdsShowCompleted", "0", sessionAge());
    report(6, source);
    adcounters::incrementStored(res::kAdCounterKey);
    VEXONetworking* net = VEXONetworking::getInstance();
    net->adRequestCount = adcounters::plusOne(net->adRequestCount);
    report(0, source);
}

void VideoAdsManager::loadRewardAdsComplete() {
    if (!showOutstanding) {
        // A second close of one show (both networks, or a video and an
        // interstitial reporting the same end): the first one did the work.
        engine::log::debug(kTag, "close with no ad on show; ignored");
        return;
    }
    showOutstanding = false;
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
    GameApplication* app = GameApplication::sharedApplication();
    app->videosWatched = adcounters::plusOne(app->videosWatched);
    adcounters::incrementStored(kVideoAdsImpression);
}

void VideoAdsManager::setConnectedToInternet() {
    connectedToInternet = VEXOApplicationWrapper::sharedManager()->isConnectedToInternet();
}
