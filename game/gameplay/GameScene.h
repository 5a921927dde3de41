#pragma once
// GameScene: the layer on which a run is played. A physics world with strong
// gravity, an invisible ground and a wall far off the left edge, the
// character on a circle body at a sixth of the width, the score, the coin
// balance and the key slots. Each tap scores and kicks the character up (at
// most three kicks before it lands). The launcher (fireObject) sends
// obstacles, rings, coins and keys in from the right; the contact rules
// decide landing, pick-ups, removal at the wall and the crash.
//
// Code: GameScene.cpp (building, tap, frame), GameSceneLauncher.cpp
// (fireObject), GameSceneContacts.cpp (contacts, crash, game over, revive,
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

namespace engine {
class Label;
class Node;
class PhysicsBody;
class PhysicsContact;
class PhysicsWorld;
class Sprite;
}  // namespace engine

class GameScene : public engine::Layer {
public:
    // The scene's name (traces, logs).
    static constexpr const char* kSceneName = "GameScene";
    // ---- node tags (the contact roles) -------------------------------------
    static constexpr int kTagGround = 0;
    static constexpr int kTagObstacle = 1;
    static constexpr int kTagWall = 3;
    static constexpr int kTagCharacter = 20;
    static constexpr int kTagCoin = 50;
    static constexpr int kTagKey = 60;
    static constexpr int kTagRingBack = 100;

    // ---- launch types ------------------------------------------------------
    static constexpr int kTypeRing = 13;
    static constexpr int kTypeCoin = 14;  // 14 and 15: the coin
    static constexpr int kTypeKey = 16;
    static constexpr int kLaunchTypes = 17;
    // The timer keys of the launcher and of the end of a run.
    static constexpr const char* kLauncherTimer = "fireObject";
    static constexpr const char* kGameOverTimer = "gameOverCall";
    // The blinking of the revive.
    static constexpr int kBlinkActionTag = 10;

    struct LaunchSpec {
        const char* picture;
        const char* body;
        int tag;
        int z;
        float div;       // start height h / div (+ the device offset)
        float next;      // delay of the next launch
        bool repeating;  // the next timer repeats (type 0 only)
    };
    // One entry per launch type 0..16 (13: the ring's front half; 14/15: coin).
    static const LaunchSpec& launchSpec(int type);
    // The ring's back half.
    static const LaunchSpec& ringBackSpec();
    // Ground offset (80 / 50 / 65) and launch height offset (83 / 124.36 /
    // 91.14) for device class 0 / 1 / 2 (any other class: class 2's).
    static float groundOffsetForDevice(int device);
    static float launchOffsetForDevice(int device);
    // The velocity every launched body starts with (world units per simulated second).
    static engine::Vec2 launchVelocity() { return {-36.24f, -10.344f}; }

    // The scene with its physics world and the game layer as its first child.
    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<GameScene> create();
    bool init() override;

    // ---- handlers ----------------------------------------------------------
    // The tap handler (every touch that begins calls it); answers true.
    bool onTap();
    // The per-frame handler.
    void update(float dt) override;
    // The launcher's timer callback (dt unused).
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
    struct FlightObject {
        engine::Node* node = nullptr;
        int tag = 0;       // 1 obstacle / ring front, 100 ring back, 50 coin, 60 key
        int type = -1;     // launch type 0..16
        engine::Rect box;  // bounding box in the layer's (= scene's) space
    };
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
    engine::Node* getObstacleNode(int type) const;
    engine::PhysicsBody* getObstacleBody(int type) const;
    int getJumpState() const { return jumpState; }
    bool isRunOver() const { return runOver; }
    bool getHasLanded() const { return hasLanded; }
    bool isForceKeyNext() const { return forceKeyNext; }
    int getObstacleType() const { return obstacleType; }
    bool isInvulnerable() const { return invulnerable; }
    // The crash burst, while it is in the scene (null before the crash).
    engine::Node* getCrashParticles() const { return crashParticles.get(); }

    ~GameScene() override;

protected:
    GameScene();

    // Steps of the run.
    void crash();
    void launch(int type);
    bool attachLaunchedBody(engine::Node* node, const char* bodyName);
    void removeLaunched(engine::Node* node);
    void showCrashBurst();
    void pushGameOver();

    engine::PhysicsWorld* physicsWorld = nullptr;  // the enclosing scene's (not owned)
    engine::Size visibleSize;
    engine::Vec2 visibleOrigin;
    engine::Label* scoreLabel = nullptr;
    engine::Label* coinLabel = nullptr;
    engine::Sprite* ballHolder = nullptr;
    engine::PhysicsBody* ballBody = nullptr;
    engine::Sprite* shadow = nullptr;
    engine::Node* keyPanel = nullptr;
    engine::Node* ground = nullptr;
    engine::Node* wall = nullptr;
    engine::RefPtr<engine::Node> crashParticles;  // kept after it removes itself
    // The newest launch of each type (types 14 and 15 share slot 14). Held
    // so that a slot never points at a freed node.
    engine::RefPtr<engine::Node> obstacleNodes[kLaunchTypes];
    engine::RefPtr<engine::PhysicsBody> obstacleBodies[kLaunchTypes];

    int jumpState = 0;
    bool runOver = false;
    bool hasLanded = false;
    bool forceKeyNext = false;
    int obstacleType = 0;
    bool invulnerable = false;
};
