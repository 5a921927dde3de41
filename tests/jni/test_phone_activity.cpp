// The phone's lifecycle driven from Java as an activity drives it
// (ActivityHarness.java through com.vexo.trihop.GameActivityNative), in one VM
// under -Xcheck:jni: create, frames, background, foreground, frames,
// destroy, then create again and the same once more. Each life writes its
// own trace (the program's trace writer, opened from here when the engine
// has started) and the driver's steps are recorded beside it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "host/bridge/HostBridge.h"
#include "phone/PhoneDriver.h"
#include "tests/jni/JvmFixture.h"

namespace {

namespace fs = std::filesystem;
using Event = phone::Driver::Event;
using Kind = engine::AudioRequest::Kind;

struct Step {
    Event event;
    uint64_t frame;
    double time;
    int life;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Kind> kindsSince(size_t from) {
    std::vector<Kind> out;
    const auto& requests = engine::AudioEngine::getInstance()->requests();
    for (size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].kind);
    return out;
}

class PhoneActivity : public ::testing::Test {
protected:
    void SetUp() override {
        _outputBefore = jvm::output().size();
        dir = fs::path(::testing::TempDir()) / ("trihop_phone_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        jvm::env();
        phone::Driver::instance().setObserver([this](Event e, uint64_t frame) { observe(e, frame); });
    }
    void TearDown() override {
        phone::Driver::instance().destroy();
        phone::Driver::instance().setObserver(nullptr);
        phone::Driver::instance().setBackendFactory(nullptr);
        if (!HasFailure()) fs::remove_all(dir);
        jvm::expectNoWarningSince(_outputBefore);
    }

    void observe(Event e, uint64_t frame) {
        switch (e) {
            case Event::EngineStarted:
                ++life;
                // The trace and its hooks, as the program wires them.
                ASSERT_TRUE(app::Trace::open((dir / ("life" + std::to_string(life) + ".jsonl")).string()));
                app::Trace::installHooks();
                break;
            case Event::GameStarted:
                host::Bridge::instance().setCallObserver(
                    [](const std::string& cls, const std::string& method, const std::string& sig,
                       const std::vector<host::Arg>& args, bool found, const host::Answer&) {
                        std::vector<engine::Value> values;
                        for (const host::Arg& a : args)
                            values.push_back(std::visit([](const auto& v) { return engine::Value(v); }, a));
                        app::Trace::hostCall(cls, method, sig, values, found, engine::Value());
                    });
                break;
            case Event::Background:
                audioAtBackground = engine::AudioEngine::getInstance()->requests().size();
                backgroundKinds = kindsSince(audioAtBackground - 2);
                break;
            case Event::Foreground:
                foregroundKinds = kindsSince(audioAtBackground);
                break;
            case Event::Stopped:
                app::Trace::removeHooks();
                app::Trace::close();
                break;
            default:
                break;
        }
        steps.push_back({e, frame, engine::Clock::instance().elapsed(), life});
    }

    fs::path dir;
    int life = 0;
    std::vector<Step> steps;
    size_t audioAtBackground = 0;
    std::vector<Kind> backgroundKinds, foregroundKinds;

private:
    size_t _outputBefore = 0;
};

TEST_F(PhoneActivity, TwoLivesInOneProcessPlayAlikeAndNoFrameRunsInTheBackground) {
    const std::string data1 = (dir / "data1").string(), data2 = (dir / "data2").string();
    JNIEnv* e = jvm::env();
    e->PushLocalFrame(8);
    jvm::callStatic("com.vexo.trihop.test.ActivityHarness", "run",
                    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                    jvm::ascii(TRIHOP_TEST_RESOURCES), jvm::ascii(data1), jvm::ascii(data2),
                    jvm::ascii("render=none clock=virtual seed=11 epoch=1700000000 audio=record"));
    e->PopLocalFrame(nullptr);

    ASSERT_EQ(life, 2);
    EXPECT_FALSE(phone::Driver::instance().isRunning());
    // Each life: frames before the background, none in it, frames after it.
    for (int l = 1; l <= 2; ++l) {
        SCOPED_TRACE("life " + std::to_string(l));
        bool background = false;
        int framesBefore = 0, framesInBackground = 0, framesAfter = 0;
        double timeAtBackground = -1;
        for (const Step& s : steps) {
            if (s.life != l) continue;
            if (s.event == Event::Background) background = true, timeAtBackground = s.time;
            if (s.event == Event::Foreground) {
                background = false;
                EXPECT_EQ(s.time, timeAtBackground) << "the clock ran in the background";
            }
            if (s.event != Event::Frame) continue;
            if (background)
                ++framesInBackground;
            else
                (timeAtBackground < 0 ? framesBefore : framesAfter)++;
        }
        EXPECT_EQ(framesBefore, 90);
        EXPECT_EQ(framesInBackground, 0);
        EXPECT_EQ(framesAfter, 160);
    }
    // The background paused the music and the effects; the foreground
    // resumed them, and nothing else played in between.
    EXPECT_EQ(backgroundKinds, (std::vector<Kind>{Kind::PauseMusic, Kind::PauseAllEffects}));
    EXPECT_EQ(foregroundKinds, (std::vector<Kind>{Kind::ResumeMusic, Kind::ResumeAllEffects}));

    // The second life played exactly as the first: the same trace, byte for byte.
    const std::string first = readFile(dir / "life1.jsonl"), second = readFile(dir / "life2.jsonl");
    EXPECT_NE(first.find("\"kind\":\"scene\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"kind\":\"host\""), std::string::npos);
    EXPECT_EQ(first, second);
}

// A setting it does not know is refused with one line; nothing starts.
TEST_F(PhoneActivity, UnknownSettingsAreRefused) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"render=none clock=virtual seed=3 epoch=5 audio=record", true},
        {"render=window", false},
        {"seed=-1", false},
        {"seed=1.5", false},
        {"clock=fast", false},
        {"volume=11", false},
    };
    for (const auto& c : cases) {
        phone::Settings s;
        std::string why;
        EXPECT_EQ(phone::parseSettings(c.text, &s, &why), c.ok) << c.text;
        EXPECT_EQ(why.empty(), c.ok) << c.text;
    }
}

// An export called out of turn does nothing and throws nothing into Java.
TEST_F(PhoneActivity, CallsBeforeTheSurfaceDoNothing) {
    jvm::env();
    jclass cls = jvm::appClass("com.vexo.trihop.GameActivityNative");
    ASSERT_NE(cls, nullptr);
    JNIEnv* e = jvm::env();
    jmethodID draw = e->GetStaticMethodID(cls, "onDrawFrame", "()Z");
    jmethodID pause = e->GetStaticMethodID(cls, "onPause", "()V");
    jmethodID destroy = e->GetStaticMethodID(cls, "onDestroy", "()V");
    ASSERT_TRUE(draw && pause && destroy);
    EXPECT_FALSE(e->CallStaticBooleanMethod(cls, draw));
    EXPECT_FALSE(e->ExceptionCheck());
    e->CallStaticVoidMethod(cls, pause);
    EXPECT_FALSE(e->ExceptionCheck());
    e->CallStaticVoidMethod(cls, destroy);
    EXPECT_FALSE(e->ExceptionCheck());
    e->DeleteLocalRef(cls);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
