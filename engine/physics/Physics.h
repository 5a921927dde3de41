#pragma once
// 2-D rigid-body physics for the scene graph: a world per scene, bodies that
// follow their nodes, circle / box / convex polygon shapes, and a
// contact-begin callback.
//
// Masks: each shape has a category, a collision mask and a contact-test mask
// (defaults: all bits, all bits, none). Two shapes push each other only when
// each one's category meets the other's collision mask; the contact-begin
// callback fires when either one's category meets the other's contact-test
// mask. Shapes of the same non-zero group always collide when the group is
// positive and never when it is negative.
//
// Coordinates: a body's position is its node's position in world (scene)
// space plus the body's position offset; shapes are placed relative to the
// body's position. Time: the world advances in fixed sub-steps of simulated
// time (the frame's dt times the world speed), so results do not depend on
// the frame rate; speed 0 freezes everything.
//
// Numbers from outside are checked where shapes and bodies are made: every
// number finite as a float, coordinates and sizes within ±kMaxCoordinate,
// masses and moments positive, elasticity, friction and density not
// negative, polygons convex with at least three distinct points. A shape
// that fails answers null and a setter keeps its old value; either logs a
// line with the tag "physics".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/core/EventDispatcher.h"

namespace engine {

class Node;
class PhysicsBody;
class PhysicsWorld;

namespace physics {
// The largest coordinate or size (in design units) the physics layer takes.
constexpr float kMaxCoordinate = 1.0e5f;
// Finite when held as a float.
bool isFiniteFloat(double v);
// A coordinate or size the physics layer takes: finite, within the range.
bool isUsableCoordinate(double v);
// Whether the outline is a convex polygon of at least three distinct points
// with usable coordinates (either winding); `why` says what is wrong.
bool checkPolygon(const Vec2* points, int count, std::string* why = nullptr);
}  // namespace physics

struct PhysicsMaterial {
    float density = 0.1f;
    float restitution = 0.5f;
    float friction = 0.5f;
    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float d, float r, float f) : density(d), restitution(r), friction(f) {}
};

class PhysicsShape : public Ref {
public:
    enum class Type { Circle, Box, Polygon };
    ~PhysicsShape() override;

    Type getType() const { return _type; }
    PhysicsBody* getBody() const { return _body; }

    float getArea() const { return _area; }
    float getMass() const { return _mass; }
    float getMoment() const { return _moment; }
    // Density changes the shape's mass (area × density) and so the body's,
    // unless the body's mass was set by hand.
    void setDensity(float density);
    float getDensity() const { return _material.density; }
    void setRestitution(float r);
    void setFriction(float f);
    const PhysicsMaterial& getMaterial() const { return _material; }

    void setCategoryBitmask(uint32_t m) { _category = m; }
    void setCollisionBitmask(uint32_t m) { _collision = m; }
    void setContactTestBitmask(uint32_t m) { _contactTest = m; }
    uint32_t getCategoryBitmask() const { return _category; }
    uint32_t getCollisionBitmask() const { return _collision; }
    uint32_t getContactTestBitmask() const { return _contactTest; }
    void setGroup(int group) { _group = group; }
    int getGroup() const { return _group; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // Circle radius and centre; polygon/box points, relative to the body.
    float getRadius() const { return _radius; }
    Vec2 getOffset() const { return _offset; }
    const std::vector<Vec2>& getPoints() const { return _points; }

protected:
    friend class PhysicsBody;
    friend class PhysicsWorld;
    PhysicsShape() = default;
    void computeMass();

    Type _type = Type::Circle;
    PhysicsBody* _body = nullptr;
    PhysicsMaterial _material;
    float _radius = 0;
    Vec2 _offset;
    std::vector<Vec2> _points;
    float _area = 0, _mass = 0, _moment = 0;
    uint32_t _category = 0xFFFFFFFFu, _collision = 0xFFFFFFFFu, _contactTest = 0;
    int _group = 0;
    int _tag = 0;
    void* _native = nullptr;  // the physics library's shape, while in a world
};

class PhysicsShapeCircle : public PhysicsShape {
public:
    static RefPtr<PhysicsShapeCircle> create(float radius, const PhysicsMaterial& material = {},
                                             Vec2 offset = Vec2());
};

class PhysicsShapeBox : public PhysicsShape {
public:
    static RefPtr<PhysicsShapeBox> create(Size size, const PhysicsMaterial& material = {},
                                          Vec2 offset = Vec2());
};

// A convex polygon; points in either winding.
class PhysicsShapePolygon : public PhysicsShape {
public:
    static RefPtr<PhysicsShapePolygon> create(const Vec2* points, int count,
                                              const PhysicsMaterial& material = {}, Vec2 offset = Vec2());
};

class PhysicsBody : public Ref {
public:
    // A dynamic body whose mass and moment come from its shapes.
    static RefPtr<PhysicsBody> create();
    // A dynamic body with a given mass and moment.
    static RefPtr<PhysicsBody> create(float mass, float moment);
    static RefPtr<PhysicsBody> createCircle(float radius, const PhysicsMaterial& material = {},
                                            Vec2 offset = Vec2());
    static RefPtr<PhysicsBody> createBox(Size size, const PhysicsMaterial& material = {},
                                         Vec2 offset = Vec2());
    ~PhysicsBody() override;

    // addMassAndMoment: the shape's mass and moment add to the body's (when
    // they were not set by hand).
    PhysicsShape* addShape(PhysicsShape* shape, bool addMassAndMoment = true);
    const std::vector<RefPtr<PhysicsShape>>& getShapes() const { return _shapes; }
    PhysicsShape* getFirstShape() const { return _shapes.empty() ? nullptr : _shapes.front().get(); }

    Node* getNode() const { return _node; }
    PhysicsWorld* getWorld() const { return _world; }

    void setDynamic(bool dynamic);
    bool isDynamic() const { return _dynamic; }
    void setGravityEnable(bool on) { _gravity = on; }
    bool isGravityEnabled() const { return _gravity; }
    void setRotationEnable(bool on);
    bool isRotationEnabled() const { return _rotationEnabled; }

    void setMass(float mass);
    float getMass() const { return _mass; }
    void setMoment(float moment);
    float getMoment() const { return _moment; }

    void setVelocity(Vec2 v);
    Vec2 getVelocity() const;
    void setAngularVelocity(float w);
    float getAngularVelocity() const;
    // Speeds above the limit are clamped after every sub-step (0: no limit).
    void setVelocityLimit(float limit) { _velocityLimit = limit; }
    float getVelocityLimit() const { return _velocityLimit; }
    void applyImpulse(Vec2 impulse, Vec2 offset = Vec2());
    void applyForce(Vec2 force, Vec2 offset = Vec2());

    void setPositionOffset(Vec2 offset);
    Vec2 getPositionOffset() const { return _positionOffset; }
    // World position of the body (node position + offset).
    Vec2 getPosition() const;

    // These apply to every shape of the body.
    void setCategoryBitmask(uint32_t m);
    void setCollisionBitmask(uint32_t m);
    void setContactTestBitmask(uint32_t m);
    uint32_t getCategoryBitmask() const { return _category; }
    uint32_t getCollisionBitmask() const { return _collision; }
    uint32_t getContactTestBitmask() const { return _contactTest; }
    void setGroup(int group);

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // Node side (called by Node): the body follows its node's position and
    // rotation when the node is moved by hand.
    void attachTo(Node* node) { _node = node; }
    void syncFromNode();
    bool isSyncingToNode() const { return _syncingToNode; }

private:
    friend class PhysicsWorld;
    friend class PhysicsShape;
    friend struct PhysicsStepHooks;
    PhysicsBody() = default;
    void recomputeMass();
    void pushMassToNative();
    // Moves the node to where the body was at the start of the sub-step in
    // progress (where the node stood after the previous sub-step).
    void syncNodeToStepStart();
    void syncNodeTo(double x, double y, double angle, const AffineTransform* parentInverse = nullptr);

    std::vector<RefPtr<PhysicsShape>> _shapes;
    std::vector<bool> _shapeAddsMass;
    Node* _node = nullptr;
    PhysicsWorld* _world = nullptr;
    void* _native = nullptr;  // the physics library's body
    bool _dynamic = true;
    bool _gravity = true;
    bool _rotationEnabled = true;
    bool _massSet = false, _momentSet = false;
    bool _removed = false;  // taken out during a step; no more contacts
    bool _syncingToNode = false;
    float _mass = 0, _moment = 0;
    float _velocityLimit = 0;
    Vec2 _positionOffset;
    uint32_t _category = 0xFFFFFFFFu, _collision = 0xFFFFFFFFu, _contactTest = 0;
    int _tag = 0;
    // Position and angle at the start of sub-step `_startStamp` of the world.
    double _startX = 0, _startY = 0, _startAngle = 0;
    uint64_t _startStamp = 0;
};

class PhysicsContact {
public:
    PhysicsShape* getShapeA() const { return _a; }
    PhysicsShape* getShapeB() const { return _b; }

private:
    friend class PhysicsWorld;
    PhysicsShape* _a = nullptr;
    PhysicsShape* _b = nullptr;
};

// Contact listener; bound to a node like a touch listener (it hears the
// contacts of the world of the node's scene while the node runs).
class EventListenerPhysicsContact : public EventListener {
public:
    static RefPtr<EventListenerPhysicsContact> create();
    // Answer false to make the pair pass through each other.
    std::function<bool(PhysicsContact&)> onContactBegin;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void setGravity(Vec2 g);
    Vec2 getGravity() const { return _gravity; }
    // Simulated seconds per real second (1 by default, 0 freezes).
    void setSpeed(float speed) { _speed = speed < 0 ? 0 : speed; }
    float getSpeed() const { return _speed; }
    // Simulated seconds per sub-step.
    void setSubStep(float seconds) { _subStep = seconds > 0 ? seconds : _subStep; }
    float getSubStep() const { return _subStep; }
    void setDebugDrawMask(int mask) { _debugDrawMask = mask; }
    int getDebugDrawMask() const { return _debugDrawMask; }

    void addBody(PhysicsBody* body);
    // Inside a contact callback the body is taken out after the step.
    void removeBody(PhysicsBody* body);
    const std::vector<RefPtr<PhysicsBody>>& getAllBodies() const { return _bodies; }

    // Advances by a frame of dt real seconds.
    void step(float dt);
    bool isStepping() const { return _stepping; }
    // Sub-steps taken so far: the world's own clock (it stands still while
    // the world is frozen).
    uint64_t getStepCount() const { return _stamp; }

    // Wall time spent in the steps of every world, and the frames in which a
    // world stepped, while timing is on (off by default; for benchmarks).
    static void setTimingEnabled(bool on);
    static double getSteppingSeconds();
    static long getSteppingFrames();

    // The contact-begin decision for a pair (called by the physics library's
    // handler): answers whether the two push each other.
    bool onBegin(PhysicsShape* a, PhysicsShape* b);

private:
    friend class PhysicsBody;
    friend struct PhysicsStepHooks;
    void addToNative(PhysicsBody* body);
    void removeFromNative(PhysicsBody* body);
    // Nodes follow their bodies once per frame; the two bodies of a contact
    // are brought up to date before its callback.
    void syncNodes();
    void flushRemovals();

    void* _space = nullptr;
    Vec2 _gravity{0, -98};
    float _speed = 1.0f;
    float _subStep = 1.0f / 60.0f;
    double _pending = 0;  // simulated time not yet stepped
    uint64_t _stamp = 0;  // sub-steps taken so far
    int _debugDrawMask = 0;
    bool _stepping = false;
    std::vector<RefPtr<PhysicsBody>> _bodies;
    std::vector<RefPtr<PhysicsBody>> _toRemove;
};

}  // namespace engine
