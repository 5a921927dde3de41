// The game scene: building the world, the character and the labels, the tap
// (jump), the per-frame refresh, the launcher's timer, what the contact rules
// ask of the scene, the end of a run and the revive.

#include "game/gameplay/GameScene.h"

#include <cstdint>
#include <string>

#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/physics/Physics.h"
#include "engine/render/Texture.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/GameOver.h"
#include "game/gameplay/KeySlots.h"
#include "game/gameplay/WhiteText.h"
#include "game/shell/BallProperties.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOFirebase.h"

using engine::RefPtr;
using engine::Vec2;

namespace {

constexpr const char* kTag = "gamescene";
constexpr const char* kFont = "KOMIKAX.ttf";

// Pulls everything down, in world units per simulated second squared.
constexpr Vec2 kGravity(0, -30.22f);

// Sounds (NativeInterface::playSound).
constexpr int kJumpSounds[3] = {1, 2, 3};  // "jump.mp3", "jump2.mp3", "jump3.mp3"
constexpr int kLandSound = 4;              // "land.mp3"
constexpr int kCrashSound = 5;             // "pop.mp3"

// Timings of a run, in seconds.
constexpr float kFirstLaunchDelay = 0.7f;  // from the build, and from the end of the revive's blinking
constexpr float kGameOverDelay = 1.5f;     // from the crash to the revive offer or the game-over scene
constexpr float kShrinkSeconds = 0.2f;  // the character shrinks away at the crash, grows back at the revive
constexpr float kInvulnerableSeconds = 2.0f;  // after a revive, blinking
constexpr float kBlinkHalfSeconds = 0.2f;     // fading to kBlinkOpacity, and back
constexpr uint8_t kBlinkOpacity = 64;

// A tap that brings the score to a multiple of this makes the next launch a key.
constexpr int kKeyEveryPoints = 75;

GameScene::RevivePanelFactory& revivePanelFactory() {
    static GameScene::RevivePanelFactory factory;
    return factory;
}

}  // namespace

GameScene::GameScene() = default;
GameScene::~GameScene() = default;

void GameScene::setRevivePanelFactory(RevivePanelFactory factory) {
    revivePanelFactory() = std::move(factory);
}

bool GameScene::hasRevivePanelFactory() { return static_cast<bool>(revivePanelFactory()); }

void GameScene::resetStatics() { revivePanelFactory() = nullptr; }

RefPtr<engine::Scene> GameScene::createScene() {
    auto scene = engine::Scene::createWithPhysics();
    if (!scene) return nullptr;
    scene->setName(kSceneName);
    engine::PhysicsWorld* world = scene->getPhysicsWorld();
    world->setDebugDrawMask(0);
    world->setGravity(kGravity);
    world->setSpeed(kWorldSpeed);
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
    visibleSize = director->getVisibleSize();
    visibleOrigin = director->getVisibleOrigin();

    Universal::GAMESPLAYED = Universal::getGamesPlayed();

    // Input: every touch that begins is a tap; the world's first touches of
    // two bodies go to the contact rules.
    auto touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](engine::Touch*, engine::Event*) { return onTap(); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, this);
    auto contact = engine::EventListenerPhysicsContact::create();
    contact->onContactBegin = [this](engine::PhysicsContact& c) { return onContactBegin(c); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(contact, this);

    addBackground();
    addScoreLabel();
    addGroundAndWall();
    loadUnlockedKeys();

    Universal::COIN_COUNT = Universal::getCoins();
    Universal::HIGH_SCORE = Universal::getHighScore();
    addCoinCounter();
    addCharacter();
    addShadow();

    jumpState = 0;
    runOver = false;
    invulnerable = false;
    hasLanded = false;

    launcher.setField(this, visibleSize, Universal::DEVICE);
    scheduleOnce([this](float dt) { fireObject(dt); }, kFirstLaunchDelay, kLauncherTimer);
    scheduleUpdate();

    VEXOFirebaseManager::sendEvent("gaeGameScene");
    VEXOFirebase::rememberAdViewTime();
    return true;
}

// ---- the parts of the scene ----------------------------------------------------

namespace {

// The themed picture, centred on the visible rectangle; a plain fill in its
// place when it is missing, so the run is not played over nothing.
struct BackgroundLayout {
    engine::Color4B fill{30, 30, 40, 255};
    int z = 0;
};
constexpr BackgroundLayout kBackground;

// The run score in large digits, centred at (w x across, h / heightDiv).
struct ScoreLayout {
    float fontSize = 105;
    float across = 0.5f;
    float heightDiv = 1.18f;
    int z = 1;
};
constexpr ScoreLayout kScore;

// The invisible ground the character stands on: a static box centred at
// (w x across, h x up + the device's offset).
struct GroundLayout {
    engine::Size box{1001, 614};
    float across = 0.5f;
    float up = 0.25f;
};
constexpr GroundLayout kGround;

// The wall where launched things are removed: a static box centred `left`
// units beyond the visible left edge, at h x up.
struct WallLayout {
    engine::Size box{200, 2208};
    float left = 775;
    float up = 0.5f;
};
constexpr WallLayout kWall;

// The coin balance at the top right: the digits right-aligned in a box
// (W - boxInset) x boxHeight centred at (W / 2, H - fromTop), which puts
// their right edge boxInset / 2 from the window's right edge; the coin icon
// beside them at iconScale, its right edge iconRight from that edge.
struct CoinCounterLayout {
    float fontSize = 60;
    float boxInset = 175;
    float boxHeight = 100;
    float fromTop = 75;
    int z = 1;
    const char* icon = "menuCoin.png";
    float iconScale = 1.5f;
    float iconRight = 15;
};
constexpr CoinCounterLayout kCoinCounter;

// The character: an invisible holder carrying the chosen character's picture
// at its centre, at (w / widthDiv, h / heightDiv + the device's offset), on
// a circle body as wide as the holder. It fades in once the scene is up and
// its picture spins for ever.
struct CharacterLayout {
    const char* holder = "ball-invisible.png";
    engine::Size holderWhenMissing{80, 80};
    float widthDiv = 6;
    float heightDiv = 1.95f;
    int z = 20;  // between the ring's halves (19 and 21)
    float fadeInDelay = 0.1f;
    float fadeIn = 0.1f;
    float spinDegreesPerSecond = 360;
};
constexpr CharacterLayout kCharacter;

// The character's body.
constexpr float kCharacterDensity = 1.0f;
constexpr float kCharacterMass = 1.0f;
// The fastest the character moves, in world units per simulated second.
constexpr float kVelocityLimit = 151.0f;
// Each jump: from rest, this impulse up (mass x world units per simulated
// second); with the mass of 1 an upward speed of 96.6 units per simulated
// second, below the limit.
constexpr float kJumpImpulse = 96.6f;

// The shadow under the character, at (w / widthDiv, h / heightDiv + the
// device's offset); hidden while the character is in the air.
struct ShadowLayout {
    const char* picture = "shadow.png";
    float widthDiv = 6;
    float heightDiv = 2.07f;
    int z = 1;
};
constexpr ShadowLayout kShadow;

}  // namespace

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

void GameScene::addBackground() {
    const std::string name = Universal::getResourceNameSuffixWithDevice("background", "png");
    if (auto background = engine::Sprite::create(name)) {
        background->setPosition(visibleOrigin.x + visibleSize.width / 2,
                                visibleOrigin.y + visibleSize.height / 2);
        addChild(background, kBackground.z);
        return;
    }
    engine::log::warn(kTag, "no background \"%s\"", name.c_str());
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    if (auto fill = engine::LayerColor::create(kBackground.fill, win.width, win.height))
        addChild(fill, kBackground.z);
}

void GameScene::addScoreLabel() {
    auto label = engine::Label::createWithTTF(std::to_string(Universal::SCORE), kFont, kScore.fontSize);
    if (!label) return;
    whitetext::outline(label.get());
    label->setPosition(visibleSize.width * kScore.across, visibleSize.height / kScore.heightDiv);
    addChild(label, kScore.z);
    scoreLabel = label.get();
    shownScore = Universal::SCORE;
}

namespace {

// A static box of the default material (density 0.1, restitution 0.5,
// friction 0.5) on an empty node: node and body carry `tag`, and its
// contacts are reported.
RefPtr<engine::Node> staticBox(engine::Size box, int tag, Vec2 at) {
    auto node = engine::Node::create();
    auto body = engine::PhysicsBody::createBox(box, engine::PhysicsMaterial());
    body->setDynamic(false);
    body->setTag(tag);
    body->setGravityEnable(false);
    body->setContactTestBitmask(1);
    node->setTag(tag);
    node->setPosition(at);
    node->setPhysicsBody(body);
    return node;
}

}  // namespace

void GameScene::addGroundAndWall() {
    const float w = visibleSize.width, h = visibleSize.height;
    const float offset = groundOffsetForDevice(Universal::DEVICE);
    auto groundNode = staticBox(kGround.box, kTagGround, Vec2(w * kGround.across, h * kGround.up + offset));
    addChild(groundNode);
    ground = groundNode.get();
    auto wallNode = staticBox(kWall.box, kTagWall, Vec2(visibleOrigin.x - kWall.left, h * kWall.up));
    addChild(wallNode);
    wall = wallNode.get();
}

void GameScene::addCoinCounter() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float W = win.width, H = win.height;
    if (auto label =
            engine::Label::createWithTTF(std::to_string(Universal::COIN_COUNT), kFont, kCoinCounter.fontSize,
                                         engine::Size(W - kCoinCounter.boxInset, kCoinCounter.boxHeight),
                                         engine::TextHAlignment::Right, engine::TextVAlignment::Center)) {
        whitetext::outline(label.get());
        label->setPosition(W * 0.5f, H - kCoinCounter.fromTop);
        addChild(label, kCoinCounter.z);
        coinLabel = label.get();
        shownCoins = Universal::COIN_COUNT;
    }
    if (auto icon = engine::Sprite::create(kCoinCounter.icon)) {
        icon->setScale(kCoinCounter.iconScale);
        icon->setPosition(
            W - kCoinCounter.iconRight - kCoinCounter.iconScale * icon->getContentSize().width / 2,
            H - kCoinCounter.fromTop);
        addChild(icon);
    }
}

void GameScene::addCharacter() {
    auto holder = engine::Sprite::create(kCharacter.holder);
    if (!holder) {
        engine::log::warn(kTag, "no character holder picture");
        holder = engine::Sprite::create();
        holder->setContentSize(kCharacter.holderWhenMissing);
    }
    auto ball = Universal::getCurrentBall();
    RefPtr<engine::Sprite> picture = ball ? ball->getBallSprite() : nullptr;
    if (picture) {
        const engine::Size hs = holder->getContentSize();
        picture->setPosition(hs.width / 2, hs.height / 2);
        holder->addChild(picture);
    } else {
        engine::log::warn(kTag, "no character picture");
    }
    holder->setTag(kTagCharacter);
    holder->setPosition(visibleSize.width / kCharacter.widthDiv,
                        visibleSize.height / kCharacter.heightDiv + groundOffsetForDevice(Universal::DEVICE));

    auto body =
        engine::PhysicsBody::createCircle(holder->getContentSize().width / 2, engine::PhysicsMaterial());
    body->getFirstShape()->setDensity(kCharacterDensity);
    body->setTag(kTagCharacter);
    body->setGravityEnable(true);
    body->setContactTestBitmask(1);
    body->setMass(kCharacterMass);
    body->setVelocityLimit(kVelocityLimit);
    holder->setPhysicsBody(body);
    holder->setOpacity(0);
    addChild(holder, kCharacter.z);
    holder->runAction(engine::Sequence::create(engine::DelayTime::create(kCharacter.fadeInDelay),
                                               engine::FadeIn::create(kCharacter.fadeIn)));
    ballHolder = holder.get();
    ballBody = body.get();
    if (picture)
        picture->runAction(
            engine::RepeatForever::create(engine::RotateBy::create(1.0f, kCharacter.spinDegreesPerSecond)));
}

void GameScene::addShadow() {
    auto s = engine::Sprite::create(kShadow.picture);
    if (!s) s = engine::Sprite::create();
    s->setPosition(visibleSize.width / kShadow.widthDiv,
                   visibleSize.height / kShadow.heightDiv + groundOffsetForDevice(Universal::DEVICE));
    addChild(s, kShadow.z);
    shadow = s.get();
}

// ---- tap and frame -------------------------------------------------------------

bool GameScene::onTap() {
    if (runOver) return true;
    Universal::SCORE = Universal::addSaturated(Universal::SCORE, 1);
    if (Universal::SCORE % kKeyEveryPoints == 0) launcher.requestKey();
    if (jumpState >= 3) return true;

    NativeInterface::playSound(kJumpSounds[jumpState]);
    if (ballBody) {
        ballBody->setVelocity(Vec2(0, 0));  // every jump starts from rest
        ballBody->applyImpulse(Vec2(0, kJumpImpulse));
    }
    if (jumpState == 0 && shadow) shadow->setVisible(false);
    jumpState += 1;
    return true;
}

void GameScene::update(float dt) {
    (void)dt;
    if (runOver && shadow) shadow->setVisible(false);
    // Labels lay out again only when their number changes.
    if (scoreLabel && Universal::SCORE != shownScore) {
        shownScore = Universal::SCORE;
        scoreLabel->setString(std::to_string(Universal::SCORE));
    }
    if (coinLabel && Universal::COIN_COUNT != shownCoins) {
        shownCoins = Universal::COIN_COUNT;
        coinLabel->setString(std::to_string(Universal::COIN_COUNT));
    }
}

Vec2 GameScene::getCharacterPosition() const { return ballHolder ? ballHolder->getPosition() : Vec2(); }

Vec2 GameScene::getCharacterVelocity() const { return ballBody ? ballBody->getVelocity() : Vec2(); }

float GameScene::getCharacterRadius() const {
    if (!ballBody || !ballBody->getFirstShape()) return 0;
    return ballBody->getFirstShape()->getRadius();
}

// ---- the launcher --------------------------------------------------------------

void GameScene::fireObject(float dt) {
    (void)dt;
    if (runOver) return;
    armLauncher(launcher.fire());
}

void GameScene::armLauncher(ObstacleLauncher::Next next) {
    // Each arming replaces the pending one: at most one launcher timer.
    auto call = [this](float t) { fireObject(t); };
    if (next.repeating)
        schedule(call, next.delay, kLauncherTimer);
    else
        scheduleOnce(call, next.delay, kLauncherTimer);
}

std::vector<GameScene::FlightObject> GameScene::getObjectsInFlight() const {
    std::vector<FlightObject> out;
    getObjectsInFlight(&out);
    return out;
}

void GameScene::getObjectsInFlight(std::vector<FlightObject>* out) const {
    ObstacleLauncher::listInFlight(*this, out);
}

// ---- contacts ------------------------------------------------------------------

bool GameScene::onContactBegin(engine::PhysicsContact& contact) {
    engine::PhysicsShape* sa = contact.getShapeA();
    engine::PhysicsShape* sb = contact.getShapeB();
    engine::Node* a = sa && sa->getBody() ? sa->getBody()->getNode() : nullptr;
    engine::Node* b = sb && sb->getBody() ? sb->getBody()->getNode() : nullptr;
    return handleContact(a, b);
}

bool GameScene::handleContact(engine::Node* a, engine::Node* b) { return contactRules.apply(a, b); }

void GameScene::land() {
    jumpState = 0;
    if (ballBody) ballBody->setVelocity(Vec2(0, 0));  // at rest on the ground
    if (shadow) shadow->setVisible(true);
    if (hasLanded)
        NativeInterface::playSound(kLandSound);
    else
        hasLanded = true;  // the first touch-down of a run is silent
}

void GameScene::removeLaunched(engine::Node* node) { ObstacleLauncher::remove(node); }

void GameScene::loadUnlockedKeys() { keyPanel = keyslots::rebuild(this, keyPanel).get(); }

// ---- end of a run ----------------------------------------------------------------

void GameScene::setWorldSpeed(float speed) {
    engine::PhysicsWorld* world = physicsWorld;
    if (!world && getScene()) world = getScene()->getPhysicsWorld();
    if (world) world->setSpeed(speed);
}

void GameScene::crash() {
    runOver = true;
    NativeInterface::playSound(kCrashSound);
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

    schedule([this](float dt) { gameOverCall(dt); }, kGameOverDelay, kGameOverTimer);
    setWorldSpeed(0);  // no simulated time passes: every body freezes where it is

    if (ballHolder) {
        ballHolder->stopAllActions();
        ballHolder->runAction(engine::ScaleTo::create(kShrinkSeconds, 0.001f));
    }
    if (shadow) shadow->setVisible(false);
    showCrashBurst();
}

namespace {

// The crash burst: every particle at once, in every direction, from the
// character's place, drawn with the character's picture.
struct CrashBurstLayout {
    int particles = 90;
    float duration = 1.0f;   // seconds
    float life = 1.5f;       // seconds, no variance
    float speed = 200;       // units per second, no variance
    float angle = 90;        // degrees
    float angleVar = 360;    // degrees: every direction
    Vec2 gravity{0, -260};   // units per second squared
    float startSize = 12;    // units
    float startSizeVar = 6;  // units
    float endSize = 4;       // units
    float scale = 3.0f;
    int z = 4;
};
constexpr CrashBurstLayout kCrashBurst;

}  // namespace

void GameScene::showCrashBurst() {
    auto burst = engine::ParticleSystem::createWithTotalParticles(kCrashBurst.particles);
    if (!burst) return;
    auto ball = Universal::getCurrentBall();
    if (ball) {
        if (auto texture = engine::TextureCache::getInstance()->addImage(ball->pictureName))
            burst->setTexture(texture);
    }
    burst->setDuration(kCrashBurst.duration);
    // All at once: a thousand times the whole burst per second.
    burst->setEmissionRate(static_cast<float>(kCrashBurst.particles) * 1000.0f);
    burst->setLife(kCrashBurst.life);
    burst->setLifeVar(0);
    burst->setSpeed(kCrashBurst.speed);
    burst->setSpeedVar(0);
    burst->setAngle(kCrashBurst.angle);
    burst->setAngleVar(kCrashBurst.angleVar);
    burst->setGravity(kCrashBurst.gravity);
    // White and opaque at the start; black at the end, about half of them
    // opaque and the others at a random alpha (1 +- 1, clamped).
    burst->setStartColor(engine::Color4F(1, 1, 1, 1));
    burst->setStartColorVar(engine::Color4F(0, 0, 0, 0));
    burst->setEndColor(engine::Color4F(0, 0, 0, 1));
    burst->setEndColorVar(engine::Color4F(0, 0, 0, 1));
    burst->setStartSize(kCrashBurst.startSize);
    burst->setStartSizeVar(kCrashBurst.startSizeVar);
    burst->setEndSize(kCrashBurst.endSize);
    burst->setPositionType(engine::ParticleSystem::PositionType::Free);
    burst->setScale(kCrashBurst.scale);
    burst->setAutoRemoveOnFinish(true);
    if (ballHolder) burst->setPosition(ballHolder->getPosition());
    addChild(burst, kCrashBurst.z);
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

    if (ballHolder) ballHolder->runAction(engine::ScaleTo::create(kShrinkSeconds, 1.0f));
    if (shadow) shadow->setVisible(true);
    scheduleUpdate();
    hasLanded = false;
    invulnerable = true;
    // The frozen bodies, the character's too, move on from where they stopped.
    setWorldSpeed(kWorldSpeed);

    const ObstacleLauncher::Next relaunch{kFirstLaunchDelay, false};
    if (!ballHolder) {
        invulnerable = false;
        armLauncher(relaunch);
        return;
    }
    // Two seconds of blinking (action tag kBlinkActionTag), then the
    // obstacles count again and the launcher restarts.
    auto blink = engine::RepeatForever::create(
        engine::Sequence::create(engine::FadeTo::create(kBlinkHalfSeconds, kBlinkOpacity),
                                 engine::FadeTo::create(kBlinkHalfSeconds, 255)));
    blink->setTag(kBlinkActionTag);
    ballHolder->runAction(blink);
    ballHolder->runAction(engine::Sequence::create(engine::DelayTime::create(kInvulnerableSeconds),
                                                   engine::CallFunc::create([this, relaunch] {
                                                       ballHolder->stopAllActionsByTag(kBlinkActionTag);
                                                       invulnerable = false;
                                                       ballHolder->setOpacity(255);
                                                       armLauncher(relaunch);
                                                   })));
}
