#pragma once
// GameScene: the layer on which a run is played. A physics world with strong
// gravity, an invisible ground and a wall far off the left edge, the
// character on a circle body at a sixth of the width, the score, the coin
// balance and the key slots. Each tap scores and kicks the character up (at
// most three kicks before it lands). The launcher (fireObject) sends
// obstacles, rings, coins and keys in from the right; the contact rules
// decide landing, pick-ups, removal at the wall and the crash.
//
// The launcher (ObstacleLauncher) and the contact rules (ContactRules) are
// units of their own that the scene owns; the scene runs the launcher's
// timer and carries out what the rules ask of it (landing, crash, removal,
// key slots).
//
// For the autoplay bot and tests: onTap() is the tap handler (a tap without
// a touch); getBallHolder()/getBallBody(), getCharacterPosition(),
// getCharacterVelocity(), getCharacterRadius(), getJumpState(), isRunOver(),
// isInvulnerable() read the character's state; getObjectsInFlight() lists
// the obstacles, ring halves, coins and keys in the scene with their tag,
// launch type and bounding box (in the layer's space, which is the scene's).

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/core/Scene.h"
#include "game/gameplay/ContactRules.h"
#include "game/gameplay/ObstacleLauncher.h"

namespace engine {
class Label;
class Node;
class PhysicsBody;
class PhysicsContact;
class PhysicsWorld;
class Sprite;
}  // namespace engine

class GameScene : public engine::Layer, private ContactRules::Field {
public:
    // The scene's name (traces, logs).
    static constexpr const char* kSceneName = "GameScene";
    // ---- node tags (the contact roles, ContactRules.h) ---------------------
    static constexpr int kTagGround = scenetag::kGround;
    static constexpr int kTagObstacle = scenetag::kObstacle;
    static constexpr int kTagWall = scenetag::kWall;
    static constexpr int kTagCharacter = scenetag::kCharacter;
    static constexpr int kTagCoin = scenetag::kCoin;
    static constexpr int kTagKey = scenetag::kKey;
    static constexpr int kTagRingBack = scenetag::kRingBack;

    // The world runs this many times faster than real time while a run is
    // played (0 freezes it after the crash).
    static constexpr float kWorldSpeed = 12.0f;
    // The timer keys of the launcher and of the end of a run.
    static constexpr const char* kLauncherTimer = "fireObject";
    static constexpr const char* kGameOverTimer = "gameOverCall";
    // The blinking of the revive.
    static constexpr int kBlinkActionTag = 10;

    // Ground, character and shadow offset (80 / 50 / 65) for device class
    // 0 / 1 / 2 (any other class: class 2's).
    static float groundOffsetForDevice(int device);

    // The scene with its physics world and the game layer as its first child.
    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<GameScene> create();
    bool init() override;

    // ---- handlers ----------------------------------------------------------
    // The tap handler (every touch that begins calls it); answers true.
    bool onTap();
    // The per-frame handler.
    void update(float dt) override;
    // The launcher's timer callback (dt unused): one launch and the timer
    // for the next, unless the run is over.
    void fireObject(float dt);
    // The contact handler; answers true.
    bool onContactBegin(engine::PhysicsContact& contact);
    // The contact rules for the two nodes that own the touching bodies
    // (onContactBegin calls it; tests may too). Answers true.
    bool handleContact(engine::Node* a, engine::Node* b);
    // The end-of-run timer, armed by the crash.
    void gameOverCall(float dt);
    // Continues a crashed run (after a rewarded video).
    void revive();
    // Rebuilds the key slots.
    void loadUnlockedKeys();
    // Pushes a new game-over scene over the running one: the end of a run
    // without a revive (here and from the revive offer).
    static void pushGameOver();

    // ---- the revive offer --------------------------------------------------
    // Builds the revive panel that gameOverCall lays over the scene (z 100)
    // when a rewarded video is available. Without a factory, or when it
    // answers null, the game-over scene is pushed instead. Install it at
    // start-up (not from a static initialiser): resetGameState() clears it.
    using RevivePanelFactory = std::function<engine::RefPtr<engine::Node>(GameScene*)>;
    static void setRevivePanelFactory(RevivePanelFactory factory);
    static bool hasRevivePanelFactory();
    // Forgets the factory (resetGameState runs it).
    static void resetStatics();

    // ---- read access (tests, autoplay bot) ---------------------------------
    using FlightObject = ObstacleLauncher::FlightObject;
    std::vector<FlightObject> getObjectsInFlight() const;
    // The same into a list the caller keeps (it is cleared first).
    void getObjectsInFlight(std::vector<FlightObject>* out) const;

    engine::PhysicsWorld* getPhysicsWorld() const { return physicsWorld; }
    engine::Sprite* getBallHolder() const { return ballHolder; }
    engine::PhysicsBody* getBallBody() const { return ballBody; }
    engine::Vec2 getCharacterPosition() const;
    engine::Vec2 getCharacterVelocity() const;
    float getCharacterRadius() const;
    engine::Sprite* getShadow() const { return shadow; }
    engine::Label* getScoreLabel() const { return scoreLabel; }
    engine::Label* getCoinLabel() const { return coinLabel; }
    engine::Node* getKeyPanel() const { return keyPanel; }
    engine::Node* getGround() const { return ground; }
    engine::Node* getWall() const { return wall; }
    // The newest node / body of a launch type (14 and 15 share one slot).
    engine::Node* getObstacleNode(int type) const { return launcher.newestNode(type); }
    engine::PhysicsBody* getObstacleBody(int type) const { return launcher.newestBody(type); }
    int getJumpState() const { return jumpState; }
    bool isRunOver() const override { return runOver; }
    bool getHasLanded() const { return hasLanded; }
    // The next launch is a key (set by the tap that makes the score a multiple of 75).
    bool isForceKeyNext() const { return launcher.isKeyRequested(); }
    // The type of the latest launch.
    int getObstacleType() const { return launcher.lastType(); }
    bool isInvulnerable() const override { return invulnerable; }
    // The crash burst, while it is in the scene (null before the crash).
    engine::Node* getCrashParticles() const { return crashParticles.get(); }

    ~GameScene() override;

protected:
    GameScene();

    // What the contact rules ask of the scene.
    void land() override;
    void crash() override;
    void removeLaunched(engine::Node* node) override;
    void keysChanged() override { loadUnlockedKeys(); }

    // The parts of the scene, built by init.
    void addBackground();
    void addScoreLabel();
    void addGroundAndWall();
    void addCoinCounter();
    void addCharacter();
    void addShadow();

    // Steps of the run.
    void armLauncher(ObstacleLauncher::Next next);
    void setWorldSpeed(float speed);
    void showCrashBurst();

    engine::PhysicsWorld* physicsWorld = nullptr;  // the enclosing scene's (not owned)
    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    engine::Label* scoreLabel = nullptr;
    engine::Label* coinLabel = nullptr;
    // The numbers the two labels show, so a frame that changed neither
    // writes no text.
    int shownScore = 0, shownCoins = 0;
    engine::Sprite* ballHolder = nullptr;
    engine::PhysicsBody* ballBody = nullptr;
    engine::Sprite* shadow = nullptr;
    engine::Node* keyPanel = nullptr;
    engine::Node* ground = nullptr;
    engine::Node* wall = nullptr;
    engine::RefPtr<engine::Node> crashParticles;  // kept after it removes itself

    ObstacleLauncher launcher;
    ContactRules contactRules{*this};

    int jumpState = 0;
    bool runOver = false;
    bool hasLanded = false;
    bool invulnerable = false;
};
