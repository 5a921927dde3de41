#include "app/bot/AutoPlayer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "game/gameplay/GameOver.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/InfoScene.h"
#include "game/shell/Universal.h"

using namespace engine;

namespace {

// The kick of a tap (the game's jump impulse), in world units per simulated
// second for a body of mass 1.
constexpr float kJumpImpulse = 96.6f;
// Obstacle outlines are tested this many times per frame.
constexpr int kChecksPerFrame = 3;
// Frames of prediction the planner may simulate per decision.
constexpr long kBudget = 40000;
// What the obstacle launcher names the nodes it launches: "launch" and the
// launch type.
constexpr std::string_view kLaunchedName = "launch";

float distanceSquaredToSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vec2 q(a.x + ab.x * t, a.y + ab.y * t);
    const float dx = p.x - q.x, dy = p.y - q.y;
    return dx * dx + dy * dy;
}

// True when the circle (c, r) overlaps the convex polygon.
bool circleMeetsPolygon(Vec2 c, float r, const Vec2* poly, size_t n, Vec2 shift) {
    if (n == 0) return false;
    bool inside = n >= 3;
    float sign = 0;
    // Each corner is placed once and is the start of the next edge.
    const Vec2 first = poly[0] + shift;
    Vec2 a = first;
    for (size_t i = 1; i <= n; ++i) {
        const Vec2 b = i == n ? first : poly[i] + shift;
        if (distanceSquaredToSegment(c, a, b) <= r * r) return true;
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (cross != 0) {
            if (sign == 0)
                sign = cross;
            else if ((cross > 0) != (sign > 0))
                inside = false;
        }
        a = b;
    }
    return inside;
}

}  // namespace

AutoPlayer::AutoPlayer() : AutoPlayer(Options()) {}

AutoPlayer::AutoPlayer(const Options& options) : _o(options), _random(options.seed) {}

std::optional<Vec2> AutoPlayer::beforeFrame() {
    Director* director = Director::peek();
    if (!director) return std::nullopt;
    Scene* running = director->getRunningScene();
    if (!running) return std::nullopt;
    // What the scene's layer is, found once while the same layer heads it.
    const Node* layer = running->getChildren().empty() ? nullptr : running->getChildren().front().get();
    const bool newScene = running != _scene;
    if (newScene || layer != _layer) {
        _layer = layer;
        _game = HelloWorldScene::layerOf<GameScene>(running);
        _gameOver = HelloWorldScene::layerOf<GameOver>(running) != nullptr;
        _startsRuns = HelloWorldScene::layerOf<HelloWorldScene>(running) ||
                      HelloWorldScene::layerOf<InfoScene>(running) || _gameOver;
    }
    GameScene* game = _game;
    if (newScene) {
        _scene = running;
        _framesOnScene = 0;
        if (game) startOfRun();
        if (_gameOver) ++_runsEnded;
    } else {
        ++_framesOnScene;
    }
    const Size visible = director->getVisibleSize();
    const Vec2 emptySpot(visible.width * 0.5f, visible.height * 0.5f);

    if (game) {
        if (game->isRunOver() || Universal::SCORE >= _attention) return std::nullopt;
        if (!shouldTap(*game)) return std::nullopt;
        ++_taps;
        return emptySpot;
    }
    if (_startsRuns && _framesOnScene >= _o.screenPauseFrames) {
        _framesOnScene = 0;
        ++_taps;
        return emptySpot;
    }
    return std::nullopt;
}

void AutoPlayer::startOfRun() {
    ++_runsStarted;
    _failed.clear();
    _failedWorld = nullptr;
    _pathKept = false;
    _pathWorld = nullptr;
    _lastObstacles.clear();
    if (_o.attentionMax <= 0) {
        _attention = INT_MAX;
        return;
    }
    const int lo = std::max(1, _o.attentionMin), hi = std::max(lo, _o.attentionMax);
    _attention = std::uniform_int_distribution<int>(lo, hi)(_random);
}

// ---- the planner -------------------------------------------------------------------

// Before each decision: how the world moves the character, what of the last
// plans still holds, the obstacles in flight and the frames in which each
// can reach the character.
void AutoPlayer::planScene(const GameScene& game) {
    readMotion(game);
    dropStaleState(game);
    readObstacles(game);
    matchLastObstacles();
    markNearFrames();
}

// The world's clock and gravity as they move the character, the
// character's size and column, and where it rests on the ground.
void AutoPlayer::readMotion(const GameScene& game) {
    PhysicsWorld* world = game.getPhysicsWorld();
    PhysicsBody* ballBody = game.getBallBody();
    Director* director = Director::getInstance();
    const float speed = world ? world->getSpeed() : 0;
    _frameTime = static_cast<float>(director->getAnimationInterval()) * speed;
    _subStep = world ? world->getSubStep() : 1.0f / 60.0f;
    _subSteps = std::max(1, static_cast<int>(std::lround(_frameTime / _subStep)));
    _subStep = _frameTime / static_cast<float>(_subSteps);
    _gravity = world && ballBody && ballBody->isGravityEnabled() ? world->getGravity().y : 0;
    _limit = ballBody ? ballBody->getVelocityLimit() : 0;
    _radius = game.getCharacterRadius();
    _ballX = game.getCharacterPosition().x;
    _horizon = std::max(1, _o.horizonFrames);
    const int checkEvery = std::max(1, _subSteps / kChecksPerFrame);
    if (checkEvery != _checkEvery || _subSteps != _checkSubSteps || _checkFraction.empty()) {
        _checkEvery = checkEvery;
        _checkSubSteps = _subSteps;
        _checkFraction.clear();
        for (int s = 1; s <= _subSteps; ++s)
            if (s % _checkEvery == 0 || s == _subSteps) {
                _checkStep[_checkFraction.size()] = s;
                _checkFraction.push_back(static_cast<float>(s) / static_cast<float>(_subSteps));
            }
        _everyCheck = static_cast<uint8_t>((1u << _checkFraction.size()) - 1);
    }

    // Where the character rests: on top of the ground box.
    _restY = game.getCharacterPosition().y;
    if (Node* ground = game.getGround()) {
        if (PhysicsBody* body = ground->getPhysicsBody(); body && body->getFirstShape()) {
            float top = -1e9f;
            for (const Vec2& p : body->getFirstShape()->getPoints()) top = std::max(top, p.y);
            if (top > -1e9f) _restY = body->getPosition().y + top + _radius;
        }
    }
}

// What was worked out with another world or another motion is dropped: the
// frames of flight, the failed states, the kept path and the last plan's
// obstacles.
void AutoPlayer::dropStaleState(const GameScene& game) {
    PhysicsWorld* world = game.getPhysicsWorld();
    const std::array<float, 6> motion = {
        _subStep, _gravity, _limit, _restY, static_cast<float>(_subSteps), static_cast<float>(_checkEvery)};
    if (motion != _flightModel) {
        std::fill(_flights.begin(), _flights.end(), Flight());
        _flightModel = motion;
    }
    _firstRestingHit.assign(static_cast<size_t>(_horizon), -1);
    _restFlight = Flight();
    _restFlight.y0 = _restFlight.y = _restY;
    std::fill(std::begin(_restFlight.checkY), std::end(_restFlight.checkY), _restY);
    _restFlight.landed = _restFlight.valid = true;

    const PhysicsBody* ball = game.getBallBody();
    const std::array<float, 10> model = {_frameTime, _subStep,
                                         _gravity,   _limit,
                                         _radius,    _ballX,
                                         _restY,     ball && ball->getMass() > 0 ? ball->getMass() : 1.0f,
                                         _o.margin,  static_cast<float>(_subSteps)};
    if (world != _failedWorld || model != _failedModel || !_o.keepFailedStates) {
        _failed.clear();
        _failedWorld = world;
        _failedModel = model;
    }
    if (world != _pathWorld || model != _pathModel) {
        _pathKept = false;
        _lastObstacles.clear();
        _pathWorld = world;
        _pathModel = model;
    }
    if (_found.size() != static_cast<size_t>(_horizon)) {
        size_t ring = 64;  // whole words of _narrow
        while (ring < static_cast<size_t>(_horizon) + 1) ring *= 2;
        _ring.assign(ring, PathFrame());
        _narrow.assign(ring / 64, ~uint64_t{0});
        _found.assign(static_cast<size_t>(_horizon), 0);
        _pathKept = false;
    }
    _originStep = world ? world->getStepCount() : 0;
    _failed.setSpan(static_cast<uint64_t>(_horizon + 1) * static_cast<uint64_t>(_subSteps));
}

// The obstacles in flight that can reach the character's column within the
// horizon, their shapes in _shapes and their outlines in _points. They are
// the ones the game lists in flight with the obstacle tag (the launcher's
// children of the game layer, named for their launch), read here straight
// from the layer: the list's bounding boxes are not needed.
void AutoPlayer::readObstacles(const GameScene& game) {
    _obstacles.clear();
    _shapes.clear();
    _pointCount = 0;
    for (const auto& child : game.getChildren()) {
        if (child->getTag() != GameScene::kTagObstacle || !child->getName().starts_with(kLaunchedName))
            continue;
        const PhysicsBody* body = child->getPhysicsBody();
        if (!body) continue;
        const Vec2 at = body->getPosition(), v = body->getVelocity();
        if (outOfReach(*body, at, v)) continue;
        const size_t shapesBefore = _shapes.size(), pointsBefore = _pointCount;
        float minX = 0, maxX = 0;
        Obstacle ob = readObstacle(*child, *body, at, v, &minX, &maxX);
        if (reachesColumn(&ob, minX, maxX)) {
            _obstacles.push_back(ob);
        } else {
            _shapes.resize(shapesBefore);
            _pointCount = pointsBefore;
        }
    }
}

// True when no shape of the body, turned any way, can reach the
// character's column within the horizon: its points, wherever placed, are
// no further from the body's position than they are from its origin, so
// the shapes lie within that distance across (and a unit more, far more
// than the rounding of placing them). Such a body is not placed.
bool AutoPlayer::outOfReach(const PhysicsBody& body, Vec2 at, Vec2 v) const {
    float far2 = 0;
    for (const auto& shape : body.getShapes()) {
        if (shape->getType() == PhysicsShape::Type::Circle) {
            const Vec2 o = shape->getOffset();
            const float r = std::sqrt(o.x * o.x + o.y * o.y) + shape->getRadius();
            far2 = std::max(far2, r * r);
        } else {
            for (const Vec2& p : shape->getPoints()) far2 = std::max(far2, p.x * p.x + p.y * p.y);
        }
    }
    const float far = std::sqrt(far2) * 1.001f + 1.0f;
    const float minX = at.x - far, maxX = at.x + far;
    const float stepX = v.x * _frameTime;
    const float reach = _radius + _o.margin;
    if (stepX < 0) {
        // The frames of reachesColumn(), from bounds at least as wide.
        const float perFrame = -stepX;
        return std::ceil((maxX - (_ballX - reach)) / perFrame) + 1.0f < 0.0f ||
               std::floor((minX - (_ballX + reach)) / perFrame) - 1.0f > static_cast<float>(_horizon);
    }
    return maxX < _ballX - reach || minX > _ballX + reach;
}

// One obstacle as it stands: its drift, where it is, its turn and its
// shapes placed in the world; [*minX, *maxX]: the shapes' extent across.
AutoPlayer::Obstacle AutoPlayer::readObstacle(const Node& node, const PhysicsBody& body, Vec2 at, Vec2 v,
                                              float* minX, float* maxX) {
    Obstacle ob;
    ob.step = Vec2(v.x * _frameTime, v.y * _frameTime);
    ob.body = &body;
    ob.rotation = node.getRotation();
    ob.anchor = at;
    ob.anchorStep = _originStep;
    // The same body turned the same way as in the last plan: the same
    // cosine and sine.
    const Obstacle* last = nullptr;
    for (const Obstacle& l : _lastObstacles)
        if (l.body == &body && std::bit_cast<uint32_t>(l.rotation) == std::bit_cast<uint32_t>(ob.rotation))
            last = &l;
    if (last) {
        ob.cos = last->cos;
        ob.sin = last->sin;
    } else {
        const float angle = -node.getRotation() * 3.14159265f / 180.0f;
        ob.cos = std::cos(angle);
        ob.sin = std::sin(angle);
    }
    placeShapes(body, &ob, minX, maxX);
    return ob;
}

void AutoPlayer::placeShapes(const PhysicsBody& body, Obstacle* ob, float* minX, float* maxX) {
    const float atX = ob->anchor.x, atY = ob->anchor.y, cs = ob->cos, sn = ob->sin;
    auto place = [atX, atY, cs, sn](Vec2 p) {
        return Vec2(atX + p.x * cs - p.y * sn, atY + p.x * sn + p.y * cs);
    };
    float across0 = 1e9f, across1 = -1e9f;
    const size_t shapesBefore = _shapes.size();
    for (const auto& shape : body.getShapes()) {
        Shape s;
        if (shape->getType() == PhysicsShape::Type::Circle) {
            s.centre = place(shape->getOffset());
            s.radius = shape->getRadius();
            s.box = Rect(s.centre.x - s.radius, s.centre.y - s.radius, 2 * s.radius, 2 * s.radius);
        } else {
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            const std::vector<Vec2>& points = shape->getPoints();
            s.firstPoint = _pointCount;
            s.pointCount = points.size();
            if (s.pointCount == 0) continue;
            _pointCount += s.pointCount;
            if (_points.size() < _pointCount) _points.resize(2 * _pointCount);
            Vec2* out = _points.data() + s.firstPoint;
            for (size_t i = 0; i < s.pointCount; ++i) {
                const Vec2 q = place(points[i]);
                out[i] = q;
                x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x),
                y1 = std::max(y1, q.y);
            }
            s.box = Rect(x0, y0, x1 - x0, y1 - y0);
        }
        across0 = std::min(across0, s.box.origin.x);
        across1 = std::max(across1, s.box.origin.x + s.box.size.width);
        _shapes.push_back(s);
    }
    *minX = across0;
    *maxX = across1;
    ob->firstShape = shapesBefore;
    ob->shapeCount = _shapes.size() - shapesBefore;
    if (ob->shapeCount == 0) return;
    Vec2 low(1e30f, 1e30f), corner(-1e30f, -1e30f), size(0, 0);
    for (size_t i = shapesBefore; i < _shapes.size(); ++i) {
        const Rect& b = _shapes[i].box;
        low = Vec2(std::min(low.x, b.origin.x), std::min(low.y, b.origin.y));
        corner = Vec2(std::max(corner.x, b.origin.x), std::max(corner.y, b.origin.y));
        size = Vec2(std::max(size.x, b.size.width), std::max(size.y, b.size.height));
    }
    ob->low = low;
    ob->high = Vec2(corner.x + size.x, corner.y + size.y);
}

// The frames in which the obstacle, [minX, maxX] across, can be in the
// character's column; false when none is within the horizon.
bool AutoPlayer::reachesColumn(Obstacle* ob, float minX, float maxX) const {
    const float reach = _radius + _o.margin;
    if (ob->shapeCount == 0) return false;
    if (ob->step.x < 0) {
        const float perFrame = -ob->step.x;
        ob->firstFrame = static_cast<int>(std::floor((minX - (_ballX + reach)) / perFrame)) - 1;
        ob->lastFrame = static_cast<int>(std::ceil((maxX - (_ballX - reach)) / perFrame)) + 1;
    } else if (maxX >= _ballX - reach && minX <= _ballX + reach) {
        ob->firstFrame = 0;
        ob->lastFrame = INT_MAX;
    } else {
        return false;
    }
    if (ob->lastFrame < 0 || ob->firstFrame > _horizon) return false;
    ob->fromFrame = static_cast<float>(ob->firstFrame);
    ob->toFrame = static_cast<float>(ob->lastFrame);
    return true;
}

// The same bodies as in the last plan, on the course they held then:
// what the kept path passed with room to spare it still passes. A body
// new to the plan that drifts towards the character is two frames of its
// drift or more away from the character's column before its first
// frame: the kept path's checks before then clear it by far more than
// the margin, and only the later ones are looked at again.
void AutoPlayer::matchLastObstacles() {
    _obstaclesKept = true;
    _freshFrom = _horizon;
    for (Obstacle& ob : _obstacles) {
        const Obstacle* last = nullptr;
        for (const Obstacle& l : _lastObstacles)
            if (l.body == ob.body) last = &l;
        if (last && onCourse(ob, *last)) {
            ob.anchor = last->anchor;
            ob.anchorStep = last->anchorStep;
        } else if (!last && -ob.step.x >= kRobustMargin) {
            _freshFrom = std::min(_freshFrom, std::max(0, ob.firstFrame - 2));
        } else {
            _obstaclesKept = false;
        }
    }
    _lastObstacles = _obstacles;
}

// True when the obstacle is `last` a whole number of frames on, drifting as
// it did and within kDriftSlack of where that drift takes it.
bool AutoPlayer::onCourse(const Obstacle& ob, const Obstacle& last) const {
    if (last.shapeCount != ob.shapeCount ||
        std::bit_cast<uint32_t>(last.rotation) != std::bit_cast<uint32_t>(ob.rotation) ||
        std::bit_cast<uint64_t>(last.step) != std::bit_cast<uint64_t>(ob.step) ||
        (_originStep - last.anchorStep) % static_cast<uint64_t>(_subSteps) != 0)
        return false;
    const double frames =
        static_cast<double>((_originStep - last.anchorStep) / static_cast<uint64_t>(_subSteps));
    const double x = static_cast<double>(last.anchor.x) + static_cast<double>(ob.step.x) * frames;
    const double y = static_cast<double>(last.anchor.y) + static_cast<double>(ob.step.y) * frames;
    return std::abs(static_cast<double>(ob.anchor.x) - x) <= kDriftSlack &&
           std::abs(static_cast<double>(ob.anchor.y) - y) <= kDriftSlack;
}

// Which obstacles can be in the character's column in each frame (a
// check in frame k looks at a moment in (k, k + 1]).
void AutoPlayer::markNearFrames() {
    _near.assign(static_cast<size_t>(_horizon), 0);
    _nearAll = !_o.shortcuts || _obstacles.size() > 64;
    if (_nearAll) return;
    for (size_t i = 0; i < _obstacles.size(); ++i) {
        const Obstacle& ob = _obstacles[i];
        const int from = std::max(0, ob.firstFrame - 1);
        const int to = std::min(_horizon - 1, ob.lastFrame);
        for (int k = from; k <= to; ++k) _near[static_cast<size_t>(k)] |= uint64_t{1} << i;
    }
}

// One frame of the character's motion from (y, vy), sub-step by sub-step as
// the world moves it: gravity, the speed limit, the ground.
AutoPlayer::Flight AutoPlayer::fly(float y, float vy) const {
    Flight out;
    flyInto(y, vy, &out);
    return out;
}

// fly() written in place (a copy of the frame just written costs more than
// some of its sub-steps).
void AutoPlayer::flyInto(float y, float vy, Flight* out) const {
    out->y0 = y;
    out->vy0 = vy;
    out->valid = true;
    out->tieFree = 0;
    const float kick = _gravity * _subStep;
    // The speed changes by `kick` a sub-step (or drops to 0 on landing):
    // when it keeps well inside the limit all frame, clamping leaves it as
    // it is and is not done.
    if (_limit > 0 && !(std::abs(vy) + std::abs(kick) * static_cast<float>(_subSteps) + 1.0f < _limit))
        flySteps<true>(y, vy, out);
    else
        flySteps<false>(y, vy, out);
}

// The sub-steps of fly(), check by check, with the plan's motion in locals.
template <bool kLimited>
void AutoPlayer::flySteps(float y, float vy, Flight* out) const {
    const float restY = _restY, h = _subStep, kick = _gravity * _subStep, limit = _limit;
    const int checks = static_cast<int>(_checkFraction.size());
    // With gravity pulling down (or none), a character on the ground
    // stays there: each sub-step's pull takes it to or below the ground,
    // where it is put back at rest. One on or below the ground and not
    // rising lands in the first sub-step.
    const bool staysDown = _gravity <= 0;
    bool landed = false;
    int c = 0;
    if (staysDown && y <= restY && vy <= 0) {
        y = restY;
        vy = 0;
        landed = true;
    } else {
        for (int s = 0; c < checks; ++c) {
            for (const int until = _checkStep[static_cast<size_t>(c)]; s < until; ++s) {
                vy += kick;
                if constexpr (kLimited) vy = std::clamp(vy, -limit, limit);
                y += vy * h;
                if (y <= restY && vy <= 0) {
                    y = restY;
                    vy = 0;
                    landed = true;
                    if (staysDown) break;
                }
            }
            out->checkY[c] = y;
            if (landed && staysDown) {
                ++c;
                break;
            }
        }
    }
    for (; c < kMaxChecks; ++c) out->checkY[c] = restY;  // at rest from the landing on
    // The end in one store: its readers load height and speed together, a
    // load that waits for two stores to reach memory when they are split.
    const float end[2] = {y, vy};
    static_assert(offsetof(Flight, vy) == offsetof(Flight, y) + sizeof(float));
    std::memcpy(&out->y, end, sizeof end);
    out->landed = landed;
}

// Moves `fl` to start at (y, vy), a start at the same speed a little higher
// or lower, or false when that cannot be done exactly. Until a landing the
// speed in each sub-step depends only on the start's speed, so both
// flights move by the same steps. Two heights of one binade round a step
// the same way unless it falls halfway between two units (a tie goes to
// the even unit): an even number of units apart they round even those
// alike, so they keep exactly that distance; an odd number apart they do
// when no step falls on a half unit. The frame must stay within the binade
// and clear of the ground in both flights: with the speed never rising, a
// frame's lowest point is at one of its ends, and its highest at most the
// rise the start's speed allows above the start.
bool AutoPlayer::shiftFlight(Flight* fl, float y, float vy) const {
    if (!fl->valid || fl->landed || std::bit_cast<uint32_t>(fl->vy0) != std::bit_cast<uint32_t>(vy) ||
        _gravity > 0)
        return false;
    const float delta = y - fl->y0;  // exact when both are in one binade
    // Far more than the rounding of a frame's sub-steps at these heights,
    // and a sub-step's move on top.
    const float slack =
        1.0f + 2.0f * _subStep * (std::abs(vy) + std::abs(fl->vy) + std::abs(_gravity * _subStep));
    const float low = fl->y0 < fl->y ? fl->y0 : fl->y, high = fl->y0 < fl->y ? fl->y : fl->y0;
    const float lo = low - std::abs(delta) - slack;
    const float hi = high + std::abs(delta) + (vy > 0 ? vy * _frameTime * 1.01f : 0.0f) + slack;
    const uint32_t binade = std::bit_cast<uint32_t>(lo) >> 23;
    if (!(lo > _restY && lo > 0 && hi < 1e30f) || binade != std::bit_cast<uint32_t>(hi) >> 23) return false;
    // In one binade the heights' bits count its units: an odd number apart
    // when their last bits differ.
    if ((std::bit_cast<uint32_t>(y) ^ std::bit_cast<uint32_t>(fl->y0)) & 1u) {
        if (fl->tieFree != binade) {
            if (!stepsMissHalfUnits(vy, binade)) return false;
            fl->tieFree = static_cast<uint8_t>(binade);
        }
    }
    fl->y0 = y;
    for (size_t i = 0; i < _checkFraction.size(); ++i) fl->checkY[i] += delta;
    fl->y += delta;
    return true;
}

// True when no sub-step of a frame from speed vy that does not land moves
// the character by an odd number of half units of the binade: the steps
// of fly(), speed and move, without the heights.
bool AutoPlayer::stepsMissHalfUnits(float vy, uint32_t binade) const {
    const float h = _subStep, kick = _gravity * _subStep, limit = _limit;
    const bool limited =
        _limit > 0 && !(std::abs(vy) + std::abs(kick) * static_cast<float>(_subSteps) + 1.0f < _limit);
    for (int s = 1; s <= _subSteps; ++s) {
        vy += kick;
        if (limited) vy = std::clamp(vy, -limit, limit);
        const uint32_t bits = std::bit_cast<uint32_t>(vy * h) & 0x7FFFFFFFu;
        if (bits == 0) continue;
        // The move is m 2^(e - 150); a half unit is 2^(binade - 151).
        const uint32_t e = std::max(bits >> 23, 1u);
        const uint32_t m = bits >> 23 ? (bits & 0x7FFFFFu) | 0x800000u : bits;
        if (e + 1 > binade) continue;  // a whole number of units
        const uint32_t j = binade - 1 - e;
        if (j < 24 && (m & ((2u << j) - 1)) == (1u << j)) return false;
    }
    return true;
}

// The same states come back again and again (every jump from the ground
// follows one path), so frames of flight are kept by their exact start.
const AutoPlayer::Flight& AutoPlayer::flight(float y, float vy) {
    if (!_o.shortcuts) return _freshFlight = fly(y, vy);
    if (resting(Ball{y, vy, 0})) return _restFlight;
    Flight& slot = flightSlot(y, vy);
    if (!startsAt(slot, y, vy)) flyInto(y, vy, &slot);
    return slot;
}

// Whether `fl` is the flight from exactly (y, vy), bit for bit.
bool AutoPlayer::startsAt(const Flight& fl, float y, float vy) {
    return fl.valid && std::bit_cast<uint32_t>(fl.y0) == std::bit_cast<uint32_t>(y) &&
           std::bit_cast<uint32_t>(fl.vy0) == std::bit_cast<uint32_t>(vy);
}

AutoPlayer::Flight& AutoPlayer::flightSlot(float y, float vy) {
    const uint64_t bits =
        (static_cast<uint64_t>(std::bit_cast<uint32_t>(y)) << 32) | std::bit_cast<uint32_t>(vy);
    uint64_t h = bits * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return _flights[static_cast<size_t>(h) & (_flights.size() - 1)];
}

// The flight from (y, vy) into `out`: a copy of the one kept, or worked out
// there (and not kept: a copy of a frame just written waits for its stores).
void AutoPlayer::flightInto(float y, float vy, Flight* out) {
    if (_o.shortcuts) {
        if (resting(Ball{y, vy, 0})) {
            *out = _restFlight;
            return;
        }
        const Flight& slot = flightSlot(y, vy);
        if (startsAt(slot, y, vy)) {
            *out = slot;
            return;
        }
    }
    flyInto(y, vy, out);
}

// The first frame from k on in which an obstacle reaches a character
// resting on the ground, or the horizon; each frame is looked at once a plan.
int AutoPlayer::firstRestingHit(int k) {
    int j = k;
    while (j < _horizon && _firstRestingHit[static_cast<size_t>(j)] < 0) {
        bool hit = false;
        const uint64_t near = nearAt(j);
        for (size_t i = 0; i < _checkFraction.size() && near != 0 && !hit; ++i)
            hit = touches(static_cast<float>(j) + _checkFraction[i], _restY, near);
        if (hit) break;
        ++j;
    }
    const int first = j >= _horizon ? _horizon
                      : _firstRestingHit[static_cast<size_t>(j)] >= 0
                          ? _firstRestingHit[static_cast<size_t>(j)]
                          : j;
    for (int i = k; i <= std::min(j, _horizon - 1); ++i) _firstRestingHit[static_cast<size_t>(i)] = first;
    return first;
}

// advance() for a character resting on the ground, whose fate in this frame
// is already known.
bool AutoPlayer::restOneFrame(bool clear, Ball* ball) const {
    if (!clear) return false;
    ball->y = _restY;
    ball->vy = 0;
    ball->jumps = 0;
    return true;
}

bool AutoPlayer::meets(const Obstacle& ob, float f, Vec2 c, float reach) const {
    if (f < ob.fromFrame || f > ob.toFrame) return false;
    return meetsAt(ob, f, c, reach);
}

bool AutoPlayer::meetsAt(const Obstacle& ob, float f, Vec2 c, float reach) const {
    const Vec2 shift(ob.step.x * f, ob.step.y * f);
    // Clear of all its shapes' boxes with room to spare: none of the tests
    // below can find a touch.
    if (_o.shortcuts &&
        (c.x + reach < ob.low.x + shift.x - kBoundsSlack ||
         c.x - reach > ob.high.x + shift.x + kBoundsSlack ||
         c.y + reach < ob.low.y + shift.y - kBoundsSlack || c.y - reach > ob.high.y + shift.y + kBoundsSlack))
        return false;
    for (size_t i = ob.firstShape; i < ob.firstShape + ob.shapeCount; ++i) {
        const Shape& sh = _shapes[i];
        const Rect& b = sh.box;
        if (c.x + reach < b.origin.x + shift.x || c.x - reach > b.origin.x + shift.x + b.size.width ||
            c.y + reach < b.origin.y + shift.y || c.y - reach > b.origin.y + shift.y + b.size.height)
            continue;
        if (shapeMeets(sh, c, reach, shift)) return true;
    }
    return false;
}

// The shape's own test, its box passed.
bool AutoPlayer::shapeMeets(const Shape& sh, Vec2 c, float reach, Vec2 shift) const {
    if (sh.pointCount == 0) {
        const float dx = c.x - (sh.centre.x + shift.x), dy = c.y - (sh.centre.y + shift.y);
        const float rr = reach + sh.radius;
        return dx * dx + dy * dy <= rr * rr;
    }
    return circleMeetsPolygon(c, reach, &_points[sh.firstPoint], sh.pointCount, shift);
}

bool AutoPlayer::touches(float f, float y, uint64_t near) const {
    const float reach = _radius + _o.margin;
    const Vec2 c(_ballX, y);
    if (_nearAll) {
        for (const Obstacle& ob : _obstacles)
            if (meets(ob, f, c, reach)) return true;
        return false;
    }
    for (; near != 0; near &= near - 1)
        if (meets(_obstacles[static_cast<size_t>(std::countr_zero(near))], f, c, reach)) return true;
    return false;
}

// How far the character at height y in frame f may move up or down and
// stay clear of every obstacle of the plan by kRobustMargin beyond its
// reach: kFollowSlack or more (beside the bounds of every obstacle: any
// distance; below or above them: its distance from them), or -1 when it is
// not clear by the margin here. A larger reach finds every touch a smaller
// one does (each test only compares the reach with a distance), so a check
// clear here is clear.
float AutoPlayer::clearByMargin(float f, float y) const {
    const float reach = _radius + _o.margin + kRobustMargin;
    const Vec2 c(_ballX, y);
    float room = kAnyHeight;
    for (const Obstacle& ob : _obstacles) {
        const Vec2 shift(ob.step.x * f, ob.step.y * f);
        if (c.x + reach < ob.low.x + shift.x - kBoundsSlack ||
            c.x - reach > ob.high.x + shift.x + kBoundsSlack)
            continue;
        const float low = ob.low.y + shift.y - kBoundsSlack, high = ob.high.y + shift.y + kBoundsSlack;
        if (c.y + reach < low) {
            room = std::min(room, std::max(kFollowSlack, low - (c.y + reach)));
        } else if (c.y - reach > high) {
            room = std::min(room, std::max(kFollowSlack, (c.y - reach) - high));
        } else {
            // Within its bounds: its shapes one by one, as meetsAt() tests
            // them, each clear beside it or below or above it as far as
            // the gap to its box.
            for (size_t i = ob.firstShape; i < ob.firstShape + ob.shapeCount; ++i) {
                const Shape& sh = _shapes[i];
                const float x0 = sh.box.origin.x + shift.x, y0 = sh.box.origin.y + shift.y;
                const float x1 = x0 + sh.box.size.width, y1 = y0 + sh.box.size.height;
                if (c.x + reach < x0 || c.x - reach > x1 || c.y + reach < y0 || c.y - reach > y1) {
                    if (c.x + reach < x0 - kBoundsSlack || c.x - reach > x1 + kBoundsSlack) continue;
                    const float gap = c.y + reach < y0   ? y0 - kBoundsSlack - (c.y + reach)
                                      : c.y - reach > y1 ? (c.y - reach) - (y1 + kBoundsSlack)
                                                         : 0;
                    room = std::min(room, std::max(kFollowSlack, gap));
                    continue;
                }
                if (shapeMeets(sh, c, reach, shift)) return -1;
                room = kFollowSlack;
            }
        }
    }
    return room;
}

bool AutoPlayer::walkFrame(int k, Ball* ball, bool tap, PathFrame* out) {
    out->start = *ball;
    out->tap = tap;
    out->robust = 0;
    markNarrow(k, true);
    if (tap && !ball->jump(_jumpSpeed)) {
        out->flight.valid = false;
        return false;
    }
    flightInto(ball->y, ball->vy, &out->flight);
    const Flight& fl = out->flight;
    const float frame = static_cast<float>(k);
    const uint64_t near = nearAt(k);
    for (size_t i = 0; i < _checkFraction.size(); ++i) {
        const float f = frame + _checkFraction[i], y = fl.checkY[i];
        out->checkY[i] = y;
        if (const float room = clearByMargin(f, y); room >= 0) {
            out->robust = static_cast<uint8_t>(out->robust | (1u << i));
            out->room[i] = room;
        } else if (near != 0 && touches(f, y, near)) {
            return false;
        }
    }
    markNarrow(k, out->robust != _everyCheck);
    settle(ball, fl);
    return true;
}

void AutoPlayer::keepFoundPath(const Ball& start, int from) {
    _pathKept = false;
    if (from == 0) _pathBase = 0;
    Ball ball = start;
    for (int k = from; k < _horizon; ++k)
        if (!walkFrame(k, &ball, _found[static_cast<size_t>(k)] != 0, &pathAt(k))) return;
    _pathEnd = ball;
    _pathOrigin = _originStep;
    _pathKept = true;
}

// Frame k of the kept path is frame k + 1 of the plan it was found in (the
// ring moves on by one; each frame is rewritten in its place). Until the
// character is back on it (the same state at the same frame: a landing
// brings it back), its frames are flown afresh, and a check the path passed
// with room to spare needs no work while the character passes close to the
// same height. From there on it is the kept path itself, and only the
// checks passed narrowly are looked at again. Frames from _freshFrom on are
// worked out afresh.
int AutoPlayer::followPath(const Ball& root) {
    if (_horizon < 2) return 0;
    ++_pathBase;
    Ball ball = root;
    bool joined = false;
    for (int k = 0; k + 1 < _horizon; ++k) {
        if (!joined && ball.same(pathAt(k).start)) {
            joined = true;
            // Most frames of the kept path passed every check with room
            // to spare: only the others are looked at.
            const int end = std::min(_freshFrom, _horizon - 1);
            if (k < end) {
                for (int j = nextNarrow(k, end); j < end; j = nextNarrow(j + 1, end))
                    if (!narrowChecksHold(j, pathAt(j))) return j;
                if (end == _horizon - 1) return finishPath(_pathEnd);
                k = end;
                ball = pathAt(k).start;
            }
        }
        if (!reflyFrame(k, joined, &ball, &pathAt(k))) return k;
    }
    return finishPath(ball);
}

// The first frame in [from, end) of the kept path with a check passed
// narrowly, or `end`.
int AutoPlayer::nextNarrow(int from, int end) const {
    const size_t mask = _ring.size() - 1;
    for (int k = from; k < end;) {
        const size_t at = (_pathBase + static_cast<size_t>(k)) & mask;
        const uint64_t word = _narrow[at >> 6] >> (at & 63);
        if (word != 0) return std::min(end, k + std::countr_zero(word));
        k += static_cast<int>(64 - (at & 63));
    }
    return end;
}

[[gnu::always_inline]] inline void AutoPlayer::markNarrow(int k, bool narrow) {
    const size_t at = (_pathBase + static_cast<size_t>(k)) & (_ring.size() - 1);
    const uint64_t bit = uint64_t{1} << (at & 63);
    if (narrow)
        _narrow[at >> 6] |= bit;
    else
        _narrow[at >> 6] &= ~bit;
}

// Frame k of the kept path with the character on it: the checks it passed
// narrowly, looked at again. This and reflyFrame run in followPath's loop,
// where they are inlined (a call a frame costs more than some of the
// frames' work).
[[gnu::always_inline]] inline bool AutoPlayer::narrowChecksHold(int k, const PathFrame& slot) const {
    const uint64_t near = nearAt(k);
    if (near == 0) return true;
    const float frame = static_cast<float>(k);
    for (size_t i = 0; i < _checkFraction.size(); ++i)
        if (!((slot.robust >> i) & 1u) && touches(frame + _checkFraction[i], slot.checkY[i], near))
            return false;
    return true;
}

// Frame k of the kept path flown afresh from `ball`, tapping where the path
// taps, and rewritten in its place; false when it touches an obstacle.
[[gnu::always_inline]] inline bool AutoPlayer::reflyFrame(int k, bool joined, Ball* ball, PathFrame* slot) {
    const float frame = static_cast<float>(k);
    // The slot's checks are those of the last plan until rewritten, each
    // in its place.
    const uint8_t kept = k >= _freshFrom ? 0 : slot->robust;
    slot->start = *ball;
    slot->robust = 0;
    if (slot->tap && !ball->jump(_jumpSpeed)) {
        slot->flight.valid = false;
        markNarrow(k, true);
        return false;
    }
    // Off the kept path the character is at a start no plan has seen
    // (the world's motion rounds apart from the plan's): worked out
    // here, from the last plan's flight of the frame where it can be,
    // and not kept.
    Flight& fl = slot->flight;
    if (joined || resting(*ball))
        flightInto(ball->y, ball->vy, &fl);
    else if (!_o.shortcuts || !shiftFlight(&fl, ball->y, ball->vy))
        flyInto(ball->y, ball->vy, &fl);
    const uint64_t near = nearAt(k);
    uint8_t robust = 0;
    for (size_t i = 0; i < _checkFraction.size(); ++i) {
        const float f = frame + _checkFraction[i], y = fl.checkY[i];
        const auto bit = static_cast<uint8_t>(1u << i);
        if ((kept & bit) && std::abs(y - slot->checkY[i]) <= slot->room[i]) {
            robust |= bit;  // at the height and with the room the margin was found at
            continue;
        }
        slot->checkY[i] = y;
        if (const float room = clearByMargin(f, y); room >= 0) {
            robust |= bit;
            slot->room[i] = room;
        } else if (near != 0 && touches(f, y, near)) {
            markNarrow(k, true);
            return false;
        }
    }
    slot->robust = robust;
    markNarrow(k, robust != _everyCheck);
    settle(ball, fl);
    return true;
}

// The frame the kept path did not reach, from `ball`: waiting first, as the
// search. The horizon when it holds (the path is kept), else its frame.
int AutoPlayer::finishPath(const Ball& ball) {
    PathFrame& end = pathAt(_horizon - 1);
    Ball after = ball;
    if (!walkFrame(_horizon - 1, &after, false, &end)) {
        after = ball;
        if (!walkFrame(_horizon - 1, &after, true, &end)) return _horizon - 1;
    }
    _pathEnd = after;
    _pathOrigin = _originStep;
    return _horizon;
}

// The kept path held for its first `verified` frames: the search from the
// furthest of them back, until a way on from one is found. Each failed
// search leaves its states in the failed table for the next. False when
// none is found, or when the search runs out of time to think (the search
// from the start decides then, as it always did).
bool AutoPlayer::mendPath(int verified) {
    _budget = kBudget;
    for (int j = std::min(verified, _horizon - 1); j >= 1; --j) {
        const Ball start = pathAt(j).start;
        int reached = 0;
        const bool on =
            survives(j, start, false, &reached) || (start.jumps < 3 && survives(j, start, true, &reached));
        if (_budget < 0) return false;
        if (!on) continue;
        // Its frames before j are the kept path's, just followed: only
        // the way on from j is walked.
        keepFoundPath(start, j);
        return _pathKept;
    }
    return false;
}

bool AutoPlayer::advance(int k, Ball* ball) {
    const float frame = static_cast<float>(k);
    const uint64_t near = nearAt(k);
    const Flight& fl = flight(ball->y, ball->vy);
    if (near != 0)
        for (size_t i = 0; i < _checkFraction.size(); ++i)
            if (touches(frame + _checkFraction[i], fl.checkY[i], near)) return false;
    settle(ball, fl);
    return true;
}

AutoPlayer::FailedKey AutoPlayer::key(int k, const Ball& ball, bool tapNow) const {
    const uint64_t step = _originStep + static_cast<uint64_t>(k) * static_cast<uint64_t>(_subSteps);
    FailedKey id;
    id.when = ((step + 1) << 3) | (static_cast<uint64_t>(ball.jumps & 3) << 1) | (tapNow ? 1u : 0u);
    id.motion =
        (static_cast<uint64_t>(std::bit_cast<uint32_t>(ball.y)) << 32) | std::bit_cast<uint32_t>(ball.vy);
    return id;
}

bool AutoPlayer::survives(int k, Ball ball, bool tapNow, int* reached) {
    if (k >= _horizon) return true;
    if (--_budget < 0) return true;  // out of time to think: assume the path holds
    const FailedKey id = key(k, ball, tapNow);
    const auto stepsPerFrame = static_cast<int64_t>(_subSteps);
    if (const int64_t far = _failed.find(id); far >= 0) {
        const auto origin = static_cast<int64_t>(_originStep);
        *reached = std::max(*reached, static_cast<int>((far - origin) / stepsPerFrame));
        return false;
    }
    const int before = *reached;
    *reached = k;
    bool ok = false;
    if (tapNow) ball.jump(_jumpSpeed);  // past three jumps, a tap does nothing
    // Waiting on the ground to the horizon is the first path the search
    // below takes from here: when nothing reaches the character there, it
    // holds, and the search would have spent one step of its budget a frame.
    const bool waitsOnTheGround = _o.shortcuts && !tapNow && resting(ball);
    const int hitOnTheGround = waitsOnTheGround ? firstRestingHit(k) : 0;
    if (waitsOnTheGround && hitOnTheGround >= _horizon) {
        _budget -= _horizon - k - 1;
        *reached = std::max(before, _horizon);
        std::fill(_found.begin() + k, _found.end(), 0);
        return true;
    }
    if (waitsOnTheGround ? restOneFrame(hitOnTheGround > k, &ball) : advance(k, &ball)) {
        *reached = k + 1;
        ok =
            survives(k + 1, ball, false, reached) || (ball.jumps < 3 && survives(k + 1, ball, true, reached));
    }
    if (ok) _found[static_cast<size_t>(k)] = tapNow ? 1 : 0;
    if (!ok)
        _failed.insert(id, static_cast<int64_t>(_originStep) + static_cast<int64_t>(*reached) * stepsPerFrame,
                       _originStep);
    *reached = std::max(before, *reached);
    return ok;
}

// ---- the table of failed states ------------------------------------------------------

size_t AutoPlayer::FailedTable::hash(uint64_t when, uint64_t motion) {
    uint64_t h = when * 0x9E3779B97F4A7C15ull ^ motion;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

int64_t AutoPlayer::FailedTable::find(const FailedKey& key) const {
    if (!fits(key)) return -1;
    const auto step = static_cast<uint32_t>(key.when >> 3);
    // Most states looked up are at a world step with no failure at all.
    if (_marked[step & (_marked.size() - 1)] != step) return -1;
    const auto when = static_cast<uint32_t>(key.when);
    const size_t mask = _slots.size() - 1;
    const size_t h = hash(key.when, key.motion);
    const uint8_t tag = tagOf(h);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const uint8_t t = _tags[i];
        if (t == 0) return -1;
        if (t != tag) continue;
        const Slot& s = _slots[i];
        if (s.when == when && s.motion == key.motion)
            return static_cast<int64_t>(step) - 1 + static_cast<int64_t>(s.further);
    }
}

void AutoPlayer::FailedTable::insert(const FailedKey& key, int64_t reached, uint64_t now) {
    if (!fits(key)) return;
    const auto step = static_cast<uint32_t>(key.when >> 3);
    // A path from a state reaches at least the state's own step.
    const auto further = static_cast<uint32_t>(reached - (static_cast<int64_t>(step) - 1));
    _marked[step & (_marked.size() - 1)] = step;
    if ((_count + 1) * 2 > _slots.size()) rebuild(now);
    const auto when = static_cast<uint32_t>(key.when);
    const size_t mask = _slots.size() - 1;
    const size_t h = hash(key.when, key.motion);
    const uint8_t tag = tagOf(h);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& s = _slots[i];
        if (_tags[i] == 0) {
            s.when = when;
            s.motion = key.motion;
            s.further = further;
            _tags[i] = tag;
            ++_count;
            return;
        }
        if (_tags[i] == tag && s.when == when && s.motion == key.motion) {
            s.further = std::max(s.further, further);
            return;
        }
    }
}

// Keeps the entries not yet behind the world's clock, in a table at most an
// eighth full (it fills to half before the next rebuild, so rebuilds come
// seldom): it grows with the states still ahead and shrinks back once the
// clock has passed them.
void AutoPlayer::FailedTable::rebuild(uint64_t now) {
    // One pass over the table (it is seldom in the cache): the entries
    // still ahead of the clock, in slot order, to a short list.
    _live.clear();
    for (const Slot& s : _slots)
        if (s.when != 0 && (s.when >> 3) > now) _live.push_back(s);
    size_t capacity = kSmallest;
    while (_live.size() * 8 > capacity) capacity *= 2;
    // The room is reused only while it is near the size needed: the
    // table's memory follows what it holds.
    if (_slots.capacity() > 2 * capacity) std::vector<Slot>().swap(_slots);
    _slots.assign(capacity, Slot());
    _tags.assign(capacity, 0);
    _count = 0;
    const size_t mask = capacity - 1;
    for (const Slot& s : _live) {
        const size_t h = hash(s.when, s.motion);
        size_t i = h & mask;
        while (_tags[i] != 0) i = (i + 1) & mask;
        _slots[i] = s;
        _tags[i] = tagOf(h);
        ++_count;
    }
}

void AutoPlayer::FailedTable::clear() {
    if (_slots.size() > kSmallest)
        _slots.assign(kSmallest, Slot());  // a long search does not keep its room for ever
    else
        std::fill(_slots.begin(), _slots.end(), Slot());
    _tags.assign(_slots.size(), 0);
    std::fill(_marked.begin(), _marked.end(), 0);
    if (_live.capacity() > kSmallest) std::vector<Slot>().swap(_live);
    _count = 0;
}

void AutoPlayer::FailedTable::setSpan(uint64_t steps) {
    if (steps * 2 < _marked.size()) return;
    size_t size = _marked.size();
    while (steps * 2 >= size) size *= 2;
    _marked.assign(size, 0);
    for (const Slot& s : _slots)
        if (s.when != 0) _marked[(s.when >> 3) & (size - 1)] = s.when >> 3;
}

bool AutoPlayer::shouldTap(const GameScene& game) {
    if (game.isRunOver() || game.getJumpState() >= 3) return false;
    planScene(game);
    bool threat = false;
    for (const Obstacle& ob : _obstacles) threat = threat || ob.firstFrame <= _horizon;
    PhysicsBody* body = game.getBallBody();
    const float mass = body && body->getMass() > 0 ? body->getMass() : 1.0f;
    _jumpSpeed = kJumpImpulse / mass;

    Ball ball;
    ball.y = game.getCharacterPosition().y;
    ball.vy = game.getCharacterVelocity().y;
    ball.jumps = game.getJumpState();
    const bool follows = _o.reusePath && _pathKept && _obstaclesKept &&
                         _originStep == _pathOrigin + static_cast<uint64_t>(_subSteps);
    if (!threat) {
        // Nothing to clear: waiting is safe. A path is kept on (the last
        // one followed, or one that waits all the way) for the frames in
        // which something comes in.
        if (_o.reusePath && !(follows && followPath(ball) == _horizon)) {
            std::fill(_found.begin(), _found.end(), 0);
            keepFoundPath(ball);
        }
        return false;
    }
    // The path kept from the last frame, if it still holds, says what the
    // search would find: a safe path that waits now, or one that taps now.
    const int verified = follows ? followPath(ball) : 0;
    if (verified == _horizon || (verified > 0 && mendPath(verified))) return tapOnKeptPath(ball);
    return searchTap(ball);
}

// The kept path holds from `ball`. When it waits now, so does the bot; when
// it taps now, only the search can tell whether waiting is safe too.
bool AutoPlayer::tapOnKeptPath(const Ball& ball) {
    if (!pathAt(0).tap) return false;
    _budget = kBudget;
    int reached = 0;
    if (!survives(0, ball, false, &reached)) return true;
    keepFoundPath(ball);
    return false;
}

// No kept path holds: the search from `ball`, waiting first, then tapping.
bool AutoPlayer::searchTap(const Ball& ball) {
    _pathKept = false;
    _budget = kBudget;
    int reachedWaiting = 0, reachedTapping = 0;
    if (survives(0, ball, false, &reachedWaiting)) {
        if (_o.reusePath) keepFoundPath(ball);
        return false;
    }
    if (survives(0, ball, true, &reachedTapping)) {
        if (_o.reusePath) keepFoundPath(ball);
        return true;
    }
    // No safe path either way: take the one that lasts longer.
    return reachedTapping > reachedWaiting;
}
