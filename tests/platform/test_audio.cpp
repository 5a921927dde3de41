/*
 * Tests the audio engine's two backends: the null one, which records requests without sound, and
 * the SDL mixer on a dummy device. The fixture writes generated WAV tones into a scratch folder,
 * makes it the resource root and selects the null backend before audio() first creates the engine.
 * Tests then compare the recorded requests, the observer's calls and the playing state; the mixer
 * test switches backends before its own first audio() call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "TestSupport.h"
#include "engine/audio/Audio.h"
#include "engine/storage/FileUtils.h"

using engine::AudioEngine;
using engine::AudioObserver;
using engine::AudioRequest;
using engine::FileUtils;
using Kind = engine::AudioRequest::Kind;
using testsupport::LogCapture;
using testsupport::ScratchDir;

namespace {

// A short mono 16-bit PCM WAV tone.
std::string toneWav(double seconds = 0.25) {
    // The sample count is cut to a whole number: 0.25 seconds at 22050 gives 5512, hence 11024
    // data bytes.
    const uint32_t rate = 22050, samples = static_cast<uint32_t>(rate * seconds);
    std::string out;
    // WAV numbers are little-endian; writing byte by byte, lowest first, gives that on any host.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data header, then two bytes per sample.
    u32(36 + samples * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(samples * 2);
    // The peak of 8000 stays well inside 16 bits. Negative samples go through int16_t first, so
    // their bit pattern is kept when they become unsigned.
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(int16_t(8000 * std::sin(i * 0.1))));
    return out;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioEngine::destroyInstance();
        FileUtils::destroyInstance();
        dir.write("jump.wav", toneWav());
        dir.write("tune.wav", toneWav(1.0));
        FileUtils::getInstance()->setResourceRoot(dir.path());
        AudioEngine::useNullBackend(true);
    }
    void TearDown() override {
        // The engine goes before the backend choice is restored, so the next one is created under
        // the new choice.
        AudioEngine::destroyInstance();
        AudioEngine::useNullBackend(false);
        // The observer's lambdas refer to locals of the test that set them.
        AudioEngine::setObserver({});
        FileUtils::destroyInstance();
    }
    AudioEngine* audio() { return AudioEngine::getInstance(); }
    ScratchDir dir;
};

TEST_F(AudioTest, NullBackendRecordsEveryRequest) {
    std::vector<std::pair<std::string, bool>> played;
    std::vector<float> volumes;
    AudioEngine::setObserver(AudioObserver{
        [&](const std::string& file, bool music) { played.emplace_back(file, music); },
        [&](float v) { volumes.push_back(v); },
    });
    ASSERT_STREQ(audio()->backendName(), "null");

    audio()->preloadEffect("jump.wav");
    int a = audio()->playEffect("jump.wav", true, 1.5f, -0.5f, 0.25f);
    int b = audio()->playEffect("jump.wav");
    // Starts before the missing file is asked for, so the line naming it is caught.
    LogCapture log;
    int missing = audio()->playEffect("nothing.mp3");
    EXPECT_TRUE(log.has("audio", "nothing.mp3"));
    audio()->stopEffect(a);
    audio()->setBackgroundMusicVolume(0.5f);
    audio()->playBackgroundMusic("tune.wav", false);

    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(missing, -1);

    const auto& r = audio()->requests();
    // Seven requests for seven calls: the failed play is recorded as well, with id -1 at index 3,
    // while reading the backend's name leaves no record.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].kind, Kind::PreloadEffect);
    EXPECT_EQ(r[1].kind, Kind::PlayEffect);
    EXPECT_EQ(r[1].file, "jump.wav");
    EXPECT_TRUE(r[1].loop);
    EXPECT_FLOAT_EQ(r[1].pitch, 1.5f);
    EXPECT_FLOAT_EQ(r[1].pan, -0.5f);
    EXPECT_FLOAT_EQ(r[1].gain, 0.25f);
    EXPECT_EQ(r[1].id, a);
    EXPECT_FALSE(r[2].loop);
    EXPECT_EQ(r[3].id, -1);
    EXPECT_EQ(r[4].kind, Kind::StopEffect);
    EXPECT_EQ(r[4].id, a);
    EXPECT_EQ(r[5].kind, Kind::MusicVolume);
    EXPECT_EQ(r[6].kind, Kind::PlayMusic);
    EXPECT_TRUE(r[6].music);
    EXPECT_FALSE(r[6].loop);
    // The play request carries the volume set one call earlier, so volume is remembered before any
    // tune starts.
    EXPECT_FLOAT_EQ(r[6].volume, 0.5f);

    // Only what actually started reaches the observer.
    EXPECT_EQ(played, (std::vector<std::pair<std::string, bool>>{
                          {"jump.wav", false}, {"jump.wav", false}, {"tune.wav", true}}));
    // The observer hears of the volume once, from the explicit set; starting the tune does not
    // repeat it.
    EXPECT_EQ(volumes, std::vector<float>{0.5f});
    audio()->clearRequests();
    EXPECT_TRUE(audio()->requests().empty());
}

TEST_F(AudioTest, PauseAndResumeFollowTheAppGoingToBackground) {
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    // With no tune started, pause and resume are recorded but must not make the engine believe
    // music plays.
    audio()->pauseBackgroundMusic();
    audio()->resumeBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());  // nothing was started

    audio()->playBackgroundMusic("tune.wav");
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    audio()->pauseBackgroundMusic();
    audio()->pauseAllEffects();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->resumeAllEffects();
    audio()->resumeBackgroundMusic();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    audio()->stopBackgroundMusic();
    // A stopped tune is forgotten, unlike a paused one, so resuming does not bring it back.
    audio()->resumeBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->playBackgroundMusic("missing.mp3");
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());

    std::vector<Kind> kinds;
    for (auto& r : audio()->requests()) kinds.push_back(r.kind);
    // Requests are recorded whether or not they had an effect: the resume after the stop and the
    // missing tune both appear.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::PauseMusic, Kind::ResumeMusic, Kind::PlayMusic, Kind::PauseMusic,
                                 Kind::PauseAllEffects, Kind::ResumeAllEffects, Kind::ResumeMusic,
                                 Kind::StopMusic, Kind::ResumeMusic, Kind::PlayMusic}));

    // Volumes are held to 0 through 1: 1.5 becomes 1, -2 becomes 0, and NAN, which fails every
    // ordered comparison, must end as 0.
    for (auto [asked, kept] : {std::pair{1.5f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}, {0.3f, 0.3f}}) {
        audio()->setBackgroundMusicVolume(asked);
        EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), kept);
    }
    audio()->playBackgroundMusic("tune.wav");
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 0.3f);  // kept across tunes
}

TEST_F(AudioTest, MixerBackendPlaysOnTheDummyDevice) {
    // Needed only while audio() creates the engine and opens the device; it is removed right
    // after, so later tests do not inherit it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioEngine::useNullBackend(false);
    AudioEngine* engine = audio();
    unsetenv("SDL_AUDIODRIVER");
    if (std::string(engine->backendName()) != "sdl") GTEST_SKIP() << "SDL has no dummy audio driver here";

    int a = engine->playEffect("jump.wav", false, 1, 0.7f, 0.5f);
    int b = engine->playEffect("jump.wav", true);
    EXPECT_GT(a, 0);
    // Ids rise with each effect, so the second play cannot share the first one's id.
    EXPECT_GT(b, a);
    engine->stopEffect(b);
    engine->pauseAllEffects();
    engine->resumeAllEffects();
    engine->stopAllEffects();

    engine->playBackgroundMusic("tune.wav", true);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    engine->pauseBackgroundMusic();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    engine->resumeBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    engine->stopBackgroundMusic();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());

    // This file exists but cannot be decoded, so it fails at loading and not at lookup as a
    // missing name does.
    dir.write("broken.mp3", "not a sound at all");
    LogCapture log;
    EXPECT_EQ(engine->playEffect("broken.mp3"), -1);
    engine->playBackgroundMusic("broken.mp3");
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    EXPECT_TRUE(log.has("audio", "cannot load"));
}

}  // namespace
