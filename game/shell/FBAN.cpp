#include "game/shell/FBAN.h"

#include "host/bridge/HostBridge.h"

namespace {
host::Bridge& bridge() { return host::Bridge::instance(); }
constexpr const char* kClass = host::kFBAudienceNetworkManager;
}  // namespace

void FBAN::initRewardedAd() { bridge().callVoid(kClass, "initRewardedAd", "()V"); }
void FBAN::loadRewardedAd(const std::string& placementId) {
    bridge().callVoid(kClass, "loadRewardedAd", "(Ljava/lang/String;)V", {placementId});
}
bool FBAN::isRewardedAdLoaded() { return bridge().callBool(kClass, "isRewardedAdLoaded", "()Z"); }
void FBAN::showRewardedAd() { bridge().callVoid(kClass, "showRewardedAd", "()V"); }
void FBAN::initInterstitialAd(const std::string& placementId) {
    bridge().callVoid(kClass, "initInterstitialAd", "(Ljava/lang/String;)V", {placementId});
}
bool FBAN::isInterstitialAdLoaded() { return bridge().callBool(kClass, "isInterstitialAdLoaded", "()Z"); }
void FBAN::showInterstitialAd() { bridge().callVoid(kClass, "showInterstitialAd", "()V"); }
void FBAN::initInterstitialAd2(const std::string& placementId) {
    bridge().callVoid(kClass, "initInterstitialAd2", "(Ljava/lang/String;)V", {placementId});
}
bool FBAN::isInterstitialAdLoaded2() { return bridge().callBool(kClass, "isInterstitialAdLoaded2", "()Z"); }
void FBAN::showInterstitialAd2() { bridge().callVoid(kClass, "showInterstitialAd2", "()V"); }
