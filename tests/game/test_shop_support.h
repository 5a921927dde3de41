#pragma once
// Shared by the panel, shop and board tests: a game test with a fake host
// (answering a system version, so the grey look is on unless a test says
// otherwise), touches in design coordinates, and the effects played.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "support/GameFixture.h"

namespace shop_test {

class ShopTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        host = &useFakeHost();
        host->strings["ApplicationManager.getDeviceOSVersion"] = "9";
    }
    void TearDown() override {
        GameTest::TearDown();
        engine::Label::destroyFontCache();
    }

    // A plain running scene to hang panels on.
    engine::Scene* runEmptyScene() {
        auto scene = engine::Scene::create();
        director->runWithScene(scene.get());
        frames(1);
        return scene.get();
    }

    engine::EventDispatcher* input() const { return director->getEventDispatcher(); }
    void tapAt(engine::Vec2 p) {
        input()->dispatchTouchBegan(0, p);
        frames(1);
        input()->dispatchTouchEnded(0, p);
        frames(1);
    }
    // Where a node's own point `local` is on screen (its anchor point by default).
    static engine::Vec2 worldOf(const engine::Node* node) {
        return node->convertToWorldSpace(node->getAnchorPointInPoints());
    }
    void tapNode(const engine::Node* node) {
        ASSERT_NE(node, nullptr);
        tapAt(worldOf(node));
    }
    // Press at `from`, move in `steps` equal steps (one frame each) to `to`, release.
    void drag(engine::Vec2 from, engine::Vec2 to, int steps) {
        input()->dispatchTouchBegan(0, from);
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            input()->dispatchTouchMoved(0, from + (to - from) * (static_cast<float>(i) / steps));
            frames(1);
        }
        input()->dispatchTouchEnded(0, to);
        frames(1);
    }

    void clearAudio() { audio()->clearRequests(); }
    std::vector<std::string> effects() const {
        std::vector<std::string> out;
        for (const engine::AudioRequest& r : audio()->requests())
            if (r.kind == engine::AudioRequest::Kind::PlayEffect) out.push_back(r.file);
        return out;
    }
    int effectCount(const std::string& file) const {
        int n = 0;
        for (const std::string& f : effects()) n += f == file;
        return n;
    }
    // Analytics event names the host saw, in order.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& c : host->callsTo("FirebaseManager.logAnalyticEvent"))
            out.push_back(host::argText(c.args, 0));
        return out;
    }
    bool sent(const std::string& event) const {
        for (const std::string& e : events())
            if (e == event) return true;
        return false;
    }

    testing_support::FakeHost* host = nullptr;
};

}  // namespace shop_test
