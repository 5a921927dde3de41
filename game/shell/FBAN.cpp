/*
 * Forwards each ad operation to the host through the shared bridge, under the contract row that
 * carries the operation's own qualified name. Placement ids travel as the single argument, the
 * loaded queries hand back the bridge's bool, and no ad state is kept here.
 */
#include "game/shell/FBAN.h"

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace {
host::Bridge& bridge() { return host::Bridge::instance(); }
// Each facade operation makes its own row's call of the host contract.
using host::contract::facadeRow;
}  // namespace

void FBAN::initRewardedAd() { bridge().callVoid(facadeRow("FBAN::initRewardedAd")); }
void FBAN::loadRewardedAd(const std::string& placementId) {
    bridge().callVoid(facadeRow("FBAN::loadRewardedAd"), {placementId});
}
bool FBAN::isRewardedAdLoaded() { return bridge().callBool(facadeRow("FBAN::isRewardedAdLoaded")); }
void FBAN::showRewardedAd() { bridge().callVoid(facadeRow("FBAN::showRewardedAd")); }
void FBAN::initInterstitialAd(const std::string& placementId) {
    bridge().callVoid(facadeRow("FBAN::initInterstitialAd"), {placementId});
}
bool FBAN::isInterstitialAdLoaded() { return bridge().callBool(facadeRow("FBAN::isInterstitialAdLoaded")); }
void FBAN::showInterstitialAd() { bridge().callVoid(facadeRow("FBAN::showInterstitialAd")); }
// The second interstitial is told apart by row name alone, with no slot number passed, so its
// init, loaded and show calls must all be the ones ending in 2.
void FBAN::initInterstitialAd2(const std::string& placementId) {
    bridge().callVoid(facadeRow("FBAN::initInterstitialAd2"), {placementId});
}
bool FBAN::isInterstitialAdLoaded2() { return bridge().callBool(facadeRow("FBAN::isInterstitialAdLoaded2")); }
void FBAN::showInterstitialAd2() { bridge().callVoid(facadeRow("FBAN::showInterstitialAd2")); }
