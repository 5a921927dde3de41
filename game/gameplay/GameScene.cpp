// The game scene: building the world, the character and the labels, the tap
// (jump) and the per-frame refresh.

#include "game/gameplay/GameScene.h"

#include <string>

#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/gameplay/PEShapeCache.h"
#include "game/gameplay/WhiteText.h"
#include "game/shell/BallProperties.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOFirebase.h"

using engine::RefPtr;
using engine::Vec2;

namespace {

constexpr const char* kTag = "gamescene";
constexpr const char* kFont = "KOMIKAX.ttf";
constexpr float kJumpImpulse = 96.6f;
constexpr float kVelocityLimit = 151.0f;

}  // namespace

GameScene::GameScene() = default;
GameScene::~GameScene() = default;

RefPtr<engine::Scene> GameScene::createScene() {
    auto scene = engine::Scene::createWithPhysics();
    if (!scene) return nullptr;
    scene->setName(kSceneName);
    engine::PhysicsWorld* world = scene->getPhysicsWorld();
    world->setDebugDrawMask(0);
    world->setGravity(Vec2(0, -30.22f));
    world->setSpeed(12.0f);
    auto layer = GameScene::create();
    if (!layer) {
        engine::log::warn(kTag, "the game layer could not be built");
        return scene;
    }
    layer->physicsWorld = world;
    scene->addChild(layer);
    return scene;
}

RefPtr<GameScene> GameScene::create() {
    RefPtr<GameScene> layer(new GameScene());
    if (!layer->init()) return nullptr;
    return layer;
}

bool GameScene::init() {
    if (!Layer::init()) return false;

    auto* director = engine::Director::getInstance();
    const engine::Size win = director->getWinSize();
    visibleSize = director->getVisibleSize();
    visibleOrigin = director->getVisibleOrigin();
    const float W = win.width, H = win.height;
    const float w = visibleSize.width, h = visibleSize.height;

    Universal::GAMESPLAYED = Universal::getGamesPlayed();

    // Input: every touch that begins is a tap; the world's first touches of
    // two bodies go to the contact rules.
    auto touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](engine::Touch*, engine::Event*) { return onTap(); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, this);
    auto contact = engine::EventListenerPhysicsContact::create();
    contact->onContactBegin = [this](engine::PhysicsContact& c) { return onContactBegin(c); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(contact, this);

    const std::string backgroundName = Universal::getResourceNameSuffixWithDevice("background", "png");
    if (auto background = engine::Sprite::create(backgroundName)) {
        background->setPosition(visibleOrigin.x + w / 2, visibleOrigin.y + h / 2);
        addChild(background, 0);
    } else {
        engine::log::warn(kTag, "no background \"%s\"", backgroundName.c_str());
        // A plain fill in its place, so the run is not played over nothing.
        if (auto fill = engine::LayerColor::create(engine::Color4B(30, 30, 40, 255), W, H)) addChild(fill, 0);
    }

    if (auto label = engine::Label::createWithTTF(std::to_string(Universal::SCORE), kFont, 105)) {
        whitetext::outline(label.get());
        label->setPosition(w * 0.5f, h / 1.18f);
        addChild(label, 1);
        scoreLabel = label.get();
    }

    const engine::PhysicsMaterial material;  // density 0.1, restitution 0.5, friction 0.5

    // The invisible ground the character stands on.
    {
        auto node = engine::Node::create();
        auto body = engine::PhysicsBody::createBox(engine::Size(1001, 614), material);
        body->setDynamic(false);
        body->setTag(kTagGround);
        body->setGravityEnable(false);
        body->setContactTestBitmask(1);
        node->setTag(kTagGround);
        node->setPosition(w * 0.5f, h * 0.25f + 50);
        node->setPhysicsBody(body);
        addChild(node);
        ground = node.get();
    }
    // The wall far off the left edge, where launched things are removed.
    {
        auto node = engine::Node::create();
        auto body = engine::PhysicsBody::createBox(engine::Size(200, 2208), material);
        body->setDynamic(false);
        body->setTag(kTagWall);
        body->setGravityEnable(false);
        body->setContactTestBitmask(1);
        node->setTag(kTagWall);
        node->setPosition(visibleOrigin.x - 775, h * 0.5f);
        node->setPhysicsBody(body);
        addChild(node);
        wall = node.get();
    }

    loadUnlockedKeys();

    Universal::COIN_COUNT = Universal::getCoins();
    Universal::HIGH_SCORE = Universal::getHighScore();

    if (auto label = engine::Label::createWithTTF(std::to_string(Universal::COIN_COUNT), kFont, 60,
                                                  engine::Size(W - 175, 100), engine::TextHAlignment::Right,
                                                  engine::TextVAlignment::Center)) {
        whitetext::outline(label.get());
        label->setPosition(W * 0.5f, H - 75);
        addChild(label, 1);
        coinLabel = label.get();
    }
    if (auto icon = engine::Sprite::create("menuCoin.png")) {
        icon->setScale(1.5f);
        icon->setPosition(W - 15 - 1.5f * icon->getContentSize().width / 2, H - 75);
        addChild(icon);
    }

    // The character: an invisible holder with the chosen character's picture
    // on a circle body.
    auto holder = engine::Sprite::create("ball-invisible.png");
    if (!holder) {
        engine::log::warn(kTag, "no character holder picture");
        holder = engine::Sprite::create();
        holder->setContentSize(engine::Size(80, 80));
    }
    {
        auto ball = Universal::getCurrentBall();
        RefPtr<engine::Sprite> picture = ball ? ball->getBallSprite() : nullptr;
        if (picture) {
            engine::Size hs = holder->getContentSize();
            picture->setPosition(hs.width / 2, hs.height / 2);
            holder->addChild(picture);
        } else {
            engine::log::warn(kTag, "no character picture");
        }
    }
    holder->setTag(kTagCharacter);
    holder->setPosition(w / 6, h / 1.95f + 50);
    auto body = engine::PhysicsBody::createCircle(holder->getContentSize().width / 2, material);
    body->getFirstShape()->setDensity(1.0f);
    body->setTag(kTagCharacter);
    body->setGravityEnable(true);
    body->setContactTestBitmask(1);
    body->setMass(1.0f);
    body->setVelocityLimit(kVelocityLimit);
    holder->setPhysicsBody(body);
    holder->setOpacity(0);
    addChild(holder, 20);
    holder->runAction(
        engine::Sequence::create(engine::DelayTime::create(0.1f), engine::FadeIn::create(0.1f)));
    ballHolder = holder.get();
    ballBody = body.get();

    if (auto s = engine::Sprite::create("shadow.png")) {
        s->setPosition(w / 6, h / 2.07f + 50);
        addChild(s, 1);
        shadow = s.get();
    } else {
        auto s2 = engine::Sprite::create();
        addChild(s2, 1);
        shadow = s2.get();
    }

    // Placement by device class.
    const float offset = groundOffsetForDevice(Universal::DEVICE);
    ground->setPosition(w * 0.5f, h * 0.25f + offset);
    ballHolder->setPosition(w / 6, h / 1.95f + offset);
    shadow->setPosition(w / 6, h / 2.07f + offset);

    if (!ballHolder->getChildren().empty())
        ballHolder->getChildren().front()->runAction(
            engine::RepeatForever::create(engine::RotateBy::create(1.0f, 360.0f)));

    forceKeyNext = false;
    jumpState = 0;
    runOver = false;
    invulnerable = false;

    scheduleOnce([this](float dt) { fireObject(dt); }, 0.7f, kLauncherTimer);
    scheduleUpdate();

    hasLanded = false;
    obstacleType = 0;

    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeGameScene", "0", "0", 1);
    VEXOFirebase::rememberAdViewTime();
    return true;
}

float GameScene::groundOffsetForDevice(int device) {
    switch (device) {
        case 0:
            return 80;
        case 1:
            return 50;
        default:
            return 65;
    }
}

float GameScene::launchOffsetForDevice(int device) {
    switch (device) {
        case 0:
            return 83;
        case 1:
            return 124.36f;
        default:
            return 91.14f;
    }
}

bool GameScene::onTap() {
    if (runOver) return true;
    Universal::SCORE = Universal::addSaturated(Universal::SCORE, 1);
    if (Universal::SCORE % 75 == 0) forceKeyNext = true;
    if (jumpState >= 3) return true;

    static constexpr int kJumpSounds[3] = {1, 2, 3};
    NativeInterface::playSound(kJumpSounds[jumpState]);
    if (ballBody) {
        ballBody->setVelocity(Vec2(0, 0));
        ballBody->applyImpulse(Vec2(0, kJumpImpulse));
    }
    if (jumpState == 0 && shadow) shadow->setVisible(false);
    jumpState += 1;
    return true;
}

void GameScene::update(float dt) {
    (void)dt;
    if (runOver && shadow) shadow->setVisible(false);
    // Labels lay out again only when their text changes.
    if (scoreLabel) scoreLabel->setString(std::to_string(Universal::SCORE));
    if (coinLabel) coinLabel->setString(std::to_string(Universal::COIN_COUNT));
}

Vec2 GameScene::getCharacterPosition() const { return ballHolder ? ballHolder->getPosition() : Vec2(); }

Vec2 GameScene::getCharacterVelocity() const { return ballBody ? ballBody->getVelocity() : Vec2(); }

float GameScene::getCharacterRadius() const {
    if (!ballBody || !ballBody->getFirstShape()) return 0;
    return ballBody->getFirstShape()->getRadius();
}
