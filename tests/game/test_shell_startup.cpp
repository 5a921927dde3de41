// Start-up: device scale and class, initializeOthers, the helpers, the
// background and foreground hooks, the launch steps and the sounds by id.

#include "engine/base/Random.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/PEShapeCache.h"
#include "game/launch/GameLaunch.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/LocalizationManager.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOFirebase.h"
#include "tests/support/GameFixture.h"

using testing_support::FakeHost;
using testing_support::GameTest;

namespace {

// These cases run the start-up steps one at a time and then together through
// applicationDidFinishLaunching. Each sets up a window size, stored values or a fake host, calls a
// step, and reads the outcome from the application object, Universal::DEVICE, the store or the
// recorded host and audio requests. The application object is shared, so a case sets the fields it
// depends on first. The window must be sized before the scale or the device class is worked out,
// since both are derived from it.
class StartupTest : public GameTest {
protected:
    GameApplication* app() { return GameApplication::sharedApplication(); }
    // A window of this width at the design height (the fixed-height policy
    // makes the visible width follow the aspect).
    void useWidth(float width) {
        // Frame height and design height are equal, so one design unit is one pixel and the
        // visible width is the width passed in: 1000 gives 1000, not the design width of 750.
        director->setFrameSize(width, 1334);
        director->setDesignResolutionSize(750, 1334);
    }
};

TEST_F(StartupTest, DeviceScaleByWindowSize) {
    struct Case {
        float width, scale;
    };
    // 19.5:9 phone, 16:9, 16:10, 4:3 tablet; and the row edges.
    for (Case c : {Case{616, 0.875f}, Case{750, 1.125f}, Case{834, 1.25f}, Case{1000, 1.25f},
                   Case{800, 1.25f}, Case{799, 1.125f}, Case{720, 1.125f}, Case{719, 1.0f}, Case{640, 1.0f},
                   Case{560, 0.875f}, Case{480, 0.75f}, Case{320, 0.5f}, Case{300, 0.4f}}) {
        // A row begins at its own width: 800 gives 1.25 and 799 drops to 1.125, 720 gives 1.125
        // and 719 drops to 1.0. Below the 320 row the scale is 0.4.
        useWidth(c.width);
        app()->setDeviceScale();
        EXPECT_FLOAT_EQ(app()->deviceScale, c.scale) << c.width;
    }
    // The taller rows need a taller window than the fixed design height gives.
    EXPECT_FLOAT_EQ(GameApplication::deviceScaleFor(2048, 1280), 2.0f);
    // Height comes first, then width, and a row needs both. 1500 is wide enough for the 2.0 row,
    // but 1792 is not tall enough, so the next row applies.
    EXPECT_FLOAT_EQ(GameApplication::deviceScaleFor(1792, 1500), 1.75f);
    EXPECT_FLOAT_EQ(GameApplication::deviceScaleFor(1536, 960), 1.5f);
    // Here the height would do for 2.0, but a width of 900 misses the 960 that gave 1.5 above, so
    // the result falls to 1.25.
    EXPECT_FLOAT_EQ(GameApplication::deviceScaleFor(2048, 900), 1.25f);
}

TEST_F(StartupTest, AppVersionFromTheVersionText) {
    // The version is parsed by the same call that sets the scale, so the text has to be in place
    // before it.
    app()->versionText = "1.4";
    app()->setDeviceScale();
    EXPECT_FLOAT_EQ(app()->appVersion, 1.4f);
    // Parsing stops at the second dot, and 2.10 as a number is 2.1. Versions 2.1 and 2.10
    // therefore cannot be told apart by appVersion.
    app()->versionText = "2.10.3";
    app()->setDeviceScale();
    EXPECT_FLOAT_EQ(app()->appVersion, 2.1f);
    // Empty text gives 0 rather than leaving the 2.1 of the previous call.
    app()->versionText = "";
    app()->setDeviceScale();
    EXPECT_FLOAT_EQ(app()->appVersion, 0.0f);
}

TEST_F(StartupTest, DeviceClassByVisibleWidth) {
    struct Case {
        float width;
        int device;
    };
    for (Case c :
         {Case{600, 0}, Case{616, 0}, Case{750, 0}, Case{800, 0}, Case{825, 2}, Case{925, 2}, Case{950, 1},
          Case{1000, 1}, Case{1100, 1}, Case{810, 2}, Case{930, 2}, Case{1200, 2}, Case{599, 2}}) {
        // Reset for each width, because a width outside the bands leaves the class alone: without
        // this, 1200 could report what an earlier width had set.
        Universal::DEVICE = 2;
        useWidth(c.width);
        app()->classifyDevice();
        EXPECT_EQ(Universal::DEVICE, c.device) << c.width;
    }
    // Outside the bands the class keeps what it had.
    Universal::DEVICE = 0;
    useWidth(1200);
    app()->classifyDevice();
    EXPECT_EQ(Universal::DEVICE, 0);
}

TEST_F(StartupTest, InitializeOthersOnAFreshInstall) {
    FakeHost& fake = useFakeHost();
    // Leftovers of an earlier session are planted here: a finished video, a reward of 10, four
    // videos watched and ads marked ready. Start-up has to clear them, or a reward from the last
    // run could be paid out again.
    store()->setBoolForKey(res::kIsAdWatchCompleted, true);
    store()->setIntegerForKey(res::kWatchAdRewardAmountKey, 10);
    store()->setStringForKey("deviceName", "Pixel");
    app()->videoAdSource = "Revive";
    app()->videosWatched = 4;
    app()->adsReady = true;

    GameLaunch::initializeOthers();

    // The whole list is compared, so an added, dropped or reordered host call fails here.
    EXPECT_EQ(fake.callNames(false),
              (std::vector<std::string>{
                  "FirebaseManager.initFireAnalytics", "VEXOGoogleAnalytics.initGoogleAnalytics",
                  "FirebaseManager.initRemoteConfig", "FirebaseManager.initAdmob",
                  "FirebaseManager.logAnalyticEvent", "VEXOGoogleAnalytics.sendGoogleAnalyticsEvent"}));
    const auto launch = fake.callsTo("FirebaseManager.logAnalyticEvent");
    ASSERT_EQ(launch.size(), 1u);
    // The argument types count as well as the values: three strings and then a 32-bit integer.
    EXPECT_EQ(launch[0].args, (std::vector<host::Arg>{std::string(gameconfig::kLaunchEventName),
                                                      std::string("0"), std::string("0"), int32_t(1)}));
    EXPECT_EQ(app()->deviceOsVersion, "0");
    // The name comes from the store, while the version and the uuid, which nobody stored, read as
    // "0".
    EXPECT_EQ(app()->deviceName, "Pixel");
    EXPECT_EQ(app()->deviceUuid, "0");
    EXPECT_EQ(app()->videoAdSource, "0");
    EXPECT_EQ(app()->videosWatched, 0);
    EXPECT_FALSE(app()->adsReady);
    // The fallback is true, so false proves that the flag was written and not merely absent. The
    // -1 below serves the same purpose.
    EXPECT_FALSE(store()->getBoolForKey(res::kIsAdWatchCompleted, true));
    EXPECT_EQ(store()->getIntegerForKey(res::kWatchAdRewardAmountKey, -1), 0);
    // The first analytics event made the manager, with the default order.
    EXPECT_EQ(VEXOFirebaseManager::sharedManager()->adSearchOrder.size(), 14u);

    // 0 means that no domain has been drawn yet, which is why the drawn range starts at 1.
    const int domain = store()->getIntegerForKey(res::kUserDomainIdKey, 0);
    EXPECT_GE(domain, 1);
    EXPECT_LE(domain, 4);
    // A second launch keeps it.
    engine::Random::instance().seed(99);
    GameLaunch::initializeOthers();
    EXPECT_EQ(store()->getIntegerForKey(res::kUserDomainIdKey, 0), domain);
}

TEST_F(StartupTest, UserDomainIdIsDrawnOnlyWhenZeroAndSpreadsOverOneToFour) {
    // A number that is already set survives start-up untouched.
    store()->setIntegerForKey(res::kUserDomainIdKey, 3);
    GameLaunch::initializeOthers();
    EXPECT_EQ(store()->getIntegerForKey(res::kUserDomainIdKey, 0), 3);

    std::set<int> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Put back to 0 each round, otherwise the first draw would stick for the other 39 seeds.
        store()->setIntegerForKey(res::kUserDomainIdKey, 0);
        engine::Random::instance().seed(seed);
        GameLaunch::initializeOthers();
        seen.insert(store()->getIntegerForKey(res::kUserDomainIdKey, 0));
    }
    // Set equality checks both sides: each of the four numbers turns up, and nothing outside them
    // does.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(StartupTest, StringHelpers) {
    GameApplication* a = app();
    EXPECT_EQ(a->toLowerString("TriHop-TEST"), "trihop-test");

    std::string text = "aXbXc";
    // Scanning on from the start of the inserted text would find the new X again and never end.
    a->find_and_replace(text, "X", "XX");  // scans on after what it put in
    EXPECT_EQ(text, "aXXbXXc");
    // An empty search text matches at every position, so it has to leave the text unchanged.
    a->find_and_replace(text, "", "y");
    EXPECT_EQ(text, "aXXbXXc");

    using V = std::vector<std::string>;
    // The second argument is a set of single characters, as ",;" shows below. An empty part in the
    // middle is kept, but one after a trailing separator is dropped, and empty text gives no
    // parts.
    EXPECT_EQ(a->componentsSeparatedByString("201,101,", ","), (V{"201", "101"}));
    EXPECT_EQ(a->componentsSeparatedByString("a,,b", ","), (V{"a", "", "b"}));
    EXPECT_EQ(a->componentsSeparatedByString("a;b,c", ",;"), (V{"a", "b", "c"}));
    EXPECT_EQ(a->componentsSeparatedByString("", ","), V{});
    // The word version differs at the ends: the separator counts as a whole, a trailing one leaves
    // an empty last part, and empty text gives one empty part. Swapping the two helpers would
    // change the number of parts.
    EXPECT_EQ(a->componentsSeparatedByWord("a--b--", "--"), (V{"a", "b", ""}));
    EXPECT_EQ(a->componentsSeparatedByWord("abc", "--"), (V{"abc"}));
    EXPECT_EQ(a->componentsSeparatedByWord("", "--"), (V{""}));
}

TEST_F(StartupTest, ContainmentFilesTimeAndTestMode) {
    auto parent = engine::Node::create();
    auto child = engine::Node::create();
    auto grandchild = engine::Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    EXPECT_TRUE(app()->isContainObject(parent, child));
    EXPECT_FALSE(app()->isContainObject(parent, grandchild));  // direct children only
    EXPECT_FALSE(app()->isContainObject(nullptr, child));
    EXPECT_FALSE(app()->isContainObject(parent, nullptr));

    EXPECT_TRUE(app()->isFileExists("ball.png"));
    EXPECT_FALSE(app()->isFileExists("no-such-picture.png"));

    // The clock is set to a fraction so that the cut to whole seconds shows: .75 is dropped, not
    // rounded up.
    engine::Clock::instance().setEpoch(1'700'000'000.75);
    EXPECT_EQ(app()->getTime(), 1'700'000'000L);

    EXPECT_EQ(std::string(gameconfig::kTestProfileName).size(), 11u);
    EXPECT_FALSE(app()->isTestMode());
    // The profile name is compared without regard to case but as a whole, so the extra "2" below
    // is enough to turn test mode off.
    store()->setStringForKey(res::kProfileName, "TriHop-Test");
    EXPECT_TRUE(app()->isTestMode());
    store()->setStringForKey(res::kProfileName, "trihop-test2");
    EXPECT_FALSE(app()->isTestMode());

    EXPECT_EQ(LocalizationManager::sharedManager()->getLocalizedString("Get It Now!"), "Get It Now!");
    EXPECT_EQ(LocalizationManager::sharedManager()->getLocalizedStringForNumber("12"), "12");
}

TEST_F(StartupTest, BackgroundStopsFramesAndSoundForegroundRestarts) {
    using K = engine::AudioRequest::Kind;
    // Requests made while the fixture was set up must not count in the exact list below.
    audio()->clearRequests();
    app()->applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    app()->applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
    std::vector<K> kinds;
    for (const auto& r : audio()->requests()) kinds.push_back(r.kind);
    EXPECT_EQ(kinds,
              (std::vector<K>{K::PauseMusic, K::PauseAllEffects, K::ResumeMusic, K::ResumeAllEffects}));
}

TEST_F(StartupTest, PreloadsSoundsAndPicturesInOrder) {
    audio()->clearRequests();
    GameLaunch::preloadResources();
    std::vector<std::string> preloaded;
    for (const auto& r : audio()->requests()) {
        // Other kinds of request may be in the list, so only the preloads are picked out, in the
        // order they were made.
        if (r.kind == engine::AudioRequest::Kind::PreloadEffect) preloaded.push_back(r.file);
    }
    EXPECT_EQ(preloaded, GameApplication::preloadedSounds());
    for (const std::string& picture : GameApplication::preloadedPictures()) {
        // Pictures are looked up by key in the texture cache, which shows that they are present
        // but not in what order they were loaded.
        EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey(picture), nullptr) << picture;
    }
}

TEST_F(StartupTest, LaunchRunsTheStartUpSteps) {
    FakeHost& fake = useFakeHost();
    // Remote values arrive as text; this one must end up as the integer 30 in place of the default
    // 15.
    fake.remote["adViewDelayTimeInSec"] = "30";
    useWidth(1000);
    GameApplication* a = app();
    EXPECT_TRUE(GameLaunch::applicationDidFinishLaunching());
    // Launch keeps the existing application object, so the pointer taken before it stays good for
    // the checks below.
    EXPECT_EQ(GameApplication::sharedApplication(), a);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_EQ(director->getDesignResolutionSize().width, 750);
    EXPECT_EQ(director->getVisibleSize().height, 1334);
    EXPECT_FLOAT_EQ(a->deviceScale, 1.25f);
    EXPECT_EQ(Universal::DEVICE, 1);
    EXPECT_EQ(Universal::colors[1], engine::Color3B(0, 0, 255));
    EXPECT_TRUE(store()->getBoolForKey("keynik", false));
    EXPECT_EQ(VEXOFirebase::adViewDelayTimeInSec, 30);
    // The orchestrator is made (it asks AdMob up once more), then videos may be offered.
    EXPECT_TRUE(a->adsReady);
    EXPECT_NE(VideoAdsManager::existingManager(), nullptr);
    // One request comes from initializeOthers and one from the orchestrator.
    EXPECT_EQ(fake.callsTo("FirebaseManager.initAdmob").size(), 2u);
    // The paced Facebook interstitial starts loading at launch, after the
    // launch event and before the preloads.
    const auto fbLoads = fake.callsTo("FBAudienceNetworkManager.initInterstitialAd2");
    ASSERT_EQ(fbLoads.size(), 1u);
    EXPECT_EQ(host::argText(fbLoads[0].args, 0), Config::sharedManager()->fbanInterstitial2PlacementId);
    // Without this, two empty ids would satisfy the comparison above.
    EXPECT_FALSE(Config::sharedManager()->fbanInterstitial2PlacementId.empty());
    // The body files are loaded by start-up.
    EXPECT_NE(PEShapeCache::getInstance()->getBodyDef("small"), nullptr);
    EXPECT_NE(PEShapeCache::getInstance()->getBodyDef("menuKey"), nullptr);
    // The handler must be registered by the end of launch, or the host would have nobody to tell
    // when a remote fetch completes.
    EXPECT_TRUE(host::Bridge::instance().hasNativeHandler(host::kFirebaseManager, "onRemoteFetchComplete"));
    // The main menu runs as the first scene.
    EXPECT_EQ(director->getSceneCount(), 1u);
    EXPECT_NE(director->getRunningScene(), nullptr);
}

TEST_F(StartupTest, LaunchOnTheNoneHostKeepsTheDefaults) {
    EXPECT_TRUE(GameLaunch::applicationDidFinishLaunching());
    // With no host to answer, the remote delay keeps its built-in value.
    EXPECT_EQ(VEXOFirebase::adViewDelayTimeInSec, 15);
    EXPECT_EQ(Universal::DEVICE, 0);  // 750 wide
    EXPECT_FLOAT_EQ(app()->deviceScale, 1.125f);
}

// ---- sounds ------------------------------------------------------------------------

struct Heard {
    // Effects and music go into separate lists, so their order relative to each other is lost.
    std::vector<std::string> effects;
    std::vector<std::string> music;
    std::vector<float> volumes;
};

// Sorts the recorded requests into the three lists and, on the way, checks how each was asked for:
// an effect plays once at normal pitch, centre and full gain, and music loops. Requests of other
// kinds are skipped.
Heard heard(engine::AudioEngine* audio) {
    Heard h;
    for (const auto& r : audio->requests()) {
        if (r.kind == engine::AudioRequest::Kind::PlayEffect) {
            h.effects.push_back(r.file);
            EXPECT_FALSE(r.loop);
            EXPECT_FLOAT_EQ(r.pitch, 1.0f);
            EXPECT_FLOAT_EQ(r.pan, 0.0f);
            EXPECT_FLOAT_EQ(r.gain, 1.0f);
        }
        if (r.kind == engine::AudioRequest::Kind::PlayMusic) {
            h.music.push_back(r.file);
            EXPECT_TRUE(r.loop);
        }
        if (r.kind == engine::AudioRequest::Kind::MusicVolume) h.volumes.push_back(r.volume);
    }
    return h;
}

TEST_F(StartupTest, SoundsById) {
    audio()->clearRequests();
    // Id 0 is the music and 1 to 6 each have their own effect. 7 plays the start sound, and so do
    // ids without a sound of their own, here 8 and -1, which is why it appears three times.
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}) NativeInterface::playSound(id);
    Heard h = heard(audio());
    EXPECT_EQ(h.music, (std::vector<std::string>{"background-music.mp3"}));
    EXPECT_EQ(h.effects,
              (std::vector<std::string>{"jump.mp3", "jump2.mp3", "jump3.mp3", "land.mp3", "pop.mp3",
                                        "click.mp3", "start.mp3", "start.mp3", "start.mp3"}));
    // With the sound on, playing never touches the music volume.
    EXPECT_TRUE(h.volumes.empty());
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

TEST_F(StartupTest, SoundSwitchMutesMusicAndSilencesEffects) {
    store()->setBoolForKey("bg_music_paused", true);
    audio()->clearRequests();
    // Muted music is still started, at volume 0, whereas a muted effect is not requested at all.
    NativeInterface::playSound(0);
    NativeInterface::playSound(6);
    Heard h = heard(audio());
    EXPECT_EQ(h.music, (std::vector<std::string>{"background-music.mp3"}));  // always starts
    EXPECT_EQ(h.volumes, (std::vector<float>{0.0f}));
    EXPECT_TRUE(h.effects.empty());
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 0.0f);
}

}  // namespace
