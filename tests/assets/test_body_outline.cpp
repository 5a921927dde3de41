// The physics outlines in multiple.plist and multiple2.plist against their
// pictures: every body the launcher asks for is defined, polygons are the
// convex clockwise pieces the physics engine needs, each outline lies on its
// picture and covers what is drawn, and the ring lets the ball through.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "assets/tools/BodyFile.h"
#include "assets/tools/ImageFile.h"

using assetkit::Body;
using assetkit::BodyFile;
using assetkit::Image;
using assetkit::Point;

namespace {

const std::string kResources = TRIHOP_TEST_RESOURCE_DIR;

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool convexClockwise(const std::vector<Point>& p) {
    if (p.size() < 3) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) > 1e-9) return false;  // a left turn
    return true;
}

bool inside(const std::vector<Point>& poly, Point q) {
    for (size_t i = 0; i < poly.size(); ++i)
        if (cross(poly[i], poly[(i + 1) % poly.size()], q) > 0) return false;
    return true;
}

bool insideBody(const Body& body, Point q) {
    for (const auto& f : body.fixtures) {
        for (const auto& p : f.polygons)
            if (inside(p, q)) return true;
        if (f.type == "CIRCLE" && std::hypot(q.x - f.position.x, q.y - f.position.y) <= f.radius) return true;
    }
    return false;
}

// The horizontal band around the picture's centre that no polygon reaches.
std::pair<double, double> freeBand(const Body& body, double centreY) {
    double below = -1e9, above = 1e9;
    for (const auto& f : body.fixtures)
        for (const auto& p : f.polygons) {
            double lo = 1e9, hi = -1e9;
            for (auto v : p) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
            if (lo >= centreY)
                above = std::min(above, lo);
            else if (hi <= centreY)
                below = std::max(below, hi);
            else
                return {centreY, centreY};  // a piece crosses the centre line
        }
    return {below, above};
}

class BodyOutlines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"multiple.plist", "multiple2.plist"}) {
            std::string error;
            auto file = assetkit::readBodyFile(kResources + "/" + name, error);
            ASSERT_TRUE(file) << error;
            files_[name] = *file;
        }
    }
    static std::map<std::string, BodyFile> files_;
};
std::map<std::string, BodyFile> BodyOutlines::files_;

}  // namespace

TEST(BodyFileReader, RejectsFixturesWithMissingKeysAndBadPoints) {
    EXPECT_FALSE(assetkit::parsePoint("{1,2"));
    EXPECT_FALSE(assetkit::parsePoint("{a,2}"));
    EXPECT_FALSE(assetkit::parsePoint("{,}"));
    auto p = assetkit::parsePoint("{12.5,-3}");
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x, 12.5);
    EXPECT_DOUBLE_EQ(p->y, -3);

    const std::string path = ::testing::TempDir() + "/bad-body.plist";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
        <key>metadata</key><dict><key>format</key><integer>1</integer></dict>
        <key>bodies</key><dict><key>small</key><dict><key>anchorpoint</key><string>{0,0}</string>
        <key>fixtures</key><array><dict><key>friction</key><real>0.5</real></dict></array></dict></dict>
        </dict></plist>)",
               f);
    std::fclose(f);
    std::string error;
    EXPECT_FALSE(assetkit::readBodyFile(path, error));
    EXPECT_NE(error.find("elasticity"), std::string::npos) << error;
}

TEST_F(BodyOutlines, DefineEveryBodyTheGameAsksFor) {
    std::map<std::string, const Body*> effective;  // the file loaded last wins
    for (const char* file : {"multiple.plist", "multiple2.plist"}) {
        EXPECT_EQ(files_[file].format, 1) << file;
        for (auto& [name, body] : files_[file].bodies) effective[name] = &body;
    }
    for (const char* name : {"small", "medsmall", "medium", "large", "234", "121", "122222", "23", "322",
                             "2223", "34", "22", "33", "ring", "ringback", "menuCoin", "menuKey"})
        EXPECT_TRUE(effective.count(name)) << name;

    int shared = 0;
    for (auto& [name, body] : files_["multiple.plist"].bodies) {
        auto other = files_["multiple2.plist"].bodies.find(name);
        if (other == files_["multiple2.plist"].bodies.end()) continue;
        ++shared;
        // Both files must agree, whichever of them is loaded last.
        ASSERT_EQ(body.fixtures.size(), other->second.fixtures.size()) << name;
        for (size_t i = 0; i < body.fixtures.size(); ++i)
            EXPECT_EQ(body.fixtures[i].polygons.size(), other->second.fixtures[i].polygons.size()) << name;
    }
    EXPECT_GE(shared, 1) << "at least one body is defined in both files";
}

TEST_F(BodyOutlines, PolygonsAreConvexClockwiseAndMassesAddUp) {
    for (auto& [file, contents] : files_)
        for (auto& [name, body] : contents.bodies) {
            double mass = 0;
            for (const auto& f : body.fixtures) {
                mass += f.mass;
                EXPECT_GT(f.mass, 0) << file << " " << name;
                if (f.type == "POLYGON") {
                    EXPECT_FALSE(f.polygons.empty()) << name;
                }
                for (const auto& p : f.polygons) EXPECT_TRUE(convexClockwise(p)) << file << " " << name;
                if (f.type == "CIRCLE") {
                    EXPECT_GT(f.radius, 0) << name;
                }
            }
            EXPECT_NEAR(mass, 1.0, 1e-3) << file << " " << name;
        }
}

TEST_F(BodyOutlines, EachOutlineLiesOnItsPictureAndCoversIt) {
    const Image holder = Image::load(kResources + "/ball-invisible.png");
    ASSERT_TRUE(holder.valid());
    const double ballRadius = holder.width() / 2.0;

    for (auto& [file, contents] : files_)
        for (auto& [name, body] : contents.bodies) {
            SCOPED_TRACE(file + " " + name);
            const Image pic = Image::load(kResources + "/" + name + ".png");
            ASSERT_TRUE(pic.valid());
            const double w = pic.width(), h = pic.height();
            // The body's offset from the node (the picture's centre) puts the
            // outline's origin on the picture's lower-left corner.
            EXPECT_DOUBLE_EQ(body.anchor.x, -w / 2);
            EXPECT_DOUBLE_EQ(body.anchor.y, -h / 2);
            for (const auto& f : body.fixtures) {
                for (const auto& p : f.polygons)
                    for (auto v : p) {
                        EXPECT_TRUE(v.x >= 0 && v.x <= w && v.y >= 0 && v.y <= h) << v.x << "," << v.y;
                    }
                if (f.type == "CIRCLE") {
                    EXPECT_GE(f.position.x - f.radius, 0);
                    EXPECT_LE(f.position.x + f.radius, w);
                    EXPECT_GE(f.position.y - f.radius, 0);
                    EXPECT_LE(f.position.y + f.radius, h);
                }
            }

            // The ring's caps must leave a band the ball fits through; what
            // is drawn inside that band is the hoop's side, which the ball
            // passes in front of or behind.
            double bandLo = h, bandHi = 0;
            if (name == "ring") {
                const Point centre{w / 2, h / 2};
                EXPECT_FALSE(insideBody(body, centre)) << "the hoop's hole is closed";
                auto [lo, hi] = freeBand(body, centre.y);
                EXPECT_GE(hi - lo, 2 * ballRadius + 20) << "the ball does not fit between the caps";
                bandLo = lo, bandHi = hi;
            }

            long opaque = 0, opaqueCovered = 0, covered = 0, coveredClear = 0;
            for (int row = 0; row < pic.height(); ++row)
                for (int col = 0; col < pic.width(); ++col) {
                    const Point q{col + 0.5, h - row - 0.5};
                    const bool in = insideBody(body, q);
                    const bool solid = pic.alpha(col, row) >= 128;
                    const bool counted = q.y <= bandLo || q.y >= bandHi;
                    if (solid && counted) ++opaque, opaqueCovered += in;
                    if (in) ++covered, coveredClear += pic.alpha(col, row) < 16;
                }
            ASSERT_GT(opaque, 0);
            EXPECT_GE(double(opaqueCovered) / opaque, 0.85) << "the outline misses what is drawn";
            EXPECT_LE(double(coveredClear) / covered, 0.06) << "the outline covers empty space";
        }
}
