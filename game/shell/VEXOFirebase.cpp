/*
 * Forwards analytics, remote configuration and ad operations to the host, and separately decides
 * when enough time has passed for another interstitial. The forwarding methods keep no state here:
 * each looks up its contract row by name and makes one bridge call. The pacing methods share four
 * static variables and do not call the host. The show methods do not consult the pacing, so a
 * caller has to ask isAdviewTimeDelayExpired itself.
 */
#include "game/shell/VEXOFirebase.h"

#include "engine/base/Clock.h"
#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace {
host::Bridge& bridge() { return host::Bridge::instance(); }
// Each facade operation makes its own row's call of the host contract.
using host::contract::facadeRow;
}  // namespace

int VEXOFirebase::adViewDelayTimeInSec = 15;
// Because this starts at 1, marking the first ad as viewed without calling rememberAdViewTime
// leaves a huge elapsed time on a normal clock, and the next ad counts as due.
int64_t VEXOFirebase::lastAdViewTimeInSec = 1;
bool VEXOFirebase::firstAdViewed = false;
bool VEXOFirebase::timerAlreadyStarted = false;

// ---- FirebaseManager ---------------------------------------------------------------

void VEXOFirebase::initFireAnalytics() { bridge().callVoid(facadeRow("VEXOFirebase::initFireAnalytics")); }
void VEXOFirebase::initRemoteConfig() { bridge().callVoid(facadeRow("VEXOFirebase::initRemoteConfig")); }
void VEXOFirebase::initAdmob() { bridge().callVoid(facadeRow("VEXOFirebase::initAdmob")); }
// The ad unit is named only when loading; showRewardedAd and isAdsAvailable take no id.
void VEXOFirebase::loadRewardedVideoAd(const std::string& unitId) {
    bridge().callVoid(facadeRow("VEXOFirebase::loadRewardedVideoAd"), {unitId});
}
bool VEXOFirebase::isAdsAvailable() { return bridge().callBool(facadeRow("VEXOFirebase::isAdsAvailable")); }
void VEXOFirebase::showRewardedAd() { bridge().callVoid(facadeRow("VEXOFirebase::showRewardedAd")); }
void VEXOFirebase::initInterstitialAd() { bridge().callVoid(facadeRow("VEXOFirebase::initInterstitialAd")); }
void VEXOFirebase::loadInterstitialAd(const std::string& unitId) {
    bridge().callVoid(facadeRow("VEXOFirebase::loadInterstitialAd"), {unitId});
}
bool VEXOFirebase::isInterstitialAdsAvailable() {
    return bridge().callBool(facadeRow("VEXOFirebase::isInterstitialAdsAvailable"));
}
void VEXOFirebase::showInterstitialAd() { bridge().callVoid(facadeRow("VEXOFirebase::showInterstitialAd")); }
void VEXOFirebase::initInterstitialAd2() {
    bridge().callVoid(facadeRow("VEXOFirebase::initInterstitialAd2"));
}
void VEXOFirebase::loadInterstitialAd2(const std::string& unitId) {
    bridge().callVoid(facadeRow("VEXOFirebase::loadInterstitialAd2"), {unitId});
}
bool VEXOFirebase::isInterstitialAdsAvailable2() {
    return bridge().callBool(facadeRow("VEXOFirebase::isInterstitialAdsAvailable2"));
}
void VEXOFirebase::showInterstitialAd2() {
    bridge().callVoid(facadeRow("VEXOFirebase::showInterstitialAd2"));
}
void VEXOFirebase::initInterstitialAd3() {
    bridge().callVoid(facadeRow("VEXOFirebase::initInterstitialAd3"));
}
void VEXOFirebase::loadInterstitialAd3(const std::string& unitId) {
    bridge().callVoid(facadeRow("VEXOFirebase::loadInterstitialAd3"), {unitId});
}
std::string VEXOFirebase::getRemoteConfigValue(const std::string& key) {
    // The value comes back as text, so a caller that needs a number converts it.
    return bridge().callString(facadeRow("VEXOFirebase::getRemoteConfigValue"), {key});
}
void VEXOFirebase::sendAnalyticsEvent(const std::string& event, const std::string& value1,
                                      const std::string& value2, int flag) {
    bridge().callVoid(facadeRow("VEXOFirebase::sendAnalyticsEvent"), {event, value1, value2, int32_t(flag)});
}

// ---- VEXOGoogleAnalytics -------------------------------------------------------------

void VEXOFirebase::initGoogleAnalytics() {
    bridge().callVoid(facadeRow("VEXOFirebase::initGoogleAnalytics"));
}
void VEXOFirebase::sendGoogleAnalyticsEvent(const std::string& event, const std::string& value1,
                                            const std::string& value2, int flag) {
    bridge().callVoid(facadeRow("VEXOFirebase::sendGoogleAnalyticsEvent"),
                      {event, value1, value2, int32_t(flag)});
}

// ---- pacing ------------------------------------------------------------------------

void VEXOFirebase::setFirstAdPlayed() { firstAdViewed = true; }

int64_t VEXOFirebase::timeSinceEpochSec() {
    // Whole seconds, truncated toward zero, of the engine's wall clock (so a
    // virtual clock in tests and headless runs paces the ads too).
    const double wall = engine::Clock::instance().wallSeconds();
    // Both steps drop the fraction: 12.9996 seconds becomes 12999 milliseconds and then 12
    // seconds.
    const int64_t ms = static_cast<int64_t>(wall * 1000.0);
    return ms / 1000;
}

void VEXOFirebase::rememberAdViewTime() {
    // Before the first ad there is nothing to time. Once the timer is marked as started, further
    // calls keep the earlier time, so repeated calls cannot push the next ad back.
    if (firstAdViewed && !timerAlreadyStarted) {
        lastAdViewTimeInSec = timeSinceEpochSec();
        timerAlreadyStarted = true;
    }
}

// Clears only the flag and leaves lastAdViewTimeInSec alone. The wait is still measured from the
// old time until rememberAdViewTime runs again and records a new one.
void VEXOFirebase::resetTimer() { timerAlreadyStarted = false; }

// Until the first ad has been viewed there is no wait. After that, with a delay of 15 and a
// remembered time of 1000, the answer is false at 1014 and true from 1015 on. A delay of 0 is due
// at once.
bool VEXOFirebase::isAdviewTimeDelayExpired() {
    if (!firstAdViewed) return true;
    // Compared as unsigned: a clock set back (negative difference) is due at
    // once; a negative delay is never reached.
    const uint64_t passed = static_cast<uint64_t>(timeSinceEpochSec() - lastAdViewTimeInSec);
    const uint64_t delay = static_cast<uint64_t>(static_cast<int64_t>(adViewDelayTimeInSec));
    return passed >= delay;
}

// Restores the pacing variables to their initial values; nothing is sent to the host, so services
// already started there are not affected by this call.
void VEXOFirebase::resetStatics() {
    adViewDelayTimeInSec = 15;
    lastAdViewTimeInSec = 1;
    firstAdViewed = false;
    timerAlreadyStarted = false;
}
