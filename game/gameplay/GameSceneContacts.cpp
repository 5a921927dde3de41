// The contact rules (landing, crash, pick-ups, removal at the wall), the end
// of a run, the revive and the key slots.

#include <string>

#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/physics/Physics.h"
#include "engine/render/Texture.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/GameOver.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/KeySlots.h"
#include "game/shell/BallProperties.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"
#include "game/shop/PGBoard.h"

using engine::RefPtr;
using engine::Vec2;

namespace {

constexpr const char* kTag = "gamescene";
constexpr float kWorldSpeed = 12.0f;

GameScene::RevivePanelFactory& revivePanelFactory() {
    static GameScene::RevivePanelFactory factory;
    return factory;
}

}  // namespace

void GameScene::setRevivePanelFactory(RevivePanelFactory factory) {
    revivePanelFactory() = std::move(factory);
}

bool GameScene::hasRevivePanelFactory() { return static_cast<bool>(revivePanelFactory()); }

void GameScene::resetStatics() { revivePanelFactory() = nullptr; }

// ---- contacts ---------------------------------------------------------------

bool GameScene::onContactBegin(engine::PhysicsContact& contact) {
    engine::PhysicsShape* sa = contact.getShapeA();
    engine::PhysicsShape* sb = contact.getShapeB();
    engine::Node* a = sa && sa->getBody() ? sa->getBody()->getNode() : nullptr;
    engine::Node* b = sb && sb->getBody() ? sb->getBody()->getNode() : nullptr;
    return handleContact(a, b);
}

bool GameScene::handleContact(engine::Node* a, engine::Node* b) {
    if (!a || !b) return true;
    const int ta = a->getTag(), tb = b->getTag();
    auto pair = [&](int x, int y) { return (ta == x && tb == y) || (ta == y && tb == x); };
    auto withTag = [&](int t) { return ta == t ? a : b; };

    // Landing.
    if (pair(kTagCharacter, kTagGround)) {
        jumpState = 0;
        if (ballBody) ballBody->setVelocity(Vec2(0, 0));
        if (shadow) shadow->setVisible(true);
        if (hasLanded)
            NativeInterface::playSound(4);
        else
            hasLanded = true;  // the first touch-down of a run is silent
    }

    // The crash.
    if (pair(kTagCharacter, kTagObstacle)) {
        if (invulnerable) return true;
        if (!runOver) crash();
    }

    // Pick-ups and removal at the wall: the first rule that matches.
    if (pair(kTagObstacle, kTagWall)) {
        removeLaunched(withTag(kTagObstacle));
    } else if (pair(kTagCharacter, kTagCoin)) {
        if (!runOver) {
            NativeInterface::playSound(6);
            Universal::COIN_COUNT = Universal::addSaturated(Universal::COIN_COUNT, 1);
            Universal::SCORE =
                Universal::addSaturated(Universal::SCORE, 1);  // a pick-up point never brings a key
            VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeGameScene_BucksEarn", "0", "0", 1);
            removeLaunched(withTag(kTagCoin));
        }
    } else if (pair(kTagCoin, kTagWall)) {
        removeLaunched(withTag(kTagCoin));
    } else if (pair(kTagCharacter, kTagKey)) {
        if (!runOver) {
            NativeInterface::playSound(6);
            PGBoard::addUnlockedKeysAmount(1);
            loadUnlockedKeys();
            VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeGameScene_KeysEarn", "0", "0", 1);
            removeLaunched(withTag(kTagKey));
        }
    } else if (pair(kTagKey, kTagWall)) {
        removeLaunched(withTag(kTagKey));
    }
    return true;
}

void GameScene::removeLaunched(engine::Node* node) {
    if (!node) return;
    // Code up the stack (the contact dispatch) may still look at it this frame.
    RefPtr<engine::Node> keep = node;
    if (auto* director = engine::Director::peek()) director->releaseLater(node);
    // A ring's front half takes its back half along: the back half has no
    // rule of its own and would otherwise drift on for ever.
    if (auto* back = dynamic_cast<engine::Node*>(node->getUserObject())) {
        if (back->getParent()) back->removeFromParent();
        node->setUserObject(nullptr);
    }
    node->removeFromParent();
}

// ---- end of a run -------------------------------------------------------------

void GameScene::crash() {
    runOver = true;
    NativeInterface::playSound(5);
    {
        // The run's balances are stored together.
        engine::UserDefault::Batch runEnd;
        Universal::setGamesPlayed();
        Universal::HIGH_SCORE = Universal::getHighScore();
        if (Universal::SCORE > Universal::HIGH_SCORE) {
            Universal::HIGH_SCORE = Universal::SCORE;
            Universal::setHighScore();
        }
        Universal::setCoins();
    }

    schedule([this](float dt) { gameOverCall(dt); }, 1.5f, kGameOverTimer);

    engine::PhysicsWorld* world = physicsWorld;
    if (!world && getScene()) world = getScene()->getPhysicsWorld();
    if (world) world->setSpeed(0);

    if (ballHolder) {
        ballHolder->stopAllActions();
        ballHolder->runAction(engine::ScaleTo::create(0.2f, 0.001f));
    }
    if (shadow) shadow->setVisible(false);
    showCrashBurst();
}

void GameScene::showCrashBurst() {
    auto burst = engine::ParticleSystem::createWithTotalParticles(90);
    if (!burst) return;
    auto ball = Universal::getCurrentBall();
    if (ball) {
        if (auto texture = engine::TextureCache::getInstance()->addImage(ball->pictureName))
            burst->setTexture(texture);
    }
    // An explosion: every particle at once, in every direction.
    burst->setDuration(1.0f);
    burst->setEmissionRate(90.0f * 1000.0f);
    burst->setLife(1.5f);
    burst->setLifeVar(0);
    burst->setSpeed(200);
    burst->setSpeedVar(0);  // every particle at the same speed
    burst->setAngle(90);
    burst->setAngleVar(360);
    burst->setGravity(Vec2(0, -260));
    burst->setStartColor(engine::Color4F(1, 1, 1, 1));
    burst->setStartColorVar(engine::Color4F(0, 0, 0, 0));
    burst->setEndColor(engine::Color4F(0, 0, 0, 1));
    burst->setEndColorVar(engine::Color4F(0, 0, 0, 1));
    burst->setStartSize(12);
    burst->setStartSizeVar(6);
    burst->setEndSize(4);
    burst->setPositionType(engine::ParticleSystem::PositionType::Free);
    burst->setScale(3.0f);
    burst->setAutoRemoveOnFinish(true);
    if (ballHolder) burst->setPosition(ballHolder->getPosition());
    addChild(burst, 4);
    crashParticles = burst.get();
}

void GameScene::gameOverCall(float dt) {
    (void)dt;
    if (VideoAdsManager::sharedManager()->isVideoAdsAvailable()) {
        unschedule(kGameOverTimer);
        unschedule(kLauncherTimer);
        RefPtr<engine::Node> panel;
        if (auto& factory = revivePanelFactory()) panel = factory(this);
        if (panel) {
            addChild(panel, 100);
            return;
        }
        // No offer can be shown: the run ends as without a video.
        engine::log::warn(kTag, "no revive panel: showing the game-over scene");
    }
    pushGameOver();
}

void GameScene::pushGameOver() {
    auto scene = GameOver::createScene();
    if (!scene) {
        engine::log::warn(kTag, "the game-over scene could not be built");
        return;
    }
    engine::Director::getInstance()->pushScene(scene);
}

void GameScene::revive() {
    runOver = false;
    // A continued run has no end of run pending, and its launcher starts
    // again only once the blinking is over.
    unschedule(kGameOverTimer);
    unschedule(kLauncherTimer);

    if (ballHolder) ballHolder->runAction(engine::ScaleTo::create(0.2f, 1.0f));
    if (shadow) shadow->setVisible(true);
    scheduleUpdate();
    hasLanded = false;
    invulnerable = true;

    engine::PhysicsWorld* world = physicsWorld;
    if (!world && getScene()) world = getScene()->getPhysicsWorld();
    if (world) world->setSpeed(kWorldSpeed);

    if (!ballHolder) {
        invulnerable = false;
        scheduleOnce([this](float t) { fireObject(t); }, 0.7f, kLauncherTimer);
        return;
    }
    auto blink = engine::RepeatForever::create(
        engine::Sequence::create(engine::FadeTo::create(0.2f, 64), engine::FadeTo::create(0.2f, 255)));
    blink->setTag(kBlinkActionTag);
    ballHolder->runAction(blink);
    ballHolder->runAction(
        engine::Sequence::create(engine::DelayTime::create(2.0f), engine::CallFunc::create([this] {
                                     ballHolder->stopAllActionsByTag(kBlinkActionTag);
                                     invulnerable = false;
                                     ballHolder->setOpacity(255);
                                     scheduleOnce([this](float t) { fireObject(t); }, 0.7f, kLauncherTimer);
                                 })));
}

// ---- key slots --------------------------------------------------------------

void GameScene::loadUnlockedKeys() { keyPanel = keyslots::rebuild(this, keyPanel).get(); }
