// The physics wrapper against raw Chipmunk on the same bodies: a world laid
// out like a run (ground, left wall, the character jumping, obstacles
// drifting at it), built once through the engine and copied body for body
// and shape for shape into a bare cpSpace with the same callbacks a plain
// Chipmunk program needs for the same motion (weightless obstacles, the
// character's speed limit, obstacles that push nothing). Each iteration
// steps one frame of both, alternately and in turn first, and the ratio of
// their times is the wrapper's cost: its per-body hooks, the contact
// dispatch and the nodes following their bodies.
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/base/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr float kGravity = -30.22f;
constexpr float kSpeed = 12.0f;
constexpr float kLimit = 151.0f;
constexpr float kJump = 96.6f;
const Vec2 kDrift(-36.24f, -10.344f);
constexpr int kObstacles = 6;
constexpr int kJumpEvery = 45;  // frames

// What a raw body needs to move like the engine's.
struct RawBody {
    bool gravity = true;
    float limit = 0;
};

void rawVelocity(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt) {
    const auto* b = static_cast<const RawBody*>(cpBodyGetUserData(body));
    cpBodyUpdateVelocity(body, b->gravity ? gravity : cpvzero, damping, dt);
    if (b->limit > 0) {
        const cpVect v = cpBodyGetVelocity(body);
        const cpFloat len = cpvlength(v);
        if (len > b->limit) cpBodySetVelocity(body, cpvmult(v, b->limit / len));
    }
}

// Shape user data: whether it pushes what it touches.
cpBool rawBegin(cpArbiter* arb, cpSpace*, cpDataPointer) {
    cpShape *a, *b;
    cpArbiterGetShapes(arb, &a, &b);
    return cpShapeGetUserData(a) != nullptr && cpShapeGetUserData(b) != nullptr;
}

// The obstacle outlines: boxes and a triangle, in one to three parts.
std::vector<std::vector<Vec2>> outline(int i) {
    switch (i % 3) {
        case 0:
            return {{{-40, -40}, {-40, 40}, {40, 40}, {40, -40}}};
        case 1:
            return {{{-60, -30}, {0, 50}, {60, -30}}, {{-20, -80}, {-20, -30}, {20, -30}, {20, -80}}};
        default:
            return {{{-30, -30}, {-30, 30}, {30, 30}, {30, -30}},
                    {{30, -20}, {30, 20}, {90, 20}, {90, -20}},
                    {{-90, -20}, {-90, 20}, {-30, 20}, {-30, -20}}};
    }
}

Vec2 startOf(int i) {
    return Vec2(700.0f + 330.0f * static_cast<float>(i), 420.0f + 60.0f * static_cast<float>(i % 4));
}

class Pair {
public:
    Pair() {
        Director::destroyInstance();
        Clock::reset();
        Director* d = Director::getInstance();
        d->setFrameSize(750, 1334);
        d->setDesignResolutionSize(750, 1334);
        _scene = Scene::createWithPhysics();
        d->runWithScene(_scene);
        _world = _scene->getPhysicsWorld();
        _world->setGravity(Vec2(0, kGravity));
        _world->setSpeed(kSpeed);
        _layer = Node::create();
        _scene->addChild(_layer);
        // The game's listener: it hears every contact and lets it be.
        auto listener = EventListenerPhysicsContact::create();
        listener->onContactBegin = [](PhysicsContact&) { return true; };
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, _layer);

        const PhysicsMaterial material;
        addStatic(PhysicsBody::createBox(Size(1001, 614), material), Vec2(375, 0));
        addStatic(PhysicsBody::createBox(Size(200, 2208), material), Vec2(-300, 667));
        auto ball = PhysicsBody::createCircle(40, material);
        ball->getFirstShape()->setDensity(1.0f);
        ball->setContactTestBitmask(1);
        ball->setMass(1.0f);
        ball->setVelocityLimit(kLimit);
        _ball = add(ball, Vec2(125, 400));
        for (int i = 0; i < kObstacles; ++i) {
            auto body = PhysicsBody::create();
            for (auto& points : outline(i))
                body->addShape(
                    PhysicsShapePolygon::create(points.data(), static_cast<int>(points.size()), material));
            body->setVelocity(kDrift);
            body->setGravityEnable(false);
            body->setCollisionBitmask(0);
            body->setContactTestBitmask(1);
            body->setMass(1.0f);
            _obstacles.push_back(add(body, startOf(i)));
        }
        mirror();
    }
    ~Pair() {
        for (cpShape* s : _rawShapes) {
            cpSpaceRemoveShape(_space, s);
            cpShapeFree(s);
        }
        for (cpBody* b : _rawBodies) {
            if (cpSpaceContainsBody(_space, b)) cpSpaceRemoveBody(_space, b);
            cpBodyFree(b);
        }
        cpSpaceFree(_space);
        _layer.reset();
        _scene.reset();
        Director::destroyInstance();
    }

    void wrapperFrame() { _world->step(1.0f / 60.0f); }
    void rawFrame() {
        for (int i = 0; i < static_cast<int>(kSpeed); ++i) cpSpaceStep(_space, 1.0 / 60.0);
    }

    // Between timed frames, on both: the jump, and obstacles past the wall
    // start again on the right.
    void tend(long frame) {
        if (frame % kJumpEvery == 0) {
            _ball->getPhysicsBody()->setVelocity(Vec2(0, 0));
            _ball->getPhysicsBody()->applyImpulse(Vec2(0, kJump));
            cpBodySetVelocity(_rawBall, cpvzero);
            cpBodyApplyImpulseAtLocalPoint(_rawBall, cpv(0, kJump), cpvzero);
        }
        for (int i = 0; i < kObstacles; ++i) {
            PhysicsBody* body = _obstacles[static_cast<size_t>(i)]->getPhysicsBody();
            if (body->getPosition().x > -150) continue;
            const Vec2 at = Vec2(body->getPosition().x + 2100, startOf(i).y);
            _obstacles[static_cast<size_t>(i)]->setPosition(at);
            cpBodySetPosition(_rawObstacles[static_cast<size_t>(i)], cpv(at.x, at.y));
        }
    }

    // How far the two characters have drifted apart (0 when they move alike).
    double drift() const {
        const Vec2 p = _ball->getPhysicsBody()->getPosition();
        const cpVect q = cpBodyGetPosition(_rawBall);
        return std::hypot(p.x - q.x, p.y - q.y);
    }

private:
    Node* add(const RefPtr<PhysicsBody>& body, Vec2 at) {
        auto n = Node::create();
        n->setPosition(at);
        n->setPhysicsBody(body);
        _layer->addChild(n);
        return n.get();
    }
    void addStatic(const RefPtr<PhysicsBody>& body, Vec2 at) {
        body->setDynamic(false);
        body->setGravityEnable(false);
        body->setContactTestBitmask(1);
        add(body, at);
    }

    // The same bodies, shape for shape, in a bare space, in the same order.
    void mirror() {
        _space = cpSpaceNew();
        cpSpaceSetGravity(_space, cpv(0, kGravity));
        cpSpaceAddDefaultCollisionHandler(_space)->beginFunc = rawBegin;
        _raw.reserve(_world->getAllBodies().size());
        for (const auto& b : _world->getAllBodies()) {
            _raw.push_back({b->isGravityEnabled(), b->getVelocityLimit()});
            cpBody* body;
            if (b->isDynamic()) {
                body = cpBodyNew(b->getMass(),
                                 b->getMoment() > 0 ? b->getMoment() : cpMomentForBox(b->getMass(), 1, 1));
                cpBodySetVelocityUpdateFunc(body, rawVelocity);
                cpSpaceAddBody(_space, body);
            } else {
                body = cpBodyNewStatic();
            }
            cpBodySetUserData(body, &_raw.back());
            const Vec2 p = b->getPosition();
            cpBodySetPosition(body, cpv(p.x, p.y));
            const Vec2 v = b->getVelocity();
            cpBodySetVelocity(body, cpv(v.x, v.y));
            _rawBodies.push_back(body);
            if (b->getNode() == _ball) _rawBall = body;
            for (auto& n : _obstacles)
                if (b->getNode() == n) _rawObstacles.push_back(body);
            for (const auto& s : b->getShapes()) {
                cpShape* shape;
                if (s->getType() == PhysicsShape::Type::Circle) {
                    const Vec2 o = s->getOffset();
                    shape = cpCircleShapeNew(body, s->getRadius(), cpv(o.x, o.y));
                } else {
                    std::vector<cpVect> v;
                    for (const Vec2& q : s->getPoints()) v.push_back(cpv(q.x, q.y));
                    const Vec2 o = s->getOffset();
                    shape = cpPolyShapeNew(body, static_cast<int>(v.size()), v.data(),
                                           cpTransformTranslate(cpv(o.x, o.y)), 0);
                }
                cpShapeSetElasticity(shape, s->getMaterial().restitution);
                cpShapeSetFriction(shape, s->getMaterial().friction);
                cpShapeSetFilter(shape, CP_SHAPE_FILTER_ALL);
                // Non-null: it pushes what it touches.
                cpShapeSetUserData(shape, s->getCollisionBitmask() != 0 ? body : nullptr);
                cpSpaceAddShape(_space, shape);
                _rawShapes.push_back(shape);
            }
        }
    }

    RefPtr<Scene> _scene;
    RefPtr<Node> _layer;
    PhysicsWorld* _world = nullptr;
    Node* _ball = nullptr;
    std::vector<Node*> _obstacles;
    cpSpace* _space = nullptr;
    std::vector<RawBody> _raw;
    std::vector<cpBody*> _rawBodies;
    std::vector<cpShape*> _rawShapes;
    cpBody* _rawBall = nullptr;
    std::vector<cpBody*> _rawObstacles;
};

// One frame (12 sub-steps) of each per iteration; the time reported is the
// wrapper's, the raw figure and the ratio are counters.
void BM_WrapperAgainstRawChipmunk(benchmark::State& state) {
    Pair pair;
    using C = std::chrono::steady_clock;
    double wrapper = 0, raw = 0, worstDrift = 0;
    long frame = 0;
    for (auto _ : state) {
        pair.tend(frame);
        C::time_point t0, t1, t2;
        if (frame % 2 == 0) {
            t0 = C::now();
            pair.wrapperFrame();
            t1 = C::now();
            pair.rawFrame();
            t2 = C::now();
            wrapper += std::chrono::duration<double>(t1 - t0).count();
            raw += std::chrono::duration<double>(t2 - t1).count();
        } else {
            t0 = C::now();
            pair.rawFrame();
            t1 = C::now();
            pair.wrapperFrame();
            t2 = C::now();
            raw += std::chrono::duration<double>(t1 - t0).count();
            wrapper += std::chrono::duration<double>(t2 - t1).count();
        }
        state.SetIterationTime(frame % 2 == 0 ? std::chrono::duration<double>(t1 - t0).count()
                                              : std::chrono::duration<double>(t2 - t1).count());
        worstDrift = std::max(worstDrift, pair.drift());
        ++frame;
    }
    const double frames = static_cast<double>(frame);
    state.counters["wrapper_us"] = wrapper * 1e6 / frames;
    state.counters["raw_us"] = raw * 1e6 / frames;
    state.counters["ratio"] = wrapper / raw;
    // Game seconds per wall second if a frame cost only its 12 raw steps.
    state.counters["raw_bound_x"] = (frames / 60.0) / raw;
    state.counters["drift"] = worstDrift;
}
BENCHMARK(BM_WrapperAgainstRawChipmunk)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);

}  // namespace
