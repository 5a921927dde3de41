/*
 * Parses body definition files into a name-to-definition map and builds a fresh physics body from
 * an entry on request. Loading has two stages: readFile() collects the bodies in a list of its
 * own, where a structural mistake ends the read and a number out of range costs only the body that
 * holds it; the map changes only after the read has succeeded. Masses, areas and moments are
 * worked out during that read, so getPhysicsBodyByName() merely copies the sums and creates the
 * shapes. One shared instance holds the map, from the first getInstance() until destroyInstance().
 */
#include "game/gameplay/PEShapeCache.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/storage/FileUtils.h"

using engine::RefPtr;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using engine::Vec2;

namespace {

constexpr const char* kTag = "shapecache";
constexpr float kPiF = 3.1415927f;

// Owned here: a pointer that a caller kept from getInstance() dangles after destroyInstance().
PEShapeCache* s_instance = nullptr;

// ---- typed reads; each answers false when the key is missing or of the wrong kind ----

bool readReal(const ValueMap& m, const char* key, float& out) {
    auto it = m.find(key);
    if (it == m.end()) return false;
    // Int is taken as well, because a whole number may be written as an integer: 1 reads as 1.0f.
    // The finite test is on the double; a value too large for a float gets past it and is left to
    // checkFixture(), which costs one body and not the whole file.
    auto t = it->second.getType();
    if (t != Value::Type::Double && t != Value::Type::Int) return false;
    double d = it->second.asDouble();
    if (!std::isfinite(d)) return false;
    out = static_cast<float>(d);
    return true;
}

// Strict on purpose of the kind: a real such as 1.0 is not an Int, so it fails the fixture and
// with it the file.
bool readInt(const ValueMap& m, const char* key, int& out) {
    auto it = m.find(key);
    if (it == m.end() || it->second.getType() != Value::Type::Int) return false;
    out = it->second.asInt();
    return true;
}

bool readBool(const ValueMap& m, const char* key, bool& out) {
    auto it = m.find(key);
    if (it == m.end()) return false;
    // Flags may also be given as integers, for instance 0 and 1.
    auto t = it->second.getType();
    if (t != Value::Type::Bool && t != Value::Type::Int) return false;
    out = it->second.asBool();
    return true;
}

bool readString(const ValueMap& m, const char* key, std::string& out) {
    auto it = m.find(key);
    if (it == m.end() || it->second.getType() != Value::Type::String) return false;
    out = it->second.asString();
    return true;
}

bool readPoint(const ValueMap& m, const char* key, Vec2& out) {
    std::string text;
    return readString(m, key, text) && PEShapeCache::parsePoint(text, out);
}

// The answer points into `m` and is good only as long as that map lives unchanged; the same holds
// for readVector().
const ValueMap* readMap(const ValueMap& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || it->second.getType() != Value::Type::Map) return nullptr;
    return &it->second.asValueMap();
}

const ValueVector* readVector(const ValueMap& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || it->second.getType() != Value::Type::Vector) return nullptr;
    return &it->second.asValueVector();
}

// The numbers and flags every fixture has, and its type; false (with `why`
// set) at the first that is missing or of the wrong kind.
bool readFixtureFields(const ValueMap& f, PEShapeCache::FixtureData& fx, std::string& type,
                       std::string& why) {
    // Each failing line uses the comma operator: it first assigns the key's name to `why`, then
    // returns false. readBody() puts that name in its warning.
    if (!readReal(f, "friction", fx.friction)) return why = "friction", false;
    if (!readReal(f, "elasticity", fx.elasticity)) return why = "elasticity", false;
    if (!readReal(f, "mass", fx.mass)) return why = "mass", false;
    if (!readPoint(f, "surface_velocity", fx.surfaceVelocity)) return why = "surface_velocity", false;
    if (!readInt(f, "layers", fx.layers)) return why = "layers", false;
    if (!readInt(f, "group", fx.group)) return why = "group", false;
    if (!readInt(f, "collision_type", fx.collisionType)) return why = "collision_type", false;
    if (!readBool(f, "isSensor", fx.isSensor)) return why = "isSensor", false;
    if (!readString(f, "fixture_type", type)) return why = "fixture_type", false;
    return true;
}

// A POLYGON fixture's vertex lists, each with its area, added to the fixture's.
bool readPolygons(const ValueMap& f, PEShapeCache::FixtureData& fx, std::string& why) {
    // The list must be there but may be empty; the fixture then has area 0 and no shapes. Too few
    // or badly placed points are not noticed here but in checkFixture(), so they cost one body and
    // not the file.
    const ValueVector* polygons = readVector(f, "polygons");
    if (!polygons) return why = "polygons", false;
    for (const Value& pv : *polygons) {
        if (pv.getType() != Value::Type::Vector) return why = "polygons (not a vertex list)", false;
        RefPtr<PEShapeCache::Polygon> poly(new PEShapeCache::Polygon());
        for (const Value& vv : pv.asValueVector()) {
            Vec2 p;
            if (vv.getType() != Value::Type::String || !PEShapeCache::parsePoint(vv.asString(), p))
                return why = "polygons (vertex)", false;
            poly->vertices.push_back(p);
        }
        poly->numVertices = static_cast<int>(poly->vertices.size());
        poly->area = PEShapeCache::polygonArea(poly->vertices);
        // Areas are signed by winding, so lists that wind opposite ways reduce each other's share
        // of the sum.
        fx.area += poly->area;
        fx.polygons.push_back(poly);
    }
    return true;
}

// A CIRCLE fixture's radius and centre, and its area.
bool readCircle(const ValueMap& f, PEShapeCache::FixtureData& fx, std::string& why) {
    // Replaces the polygon default set by readFixture(); computeMoments() picks its formula by
    // this value.
    fx.fixtureType = PEShapeCache::FixtureData::kCircle;
    const ValueMap* circle = readMap(f, "circle");
    if (!circle) return why = "circle", false;
    if (!readReal(*circle, "radius", fx.radius)) return why = "circle radius", false;
    if (!readPoint(*circle, "position", fx.center)) return why = "circle position", false;
    // For a circle the area serves only computeMoments()'s zero test, since its mass is not
    // divided.
    fx.area = kPiF * fx.radius * fx.radius;
    return true;
}

// Moments, shared among the polygons by area.
void computeMoments(PEShapeCache::FixtureData& fx) {
    fx.momentum = 0;
    // Keeps the division below from running with 0. A fixture of unknown type also ends here: its
    // moment stays 0, yet its mass still counts towards the body in readBody().
    if (fx.area == 0) return;
    if (fx.fixtureType == PEShapeCache::FixtureData::kCircle) {
        fx.momentum = PEShapeCache::circleMoment(fx.mass, fx.radius, fx.center);
        return;
    }
    for (auto& poly : fx.polygons) {
        // With mass 6 and areas 1 and 2 the polygons get masses 2 and 4. Lists that all wind the
        // other way give the same result, because the signs cancel: -1 * 6 / -3 is 2 again.
        poly->mass = poly->area * fx.mass / fx.area;
        poly->momentum = PEShapeCache::polygonMoment(poly->mass, poly->vertices);
        // The parts can simply be added because each moment is taken about the same origin, not
        // about the polygon's own centre.
        fx.momentum += poly->momentum;
    }
}

// Reads one fixture; false (with `why` set) when it is malformed.
bool readFixture(const ValueMap& f, PEShapeCache::FixtureData& fx, std::string& why) {
    std::string type;
    if (!readFixtureFields(f, fx, type, why)) return false;
    // Type and area are set before the branch: readPolygons() adds to the area, and an unknown
    // type keeps both defaults.
    fx.fixtureType = PEShapeCache::FixtureData::kPolygon;
    fx.area = 0;
    if (type == "POLYGON") {
        if (!readPolygons(f, fx, why)) return false;
    } else if (type == "CIRCLE") {
        if (!readCircle(f, fx, why)) return false;
    } else {
        // Only a warning: the fixture still counts as read, so the file is not refused for it.
        engine::log::warn(kTag, "fixture type \"%s\" unknown: no shapes", type.c_str());
    }
    computeMoments(fx);
    return true;
}

// Whether every number of a read fixture is one the physics layer takes;
// `why` names the first that is not.
bool checkFixture(const PEShapeCache::FixtureData& fx, std::string& why) {
    auto text = [](const char* name, double v) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %g", name, v);
        return std::string(buf);
    };
    auto point = [](Vec2 p) {
        return engine::physics::isUsableCoordinate(p.x) && engine::physics::isUsableCoordinate(p.y);
    };
    using engine::physics::isFiniteFloat;
    if (!isFiniteFloat(fx.friction) || fx.friction < 0) return why = text("friction", fx.friction), false;
    if (!isFiniteFloat(fx.elasticity) || fx.elasticity < 0)
        return why = text("elasticity", fx.elasticity), false;
    if (!isFiniteFloat(fx.mass) || fx.mass < 0) return why = text("mass", fx.mass), false;
    if (fx.fixtureType == PEShapeCache::FixtureData::kCircle) {
        // Written as !(radius > 0) so that a NaN is refused too; radius <= 0 would be false for
        // it.
        if (!(fx.radius > 0) || !engine::physics::isUsableCoordinate(fx.radius))
            return why = text("circle radius", fx.radius), false;
        if (!point(fx.center)) return why = "circle position out of range", false;
    }
    for (size_t i = 0; i < fx.polygons.size(); ++i) {
        const auto& v = fx.polygons[i]->vertices;
        std::string problem;
        if (!engine::physics::checkPolygon(v.data(), static_cast<int>(v.size()), &problem))
            return why = "polygon " + std::to_string(i) + ": " + problem, false;
    }
    // The derived values need their own test, since finite inputs can still overflow. A negative
    // moment can come from lists that wind opposite ways: areas 3 and -1 with mass 2 give masses 3
    // and -1.
    if (!isFiniteFloat(fx.area) || !isFiniteFloat(fx.momentum) || fx.momentum < 0)
        return why = text("moment", fx.momentum), false;
    return true;
}

using BodyList = std::vector<std::pair<std::string, RefPtr<PEShapeCache::BodyDef>>>;

// Reads one body's anchor point and fixtures into `def`, summing their masses
// and moments; false (with a warning) when the body is malformed.
bool readBody(const std::string& path, const std::string& name, const Value& bodyValue,
              PEShapeCache::BodyDef& def) {
    if (bodyValue.getType() != Value::Type::Map) {
        engine::log::warn(kTag, "%s: body \"%s\" is not a dictionary", path.c_str(), name.c_str());
        return false;
    }
    const ValueMap& b = bodyValue.asValueMap();
    const ValueVector* fixtures = readVector(b, "fixtures");
    if (!readPoint(b, "anchorpoint", def.anchorPoint) || !fixtures) {
        engine::log::warn(kTag, "%s: body \"%s\" lacks anchorpoint or fixtures", path.c_str(), name.c_str());
        return false;
    }
    // An empty fixture list is accepted and leaves a body with mass 0, moment 0 and no shapes.
    for (const Value& fv : *fixtures) {
        RefPtr<PEShapeCache::FixtureData> fx(new PEShapeCache::FixtureData());
        // Preset for the case where readFixture() is not reached; otherwise that call overwrites
        // it with the key at fault.
        std::string why = "not a dictionary";
        if (fv.getType() != Value::Type::Map || !readFixture(fv.asValueMap(), *fx, why)) {
            // Fixtures are appended only once read, so the current size is the index of the
            // failing one: after two good ones it says 2.
            engine::log::warn(kTag, "%s: body \"%s\": fixture %zu: bad or missing %s", path.c_str(),
                              name.c_str(), def.fixtures.size(), why.c_str());
            return false;
        }
        def.mass += fx->mass;
        def.momentum += fx->momentum;
        def.fixtures.push_back(fx);
    }
    return true;
}

// Why the physics layer would not take a read body, or "" when it would.
std::string checkBody(const PEShapeCache::BodyDef& def) {
    std::string why;
    // The loop ends at the first fixture with a problem, as `why` is then no longer empty; the
    // later tests are skipped for the same reason, so the first problem is the one reported.
    for (size_t i = 0; i < def.fixtures.size() && why.empty(); ++i)
        if (!checkFixture(*def.fixtures[i], why)) why = "fixture " + std::to_string(i) + ": " + why;
    if (why.empty() && !(engine::physics::isUsableCoordinate(def.anchorPoint.x) &&
                         engine::physics::isUsableCoordinate(def.anchorPoint.y)))
        why = "anchorpoint out of range";
    // Fixtures that pass one by one can still overflow in the sum: two masses of 3e38 exceed the
    // float maximum of about 3.4e38.
    if (why.empty() &&
        (!engine::physics::isFiniteFloat(def.mass) || !engine::physics::isFiniteFloat(def.momentum)))
        why = "mass or moment too large";
    return why;
}

// The file's "bodies" dictionary (noting a format other than 1), or null
// (with a warning) when the file is missing or has none.
const ValueMap* readBodies(const std::string& path, const ValueMap& root) {
    // Points into `root`, which the caller has to keep alive while it uses the answer.
    const ValueMap* bodies = readMap(root, "bodies");
    if (!bodies) {
        engine::log::warn(kTag, "%s: no \"bodies\" dictionary", path.c_str());
        return nullptr;
    }
    if (const ValueMap* meta = readMap(root, "metadata")) {
        int format = 0;
        // Another format is only logged, and the file is read by the same rules.
        if (readInt(*meta, "format", format) && format != 1)
            engine::log::info(kTag, "%s: format %d", path.c_str(), format);
    }
    return bodies;
}

// Reads a whole file into `out`; false when it cannot be read or is malformed.
// A body with a number the physics layer would not take is left out (with a
// warning) and the rest of the file is read.
bool readFile(const std::string& path, BodyList& out) {
    auto* fu = engine::FileUtils::getInstance();
    if (!fu->isFileExist(path)) {
        engine::log::warn(kTag, "%s: no such file", path.c_str());
        return false;
    }
    // Held in a local because `bodies` and what is read through it point into it until the loop
    // ends.
    ValueMap root = fu->getValueMapFromFile(path);
    const ValueMap* bodies = readBodies(path, root);
    if (!bodies) return false;
    for (const auto& [name, bodyValue] : *bodies) {
        RefPtr<PEShapeCache::BodyDef> def(new PEShapeCache::BodyDef());
        if (!readBody(path, name, bodyValue, *def)) return false;
        const std::string why = checkBody(*def);
        // Skips this body only, whereas the failed readBody() above ends the whole read.
        if (!why.empty()) {
            engine::log::warn(kTag, "%s: body \"%s\" refused: %s", path.c_str(), name.c_str(), why.c_str());
            continue;
        }
        out.emplace_back(name, def);
    }
    return true;
}

}  // namespace

PEShapeCache* PEShapeCache::getInstance() {
    if (!s_instance) s_instance = new PEShapeCache();
    return s_instance;
}

void PEShapeCache::destroyInstance() {
    delete s_instance;
    // Back to null, so that a later getInstance() makes a new, empty cache instead of handing out
    // the deleted one.
    s_instance = nullptr;
}

PEShapeCache::~PEShapeCache() { removeAllBodys(); }

// Moves `p` through the text one token at a time and writes `out` only once the whole text has
// matched. "{ 3 , -4.5 }" gives (3, -4.5); "{1,2}x" fails at the final end test because of what
// follows the brace.
bool PEShapeCache::parsePoint(const std::string& text, Vec2& out) {
    // "{x,y}", spaces allowed around the numbers.
    const char* p = text.data();
    const char* end = p + text.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
    };
    auto number = [&](float& v) {
        skip();
        // std::from_chars does not accept a leading plus sign, so it is stepped over first.
        if (p < end && *p == '+') ++p;
        double d = 0;
        auto r = std::from_chars(p, end, d);
        // from_chars reports a number too large for a double, such as 1e999, as an error but does
        // parse "inf" and "nan", which the finite test turns away. It also ignores the locale, so
        // the decimal mark is always a point.
        if (r.ec != std::errc() || !std::isfinite(d)) return false;
        p = r.ptr;
        v = static_cast<float>(d);
        skip();
        return true;
    };
    skip();
    // The end test comes first so that *p is never read past the text; the increment then consumes
    // the character compared. The comma and the closing brace are handled the same way.
    if (p >= end || *p++ != '{') return false;
    float x = 0, y = 0;
    if (!number(x) || p >= end || *p++ != ',') return false;
    if (!number(y) || p >= end || *p++ != '}') return false;
    skip();
    if (p != end) return false;
    out = Vec2(x, y);
    return true;
}

float PEShapeCache::polygonArea(const std::vector<Vec2>& v) {
    // Shoelace taken around the list backwards: positive for clockwise lists.
    const int n = static_cast<int>(v.size());
    if (n == 0) return 0;
    double sum = 0;
    for (int k = n - 1; k >= 0; --k) {
        const Vec2& a = v[k];
        const Vec2& b = v[k == 0 ? n - 1 : k - 1];
        // The unit square (0,0), (0,1), (1,1), (1,0) runs clockwise: the terms are 1, 1, 0 and 0,
        // the sum is 2 and the area 1. The reversed list gives -1, and one or two points give 0.
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return static_cast<float>(sum / 2);
}

// Sums over the edges, weighting each by its cross product. Numerator and denominator change sign
// together when the winding is reversed, so the direction does not matter. The unit square with a
// corner at the origin and mass 1 has sums 8 and 2, hence 8 / 12 = 2/3.
float PEShapeCache::polygonMoment(float m, const std::vector<Vec2>& v) {
    const size_t n = v.size();
    if (n == 0) return 0;
    // Two points enclose no area, so the general sum below would give 0 for them. From (0,0) to
    // (6,0) with mass 1 this gives 36 / 12 + 9 = 12.
    if (n == 2) {
        // A thin segment: about its midpoint, moved to the origin.
        Vec2 mid = (v[0] + v[1]) * 0.5f;
        float len2 = (v[1] - v[0]).lengthSquared();
        return m * (len2 / 12.0f + mid.lengthSquared());
    }
    double sum1 = 0, sum2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2& v1 = v[i];
        // The modulo closes the outline: the last point is paired with the first.
        const Vec2& v2 = v[(i + 1) % n];
        double a = static_cast<double>(v2.x) * v1.y - static_cast<double>(v2.y) * v1.x;
        double b = v1.dot(v1) + v1.dot(v2) + v2.dot(v2);
        sum1 += a * b;
        sum2 += a;
    }
    // A degenerate outline (no area) has no defined moment; count it as 0.
    if (sum2 == 0) return 0;
    return static_cast<float>(m * sum1 / (6.0 * sum2));
}

// The whole mass counts as lying on the rim (m * r * r), and the offset from the origin adds m
// times its squared length. Mass 2, radius 3 and centre (4,0) give 2 * (9 + 16) = 50.
float PEShapeCache::circleMoment(float m, float radius, Vec2 center) {
    return m * (radius * radius + center.lengthSquared());
}

// `out` must have room for `count` points. A null pointer or a count of 0 or less copies nothing.
void PEShapeCache::points2cpvs(const Vec2* points, Vec2* out, int count) {
    if (!points || !out) return;
    for (int i = 0; i < count; ++i) out[i] = points[i];
}

bool PEShapeCache::addBodysWithFile(const std::string& path) {
    // Filled completely before the map is touched, which is what makes a refused file leave the
    // cache as it was.
    std::vector<std::pair<std::string, RefPtr<BodyDef>>> loaded;
    if (!readFile(path, loaded)) {
        engine::log::warn(kTag, "%s: refused, no body added", path.c_str());
        return false;
    }
    for (auto& [name, def] : loaded) {
        auto it = _bodyDefs.find(name);
        if (it != _bodyDefs.end()) {
            // The old definition is emptied before it is replaced, so anyone still holding it
            // finds it without fixtures.
            safeReleaseBodyDef(it->second);
            it->second = def;
        } else {
            _bodyDefs.emplace(name, def);
        }
    }
    return true;
}

// Goes by what the file lists now: a body cached from it earlier but since dropped from the file
// stays cached. If the file is refused on this second read, nothing is removed.
bool PEShapeCache::removeBodysWithFile(const std::string& path) {
    std::vector<std::pair<std::string, RefPtr<BodyDef>>> listed;
    if (!readFile(path, listed)) return false;
    for (auto& entry : listed) {
        auto it = _bodyDefs.find(entry.first);
        if (it == _bodyDefs.end()) continue;
        // Must come before the erase, which invalidates `it`.
        safeReleaseBodyDef(it->second);
        _bodyDefs.erase(it);
    }
    return true;
}

bool PEShapeCache::removeAllBodys() {
    for (auto& entry : _bodyDefs) safeReleaseBodyDef(entry.second);
    _bodyDefs.clear();
    return true;
}

// Empties the definition even if others hold references to it; the entry in the map is left to the
// caller. Null is accepted.
void PEShapeCache::safeReleaseBodyDef(BodyDef* def) {
    if (!def) return;
    for (auto& fx : def->fixtures) {
        for (auto& poly : fx->polygons) {
            poly->vertices.clear();
            poly->vertices.shrink_to_fit();
            // Kept in step with the emptied list, since getPhysicsBodyByName() passes this count
            // along with the vertex pointer.
            poly->numVertices = 0;
        }
        fx->polygons.clear();
    }
    def->fixtures.clear();
}

// The cache keeps ownership: do not hold the pointer across a call that replaces or removes the
// name, or that clears the cache.
const PEShapeCache::BodyDef* PEShapeCache::getBodyDef(const std::string& name) const {
    auto it = _bodyDefs.find(name);
    return it == _bodyDefs.end() ? nullptr : it->second.get();
}

// In ascending name order, as the map is sorted.
std::vector<std::string> PEShapeCache::getBodyNames() const {
    std::vector<std::string> names;
    for (auto& entry : _bodyDefs) names.push_back(entry.first);
    return names;
}

RefPtr<engine::PhysicsBody> PEShapeCache::getPhysicsBodyByName(const std::string& name) const {
    auto it = _bodyDefs.find(name);
    if (it == _bodyDefs.end()) {
        engine::log::warn(kTag, "no body named \"%s\"", name.c_str());
        return nullptr;
    }
    const BodyDef& def = *it->second;
    auto body = engine::PhysicsBody::create();
    if (!body) return nullptr;
    // An empty definition has neither; the engine then keeps its fallbacks.
    if (def.mass > 0) body->setMass(def.mass);
    if (def.momentum > 0) body->setMoment(def.momentum);
    body->setPositionOffset(def.anchorPoint);

    for (const auto& fx : def.fixtures) {
        // The first argument is 0 because mass and moment have already been set from the
        // definition's sums. Elasticity goes before friction here, the reverse of FixtureData;
        // both are floats, so a swap would compile unnoticed.
        engine::PhysicsMaterial material(0.0f, fx->elasticity, fx->friction);
        // A null shape is skipped with a warning and the remaining ones are still added. The
        // RefPtr that create() returns is a temporary that lasts until this call is over, so the
        // body has to take its own reference in addShape().
        auto add = [&](engine::PhysicsShape* shape) {
            if (!shape) {
                engine::log::warn(kTag, "\"%s\": a degenerate outline gives no shape", name.c_str());
                return;
            }
            shape->setGroup(fx->group);
            body->addShape(shape, true);
        };
        if (fx->fixtureType == FixtureData::kCircle) {
            add(engine::PhysicsShapeCircle::create(fx->radius, material, fx->center).get());
        } else {
            // The outline's points go to the engine as they are kept (no copy per body).
            for (const auto& poly : fx->polygons)
                add(engine::PhysicsShapePolygon::create(poly->vertices.data(), poly->numVertices, material,
                                                        Vec2())
                        .get());
        }
    }
    return body;
}
