// The physics body cache: reading body definition files, areas, masses and
// moments, building bodies, and the generated multiple.plist / multiple2.plist.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/physics/Physics.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/PEShapeCache.h"
#include "support/EngineFixture.h"

namespace {

// The folder is whatever stands before the last '/' in __FILE__, so the fixtures directory must
// sit beside this source file, and the path must hold a '/' and still be valid from the directory
// the tests run in.
std::string fixture(const std::string& name) {
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/fixtures/" + name;
}

// Every body and picture the launcher asks for, from its own table.
std::vector<std::pair<std::string, std::string>> launchedBodiesAndPictures() {
    // One pair per launch type, in type order, then the ring-back kind, which is not reached by
    // the type index and so is added by hand. With the 18 entries expected further down, that
    // makes 17 types plus one.
    std::vector<std::pair<std::string, std::string>> out;
    for (int type = 0; type < ObstacleLauncher::kTypes; ++type)
        out.emplace_back(ObstacleLauncher::launchKind(type).body, ObstacleLauncher::launchKind(type).picture);
    out.emplace_back(ObstacleLauncher::ringBackKind().body, ObstacleLauncher::ringBackKind().picture);
    return out;
}

// The cache is a process-wide singleton, so it is destroyed both before and after each test.
// Bodies loaded by one test can therefore not satisfy a lookup in another, even if an earlier user
// of the cache left an instance behind.
class ShapeCacheTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PEShapeCache::destroyInstance();
        // Plain names such as "multiple.plist" and the launcher's pictures are found through this
        // root; paths made by fixture() name their file directly.
        engine::FileUtils::getInstance()->setResourceRoot(TRIHOP_TEST_RESOURCES);
        cache = PEShapeCache::getInstance();
    }
    void TearDown() override {
        PEShapeCache::destroyInstance();
        // Drops a log sink that a test put in, so later tests do not report into it.
        engine::log::reset();
        EngineTest::TearDown();
    }
    // Borrowed from the singleton, never deleted here. It holds only until the next
    // destroyInstance(), so a test must not destroy the cache and go on using it.
    PEShapeCache* cache = nullptr;
};

TEST_F(ShapeCacheTest, CircleAndPolygonMassesAndMoments) {
    ASSERT_TRUE(cache->addBodysWithFile(fixture("bodies.plist")));

    // One circle fixture of mass 1, radius 10, centre (0, 0).
    const auto* ball = cache->getBodyDef("ball");
    ASSERT_NE(ball, nullptr);
    ASSERT_EQ(ball->fixtures.size(), 1u);
    EXPECT_EQ(ball->fixtures[0]->fixtureType, 1);
    EXPECT_NEAR(ball->fixtures[0]->area, 3.1415927f * 100, 1e-3);
    // A circle's moment is m (r² + |c|²), with r² taken in full rather than halved as for a solid
    // disc: 1 * (10² + 0) = 100.
    EXPECT_FLOAT_EQ(ball->momentum, 100.0f);
    EXPECT_FLOAT_EQ(ball->mass, 1.0f);

    // A square polygon fixture (mass 0.5) and an off-centre circle (mass 1.5).
    const auto* pair = cache->getBodyDef("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_FLOAT_EQ(pair->mass, 2.0f);
    EXPECT_EQ(pair->anchorPoint, engine::Vec2(-12.5f, 4));
    ASSERT_EQ(pair->fixtures.size(), 2u);
    const auto& square = *pair->fixtures[0];
    EXPECT_EQ(square.fixtureType, 0);
    EXPECT_FLOAT_EQ(square.area, 4.0f);  // clockwise outline: positive
    // The rectangle rule m (w² + h²) / 12 for a 2 x 2 square about the origin: 0.5 * (4 + 4) / 12
    // = 0.333.
    EXPECT_NEAR(square.momentum, 0.5f * 8 / 12, 1e-5);
    EXPECT_EQ(square.group, -2);
    EXPECT_FLOAT_EQ(square.friction, 0.25f);
    EXPECT_FLOAT_EQ(square.elasticity, 0.75f);
    EXPECT_EQ(pair->fixtures[1]->center, engine::Vec2(3, 4));
    // Radius 2 gives 4 and the centre (3, 4) gives 3² + 4² = 25, so the moment is 1.5 * 29 = 43.5.
    // Leaving out the centre would give only 6.
    EXPECT_NEAR(pair->fixtures[1]->momentum, 1.5f * (4 + 25), 1e-4);
    // The body's moment is the plain sum over its fixtures, 0.333 + 43.5 = 43.833, since each one
    // is already taken about the same origin.
    EXPECT_NEAR(pair->momentum, 0.5f * 8 / 12 + 1.5f * 29, 1e-4);

    // Two polygons share the fixture's mass by area (4 and 12 of 16).
    const auto* split = cache->getBodyDef("split");
    ASSERT_NE(split, nullptr);
    const auto& fx = *split->fixtures[0];
    ASSERT_EQ(fx.polygons.size(), 2u);
    EXPECT_FLOAT_EQ(fx.area, 16.0f);
    // The fixture's mass is 2, so the first polygon gets 2 * 4 / 16 = 0.5 and the second 2 * 12 /
    // 16 = 1.5.
    EXPECT_FLOAT_EQ(fx.polygons[0]->mass, 0.5f);
    EXPECT_FLOAT_EQ(fx.polygons[1]->mass, 1.5f);
    EXPECT_EQ(fx.polygons[1]->numVertices, 4);
    // A 4 x 3 rectangle centred on (3, 0.5): m (w² + h²) / 12 + m |c|².
    EXPECT_NEAR(fx.polygons[1]->momentum, 1.5f * (25.0f / 12 + 9.25f), 1e-4);
    EXPECT_NEAR(split->momentum, 0.5f * 8 / 12 + 1.5f * (25.0f / 12 + 9.25f), 1e-4);
}

TEST_F(ShapeCacheTest, EmptyPolygonListHasNoAreaMomentOrShapes) {
    ASSERT_TRUE(cache->addBodysWithFile(fixture("bodies.plist")));
    const auto* empty = cache->getBodyDef("empty");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->fixtures.size(), 1u);
    // Mass is shared out by area, and here the total area is 0. The exact comparisons also fail on
    // NaN, so they catch a 0 / 0 in that sharing.
    EXPECT_EQ(empty->fixtures[0]->area, 0.0f);
    EXPECT_EQ(empty->fixtures[0]->momentum, 0.0f);
    EXPECT_EQ(empty->momentum, 0.0f);
    // A definition without polygons is still a valid one: the request gives a body, only with no
    // shapes on it.
    auto body = cache->getPhysicsBodyByName("empty");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->getShapes().empty());
}

TEST_F(ShapeCacheTest, BuiltBodyCarriesMassMomentOffsetAndMaterials) {
    ASSERT_TRUE(cache->addBodysWithFile(fixture("bodies.plist")));
    auto body = cache->getPhysicsBodyByName("pair");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isDynamic());
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
    // The same 43.833 as in the definition, so building the body must hand over the computed
    // moment and not add to it from the shapes.
    EXPECT_NEAR(body->getMoment(), 0.5f * 8 / 12 + 1.5f * 29, 1e-4);
    EXPECT_EQ(body->getPositionOffset(), engine::Vec2(-12.5f, 4));
    ASSERT_EQ(body->getShapes().size(), 2u);

    // Shapes come in the order of the definition's fixtures: the square first, the circle second.
    auto* poly = body->getShapes()[0].get();
    EXPECT_EQ(poly->getType(), engine::PhysicsShape::Type::Polygon);
    EXPECT_EQ(poly->getPoints().size(), 4u);
    // Mass and moment are set on the body from the definition. A density of 0 keeps the shape from
    // standing for mass of its own through its area.
    EXPECT_EQ(poly->getDensity(), 0.0f);
    EXPECT_FLOAT_EQ(poly->getMaterial().restitution, 0.75f);
    EXPECT_FLOAT_EQ(poly->getMaterial().friction, 0.25f);
    EXPECT_EQ(poly->getGroup(), -2);

    auto* circle = body->getShapes()[1].get();
    EXPECT_EQ(circle->getType(), engine::PhysicsShape::Type::Circle);
    EXPECT_FLOAT_EQ(circle->getRadius(), 2.0f);
    EXPECT_EQ(circle->getOffset(), engine::Vec2(3, 4));

    // Every request is a new body with shapes of its own, equal to the first's.
    auto again = cache->getPhysicsBodyByName("pair");
    EXPECT_NE(again.get(), body.get());
    ASSERT_EQ(again->getShapes().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto* a = body->getShapes()[i].get();
        const auto* b = again->getShapes()[i].get();
        EXPECT_NE(a, b);
        // Each shape points back to the body that owns it. Sharing shapes between two bodies would
        // leave one of them with shapes that name the other.
        EXPECT_EQ(b->getBody(), again.get());
        EXPECT_EQ(b->getType(), a->getType());
        EXPECT_EQ(b->getPoints(), a->getPoints());
        EXPECT_EQ(b->getOffset(), a->getOffset());
        EXPECT_EQ(b->getRadius(), a->getRadius());
        // Exact equality is fair even for floats here, because both bodies are built from the same
        // stored definition by the same steps.
        EXPECT_EQ(b->getArea(), a->getArea());
        EXPECT_EQ(b->getGroup(), a->getGroup());
        EXPECT_EQ(b->getMaterial().friction, a->getMaterial().friction);
        EXPECT_EQ(b->getMaterial().restitution, a->getMaterial().restitution);
    }
    EXPECT_EQ(again->getMass(), body->getMass());
    EXPECT_EQ(again->getMoment(), body->getMoment());
    // An unknown name gives an empty pointer, so callers have to test the result before using it.
    EXPECT_FALSE(cache->getPhysicsBodyByName("nobody"));
}

TEST_F(ShapeCacheTest, LaterFileReplacesAndRemovalForgetsOnlyItsNames) {
    ASSERT_TRUE(cache->addBodysWithFile(fixture("ring_a.plist")));
    ASSERT_TRUE(cache->addBodysWithFile(fixture("ring_b.plist")));
    ASSERT_NE(cache->getBodyDef("ring"), nullptr);
    // This is the anchor from ring_b, the file loaded last; a name that is already known is
    // overwritten, not kept or merged.
    EXPECT_EQ(cache->getBodyDef("ring")->anchorPoint, engine::Vec2(-30, -40));
    EXPECT_NE(cache->getBodyDef("onlyA"), nullptr);

    ASSERT_TRUE(cache->removeBodysWithFile(fixture("ring_b.plist")));
    // Removal goes by the names in the file. The replaced definition was not kept, so "ring" is
    // gone altogether and does not fall back to an earlier one.
    EXPECT_EQ(cache->getBodyDef("ring"), nullptr);
    EXPECT_NE(cache->getBodyDef("onlyA"), nullptr);

    EXPECT_TRUE(cache->removeAllBodys());
    EXPECT_EQ(cache->size(), 0u);
}

TEST_F(ShapeCacheTest, MalformedOrMissingFileAddsNothing) {
    std::vector<std::string> warnings;
    engine::log::setSink([&](engine::LogLevel level, const std::string& tag, const std::string& message) {
        // Only warnings and worse under the cache's own tag are collected, so log lines from other
        // parts of the engine cannot affect the checks.
        if (level >= engine::LogLevel::Warn && tag == "shapecache") warnings.push_back(message);
    });
    // "nogroup" lacks its group; "fine" in the same file is not taken either.
    EXPECT_FALSE(cache->addBodysWithFile(fixture("missing_key.plist")));
    // A missing key refuses the file as a whole, unlike a number out of range, which costs only
    // the body that holds it.
    EXPECT_EQ(cache->size(), 0u);
    EXPECT_FALSE(cache->getPhysicsBodyByName("fine"));
    // Must stop the test when nothing was logged, since front() on an empty vector is undefined.
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("group"), std::string::npos) << warnings.front();

    EXPECT_FALSE(cache->addBodysWithFile(fixture("no-such-file.plist")));
    EXPECT_EQ(cache->size(), 0u);
}

// A body file of two bodies: "good", and "bad" built from the given pieces.
std::string twoBodies(const std::string& anchor, const std::string& mass, const std::string& friction,
                      const std::string& elasticity, const std::string& shape) {
    // Both bodies go through the same text, so they differ only in the arguments. The shape piece
    // must bring its own fixture_type and the data for it, as it is pasted straight into the
    // fixture's dict.
    auto body = [](const std::string& name, const std::string& anchor, const std::string& mass,
                   const std::string& friction, const std::string& elasticity, const std::string& shape) {
        return "<key>" + name + "</key><dict><key>anchorpoint</key><string>" + anchor +
               "</string><key>fixtures</key><array><dict>"
               "<key>friction</key><real>" +
               friction + "</real><key>elasticity</key><real>" + elasticity + "</real><key>mass</key><real>" +
               mass +
               "</real><key>surface_velocity</key><string>{0,0}</string>"
               "<key>layers</key><integer>1</integer><key>group</key><integer>0</integer>"
               "<key>collision_type</key><integer>0</integer><key>isSensor</key><false/>" +
               shape + "</dict></array></dict>";
    };
    // The good body's outline, a 2 x 2 square listed clockwise, the direction that gives a
    // positive area.
    const std::string square =
        "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>"
        "<string>{-1,-1}</string><string>{-1,1}</string><string>{1,1}</string><string>{1,-1}</string>"
        "</array></array>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>bodies</key><dict>" +
           body("good", "{0,0}", "1", "0.5", "0.5", square) +
           body("bad", anchor, mass, friction, elasticity, shape) + "</dict></dict></plist>";
}

std::string polygon(const std::string& vertices) {
    // The outer array is the fixture's list of polygons and the inner one a single outline, so the
    // result always has exactly one polygon.
    return "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>" + vertices +
           "</array></array>";
}

// Numbers the physics library would abort on (finite as a double but not as
// a float, huge, negative) leave that body out with a line; the rest loads.
TEST_F(ShapeCacheTest, BodyWithNumbersThePhysicsCannotTakeIsLeftOut) {
    const std::string square = polygon(
        "<string>{-1,-1}</string><string>{-1,1}</string><string>{1,1}</string><string>{1,-1}</string>");
    // The largest float is about 3.4e38, so a radius of 1e39 is finite when read as a double and
    // becomes infinite once narrowed.
    const std::string circle =
        "<key>fixture_type</key><string>CIRCLE</string><key>circle</key><dict>"
        "<key>radius</key><real>1e39</real><key>position</key><string>{0,0}</string></dict>";
    // Each row spoils one value and leaves the rest acceptable, so a refusal can only come from
    // that value. The 1e33 rows still fit in a float, which shows that being finite is not enough.
    // In "not convex" the point (2,2) lies inside the line from (0,10) to (10,0) and makes a
    // notch; "repeated point" has only two distinct corners and so no area.
    struct Case {
        const char* name;
        std::string anchor = "{0,0}", mass = "1", friction = "0.5", elasticity = "0.5", shape;
    } cases[] = {
        {"mass 1e39", "{0,0}", "1e39", "0.5", "0.5", square},
        {"negative mass", "{0,0}", "-2", "0.5", "0.5", square},
        {"anchor 1e33", "{1e33,0}", "1", "0.5", "0.5", square},
        {"anchor 1e39", "{0,1e39}", "1", "0.5", "0.5", square},
        {"negative friction", "{0,0}", "1", "-0.1", "0.5", square},
        {"negative elasticity", "{0,0}", "1", "0.5", "-3", square},
        {"friction 1e39", "{0,0}", "1", "1e39", "0.5", square},
        {"vertex 1e39", "{0,0}", "1", "0.5", "0.5",
         polygon("<string>{1e39,-1}</string><string>{-1,1}</string><string>{1,1}</string>")},
        {"vertex 1e33", "{0,0}", "1", "0.5", "0.5",
         polygon("<string>{-1,-1}</string><string>{-1,1e33}</string><string>{1,1}</string>")},
        {"two points", "{0,0}", "1", "0.5", "0.5", polygon("<string>{-1,-1}</string><string>{1,1}</string>")},
        {"repeated point", "{0,0}", "1", "0.5", "0.5",
         polygon("<string>{-1,-1}</string><string>{1,1}</string><string>{1,1}</string>")},
        {"not convex", "{0,0}", "1", "0.5", "0.5",
         polygon(
             "<string>{0,0}</string><string>{0,10}</string><string>{2,2}</string><string>{10,0}</string>")},
        {"circle radius 1e39", "{0,0}", "1", "0.5", "0.5", circle},
    };
    // The process id keeps test runs going on at the same time from writing over each other's
    // file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("trihop-bodies-" + std::to_string(getpid()) + ".plist"))
            .string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each row, with a sink bound to it, so the count below covers this row's
        // load alone.
        std::vector<std::string> warnings;
        engine::log::setSink([&](engine::LogLevel level, const std::string& tag, const std::string& message) {
            if (level >= engine::LogLevel::Warn && tag == "shapecache") warnings.push_back(message);
        });
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the cache reads the file. Opening it also clears the text of the row before.
        std::ofstream(file) << twoBodies(c.anchor, c.mass, c.friction, c.elasticity, c.shape);
        // Without this, "good" from the row before would still be there and could hide a load that
        // added nothing.
        cache->removeAllBodys();
        // Refusing one body does not make the load fail; false is kept for a file that cannot be
        // taken at all.
        EXPECT_TRUE(cache->addBodysWithFile(file));
        EXPECT_EQ(cache->getBodyNames(), std::vector<std::string>{"good"});
        // Exactly one line per refused body: none would hide the loss, and a second would mean
        // that the good body drew a complaint too.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("body \"bad\" refused"), std::string::npos) << warnings[0];
        EXPECT_NE(cache->getPhysicsBodyByName("good"), nullptr);
    }
    std::remove(file.c_str());
    // The last sink refers to a list that ended with the loop, so it is dropped before anything
    // else logs.
    engine::log::reset();
}

TEST_F(ShapeCacheTest, PointText) {
    struct Case {
        const char* text;
        bool ok;
        engine::Vec2 p;
    };
    // Blanks inside the braces, a leading plus and an exponent are accepted, so "+4e1" reads as
    // 40. Both braces, the comma, two finite numbers and nothing after the closing brace are
    // required.
    const Case cases[] = {
        {"{12.5,-3}", true, {12.5f, -3}},
        {"{ 1 , 2 }", true, {1, 2}},
        {"{-0.25,+4e1}", true, {-0.25f, 40}},
        {"12.5,-3", false, {}},
        {"{1,2", false, {}},
        {"{1;2}", false, {}},
        {"{1,2}x", false, {}},
        {"{nan,0}", false, {}},
        {"{}", false, {}},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a parse that reports success without writing the
        // point is caught. What the point holds after a failure is not checked.
        engine::Vec2 p(99, 99);
        EXPECT_EQ(PEShapeCache::parsePoint(c.text, p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p, c.p) << c.text;
        }
    }
}

// The generated body files hold every name the launcher asks for, each
// outline builds into at least one shape, and each outline lies on its
// picture (the anchor point moves it from the picture's corner to its centre).
TEST_F(ShapeCacheTest, GeneratedFilesDefineEveryLaunchedBody) {
    ASSERT_TRUE(cache->addBodysWithFile("multiple.plist"));
    ASSERT_TRUE(cache->addBodysWithFile("multiple2.plist"));
    const auto launched = launchedBodiesAndPictures();
    // Guards the loop below: a table that came back short would otherwise pass with fewer bodies
    // checked. Adding a launch type means changing this number.
    ASSERT_EQ(launched.size(), 18u);
    for (const auto& [name, picture] : launched) {
        SCOPED_TRACE(name);
        const auto* def = cache->getBodyDef(name);
        ASSERT_NE(def, nullptr);
        // The body is dynamic, and a moving body needs a mass and a moment above zero.
        EXPECT_GT(def->mass, 0.0f);
        EXPECT_GT(def->momentum, 0.0f);
        auto body = cache->getPhysicsBodyByName(name);
        ASSERT_TRUE(body);
        ASSERT_FALSE(body->getShapes().empty());

        auto sprite = engine::Sprite::create(picture);
        ASSERT_TRUE(sprite);
        engine::Size size = sprite->getContentSize();
        engine::Vec2 off = body->getPositionOffset();
        // Lets an outline reach one unit past the picture's edge, for rounding in the generated
        // points.
        const float slack = 1.0f;
        for (const auto& shape : body->getShapes()) {
            std::vector<engine::Vec2> pts = shape->getPoints();
            if (shape->getType() == engine::PhysicsShape::Type::Circle) {
                float r = shape->getRadius();
                // A circle has no points to test, so two opposite corners of its bounding box
                // stand in. If both lie within the limits, which are the same on either side of
                // the centre, the whole circle does.
                pts = {shape->getOffset() + engine::Vec2(-r, -r), shape->getOffset() + engine::Vec2(r, r)};
            }
            for (auto p : pts) {
                // With an offset of (-12.5, 4), the point (3, 4) becomes (-9.5, 8). For a picture
                // 40 wide, |x| = 9.5 is then held against 20 + 1. Testing corners is enough, as a
                // straight edge between two points inside a rectangle stays inside it.
                engine::Vec2 q = p + off;  // relative to the picture's centre
                EXPECT_LE(std::fabs(q.x), size.width / 2 + slack);
                EXPECT_LE(std::fabs(q.y), size.height / 2 + slack);
            }
        }
    }
}

}  // namespace
