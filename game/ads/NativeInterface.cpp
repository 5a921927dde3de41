#include "game/ads/NativeInterface.h"

#include <cmath>
#include <cstdint>

#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/network/OpenURL.h"
#include "game/ads/FBANManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/Config.h"
#include "game/shell/FBAN.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOFirebase.h"
#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

void NativeInterface::showAllFullScreenAds() {
    if (!VEXOFirebase::isAdviewTimeDelayExpired()) return;
    FBANManager* fban = FBANManager::sharedManager();
    if (fban->facebookTurn) {
        fban->facebookTurn = false;
        if (!FBAN::isInterstitialAdLoaded2()) {
            // Skipped this turn; a fresh one loads for the next Facebook turn.
            FBAN::initInterstitialAd2(Config::sharedManager()->fbanInterstitial2PlacementId);
            return;
        }
        FBAN::showInterstitialAd2();
    } else {
        fban->facebookTurn = true;
        if (!VEXOFirebase::isInterstitialAdsAvailable2()) return;  // reloaded only when closed
        VEXOFirebase::showInterstitialAd2();
    }
    // It covers the game until its close callback.
    VideoAdsManager::setPacedInterstitialOnShow(true);
    VEXOFirebase::setFirstAdPlayed();
    VEXOFirebase::resetTimer();
}

void NativeInterface::OpenURL(const std::string& url) {
    // Only http and https addresses get through (the facility logs a refusal).
    engine::UrlOpener::openURL(url);
}

void NativeInterface::OpenShareActivityWithScore(float score) {
    // Truncated toward zero; a value outside the 64-bit range (or not a
    // number) passes 0 rather than an undefined conversion.
    int64_t value = 0;
    if (std::isfinite(score) && std::fabs(score) < 9.2e18f) value = static_cast<int64_t>(score);
    host::Bridge::instance().callVoid(
        host::contract::facadeRow("NativeInterface::OpenShareActivityWithScore"), {value});
}

const char* NativeInterface::soundFile(int id) {
    switch (id) {
        case 0:
            return "background-music.mp3";
        case 1:
            return "jump.mp3";
        case 2:
            return "jump2.mp3";
        case 3:
            return "jump3.mp3";
        case 4:
            return "land.mp3";
        case 5:
            return "pop.mp3";
        case 6:
            return "click.mp3";
        default:
            return "start.mp3";
    }
}

void NativeInterface::playSound(int id) {
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    const bool paused = Universal::isSoundPaused();
    if (id == 0) {
        // The music always starts; the sound switch only mutes it.
        audio->playBackgroundMusic(soundFile(0), true);
        if (paused) audio->setBackgroundMusicVolume(0);
        return;
    }
    if (paused) return;
    audio->playEffect(soundFile(id), false, 1.0f, 0.0f, 1.0f);
}
