#include "game/shell/GameApplication.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"
#include "engine/render/Texture.h"
#include "game/ads/Config.h"
#include "game/ads/TagManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/FBAN.h"
#include "game/shell/NativeCallbacks.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOFirebase.h"
#if __has_include("game/gameplay/PEShapeCache.h")
#include "game/gameplay/PEShapeCache.h"
#define TRIHOP_HAVE_SHAPE_CACHE 1
#endif

namespace {
GameApplication* gApplication = nullptr;
}

GameApplication* GameApplication::sharedApplication() {
    if (!gApplication) gApplication = new GameApplication();
    return gApplication;
}

void GameApplication::destroyInstance() {
    delete gApplication;
    gApplication = nullptr;
}

const std::vector<std::string>& GameApplication::preloadedSounds() {
    static const std::vector<std::string> kSounds = {
        "background-music.mp3",
        "jump.mp3",
        "jump2.mp3",
        "jump3.mp3",
        "click.mp3",
        "land.mp3",
        "start.mp3",
        "pop.mp3",
    };
    return kSounds;
}

const std::vector<std::string>& GameApplication::preloadedPictures() {
    static const std::vector<std::string> kPictures = {
        "menuKey.png",  "shadow.png", "small.png",  "medium.png",
        "medsmall.png", "large.png",  "ball.png",   "ball-invisible.png",
        "tap.png",      "234.png",    "ring.png",   "ringback.png",
        "23.png",       "121.png",    "122222.png", "322.png",
        "2223.png",     "34.png",     "22.png",     "33.png",
    };
    return kPictures;
}

// ---- engine hooks ----------------------------------------------------------------

bool GameApplication::applicationDidFinishLaunching() {
    gApplication = this;
    // The host's callbacks may arrive from its own threads from now on; the
    // launching thread is the game's main thread.
    nativecallbacks::setMainThread(std::this_thread::get_id());
    nativecallbacks::installNativeHandlers();
    // The window (the "VEXO" view) belongs to the program that hosts the
    // engine: it is made before launch, or the run is headless.
    engine::Director::getInstance()->setAnimationInterval(gameconfig::kFrameInterval);
    return loadGame();
}

void GameApplication::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
}

void GameApplication::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
}

// ---- start-up -------------------------------------------------------------------

bool GameApplication::loadGame() {
    engine::Director* director = engine::Director::getInstance();
    director->setDesignResolutionSize(gameconfig::kDesignWidth, gameconfig::kDesignHeight);
    setDeviceScale();
    initializeOthers();

    // The video-ad orchestrator with its AdMob adapter and first loads; only
    // then may a screen offer a video.
    VideoAdsManager::sharedManager();
    adsReady = true;
    // The paced Facebook interstitial starts loading.
    FBAN::initInterstitialAd2(Config::sharedManager()->fbanInterstitial2PlacementId);

    Universal::prepareColors();
    preloadResources();
    classifyDevice();

    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->setBoolForKey("keynik", true);
    store->flush();

    VEXOFirebase::adViewDelayTimeInSec = TagManager::getAdViewDelayTimeInSec();

    engine::RefPtr<engine::Scene> first = createFirstScene();
    if (first) {
        director->runWithScene(first);
    } else {
        engine::log::warn("app", "no first scene to run");
    }
    return true;
}

void GameApplication::preloadResources() {
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    for (const std::string& sound : preloadedSounds()) audio->preloadEffect(sound);
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    for (const std::string& picture : preloadedPictures()) {
        if (!textures->addImage(picture))
            engine::log::warn("app", "picture %s did not load", picture.c_str());
    }
#ifdef TRIHOP_HAVE_SHAPE_CACHE
    PEShapeCache::getInstance()->addBodysWithFile("multiple.plist");
    PEShapeCache::getInstance()->addBodysWithFile("multiple2.plist");
#endif
}

int GameApplication::deviceClassForWidth(float w, int current) {
    if (w >= 600 && w <= 800) return 0;
    if (w >= 950 && w <= 1100) return 1;
    if (w >= 825 && w <= 925) return 2;
    return current;
}

void GameApplication::classifyDevice() {
    const float w = engine::Director::getInstance()->getVisibleSize().width;
    Universal::DEVICE = deviceClassForWidth(w, Universal::DEVICE);
}

float GameApplication::deviceScaleFor(float h, float w) {
    struct Row {
        float h, w, scale;
    };
    static constexpr Row kRows[] = {
        {2048, 1280, 2.0f}, {1792, 1120, 1.75f}, {1536, 960, 1.5f}, {1280, 800, 1.25f}, {1152, 720, 1.125f},
        {960, 640, 1.0f},   {840, 560, 0.875f},  {720, 480, 0.75f}, {480, 320, 0.5f},
    };
    for (const Row& row : kRows) {
        if (h >= row.h && w >= row.w) return row.scale;
    }
    return 0.4f;
}

void GameApplication::setDeviceScale() {
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    appVersion = std::strtof(versionText.c_str(), nullptr);
    deviceScale = deviceScaleFor(size.height, size.width);
}

void GameApplication::initializeOthers() {
    VEXOFirebase::initFireAnalytics();
    VEXOFirebase::initGoogleAnalytics();
    VEXOFirebase::initRemoteConfig();
    VEXOFirebase::initAdmob();

    engine::UserDefault* store = engine::UserDefault::getInstance();
    auto orZero = [](std::string text) { return text.empty() ? std::string("0") : text; };
    deviceOsVersion = orZero(store->getStringForKey("deviceOsVersion", ""));
    deviceName = orZero(store->getStringForKey("deviceName", ""));
    deviceUuid = orZero(store->getStringForKey("deviceUuid", ""));
    videoAdSource = "0";

    adsReady = false;
    videosWatched = 0;

    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent(gameconfig::kLaunchEventName, "0", "0", 1);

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

// ---- helpers ----------------------------------------------------------------------

long GameApplication::getTime() const { return static_cast<long>(engine::Clock::instance().wallSeconds()); }

bool GameApplication::isFileExists(const std::string& path) const {
    return engine::FileUtils::getInstance()->isFileExist(path);
}

std::string GameApplication::toLowerString(std::string text) const {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void GameApplication::find_and_replace(std::string& text, const std::string& from,
                                       const std::string& to) const {
    if (from.empty()) return;  // nothing to find (and no endless loop)
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::vector<std::string> GameApplication::componentsSeparatedByString(
    const std::string& text, const std::string& separatorChars) const {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (separatorChars.find(c) != std::string::npos) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::vector<std::string> GameApplication::componentsSeparatedByWord(const std::string& text,
                                                                    const std::string& word) const {
    std::vector<std::string> pieces;
    if (word.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0, pos;
    while ((pos = text.find(word, start)) != std::string::npos) {
        pieces.push_back(text.substr(start, pos - start));
        start = pos + word.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

bool GameApplication::isContainObject(engine::Node* parent, engine::Node* child) const {
    if (!parent || !child) return false;
    for (const auto& c : parent->getChildren()) {
        if (c.get() == child) return true;
    }
    return false;
}

bool GameApplication::isTestMode() const {
    const std::string profile = engine::UserDefault::getInstance()->getStringForKey(res::kProfileName, "");
    return toLowerString(profile) == gameconfig::kTestProfileName;
}
