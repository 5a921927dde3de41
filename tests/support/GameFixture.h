#pragma once
// A clean process for game tests: the engine started as the program starts
// it (engine::Engine::start, no display: a director at 750 x 1334, a virtual
// clock, a seeded random source, an empty main-thread queue, the generated
// resources as the resource root, a fresh writable folder with its own
// settings file, the recording audio backend, empty caches) and stopped the
// same way, the host bridge on its `none` backend, and the game started and
// stopped by its lifecycle pair (game/launch/GameLifecycle.h): SetUp starts
// it without the launch (the handlers in place, this thread the main one;
// a test runs the launch or its steps itself), TearDown stops it, so every
// game singleton and static is back to its start.
//
// FakeHost is a host backend for tests: it answers remote values, bool and
// text queries from tables, treats listed classes as missing, and records
// every call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "game/launch/GameLifecycle.h"
#include "game/launch/GameReset.h"
#include "game/shell/GameConfig.h"
#include "host/bridge/HostBridge.h"

namespace testing_support {

struct HostCall {
    std::string cls, method, sig;
    std::vector<host::Arg> args;
    // "FirebaseManager.logAnalyticEvent": the simple class name and the method.
    std::string name() const { return cls.substr(cls.rfind('/') + 1) + "." + method; }
};

class FakeHost : public host::Backend {
public:
    // Remote values answered by FirebaseManager.getRemoteConfigValue (absent: "").
    std::map<std::string, std::string> remote;
    // Answers of boolean methods by "Class.method" (absent: false).
    std::map<std::string, bool> bools;
    // Answers of other text methods by "Class.method" (absent: "").
    std::map<std::string, std::string> strings;
    // Simple class names that this host does not have.
    std::set<std::string> missingClasses;
    std::vector<HostCall> calls;

    host::Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                      const std::vector<host::Arg>& args) override {
        HostCall c{cls, method, sig, args};
        const std::string simple = cls.substr(cls.rfind('/') + 1);
        if (missingClasses.count(simple)) return {};
        calls.push_back(c);
        host::Answer a;
        a.found = true;
        const std::string key = c.name();
        if (sig.ends_with(")Z")) {
            auto it = bools.find(key);
            a.value = it != bools.end() && it->second;
        } else if (sig.ends_with(")Ljava/lang/String;")) {
            if (method == "getRemoteConfigValue") {
                auto it = remote.find(host::argText(args, 0));
                a.value = it != remote.end() ? it->second : std::string();
            } else {
                auto it = strings.find(key);
                a.value = it != strings.end() ? it->second : std::string();
            }
        }
        return a;
    }
    const char* name() const override { return "fake"; }

    // The calls to one "Class.method", in order.
    std::vector<HostCall> callsTo(const std::string& name) const {
        std::vector<HostCall> out;
        for (const HostCall& c : calls) {
            if (c.name() == name) out.push_back(c);
        }
        return out;
    }
    // "Class.method" of every call, in order (skipping remote-config reads when asked).
    std::vector<std::string> callNames(bool withRemoteReads = true) const {
        std::vector<std::string> out;
        for (const HostCall& c : calls) {
            if (!withRemoteReads && c.method == "getRemoteConfigValue") continue;
            out.push_back(c.name());
        }
        return out;
    }
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "trihop-game-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dataDir = std::string(buf.data()) + "/";

        engine::EngineOptions o;
        o.display.mode = engine::RenderMode::None;
        o.display.width = 750;
        o.display.height = 1334;
        o.designSize = {gameconfig::kDesignWidth, gameconfig::kDesignHeight};
#ifdef TRIHOP_TEST_RESOURCES
        o.resourceRoot = TRIHOP_TEST_RESOURCES;
#endif
        o.writablePath = dataDir;
        o.settingsFile = dataDir + "UserDefault.sqlite";
        o.clockEpoch = 1'700'000'000.0;
        o.seed = 20240601u;
        std::string why;
        ASSERT_TRUE(engine::Engine::start(o, &why)) << why;
        engine::UserDefault::setWriteObserver(nullptr);
        engine::AudioEngine::setObserver({});
        host::Bridge::reset();
        GameLifecycle::stop();
        GameLifecycle::start(GameLifecycle::Launch::Later);
        director = engine::Director::getInstance();
    }

    void TearDown() override {
        GameLifecycle::stop();
        host::Bridge::reset();
        engine::Engine::stop();
        engine::log::reset();
        std::error_code ec;
        if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ec);
    }

    // Installs a FakeHost as the bridge's backend and answers it (the bridge owns it).
    FakeHost& useFakeHost() {
        auto fake = std::make_unique<FakeHost>();
        FakeHost& ref = *fake;
        host::Bridge::instance().setBackend(std::move(fake));
        return ref;
    }

    // Runs n frames of 1/60 s (main-thread tasks first in each).
    void frames(int n) {
        for (int i = 0; i < n; ++i) director->stepFrame(1.0 / 60.0);
    }
    // Runs what was posted to the main thread.
    size_t drainMain() { return engine::MainQueue::instance().drain(); }

    engine::UserDefault* store() const { return engine::UserDefault::getInstance(); }
    engine::AudioEngine* audio() const { return engine::AudioEngine::getInstance(); }

    engine::Director* director = nullptr;
    std::string dataDir;
};

}  // namespace testing_support
