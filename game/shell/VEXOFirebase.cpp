#include "game/shell/VEXOFirebase.h"

#include "engine/base/Clock.h"
#include "host/bridge/HostBridge.h"

namespace {
host::Bridge& bridge() { return host::Bridge::instance(); }
constexpr const char* kFirebase = host::kFirebaseManager;
constexpr const char* kGoogle = host::kVEXOGoogleAnalytics;
constexpr const char* kEventSig = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V";
}  // namespace

int VEXOFirebase::adViewDelayTimeInSec = 15;
int64_t VEXOFirebase::lastAdViewTimeInSec = 1;
bool VEXOFirebase::firstAdViewed = false;
bool VEXOFirebase::timerAlreadyStarted = false;

// ---- FirebaseManager ---------------------------------------------------------------

void VEXOFirebase::initFireAnalytics() { bridge().callVoid(kFirebase, "initFireAnalytics", "()V"); }
void VEXOFirebase::initRemoteConfig() { bridge().callVoid(kFirebase, "initRemoteConfig", "()V"); }
void VEXOFirebase::initAdmob() { bridge().callVoid(kFirebase, "initAdmob", "()V"); }
void VEXOFirebase::loadRewardedVideoAd(const std::string& unitId) {
    bridge().callVoid(kFirebase, "loadRewardedVideoAd", "(Ljava/lang/String;)V", {unitId});
}
bool VEXOFirebase::isAdsAvailable() { return bridge().callBool(kFirebase, "isAdsAvailable", "()Z"); }
void VEXOFirebase::showRewardedAd() { bridge().callVoid(kFirebase, "showRewardedAd", "()V"); }
void VEXOFirebase::initInterstitialAd() { bridge().callVoid(kFirebase, "initInterstitialAd", "()V"); }
void VEXOFirebase::loadInterstitialAd(const std::string& unitId) {
    bridge().callVoid(kFirebase, "loadInterstitialAd", "(Ljava/lang/String;)V", {unitId});
}
bool VEXOFirebase::isInterstitialAdsAvailable() {
    return bridge().callBool(kFirebase, "isInterstitialAdsAvailable", "()Z");
}
void VEXOFirebase::showInterstitialAd() { bridge().callVoid(kFirebase, "showInterstitialAd", "()V"); }
void VEXOFirebase::initInterstitialAd2() { bridge().callVoid(kFirebase, "initInterstitialAd2", "()V"); }
void VEXOFirebase::loadInterstitialAd2(const std::string& unitId) {
    bridge().callVoid(kFirebase, "loadInterstitialAd2", "(Ljava/lang/String;)V", {unitId});
}
bool VEXOFirebase::isInterstitialAdsAvailable2() {
    return bridge().callBool(kFirebase, "isInterstitialAdsAvailable2", "()Z");
}
void VEXOFirebase::showInterstitialAd2() { bridge().callVoid(kFirebase, "showInterstitialAd2", "()V"); }
void VEXOFirebase::initInterstitialAd3() { bridge().callVoid(kFirebase, "initInterstitialAd3", "()V"); }
void VEXOFirebase::loadInterstitialAd3(const std::string& unitId) {
    bridge().callVoid(kFirebase, "loadInterstitialAd3", "(Ljava/lang/String;)V", {unitId});
}
std::string VEXOFirebase::getRemoteConfigValue(const std::string& key) {
    return bridge().callString(kFirebase, "getRemoteConfigValue", "(Ljava/lang/String;)Ljava/lang/String;",
                               {key});
}
void VEXOFirebase::sendAnalyticsEvent(const std::string& event, const std::string& value1,
                                      const std::string& value2, int flag) {
    bridge().callVoid(kFirebase, "logAnalyticEvent", kEventSig, {event, value1, value2, int32_t(flag)});
}

// ---- VEXOGoogleAnalytics -------------------------------------------------------------

void VEXOFirebase::initGoogleAnalytics() { bridge().callVoid(kGoogle, "initGoogleAnalytics", "()V"); }
void VEXOFirebase::sendGoogleAnalyticsEvent(const std::string& event, const std::string& value1,
                                            const std::string& value2, int flag) {
    bridge().callVoid(kGoogle, "sendGoogleAnalyticsEvent", kEventSig, {event, value1, value2, int32_t(flag)});
}

// ---- pacing ------------------------------------------------------------------------

void VEXOFirebase::setFirstAdPlayed() { firstAdViewed = true; }

int64_t VEXOFirebase::timeSinceEpochSec() {
    // Whole seconds, truncated toward zero, of the engine's wall clock (so a
    // virtual clock in tests and headless runs paces the ads too).
    const double wall = engine::Clock::instance().wallSeconds();
    const int64_t ms = static_cast<int64_t>(wall * 1000.0);
    return ms / 1000;
}

void VEXOFirebase::rememberAdViewTime() {
    if (firstAdViewed && !timerAlreadyStarted) {
        lastAdViewTimeInSec = timeSinceEpochSec();
        timerAlreadyStarted = true;
    }
}

void VEXOFirebase::resetTimer() { timerAlreadyStarted = false; }

bool VEXOFirebase::isAdviewTimeDelayExpired() {
    if (!firstAdViewed) return true;
    // Compared as unsigned: a clock set back (negative difference) is due at
    // once; a negative delay is never reached.
    const uint64_t passed = static_cast<uint64_t>(timeSinceEpochSec() - lastAdViewTimeInSec);
    const uint64_t delay = static_cast<uint64_t>(static_cast<int64_t>(adViewDelayTimeInSec));
    return passed >= delay;
}

void VEXOFirebase::resetStatics() {
    adViewDelayTimeInSec = 15;
    lastAdViewTimeInSec = 1;
    firstAdViewed = false;
    timerAlreadyStarted = false;
}
