// The trace writer and its hooks, without running the program: the line
// format of every kind, the scene names, and the observers that feed it
// (scene stack, stored settings, audio, host bridge).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Host.h"
#include "app/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "host/bridge/HostBridge.h"
#include "support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

namespace game_side {
// Traced scenes below hold this layer under two scene names, one equal to the class name and one
// not. A trace that went by the layer's class would print "MenuLayer" for both, and the "OldName"
// expectation would fail.
class MenuLayer : public engine::Layer {
public:
    static engine::RefPtr<MenuLayer> create() { return engine::makeInit<MenuLayer>(); }
};
}  // namespace game_side

class TraceTest : public testing_support::EngineTest {
protected:
    // The base set-up comes before the hooks, so the scene already on the stack leaves no line of
    // its own; it shows only in the depths, where a test's first push reports 2.
    void SetUp() override {
        EngineTest::SetUp();
        // Test name and process id keep tests that run at once in separate processes out of each
        // other's directory.
        dir =
            fs::path(::testing::TempDir()) /
            ("trihop_trace_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "_" + std::to_string(getpid()));
        // A leftover directory with the same name would mix old lines into the new trace.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // If opening fails, the assertion leaves SetUp before the hooks go in, and the test body
        // is not run.
        ASSERT_TRUE(app::Trace::open((dir / "t.jsonl").string()));
        app::Trace::installHooks();
    }
    // Undoes SetUp in reverse: the hooks go before the file closes, and both before the engine is
    // torn down, so the teardown adds nothing to the trace.
    void TearDown() override {
        app::Trace::removeHooks();
        app::Trace::close();
        host::Bridge::reset();
        EngineTest::TearDown();
        // A failed test keeps its directory, so the trace can be read afterwards.
        if (!HasFailure()) fs::remove_all(dir);
    }
    // Reads the file afresh on each call, mostly while the trace is still open, so the tests rely
    // on each line reaching the file without a close. A file that cannot be opened gives an empty
    // list.
    std::vector<std::string> lines() const {
        std::ifstream in(dir / "t.jsonl");
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    fs::path dir;
};

TEST_F(TraceTest, WriterFormatsEveryKind) {
    // Each frame is 1/60 s, so three give 3/60 = 0.05, the time on each line below.
    frames(3);  // t = 0.05
    app::Trace::sound("jump.mp3", false);
    app::Trace::musicVolume(0.3f);  // a float: written rounded, not as 0.30000001192092896
    app::Trace::store("coins", engine::Value(12));
    app::Trace::store("name", engine::Value("Ann"));
    app::Trace::store("sound", engine::Value(true));
    // An empty Value is written as null and the key is still reported.
    app::Trace::store("gone", engine::Value());
    app::Trace::hostCall("com/vexo/trihop/AppActivity", "isOnline", "(Ljava/lang/String;I)Z",
                         {engine::Value("x"), engine::Value(3)}, true, engine::Value(false));
    app::Trace::nativeCall("onVideoEnded", {engine::Value(1)});
    app::Trace::http("https://example.org/a?b=1");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  R"({"t":0.05,"kind":"sound","file":"jump.mp3","music":false})",
                  R"({"t":0.05,"kind":"volume","music":0.3})",
                  R"({"t":0.05,"kind":"store","key":"coins","value":12})",
                  R"({"t":0.05,"kind":"store","key":"name","value":"Ann"})",
                  R"({"t":0.05,"kind":"store","key":"sound","value":true})",
                  R"({"t":0.05,"kind":"store","key":"gone","value":null})",
                  R"({"t":0.05,"kind":"host","class":"com/vexo/trihop/AppActivity","method":"isOnline",)"
                  R"("sig":"(Ljava/lang/String;I)Z","args":["x",3],"found":true,"answer":false})",
                  R"({"t":0.05,"kind":"native","method":"onVideoEnded","args":[1]})",
                  R"({"t":0.05,"kind":"http","url":"https://example.org/a?b=1"})",
              }));
}

// A scene is traced by the name it was given when made, whatever the class
// of its layers; one without a name is "Scene".
TEST_F(TraceTest, ScenesAreTracedByTheNameTheyWereGiven) {
    auto named = engine::Scene::create();
    named->setName("MenuLayer");
    named->addChild(game_side::MenuLayer::create().get());
    director->pushScene(named);
    director->popScene();
    auto renamed = engine::Scene::create();
    renamed->setName("OldName");  // the layer's class is another
    renamed->addChild(game_side::MenuLayer::create().get());
    director->pushScene(renamed);
    // Replacing swaps the top scene, so the depth stays 2, while the pop above reports the name of
    // the scene that left and the depth that remains, 1.
    director->replaceScene(engine::Scene::create());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"({"t":0.0,"kind":"scene","op":"push","name":"MenuLayer","depth":2})",
                           R"({"t":0.0,"kind":"scene","op":"pop","name":"MenuLayer","depth":1})",
                           R"({"t":0.0,"kind":"scene","op":"push","name":"OldName","depth":2})",
                           R"({"t":0.0,"kind":"scene","op":"replace","name":"Scene","depth":2})",
                       }));
}

TEST_F(TraceTest, HooksReportSettingsSoundsAndHostCalls) {
    std::filesystem::create_directories(dir / "data");
    engine::FileUtils::getInstance()->setWritablePath((dir / "data").string());
    engine::UserDefault::setStoragePath((dir / "data" / "settings.sqlite").string());
    engine::UserDefault::getInstance()->setIntegerForKey("best", 40);
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setStoragePath("");

    // An empty file is enough here: the effect is traced because the name resolves, not because of
    // its content.
    std::ofstream(dir / "pop.mp3") << "";
    engine::FileUtils::getInstance()->setResourceRoot(dir.string());
    engine::AudioEngine::useNullBackend(true);
    engine::AudioEngine::getInstance()->playEffect("pop.mp3");
    engine::AudioEngine::getInstance()->playEffect("missing.mp3");  // plays nothing: not traced
    engine::AudioEngine::destroyInstance();

    app::Options options;
    std::string error;
    ASSERT_TRUE(app::startHost(options, &error)) << error;
    // The caller gets false, but the trace says found false and answer null, which keeps an
    // unanswered call apart from one really answered false.
    EXPECT_FALSE(host::Bridge::instance().callBool(host::kAppActivity, "isOnline", "()Z"));
    host::Bridge::instance().dispatchNative(host::kAppActivity, "onResume", {std::string("now")});
    app::stopHost();

    // The order is that of the calls above; starting and stopping the host add no lines.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  R"({"t":0.0,"kind":"store","key":"best","value":40})",
                  R"({"t":0.0,"kind":"sound","file":"pop.mp3","music":false})",
                  R"({"t":0.0,"kind":"host","class":"com/vexo/trihop/AppActivity","method":"isOnline",)"
                  R"("sig":"()Z","args":[],"found":false,"answer":null})",
                  R"({"t":0.0,"kind":"native","method":"onResume","args":["now"]})",
              }));
}

TEST_F(TraceTest, NothingIsWrittenWhenClosed) {
    // TearDown closes again, so closing twice must be harmless.
    app::Trace::close();
    app::Trace::sound("jump.mp3", false);
    EXPECT_TRUE(lines().empty());
}

// Lines reported from another thread are written by the main thread, at the
// next frame, so their times are frame times.
class TraceThreaded : public TraceTest {};

TEST_F(TraceThreaded, OtherThreadsLinesWaitForTheNextFrame) {
    std::thread worker([] { app::Trace::http("https://example.org/ping"); });
    // Joining first proves the report was already made, so the empty file means the line is being
    // held back.
    worker.join();
    EXPECT_TRUE(lines().empty());
    // The line carries 0.0167, which is 1/60 rounded: the first frame writes it, since the second
    // would give 0.0333.
    frames(2);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{R"({"t":0.0167,"kind":"http","url":"https://example.org/ping"})"}));
}

}  // namespace
