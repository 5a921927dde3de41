#pragma once
// A clean engine per test: a fresh director, a virtual clock at zero, an
// empty main-thread queue, and a running scene to hang nodes on.

#include <gtest/gtest.h>

#include "engine/base/Clock.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"

namespace testing_support {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        engine::Clock::reset();
        engine::MainQueue::instance().clear();
        director = engine::Director::getInstance();
        director->setFrameSize(750, 1334);
        director->setDesignResolutionSize(750, 1334);
        scene = engine::Scene::create();
        director->runWithScene(scene);
    }
    void TearDown() override {
        scene.reset();
        engine::Director::destroyInstance();
        engine::MainQueue::instance().clear();
    }
    // Runs n frames of 1/60 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) director->stepFrame(1.0 / 60.0);
    }

    engine::Director* director = nullptr;
    engine::RefPtr<engine::Scene> scene;
};

}  // namespace testing_support
