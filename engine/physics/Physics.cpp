/*
 * Wraps Chipmunk bodies, shapes and spaces in reference-counted engine objects and keeps scene
 * nodes in line with them. step() cuts frame time into fixed sub-steps; in each, positionUpdate
 * notes where a body starts, new contacts go through beginHandler to onBegin, and bodies or shapes
 * added or removed meanwhile wait until the space may change. After the last sub-step syncNodes()
 * writes the dynamic bodies' places to their nodes, while syncFromNode() carries a node's place to
 * its body. Chipmunk objects point back to their engine owners through user data, so an owner
 * frees its native object when it goes.
 */
#include "engine/physics/Physics.h"

#include <chipmunk/chipmunk.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/base/Ticks.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"

namespace engine {

namespace {

cpVect cv(Vec2 v) { return cpv(v.x, v.y); }
// Narrows Chipmunk's numbers to the engine's floats, so a value sent through cv and back keeps
// float precision only.
Vec2 ev(cpVect v) { return Vec2(static_cast<float>(v.x), static_cast<float>(v.y)); }

// The engine's classes hold their Chipmunk objects as void pointers; these three casts are the way
// back and do no checking.
cpBody* nativeBody(void* p) { return static_cast<cpBody*>(p); }
cpShape* nativeShape(void* p) { return static_cast<cpShape*>(p); }
cpSpace* nativeSpace(void* p) { return static_cast<cpSpace*>(p); }

// Gravity only for bodies that want it, then the speed limit.
void velocityUpdate(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt) {
    // The user data is the PhysicsBody that create() stored; a body without one gets plain gravity
    // and no limit.
    auto* owner = static_cast<PhysicsBody*>(cpBodyGetUserData(body));
    bool useGravity = owner ? owner->isGravityEnabled() : true;
    cpBodyUpdateVelocity(body, useGravity ? gravity : cpvzero, damping, dt);
    float limit = owner ? owner->getVelocityLimit() : 0;
    // A limit of 0 means none. The direction is kept: velocity (30, 40) has length 50, so a limit
    // of 25 scales it by 0.5 to (15, 20).
    if (limit > 0) {
        cpVect v = cpBodyGetVelocity(body);
        cpFloat len = cpvlength(v);
        if (len > limit) cpBodySetVelocity(body, cpvmult(v, limit / len));
    }
}

// Chipmunk calls this once when two shapes start to touch. A false answer makes it ignore the pair
// until they separate, so the decision holds for the whole contact.
cpBool beginHandler(cpArbiter* arb, cpSpace*, cpDataPointer data) {
    cpShape *a, *b;
    cpArbiterGetShapes(arb, &a, &b);
    auto* world = static_cast<PhysicsWorld*>(data);
    auto* sa = static_cast<PhysicsShape*>(cpShapeGetUserData(a));
    auto* sb = static_cast<PhysicsShape*>(cpShapeGetUserData(b));
    if (!world || !sa || !sb) return cpFalse;
    return world->onBegin(sa, sb) ? cpTrue : cpFalse;
}

constexpr float kPiF = 3.14159265f;

// Step timing (main thread only, like the worlds themselves).
bool g_timing = false;
uint64_t g_steppingTicks = 0;  // engine::ticks, summed over the frames that stepped
long g_steppingFrames = 0;

constexpr const char* kTag = "physics";

// Both coordinates must pass; NaN, infinity and anything beyond kMaxCoordinate fail.
bool usablePoint(Vec2 p) { return physics::isUsableCoordinate(p.x) && physics::isUsableCoordinate(p.y); }

// Density, elasticity and friction: finite and not negative.
bool checkMaterial(const PhysicsMaterial& m, const char* what) {
    auto ok = [](float v) { return physics::isFiniteFloat(v) && v >= 0; };
    if (ok(m.density) && ok(m.restitution) && ok(m.friction)) return true;
    log::warn(kTag,
              "%s refused: material (density %g, elasticity %g, friction %g) has a negative or "
              "non-finite number",
              what, m.density, m.restitution, m.friction);
    return false;
}

}  // namespace

namespace physics {

// Tested twice because a double can be finite and still not fit a float: 1e39 passes the first
// test and turns infinite in the second.
bool isFiniteFloat(double v) { return std::isfinite(v) && std::isfinite(static_cast<float>(v)); }

bool isUsableCoordinate(double v) { return isFiniteFloat(v) && std::fabs(v) <= kMaxCoordinate; }

// Accepts outlines in either direction, clockwise or not. The checks run from cheap to costly, and
// the first that fails puts its reason in `why`, which may be null; on success `why` is left
// untouched.
bool checkPolygon(const Vec2* points, int count, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (!points || count < 3) return fail("fewer than three points");
    for (int i = 0; i < count; ++i)
        if (!usablePoint(points[i])) return fail("a point is not finite or out of range");
    // Distinct neighbours, then every turn the same way (straight runs allowed).
    for (int i = 0; i < count; ++i)
        if (points[i] == points[(i + 1) % count]) return fail("two neighbouring points are the same");
    int sign = 0;
    for (int i = 0; i < count; ++i) {
        const Vec2 a = points[i], b = points[(i + 1) % count], c = points[(i + 2) % count];
        // The cross product of two edges in a row: its sign tells which way the outline turns at
        // b, and zero means straight on. It is worked out in doubles so that large float
        // coordinates lose less.
        const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - b.y) -
                             (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - b.x);
        if (cross == 0) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return fail("not convex");
        sign = s;
    }
    // No corner turned at all, so the outline encloses no area.
    if (sign == 0) return fail("all points on one line");
    // A convex outline turns once around: the angles add up to one turn.
    double turned = 0;
    // The sign test alone lets a five-pointed star drawn in one stroke through: it turns the same
    // way at each point, but by 144 degrees, 720 in all. A square turns 4 times 90, which is the
    // one full turn asked for.
    for (int i = 0; i < count; ++i) {
        const Vec2 a = points[i], b = points[(i + 1) % count], c = points[(i + 2) % count];
        const double a1 = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
        const double a2 = std::atan2(static_cast<double>(c.y) - b.y, static_cast<double>(c.x) - b.x);
        // The difference of two atan2 angles can be off by a full turn: from 170 to -170 degrees
        // gives -340, which the loops bring back to the real turn of 20.
        double d = a2 - a1;
        while (d > M_PI) d -= 2 * M_PI;
        while (d < -M_PI) d += 2 * M_PI;
        turned += d;
    }
    if (std::fabs(std::fabs(turned) - 2 * M_PI) > 1e-3) return fail("not convex (winds more than once)");
    return true;
}

}  // namespace physics

// Notes where each body stands before a sub-step moves it: a contact
// callback in that sub-step shows the pair's nodes there, as they stood
// after the previous sub-step.
struct PhysicsStepHooks {
    // Chipmunk moves bodies before it looks for contacts, so the start is already noted when
    // onBegin runs. The stamp ties the note to this sub-step; syncNodeToStepStart() ignores an
    // older one.
    static void positionUpdate(cpBody* body, cpFloat dt) {
        auto* owner = static_cast<PhysicsBody*>(cpBodyGetUserData(body));
        if (owner && owner->_world) {
            const cpVect p = cpBodyGetPosition(body);
            owner->_startX = p.x;
            owner->_startY = p.y;
            owner->_startAngle = cpBodyGetAngle(body);
            owner->_startStamp = owner->_world->_stamp;
        }
        cpBodyUpdatePosition(body, dt);
    }
};

// ---- shapes -------------------------------------------------------------------

PhysicsShape::~PhysicsShape() {
    if (_native) cpShapeFree(nativeShape(_native));
}

// Derives area, mass and moment from the outline and density; it must run again when either
// changes. The moment is taken about the body's origin, so a shape with an offset is harder to
// turn than the same shape at the centre.
void PhysicsShape::computeMass() {
    switch (_type) {
        case Type::Circle:
            _area = kPiF * _radius * _radius;
            break;
        case Type::Box:
        case Type::Polygon: {
            std::vector<cpVect> v;
            for (auto& p : _points) v.push_back(cv(p + _offset));
            // The library's area is signed by the direction of the outline, so the sign is
            // dropped.
            _area =
                v.size() >= 3
                    ? std::fabs(static_cast<float>(cpAreaForPoly(static_cast<int>(v.size()), v.data(), 0)))
                    : 0.0f;
            break;
        }
    }
    // A 4 by 2 box of density 0.5 has area 8 and so mass 4.
    _mass = _area * _material.density;
    // With density 0 the shape weighs nothing and adds nothing to its body; the moment functions
    // are not asked about a massless shape.
    if (_mass <= 0) {
        _moment = 0;
        return;
    }
    if (_type == Type::Circle) {
        _moment = static_cast<float>(cpMomentForCircle(_mass, 0, _radius, cv(_offset)));
    } else {
        std::vector<cpVect> v;
        for (auto& p : _points) v.push_back(cv(p));
        _moment =
            static_cast<float>(cpMomentForPoly(_mass, static_cast<int>(v.size()), v.data(), cv(_offset), 0));
    }
}

// A negative density counts as 0, while a non-finite one is refused and leaves the old value. The
// body's totals follow at once, unless its mass or moment was set by hand.
void PhysicsShape::setDensity(float density) {
    if (!physics::isFiniteFloat(density)) {
        log::warn(kTag, "density %g ignored", density);
        return;
    }
    _material.density = std::max(0.0f, density);
    computeMass();
    if (_body) _body->recomputeMass();
}

void PhysicsShape::setRestitution(float r) {
    if (!physics::isFiniteFloat(r) || r < 0) {
        log::warn(kTag, "elasticity %g ignored", r);
        return;
    }
    _material.restitution = r;
    // A shape not yet on a body has no native shape; addShape() passes the stored value on when it
    // makes one.
    if (_native) cpShapeSetElasticity(nativeShape(_native), r);
}

void PhysicsShape::setFriction(float f) {
    if (!physics::isFiniteFloat(f) || f < 0) {
        log::warn(kTag, "friction %g ignored", f);
        return;
    }
    _material.friction = f;
    if (_native) cpShapeSetFriction(nativeShape(_native), f);
}

RefPtr<PhysicsShapeCircle> PhysicsShapeCircle::create(float radius, const PhysicsMaterial& m, Vec2 offset) {
    // Written so that NaN fails too, as a comparison with NaN is false. Zero, negative and NaN
    // sizes answer null without a log line.
    if (!(radius > 0)) return nullptr;
    if (!physics::isUsableCoordinate(radius) || !usablePoint(offset)) {
        log::warn(kTag, "circle refused: radius %g or offset (%g, %g) not finite or out of range", radius,
                  offset.x, offset.y);
        return nullptr;
    }
    if (!checkMaterial(m, "circle")) return nullptr;
    RefPtr<PhysicsShapeCircle> s(new PhysicsShapeCircle());
    s->_type = Type::Circle;
    s->_radius = radius;
    s->_offset = offset;
    s->_material = m;
    s->computeMass();
    return s;
}

RefPtr<PhysicsShapeBox> PhysicsShapeBox::create(Size size, const PhysicsMaterial& m, Vec2 offset) {
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    if (!physics::isUsableCoordinate(size.width) || !physics::isUsableCoordinate(size.height) ||
        !usablePoint(offset)) {
        log::warn(kTag, "box refused: size %g x %g or offset (%g, %g) not finite or out of range", size.width,
                  size.height, offset.x, offset.y);
        return nullptr;
    }
    if (!checkMaterial(m, "box")) return nullptr;
    RefPtr<PhysicsShapeBox> s(new PhysicsShapeBox());
    s->_type = Type::Box;
    // The points lie around the box's own centre; the offset is kept apart and applied where the
    // mass and the native shape are made.
    float hw = size.width / 2, hh = size.height / 2;
    s->_points = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
    s->_offset = offset;
    s->_material = m;
    s->computeMass();
    return s;
}

RefPtr<PhysicsShapePolygon> PhysicsShapePolygon::create(const Vec2* points, int count,
                                                        const PhysicsMaterial& m, Vec2 offset) {
    if (!points || count < 3) return nullptr;
    // Stays empty when the outline is fine, so an empty reason below means that the offset was at
    // fault.
    std::string why;
    if (!physics::checkPolygon(points, count, &why) || !usablePoint(offset)) {
        log::warn(kTag, "polygon refused: %s",
                  why.empty() ? "offset not finite or out of range" : why.c_str());
        return nullptr;
    }
    if (!checkMaterial(m, "polygon")) return nullptr;
    RefPtr<PhysicsShapePolygon> s(new PhysicsShapePolygon());
    s->_type = Type::Polygon;
    s->_points.assign(points, points + count);
    s->_offset = offset;
    s->_material = m;
    s->computeMass();
    return s;
}

// ---- bodies -------------------------------------------------------------------

RefPtr<PhysicsBody> PhysicsBody::create() {
    RefPtr<PhysicsBody> b(new PhysicsBody());
    // Starts with mass 1 and moment 1, since a dynamic body needs both; addShape() or the setters
    // replace them. The user data is a plain pointer and holds no reference, so the body can still
    // be freed.
    cpBody* body = cpBodyNew(1, 1);
    cpBodySetUserData(body, b.get());
    cpBodySetVelocityUpdateFunc(body, velocityUpdate);
    cpBodySetPositionUpdateFunc(body, PhysicsStepHooks::positionUpdate);
    b->_native = body;
    return b;
}

// A refused mass or moment is only logged, and that value then keeps coming from the shapes.
RefPtr<PhysicsBody> PhysicsBody::create(float mass, float moment) {
    auto b = create();
    b->setMass(mass);
    b->setMoment(moment);
    return b;
}

RefPtr<PhysicsBody> PhysicsBody::createCircle(float radius, const PhysicsMaterial& m, Vec2 offset) {
    auto shape = PhysicsShapeCircle::create(radius, m, offset);
    if (!shape) return nullptr;
    // The body is made only after the shape was accepted, so bad input leaves nothing behind.
    auto b = create();
    b->addShape(shape);
    return b;
}

RefPtr<PhysicsBody> PhysicsBody::createBox(Size size, const PhysicsMaterial& m, Vec2 offset) {
    auto shape = PhysicsShapeBox::create(size, m, offset);
    if (!shape) return nullptr;
    auto b = create();
    b->addShape(shape);
    return b;
}

// Others may still hold the shapes, so each loses its native shape and its body pointer here; the
// native shapes point at the native body and must go before it. A world holds references to its
// bodies, so this runs only after the body has left it.
PhysicsBody::~PhysicsBody() {
    for (auto& s : _shapes) {
        if (s->_native) {
            cpShapeFree(nativeShape(s->_native));
            s->_native = nullptr;
        }
        s->_body = nullptr;
    }
    if (_native) cpBodyFree(nativeBody(_native));
}

// Answers null for a shape that already has a body: a native shape is tied to one body for life.
// The shape takes over the body's three masks, but keeps its own group.
PhysicsShape* PhysicsBody::addShape(PhysicsShape* shape, bool addMassAndMoment) {
    if (!shape || shape->_body) return nullptr;
    shape->_body = this;
    shape->_category = _category;
    shape->_collision = _collision;
    shape->_contactTest = _contactTest;
    cpBody* body = nativeBody(_native);
    cpShape* ns = nullptr;
    switch (shape->_type) {
        case PhysicsShape::Type::Circle:
            ns = cpCircleShapeNew(body, shape->_radius, cv(shape->_offset));
            break;
        case PhysicsShape::Type::Box:
        case PhysicsShape::Type::Polygon: {
            // The library's vector type, on the stack for the usual outlines.
            constexpr size_t kOnStack = 16;
            const size_t count = shape->_points.size();
            cpVect onStack[kOnStack];
            std::vector<cpVect> onHeap(count > kOnStack ? count : 0);
            cpVect* v = count > kOnStack ? onHeap.data() : onStack;
            for (size_t i = 0; i < count; ++i) v[i] = cv(shape->_points[i]);
            // Chipmunk copies the points, so the array may go when this block ends. The offset is
            // applied as a transform and leaves _points as they are.
            ns =
                cpPolyShapeNew(body, static_cast<int>(count), v, cpTransformTranslate(cv(shape->_offset)), 0);
            break;
        }
    }
    // beginHandler finds the engine's shape through this pointer; without it the pair would never
    // collide.
    cpShapeSetUserData(ns, shape);
    cpShapeSetElasticity(ns, shape->_material.restitution);
    cpShapeSetFriction(ns, shape->_material.friction);
    // Contact and collision are decided in the begin handler; let every pair through.
    cpShapeSetFilter(ns, CP_SHAPE_FILTER_ALL);
    shape->_native = ns;
    _shapes.emplace_back(shape);
    // Runs parallel to _shapes, same index, and is read in recomputeMass().
    _shapeAddsMass.push_back(addMassAndMoment);
    if (_world && !_world->isStepping()) {
        cpSpaceAddShape(nativeSpace(_world->_space), ns);
    } else if (_world) {
        // The physics library takes no new shapes mid-step: join right after it.
        cpSpaceAddPostStepCallback(
            nativeSpace(_world->_space),
            [](cpSpace* space, void* key, void*) {
                // The body may itself have been added in this step, in which case addToNative()
                // can have brought the shape in already; Chipmunk does not accept a shape twice.
                auto* shape = static_cast<cpShape*>(key);
                if (!cpSpaceContainsShape(space, shape)) cpSpaceAddShape(space, shape);
            },
            ns, nullptr);
    }
    recomputeMass();
    return shape;
}

// Sums the shapes that count towards the mass. With shapes of mass 2 and 3, the second added
// without mass, the sum is 2. A mass or moment set by hand wins over the sum, each on its own.
void PhysicsBody::recomputeMass() {
    float mass = 0, moment = 0;
    for (size_t i = 0; i < _shapes.size(); ++i) {
        if (!_shapeAddsMass[i]) continue;
        mass += _shapes[i]->_mass;
        moment += _shapes[i]->_moment;
    }
    if (!_massSet) _mass = mass;
    if (!_momentSet) _moment = moment;
    pushMassToNative();
}

// Chipmunk allows mass and moment to be set on dynamic bodies only, so a static body keeps its
// values in _mass and _moment until setDynamic(true) calls this again.
void PhysicsBody::pushMassToNative() {
    cpBody* body = nativeBody(_native);
    if (cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC) return;
    // Shapes of huge density can sum to more than a float holds.
    cpFloat mass = _mass > 0 && physics::isFiniteFloat(_mass) ? _mass : 1.0;
    // An infinite moment keeps the body from turning. A missing or unusable one is replaced by
    // that of a 1 by 1 box of the same mass: for mass 3 that is 3 * (1 + 1) / 12 = 0.5.
    cpFloat moment = !_rotationEnabled                                  ? INFINITY
                     : (_moment > 0 && physics::isFiniteFloat(_moment)) ? _moment
                                                                        : cpMomentForBox(mass, 1, 1);
    cpBodySetMass(body, mass);
    cpBodySetMoment(body, moment);
}

void PhysicsBody::setMass(float mass) {
    // Refuses zero, negative, NaN and infinite values and keeps the old mass.
    if (!(mass > 0) || !physics::isFiniteFloat(mass)) {
        log::warn("physics", "mass %g ignored", mass);
        return;
    }
    _mass = mass;
    // From here on adding shapes or changing a density no longer alters the mass.
    _massSet = true;
    pushMassToNative();
}

void PhysicsBody::setMoment(float moment) {
    if (!(moment > 0) || !physics::isFiniteFloat(moment)) {
        log::warn("physics", "moment %g ignored", moment);
        return;
    }
    _moment = moment;
    _momentSet = true;
    pushMassToNative();
}

void PhysicsBody::setDynamic(bool dynamic) {
    if (dynamic == _dynamic) return;
    // Chipmunk's space is locked during a step and cannot move a body between its static and
    // dynamic lists.
    if (_world && _world->isStepping()) {
        log::warn("physics", "body type change during a step ignored");
        return;
    }
    _dynamic = dynamic;
    cpBodySetType(nativeBody(_native), dynamic ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_STATIC);
    // Chipmunk forgets mass and moment when a body turns dynamic, so they must be given again.
    if (dynamic) pushMassToNative();
}

void PhysicsBody::setRotationEnable(bool on) {
    // The stored moment is left alone, so turning rotation on again brings it back.
    _rotationEnabled = on;
    pushMassToNative();
}

void PhysicsBody::setVelocity(Vec2 v) { cpBodySetVelocity(nativeBody(_native), cv(v)); }
Vec2 PhysicsBody::getVelocity() const { return ev(cpBodyGetVelocity(nativeBody(_native))); }
void PhysicsBody::setAngularVelocity(float w) { cpBodySetAngularVelocity(nativeBody(_native), w); }
float PhysicsBody::getAngularVelocity() const {
    return static_cast<float>(cpBodyGetAngularVelocity(nativeBody(_native)));
}

// Impulse and offset are both in the body's own axes: on a body turned by 90 degrees, (1, 0)
// pushes along the world's y axis. Static bodies do not react to pushes.
void PhysicsBody::applyImpulse(Vec2 impulse, Vec2 offset) {
    if (!_dynamic) return;
    cpBodyApplyImpulseAtLocalPoint(nativeBody(_native), cv(impulse), cv(offset));
}

// Uses the body's axes like applyImpulse. Chipmunk clears the force after using it in a velocity
// update, so a lasting push has to be applied again.
void PhysicsBody::applyForce(Vec2 force, Vec2 offset) {
    if (!_dynamic) return;
    cpBodyApplyForceAtLocalPoint(nativeBody(_native), cv(force), cv(offset));
}

void PhysicsBody::setPositionOffset(Vec2 offset) {
    if (!usablePoint(offset)) {
        log::warn(kTag, "position offset (%g, %g) ignored: not finite or out of range", offset.x, offset.y);
        return;
    }
    _positionOffset = offset;
    // Moves the body at once; without a node there is nothing to move from, and the offset waits
    // for the next sync.
    syncFromNode();
}

Vec2 PhysicsBody::getPosition() const { return ev(cpBodyGetPosition(nativeBody(_native))); }

// onBegin reads the masks from the shapes alone, so each setter copies its mask to the present
// ones; addShape() does so for later ones. A contact that has already begun keeps its decision.
void PhysicsBody::setCategoryBitmask(uint32_t m) {
    _category = m;
    for (auto& s : _shapes) s->_category = m;
}

void PhysicsBody::setCollisionBitmask(uint32_t m) {
    _collision = m;
    for (auto& s : _shapes) s->_collision = m;
}

void PhysicsBody::setContactTestBitmask(uint32_t m) {
    _contactTest = m;
    for (auto& s : _shapes) s->_contactTest = m;
}

// Reaches only the shapes the body has now. In onBegin a shared positive group always collides, a
// shared negative one never does, and 0 leaves the matter to the masks.
void PhysicsBody::setGroup(int group) {
    for (auto& s : _shapes) s->_group = group;
}

// Puts the body where its node stands in the world, plus the offset. The angle changes sign and
// unit here, and syncNodeTo() reverses both.
void PhysicsBody::syncFromNode() {
    // The flag is up while syncNodeTo() moves the node; should that lead back here, the body keeps
    // its exact place rather than the rounded one of the node.
    if (!_node || _syncingToNode) return;
    Node* parent = _node->getParent();
    Vec2 world = parent ? parent->convertToWorldSpace(_node->getPosition()) : _node->getPosition();
    cpBody* body = nativeBody(_native);
    cpBodySetPosition(body, cv(world + _positionOffset));
    cpBodySetAngle(body, -degreesToRadians(_node->getRotation()));
    // Stepping refreshes the collision boxes of moving bodies only, so a static one that was moved
    // would still be hit at its old place. The index must not be touched while the space is
    // stepping.
    if (_world && !_dynamic && !_world->isStepping())
        cpSpaceReindexShapesForBody(nativeSpace(_world->_space), body);
}

// The node must not be null; both callers check. parentInverse spares working out the parent's
// transform again, and null makes the parent do the conversion itself.
void PhysicsBody::syncNodeTo(double x, double y, double angle, const AffineTransform* parentInverse) {
    Node* node = _node;
    const Vec2 world = Vec2(static_cast<float>(x), static_cast<float>(y)) - _positionOffset;
    Node* parent = node->getParent();
    _syncingToNode = true;
    if (parentInverse)
        node->setPosition(parentInverse->apply(world));
    else
        node->setPosition(parent ? parent->convertToNodeSpace(world) : world);
    // With rotation off, the node's angle is left to whoever sets it.
    if (_rotationEnabled) node->setRotation(-radiansToDegrees(static_cast<float>(angle)));
    _syncingToNode = false;
}

void PhysicsBody::syncNodeToStepStart() {
    // A static body follows its node, never the other way round.
    if (!_dynamic || !_node || !_world) return;
    if (_startStamp == _world->_stamp) {
        syncNodeTo(_startX, _startY, _startAngle);
    } else {  // not moved in this sub-step (just added)
        cpBody* body = nativeBody(_native);
        const cpVect p = cpBodyGetPosition(body);
        syncNodeTo(p.x, p.y, cpBodyGetAngle(body));
    }
}

// ---- contact listener ------------------------------------------------------------

RefPtr<EventListenerPhysicsContact> EventListenerPhysicsContact::create() {
    return RefPtr<EventListenerPhysicsContact>(new EventListenerPhysicsContact());
}

// ---- world --------------------------------------------------------------------

namespace {

// Debian's Chipmunk is built with its debug checks on, and the first space
// made in a process prints a two-line banner on standard output. The first
// space is therefore made (and dropped) once with standard output pointed
// at /dev/null, flushed before and after, so that what a user reads is the
// program's own output; Chipmunk prints nothing for later spaces.
void keepChipmunksBannerOffTheTerminal() {
    static const bool done = [] {
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If a descriptor cannot be had, the space is made all the same: the banner then shows,
        // but nothing else fails.
        const bool redirected = saved >= 0 && null >= 0 && dup2(null, STDOUT_FILENO) >= 0;
        if (null >= 0) close(null);
        cpSpaceFree(cpSpaceNew());
        std::fflush(stdout);
        // Puts standard output back before anything else can write to it.
        if (redirected) dup2(saved, STDOUT_FILENO);
        if (saved >= 0) close(saved);
        return true;
    }();
    (void)done;
}

}  // namespace

PhysicsWorld::PhysicsWorld() {
    keepChipmunksBannerOffTheTerminal();
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cv(_gravity));
    // The default handler sees all pairs, since no shape here is given a collision type. It keeps
    // this world's address as user data.
    cpCollisionHandler* h = cpSpaceAddDefaultCollisionHandler(space);
    h->beginFunc = beginHandler;
    h->userData = this;
    _space = space;
}

// Bodies may outlive the world, so each is taken out and loses its world pointer while the space
// still exists. Freeing a space does not free the bodies in it.
PhysicsWorld::~PhysicsWorld() {
    auto bodies = _bodies;
    for (auto& b : bodies) removeFromNative(b.get());
    _bodies.clear();
    _toRemove.clear();
    cpSpaceFree(nativeSpace(_space));
}

void PhysicsWorld::setGravity(Vec2 g) {
    _gravity = g;
    cpSpaceSetGravity(nativeSpace(_space), cv(g));
}

// The world holds a reference to the body until it is removed. A null body, or one already here,
// changes nothing, except that a removal still waiting is called off.
void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body) return;
    if (body->_world == this) {
        if (body->_removed) {  // taken out during this step and back again
            body->_removed = false;
            // The body never left the space, so forgetting the removal is enough.
            std::erase_if(_toRemove, [body](auto& b) { return b.get() == body; });
        }
        return;
    }
    if (body->_world) body->_world->removeBody(body);
    body->_world = this;
    body->_removed = false;
    _bodies.emplace_back(body);
    // Takes the node's place before the body joins, so its first sub-step starts from there.
    body->syncFromNode();
    if (!_stepping) {
        addToNative(body);
        return;
    }
    // The physics library takes no new bodies mid-step: join right after it.
    cpSpaceAddPostStepCallback(
        nativeSpace(_space),
        [](cpSpace*, void* key, void* data) {
            static_cast<PhysicsWorld*>(data)->addToNative(static_cast<PhysicsBody*>(key));
        },
        body, this);
}

void PhysicsWorld::addToNative(PhysicsBody* body) {
    // The body may have been removed again between the request and the end of the step; then it
    // must not join.
    if (body->_world != this || body->_removed) return;
    cpSpace* space = nativeSpace(_space);
    cpBody* nb = nativeBody(body->_native);
    // Chipmunk refuses a body or shape it already has, and a body removed and added again in one
    // step may still be there.
    if (!cpSpaceContainsBody(space, nb)) cpSpaceAddBody(space, nb);
    for (auto& s : body->_shapes)
        if (!cpSpaceContainsShape(space, nativeShape(s->_native)))
            cpSpaceAddShape(space, nativeShape(s->_native));
}

// The checks also cover a body that was added and removed within one step and so never reached the
// space.
void PhysicsWorld::removeFromNative(PhysicsBody* body) {
    cpSpace* space = nativeSpace(_space);
    for (auto& s : body->_shapes)
        if (cpSpaceContainsShape(space, nativeShape(s->_native)))
            cpSpaceRemoveShape(space, nativeShape(s->_native));
    cpBody* nb = nativeBody(body->_native);
    if (cpSpaceContainsBody(space, nb)) cpSpaceRemoveBody(space, nb);
    body->_world = nullptr;
    body->_removed = false;
}

// Between steps the body leaves at once. During a step it is only marked, because Chipmunk cannot
// let go of it then; onBegin ignores marked bodies until flushRemovals() takes them out.
void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->_world != this) return;
    if (_stepping) {
        if (!body->_removed) {
            // Its node keeps the place it had before this sub-step.
            if (body->_node && body->_node->getParent()) body->syncNodeToStepStart();
            body->_removed = true;
            // Holds a reference until the removal is done.
            _toRemove.emplace_back(body);
        }
        return;
    }
    // _bodies may hold the last reference; this one puts off the body's destruction until the list
    // has been edited.
    RefPtr<PhysicsBody> keep = body;
    removeFromNative(body);
    std::erase_if(_bodies, [body](auto& b) { return b.get() == body; });
}

void PhysicsWorld::flushRemovals() {
    auto pending = std::move(_toRemove);
    _toRemove.clear();
    for (auto& b : pending) {
        // Skips a body that has been added back or has gone to another world since it was marked.
        if (!b || b->_world != this || !b->_removed) continue;
        removeFromNative(b.get());
        std::erase_if(_bodies, [&](auto& x) { return x.get() == b.get(); });
    }
}

// Decides whether two touching shapes collide, and tells the contact listeners when either side
// asks for it. Contact and collision are separate: a pair may be reported and still pass through
// each other.
bool PhysicsWorld::onBegin(PhysicsShape* a, PhysicsShape* b) {
    PhysicsBody* ba = a->_body;
    PhysicsBody* bb = b->_body;
    if (!ba || !bb || ba->_removed || bb->_removed) return false;
    bool collide;
    if (a->_group != 0 && a->_group == b->_group)
        collide = a->_group > 0;
    else
        collide = (a->_category & b->_collision) != 0 && (b->_category & a->_collision) != 0;
    // One interested side is enough here, and groups play no part.
    bool contact = (a->_category & b->_contactTest) != 0 || (b->_category & a->_contactTest) != 0;
    if (!contact) return collide;

    Director* d = Director::peek();
    if (!d) return collide;
    PhysicsContact c;
    c._a = a;
    c._b = b;
    // A listener may remove a body or drop its shapes; these references keep the pair alive until
    // the last listener is done.
    RefPtr<PhysicsBody> keepA = ba, keepB = bb;
    RefPtr<PhysicsShape> keepSa = a, keepSb = b;
    // The listeners look at the pair's nodes: bring those two up to date.
    ba->syncNodeToStepStart();
    if (bb != ba) bb->syncNodeToStepStart();
    auto isContactListener = [](const EventListener& l) {
        return dynamic_cast<const EventListenerPhysicsContact*>(&l) != nullptr;
    };
    for (auto& l : d->getEventDispatcher()->orderedListeners(isContactListener)) {
        auto* pl = dynamic_cast<EventListenerPhysicsContact*>(l.get());
        // A listener called earlier in this loop may have taken this one off.
        if (!pl || !pl->onContactBegin || !pl->isRegistered()) continue;
        // A copy, so that the callback may replace or clear itself while it runs.
        auto fn = pl->onContactBegin;
        // One refusal is enough to stop the collision, but the remaining listeners are still told.
        if (!fn(c)) collide = false;
        // With one body gone there is no pair left, so the other listeners are not called.
        if (ba->_removed || bb->_removed) return false;
    }
    return collide;
}

// Marked bodies are skipped, because removeBody() has already settled where their nodes stay.
void PhysicsWorld::syncNodes() {
    // Most bodies share a parent: invert its transform once, unless a body
    // further up moves it in this pass.
    const Node* cachedParent = nullptr;
    AffineTransform parentInverse;
    for (auto& b : _bodies) {
        if (!b->_dynamic || !b->_node || b->_removed) continue;
        const Node* parent = b->_node->getParent();
        const AffineTransform* inverse = nullptr;
        if (parent && parent == cachedParent) {
            inverse = &parentInverse;
        } else if (parent) {
            bool moving = false;
            // Looks for a body on the parent or above it. Such a node can move during this very
            // pass, so its inverse is neither kept nor reused.
            for (const Node* n = parent; n && !moving; n = n->getParent())
                moving = n->getPhysicsBody() != nullptr;
            if (!moving) {
                cachedParent = parent;
                parentInverse = parent->getWorldToNodeTransform();
                inverse = &parentInverse;
            }
        }
        cpBody* body = nativeBody(b->_native);
        const cpVect p = cpBodyGetPosition(body);
        b->syncNodeTo(p.x, p.y, cpBodyGetAngle(body), inverse);
    }
}

void PhysicsWorld::setTimingEnabled(bool on) {
    // Switching the timing, on or off, also starts the counts afresh.
    g_timing = on;
    g_steppingTicks = 0;
    g_steppingFrames = 0;
}

double PhysicsWorld::getSteppingSeconds() { return ticks::toSeconds(g_steppingTicks); }
long PhysicsWorld::getSteppingFrames() { return g_steppingFrames; }

// Runs as many whole sub-steps as the time gathered allows and keeps the rest for the next call.
// With a sub-step of 0.01, speed 1 and dt 0.025, two run and 0.005 is left over.
void PhysicsWorld::step(float dt) {
    if (_speed <= 0 || dt <= 0) {
        // Time left over from before a pause must not run when the world goes on.
        _pending = 0;
        return;
    }
    const uint64_t start = g_timing ? ticks::now() : 0;
    _pending += static_cast<double>(dt) * _speed;
    // 240 sub-steps is the most one call runs: with a sub-step of 0.01 and speed 1, a stall of 10
    // seconds moves the world by 2.4 and the rest is dropped.
    const double h = _subStep;
    // A stall must not turn into minutes of catch-up.
    _pending = std::min(_pending, h * 240);
    bool stepped = false;
    // The tiny margin lets a sum that rounding left just short of a sub-step still count as one.
    while (_pending + 1e-9 >= h) {
        _pending -= h;
        // A new stamp for each sub-step makes the start places noted earlier out of date.
        ++_stamp;
        _stepping = true;
        cpSpaceStep(nativeSpace(_space), h);
        _stepping = false;
        // Runs after _stepping is cleared, when the space can change again and before another
        // sub-step could move the removed bodies.
        flushRemovals();
        stepped = true;
        if (_speed <= 0) {  // frozen by a contact callback
            _pending = 0;
            break;
        }
    }
    // Nodes are moved once, after the last sub-step; if none ran, the bodies have not moved and
    // the nodes stay as they are.
    if (stepped) syncNodes();
    if (g_timing && stepped) {
        g_steppingTicks += ticks::now() - start;
        ++g_steppingFrames;
    }
}

}  // namespace engine
