// The physics wrapper against raw Chipmunk on the same world: a run as the
// game has it (ground, the wall far off the left edge, the character jumping,
// and the launcher's obstacles, coins and keys drifting at it from the right
// at the game's pace, about 2.5 in flight at a time, each removed when it
// reaches the wall). Both sides hear every contact the way the game does: a
// begin callback that records the pair, read between frames. The raw side is
// a bare cpSpace with what a plain Chipmunk program needs for the same motion
// (weightless launched bodies, the character's speed limit, launched bodies
// that push nothing). Each iteration steps one frame of both, alternately and
// in turn first, and the ratio of their times is the wrapper's cost: its
// per-body hooks, the contact dispatch and the nodes following their bodies.
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <list>
#include <utility>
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
constexpr int kJumpEvery = 45;  // frames
constexpr float kWidth = 750, kHeight = 1334;
constexpr float kBlock = 60;

enum Tag { kGround = 1, kWall = 2, kCharacter = 3, kLaunched = 4 };

// The launcher's types as the game draws them (0..15, equal chances): the
// stacks' columns in blocks (a coin or key is a small circle: ""), the launch
// height divisor and the wait before the next launch.
struct Launch {
    const char* columns;
    float block;
    float divisor;
    float next;  // seconds
};
constexpr Launch kLaunches[16] = {
    {"1", 46, 1.55f, 0.7f},      {"1", 60, 1.52f, 0.5f},    {"2", 60, 1.43f, 1.2f},
    {"3", 60, 1.33f, 1.2f},      {"234", 60, 1.22f, 2.1f},  {"121", 60, 1.36f, 1.75f},
    {"122222", 60, 1.24f, 2.6f}, {"23", 60, 1.35f, 1.75f},  {"322", 60, 1.32f, 1.75f},
    {"2223", 60, 1.2f, 2.5f},    {"34", 60, 1.275f, 1.75f}, {"22", 60, 1.46f, 1.75f},
    {"33", 60, 1.28f, 1.75f},    {"", 0, 1.55f, 0.5f},      {"", 0, 1.55f, 0.5f},
    {"", 0, 1.55f, 0.5f},
};
constexpr float kCoinRadius = 25;

// A launched body's outline, centred on the body: one rectangle per run of
// equal columns, bottoms level (as the game's body file has them).
struct Outline {
    std::vector<std::vector<Vec2>> boxes;
    float radius = 0;  // a circle instead, when > 0
    float width = 0;
};
Outline outlineOf(const Launch& l) {
    Outline o;
    std::vector<int> h;
    for (const char* c = l.columns; *c; ++c) h.push_back(*c - '0');
    if (h.empty()) {
        o.radius = kCoinRadius;
        o.width = 2 * kCoinRadius;
        return o;
    }
    const float b = l.block;
    o.width = static_cast<float>(h.size()) * b;
    const float top = static_cast<float>(*std::max_element(h.begin(), h.end())) * b;
    for (size_t start = 0; start < h.size();) {
        size_t end = start;
        while (end + 1 < h.size() && h[end + 1] == h[start]) ++end;
        const float x0 = static_cast<float>(start) * b - o.width / 2,
                    x1 = static_cast<float>(end + 1) * b - o.width / 2;
        const float y0 = -top / 2, y1 = y0 + static_cast<float>(h[start]) * b;
        o.boxes.push_back({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
        start = end + 1;
    }
    return o;
}

// What a raw body needs to move like the engine's, and what it is.
struct RawBody {
    bool gravity = true;
    float limit = 0;
    int tag = 0;
    int id = -1;  // the launch it belongs to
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

// The raw side's contact listener: records the pair; shape user data (non-
// null) says whether a shape pushes what it touches.
struct RawContacts {
    std::vector<std::pair<const RawBody*, const RawBody*>> begun;
};
cpBool rawBegin(cpArbiter* arb, cpSpace*, cpDataPointer data) {
    cpBody *ba, *bb;
    cpArbiterGetBodies(arb, &ba, &bb);
    static_cast<RawContacts*>(data)->begun.emplace_back(static_cast<const RawBody*>(cpBodyGetUserData(ba)),
                                                        static_cast<const RawBody*>(cpBodyGetUserData(bb)));
    cpShape *a, *b;
    cpArbiterGetShapes(arb, &a, &b);
    return cpShapeGetUserData(a) != nullptr && cpShapeGetUserData(b) != nullptr;
}

class Pair {
public:
    Pair() {
        Director::destroyInstance();
        Clock::reset();
        Director* d = Director::getInstance();
        d->setFrameSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
        d->setDesignResolutionSize(kWidth, kHeight);
        _scene = Scene::createWithPhysics();
        d->runWithScene(_scene);
        _world = _scene->getPhysicsWorld();
        _world->setGravity(Vec2(0, kGravity));
        _world->setSpeed(kSpeed);
        _layer = Node::create();
        _scene->addChild(_layer);
        // The game's kind of listener: it records every contact and lets it be.
        auto listener = EventListenerPhysicsContact::create();
        listener->onContactBegin = [this](PhysicsContact& c) {
            PhysicsShape* a = c.getShapeA();
            PhysicsShape* b = c.getShapeB();
            _begun.emplace_back(a && a->getBody() ? a->getBody()->getNode() : nullptr,
                                b && b->getBody() ? b->getBody()->getNode() : nullptr);
            return true;
        };
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, _layer);

        _space = cpSpaceNew();
        cpSpaceSetGravity(_space, cpv(0, kGravity));
        cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(_space);
        handler->beginFunc = rawBegin;
        handler->userData = &_rawContacts;

        const PhysicsMaterial material;
        addStatic(PhysicsBody::createBox(Size(1001, 614), material), Vec2(kWidth / 2, kHeight * 0.25f + 50),
                  kGround);
        addStatic(PhysicsBody::createBox(Size(200, 2208), material), Vec2(-775, kHeight / 2), kWall);
        auto ball = PhysicsBody::createCircle(40, material);
        ball->getFirstShape()->setDensity(1.0f);
        ball->setContactTestBitmask(1);
        ball->setMass(1.0f);
        ball->setVelocityLimit(kLimit);
        _ball = add(ball, Vec2(kWidth / 6, kHeight / 1.95f + 50), kCharacter);
        mirrorFixed();
    }
    ~Pair() {
        for (auto& l : _live) freeRaw(l);
        for (cpShape* s : _fixedShapes) {
            cpSpaceRemoveShape(_space, s);
            cpShapeFree(s);
        }
        for (cpBody* b : _fixedBodies) {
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

    // Between timed frames, on both: the contacts heard (a launched body at
    // the wall goes), the jump, and the launcher.
    void tend(long frame) {
        for (const auto& [a, b] : _begun) {
            if (!a || !b) continue;
            if (a->getTag() == kWall && b->getTag() == kLaunched) removeWrapper(b);
            if (b->getTag() == kWall && a->getTag() == kLaunched) removeWrapper(a);
        }
        _begun.clear();
        for (const auto& [a, b] : _rawContacts.begun) {
            if (!a || !b) continue;
            if (a->tag == kWall && b->tag == kLaunched) removeRaw(b->id);
            if (b->tag == kWall && a->tag == kLaunched) removeRaw(a->id);
        }
        _rawContacts.begun.clear();

        if (frame % kJumpEvery == 0) {
            _ball->getPhysicsBody()->setVelocity(Vec2(0, 0));
            _ball->getPhysicsBody()->applyImpulse(Vec2(0, kJump));
            cpBodySetVelocity(_rawBall, cpvzero);
            cpBodyApplyImpulseAtLocalPoint(_rawBall, cpv(0, kJump), cpvzero);
        }
        if (frame >= _nextLaunch) launch();
        for (const auto& l : _live)
            if ((l.node == nullptr) != (l.body == nullptr)) {
                ++_disagree;
                break;
            }
        _inFlight += static_cast<double>(_live.size());
    }

    // How far the two characters have drifted apart (0 when they move alike).
    double drift() const {
        const Vec2 p = _ball->getPhysicsBody()->getPosition();
        const cpVect q = cpBodyGetPosition(_rawBall);
        return std::hypot(p.x - q.x, p.y - q.y);
    }
    // Launched bodies in flight, summed over the frames tended.
    double inFlightSum() const { return _inFlight; }
    // Frames in which the two sides disagreed on what is in flight.
    long disagreements() const { return _disagree; }

private:
    // One launched thing on both sides (either may already be gone).
    struct Live {
        int id;
        Node* node;
        cpBody* body;
        std::vector<cpShape*> shapes;
        RawBody raw;
    };

    Node* add(const RefPtr<PhysicsBody>& body, Vec2 at, int tag) {
        auto n = Node::create();
        n->setTag(tag);
        n->setPosition(at);
        n->setPhysicsBody(body);
        _layer->addChild(n);
        return n.get();
    }
    void addStatic(const RefPtr<PhysicsBody>& body, Vec2 at, int tag) {
        body->setDynamic(false);
        body->setGravityEnable(false);
        body->setContactTestBitmask(1);
        add(body, at, tag);
    }

    // The launcher: the next type from a fixed sequence with the game's equal
    // chances, two widths beyond the right edge, at the type's height.
    void launch() {
        _seed = _seed * 1664525u + 1013904223u;
        const Launch& l = kLaunches[(_seed >> 16) % 16];
        _nextLaunch += static_cast<long>(std::lround(l.next * 60.0f));
        const Outline o = outlineOf(l);
        const PhysicsMaterial material;
        RefPtr<PhysicsBody> body;
        if (o.radius > 0) {
            body = PhysicsBody::createCircle(o.radius, material);
        } else {
            body = PhysicsBody::create();
            for (auto& points : o.boxes)
                body->addShape(
                    PhysicsShapePolygon::create(points.data(), static_cast<int>(points.size()), material));
        }
        body->setVelocity(kDrift);
        body->setGravityEnable(false);
        body->setCollisionBitmask(0);
        body->setContactTestBitmask(1);
        body->setMass(1.0f);
        const Vec2 at(kWidth + 2 * o.width, kHeight / l.divisor + 83);
        Live live{_nextId++, add(body, at, kLaunched), nullptr, {}, {false, 0, kLaunched, 0}};
        live.raw.id = live.id;
        _live.push_back(std::move(live));
        Live& back = _live.back();
        back.body = mirrorInto(body.get(), back.raw, back.shapes);
    }

    void removeWrapper(Node* node) {
        for (auto& l : _live)
            if (l.node == node) {
                node->removeFromParent();
                l.node = nullptr;
            }
        prune();
    }
    void removeRaw(int id) {
        for (auto& l : _live)
            if (l.id == id && l.body) freeRaw(l);
        prune();
    }
    void freeRaw(Live& l) {
        if (!l.body) return;
        for (cpShape* s : l.shapes) {
            cpSpaceRemoveShape(_space, s);
            cpShapeFree(s);
        }
        l.shapes.clear();
        cpSpaceRemoveBody(_space, l.body);
        cpBodyFree(l.body);
        l.body = nullptr;
    }
    void prune() {
        _live.remove_if([](const Live& l) { return l.node == nullptr && l.body == nullptr; });
    }

    // The ground, the wall and the ball, body for body, in the bare space.
    void mirrorFixed() {
        for (const auto& b : _world->getAllBodies()) {
            RawBody& raw = _fixedRaw.emplace_back();
            raw.tag = b->getNode() ? b->getNode()->getTag() : 0;
            std::vector<cpShape*> shapes;
            cpBody* body = mirrorInto(b.get(), raw, shapes);
            _fixedBodies.push_back(body);
            for (cpShape* s : shapes) _fixedShapes.push_back(s);
            if (b->getNode() == _ball) _rawBall = body;
        }
    }

    // One body, shape for shape, in the bare space; `raw` must outlive it.
    cpBody* mirrorInto(PhysicsBody* b, RawBody& raw, std::vector<cpShape*>& shapes) {
        raw.gravity = b->isGravityEnabled();
        raw.limit = b->getVelocityLimit();
        cpBody* body;
        if (b->isDynamic()) {
            body = cpBodyNew(b->getMass(),
                             b->getMoment() > 0 ? b->getMoment() : cpMomentForBox(b->getMass(), 1, 1));
            cpBodySetVelocityUpdateFunc(body, rawVelocity);
            cpSpaceAddBody(_space, body);
        } else {
            body = cpBodyNewStatic();
        }
        cpBodySetUserData(body, &raw);
        const Vec2 p = b->getPosition();
        cpBodySetPosition(body, cpv(p.x, p.y));
        const Vec2 v = b->getVelocity();
        cpBodySetVelocity(body, cpv(v.x, v.y));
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
            shapes.push_back(shape);
        }
        return body;
    }

    RefPtr<Scene> _scene;
    RefPtr<Node> _layer;
    PhysicsWorld* _world = nullptr;
    Node* _ball = nullptr;
    std::vector<std::pair<Node*, Node*>> _begun;
    cpSpace* _space = nullptr;
    RawContacts _rawContacts;
    std::deque<RawBody> _fixedRaw;  // the bodies point into it
    std::vector<cpBody*> _fixedBodies;
    std::vector<cpShape*> _fixedShapes;
    cpBody* _rawBall = nullptr;
    std::list<Live> _live;  // the raw bodies point into it
    int _nextId = 0;
    long _nextLaunch = 42;  // the game's first launch comes 0.7 s in
    uint32_t _seed = 21;
    double _inFlight = 0;
    long _disagree = 0;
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
    // Launched bodies in flight on an average frame (the game's run: about 2.5).
    state.counters["in_flight"] = pair.inFlightSum() / frames;
    state.counters["disagreements"] = static_cast<double>(pair.disagreements());
}
BENCHMARK(BM_WrapperAgainstRawChipmunk)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);

}  // namespace
