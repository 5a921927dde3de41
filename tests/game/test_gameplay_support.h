#pragma once
// Shared set-up of the game-scene tests: a clean game process (GameTest), a
// game scene running as the only scene, and helpers to read the sounds asked
// for, the analytics events sent, and to put things in the world.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/PEShapeCache.h"
#include "game/launch/GameLaunch.h"
#include "game/shell/Universal.h"
#include "support/GameFixture.h"

namespace gameplay_test {

class GameplayTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PEShapeCache::destroyInstance();
        GameScene::resetStatics();
        Universal::BACKGROUND = 1;
        // What start-up loads before any game scene is built.
        GameLaunch::loadBodyFiles();
    }
    void TearDown() override {
        scene.reset();
        game = nullptr;
        GameScene::resetStatics();
        PEShapeCache::destroyInstance();
        GameTest::TearDown();
    }

    // Builds a game scene for device class `device` and runs it.
    GameScene* start(int device = 2) {
        Universal::DEVICE = device;
        scene = GameScene::createScene();
        if (!scene || scene->getChildren().empty()) return nullptr;
        director->runWithScene(scene);
        game = dynamic_cast<GameScene*>(scene->getChildren().front().get());
        return game;
    }

    engine::PhysicsWorld* world() const { return scene ? scene->getPhysicsWorld() : nullptr; }

    // Effects asked of the audio engine since the last clearSounds().
    std::vector<std::string> effects() {
        std::vector<std::string> out;
        for (const auto& r : audio()->requests())
            if (r.kind == engine::AudioRequest::Kind::PlayEffect) out.push_back(r.file);
        return out;
    }
    int countEffect(const std::string& file) {
        int n = 0;
        for (const auto& f : effects()) n += f == file;
        return n;
    }
    void clearSounds() { audio()->clearRequests(); }

    // Analytics events sent to the host (FirebaseManager.logAnalyticEvent).
    std::vector<std::string> events(const testing_support::FakeHost& host) const {
        std::vector<std::string> out;
        for (const auto& c : host.callsTo("FirebaseManager.logAnalyticEvent"))
            out.push_back(host::argText(c.args, 0));
        return out;
    }

    // A launched-like thing put straight into the world: the picture, the
    // named body set up as the launcher sets it up (still, here), the tag.
    engine::Sprite* place(const std::string& picture, const std::string& body, int tag, engine::Vec2 at) {
        auto node = engine::Sprite::create(picture);
        if (!node) return nullptr;
        node->setTag(tag);
        node->setPosition(at);
        game->addChild(node);
        auto b = PEShapeCache::getInstance()->getPhysicsBodyByName(body);
        if (!b) return nullptr;
        node->setPhysicsBody(b);
        b->setGravityEnable(false);
        b->setCollisionBitmask(0);
        b->setContactTestBitmask(1);
        b->setMass(1.0f);
        b->setTag(tag);
        return node.get();
    }

    // Runs frames until `done` answers true; answers whether it did within `limit`.
    bool runUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    // Lets the character fall onto the ground and settle (the silent first landing).
    void landFirst() {
        ASSERT_TRUE(runUntil([&] { return game->getHasLanded(); }, 120));
        frames(2);
    }

    int launchedCount() const { return static_cast<int>(game->getObjectsInFlight().size()); }

    engine::RefPtr<engine::Scene> scene;
    GameScene* game = nullptr;
};

}  // namespace gameplay_test
