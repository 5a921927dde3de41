#pragma once
// PEShapeCache: the collision outlines of the obstacles, ring halves, coins
// and keys, read once from body definition files (the property-list layout
// that 2-D physics shape editors export) and turned into fresh physics
// bodies on request.
//
// A file's root dictionary holds "metadata" (with "format") and "bodies"
// (body name -> { "anchorpoint", "fixtures" }). Each fixture carries
// friction, elasticity, mass, surface_velocity, layers, group,
// collision_type, isSensor and fixture_type ("POLYGON" with "polygons", an
// array of convex vertex lists, or "CIRCLE" with "circle" { radius,
// position }). Points are written "{x,y}".
//
// A file with a missing key or a value of the wrong kind is refused whole:
// nothing of it enters the cache, a warning (tag "shapecache") says why, and
// the call answers false. A body with a number the physics layer would not
// take (not finite as a float, a coordinate beyond ±1e5, a negative mass,
// friction or elasticity, a polygon that is not convex with three distinct
// points) is left out with a warning; the rest of the file is read.

#include <map>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/physics/Physics.h"

class PEShapeCache {
public:
    // One convex polygon of a polygon fixture.
    class Polygon : public engine::Ref {
    public:
        std::vector<engine::Vec2> vertices;
        int numVertices = 0;
        float area = 0;
        float mass = 0;
        float momentum = 0;
    };

    class FixtureData : public engine::Ref {
    public:
        static constexpr int kPolygon = 0, kCircle = 1;
        float friction = 0;
        float elasticity = 0;
        float mass = 0;
        engine::Vec2 surfaceVelocity;  // kept, not applied
        int layers = 0;                // kept, not applied
        int group = 0;                 // the shapes' collision group
        int collisionType = 0;         // kept, not applied
        bool isSensor = false;         // kept, not applied
        int fixtureType = 0;           // 0 polygon, 1 circle
        std::vector<engine::RefPtr<Polygon>> polygons;
        float radius = 0;
        engine::Vec2 center;
        float area = 0;
        float momentum = 0;
    };

    class BodyDef : public engine::Ref {
    public:
        engine::Vec2 anchorPoint;  // becomes the built body's position offset
        std::vector<engine::RefPtr<FixtureData>> fixtures;
        float mass = 0;
        float momentum = 0;
    };

    static PEShapeCache* getInstance();
    static void destroyInstance();

    // Reads the file through the engine's file access and adds every body in
    // it; a name already present is replaced. False when the file cannot be
    // read or is malformed (then nothing is added).
    bool addBodysWithFile(const std::string& path);
    // A new, unowned body built from the named definition; null when the
    // name is unknown.
    engine::RefPtr<engine::PhysicsBody> getPhysicsBodyByName(const std::string& name) const;
    // Re-reads the file and forgets each of its body names that is cached.
    bool removeBodysWithFile(const std::string& path);
    bool removeAllBodys();
    void reset() { removeAllBodys(); }

    // Frees the definition's polygons and fixtures.
    static void safeReleaseBodyDef(BodyDef* def);
    // Copies `count` points into the physics engine's vector type.
    static void points2cpvs(const engine::Vec2* points, engine::Vec2* out, int count);

    // Read access (tests, tools).
    const BodyDef* getBodyDef(const std::string& name) const;
    std::vector<std::string> getBodyNames() const;
    size_t size() const { return _bodyDefs.size(); }

    // The geometry rules the cache uses, exposed for tests.
    // Area of a vertex list, positive for clockwise lists.
    static float polygonArea(const std::vector<engine::Vec2>& vertices);
    // Moment of inertia of a convex polygon of mass m about the origin.
    static float polygonMoment(float m, const std::vector<engine::Vec2>& vertices);
    // Moment of a thin circle (inner = outer = radius) offset by `center`.
    static float circleMoment(float m, float radius, engine::Vec2 center);
    // "{x,y}" -> point; false when the text is not a point.
    static bool parsePoint(const std::string& text, engine::Vec2& out);

    ~PEShapeCache();

private:
    PEShapeCache() = default;
    PEShapeCache(const PEShapeCache&) = delete;
    PEShapeCache& operator=(const PEShapeCache&) = delete;

    std::map<std::string, engine::RefPtr<BodyDef>> _bodyDefs;
};
