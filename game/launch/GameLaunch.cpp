#include "game/launch/GameLaunch.h"

#include <string>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "game/ads/TagManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/PEShapeCache.h"
#include "game/gameplay/RevivePanel.h"
#include "game/launch/NativeCallbacks.h"
#include "game/shell/Config.h"
#include "game/shell/FBAN.h"
#include "game/shell/GameApplication.h"
#include "game/shell/GameConfig.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOFirebase.h"

namespace {
constexpr const char* kTag = "game";
}

bool GameLaunch::applicationDidFinishLaunching() {
    GameApplication::sharedApplication();
    // The host's callbacks may arrive from its own threads from now on; the
    // launching thread is the game's main thread.
    nativecallbacks::setMainThread(std::this_thread::get_id());
    // The window (the "VEXO" view) belongs to the program that hosts the
    // engine: it is made before launch, or the run is headless.
    engine::Director::getInstance()->setAnimationInterval(gameconfig::kFrameInterval);
    return loadGame();
}

bool GameLaunch::loadGame() {
    GameApplication* app = GameApplication::sharedApplication();
    engine::Director* director = engine::Director::getInstance();
    director->setDesignResolutionSize(gameconfig::kDesignWidth, gameconfig::kDesignHeight);
    app->setDeviceScale();
    initializeOthers();

    // The video-ad orchestrator with its AdMob adapter and first loads; only
    // then may a screen offer a video.
    VideoAdsManager::sharedManager();
    app->adsReady = true;
    // A crash with a video ready offers the revive.
    GameScene::setRevivePanelFactory(
        [](GameScene*) -> engine::RefPtr<engine::Node> { return RevivePanel::create(); });

    // The paced Facebook interstitial starts loading now, so the first one
    // due in this session can be shown.
    FBAN::initInterstitialAd2(Config::sharedManager()->fbanInterstitial2PlacementId);

    Universal::prepareColors();
    preloadResources();
    loadBodyFiles();
    app->classifyDevice();

    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->setBoolForKey("keynik", true);
    store->flush();

    VEXOFirebase::adViewDelayTimeInSec = TagManager::getAdViewDelayTimeInSec();

    engine::RefPtr<engine::Scene> first = HelloWorldScene::createScene();
    if (first) {
        director->runWithScene(first);
    } else {
        engine::log::warn(kTag, "the main menu could not be built");
    }
    return true;
}

void GameLaunch::initializeOthers() {
    GameApplication* app = GameApplication::sharedApplication();
    VEXOFirebase::initFireAnalytics();
    VEXOFirebase::initGoogleAnalytics();
    VEXOFirebase::initRemoteConfig();
    VEXOFirebase::initAdmob();

    engine::UserDefault* store = engine::UserDefault::getInstance();
    auto orZero = [](std::string text) { return text.empty() ? std::string("0") : text; };
    app->deviceOsVersion = orZero(store->getStringForKey("deviceOsVersion", ""));
    app->deviceName = orZero(store->getStringForKey("deviceName", ""));
    app->deviceUuid = orZero(store->getStringForKey("deviceUuid", ""));
    app->videoAdSource.assign(1, '0');  // (a plain = "0" here trips a false -Wrestrict in GCC 12)

    app->adsReady = false;
    app->videosWatched = 0;

    VEXOFirebaseManager::sendEvent(gameconfig::kLaunchEventName);

    store->setBoolForKey(res::kIsAdWatchCompleted, false);
    store->flush();
    store->setIntegerForKey(res::kWatchAdRewardAmountKey, 0);
    store->flush();

    if (store->getIntegerForKey(res::kUserDomainIdKey, 0) == 0) {
        const uint32_t r = engine::Random::instance().next32();
        store->setIntegerForKey(res::kUserDomainIdKey, static_cast<int>((r % 40) / 10 + 1));
        store->flush();
    }
}

void GameLaunch::preloadResources() {
    // Texts drawn in the "system" font (the engine's message box) take the
    // game's own face like every other text.
    const std::string labelFont = std::string(res::kFontsFolder) + "Georgia.ttf";
    if (GameApplication::sharedApplication()->isFileExists(labelFont))
        engine::Label::setSystemFontFile(labelFont);
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    for (const std::string& sound : GameApplication::preloadedSounds()) audio->preloadEffect(sound);
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    // Pictures of the run, not of the menu: read to their size now (decoded
    // when first drawn where the display allows), not decoded ahead.
    for (const std::string& picture : GameApplication::preloadedPictures()) {
        if (textures->preload({picture}) == 0)
            engine::log::warn(kTag, "picture %s did not load", picture.c_str());
    }
}

void GameLaunch::loadBodyFiles() {
    PEShapeCache::getInstance()->addBodysWithFile("multiple.plist");
    PEShapeCache::getInstance()->addBodysWithFile("multiple2.plist");
}
