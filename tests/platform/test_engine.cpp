// Engine::start and Engine::stop: one start makes every service fresh in the
// given folders and sizes; one stop takes them down so the next start sees
// only what was stored on disk.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

namespace {

engine::EngineOptions headless(const std::string& dir) {
    engine::EngineOptions o;
    o.display.mode = engine::RenderMode::None;
    o.display.width = 1080;
    o.display.height = 2340;
    o.designSize = {750, 1334};
    o.writablePath = dir;
    o.resourceRoot = dir;
    o.clockEpoch = 1'700'000'000.0;
    o.seed = 7;
    return o;
}

TEST(EngineStartStop, StartsFreshServicesAndStopKeepsOnlyWhatWasStored) {
    testsupport::ScratchDir dir;
    const engine::EngineOptions o = headless(dir.path());
    std::string why;
    ASSERT_TRUE(engine::Engine::start(o, &why)) << why;
    EXPECT_TRUE(engine::Engine::isRunning());
    ASSERT_NE(engine::Engine::display(), nullptr);
    engine::Director* director = engine::Director::getInstance();
    EXPECT_EQ(director->getVisibleSize().height, 1334);
    EXPECT_NEAR(director->getVisibleSize().width, 615.69f, 0.01f);  // 19.5:9 at a fixed height
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), dir.path());
    EXPECT_DOUBLE_EQ(engine::Clock::instance().wallSeconds(), 1'700'000'000.0);
    const uint32_t first = engine::Random::instance().next32();

    director->runWithScene(engine::Scene::create());
    engine::UserDefault::getInstance()->setIntegerForKey("kept", 41);
    engine::UserDefault::getInstance()->flush();
    engine::MainQueue::instance().post([] { ADD_FAILURE() << "a task survived the stop"; });
    engine::Engine::stop();
    EXPECT_FALSE(engine::Engine::isRunning());
    EXPECT_EQ(engine::Engine::display(), nullptr);
    EXPECT_EQ(engine::Director::peek(), nullptr);
    engine::Engine::stop();  // twice is harmless

    ASSERT_TRUE(engine::Engine::start(o, &why)) << why;
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 0u);
    EXPECT_EQ(engine::MainQueue::instance().drain(), 0u);
    EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("kept", 0), 41);
    EXPECT_EQ(engine::Random::instance().next32(), first);  // same seed, same draws
    engine::Engine::stop();
}

// The app leaving the screen and coming back: the engine's own pause when
// the app has no hook (frames stopped, the music paused only if it played,
// effects paused, and undone), the app's hook instead when it has one, and
// each step once.
TEST(EngineStartStop, BackgroundPausesFramesAndSoundOnceAndTheAppsHookReplacesIt) {
    testsupport::ScratchDir dir;
    std::string why;
    EXPECT_FALSE(engine::Engine::enterBackground());  // not running
    ASSERT_TRUE(engine::Engine::start(headless(dir.path()), &why)) << why;
    engine::Director* director = engine::Director::getInstance();
    auto* audio = engine::AudioEngine::getInstance();
    using Kind = engine::AudioRequest::Kind;
    auto kindsSince = [&](size_t from) {
        std::vector<Kind> kinds;
        for (size_t i = from; i < audio->requests().size(); ++i) kinds.push_back(audio->requests()[i].kind);
        return kinds;
    };

    size_t mark = audio->requests().size();
    EXPECT_FALSE(engine::Engine::enterForeground());  // not in the background
    ASSERT_TRUE(engine::Engine::enterBackground());
    EXPECT_TRUE(engine::Engine::isInBackground());
    EXPECT_FALSE(director->isAnimating());
    EXPECT_FALSE(engine::Engine::enterBackground());  // once
    ASSERT_TRUE(engine::Engine::enterForeground());
    EXPECT_TRUE(director->isAnimating());
    // No music played: only the effects are paused and resumed.
    EXPECT_EQ(kindsSince(mark), (std::vector<Kind>{Kind::PauseAllEffects, Kind::ResumeAllEffects}));

    int paused = 0, resumed = 0;
    mark = audio->requests().size();
    ASSERT_TRUE(engine::Engine::enterBackground([&] { ++paused; }));
    ASSERT_TRUE(engine::Engine::enterForeground([&] { ++resumed; }));
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(kindsSince(mark).empty());
    EXPECT_TRUE(director->isAnimating());

    dir.write("music.ogg", "OggS");
    audio->playBackgroundMusic("music.ogg", true);
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());
    mark = audio->requests().size();
    ASSERT_TRUE(engine::Engine::enterBackground());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    ASSERT_TRUE(engine::Engine::enterForeground());
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(kindsSince(mark), (std::vector<Kind>{Kind::PauseMusic, Kind::PauseAllEffects, Kind::ResumeMusic,
                                                   Kind::ResumeAllEffects}));

    engine::Engine::stop();
    EXPECT_FALSE(engine::Engine::isInBackground());
}

}  // namespace
