// The physics body definition files, multiple.plist and multiple2.plist,
// made from the shape table so that every outline matches its picture.
//
// Coordinates: each outline is in its picture's own pixels, origin at the
// picture's lower-left corner, y up. A body sits at its node's position, the
// picture's centre, plus its position offset; the "anchorpoint" (which the
// body cache uses as that offset) is therefore minus half the picture size,
// so that the outline lands on the picture.
#include <cmath>
#include <string>
#include <vector>

#include "assets/src/Output.h"
#include "assets/src/Plist.h"
#include "assets/src/ShapeTable.h"

namespace assetgen {
namespace {

constexpr double kFriction = 0.5;
constexpr double kElasticity = 0.5;
constexpr double kBodyMass = 1.0;  // shared among the fixtures by area

double areaOf(const ShapeDef& s) {
    double a = 0;
    for (const auto& p : s.polygons) a += clockwiseArea(p);
    for (const auto& c : s.circles) a += M_PI * c.radius * c.radius;
    return a;
}

plist_t newFixture(plist_t fixtures, double mass, const char* type) {
    plist_t f = plist_new_dict();
    plist::setReal(f, "friction", kFriction);
    plist::setReal(f, "elasticity", kElasticity);
    plist::setReal(f, "mass", mass);
    plist::set(f, "surface_velocity", "{0,0}");
    plist::setInt(f, "layers", 1);
    plist::setInt(f, "group", 0);
    plist::setInt(f, "collision_type", 0);
    plist::setBool(f, "isSensor", false);
    plist::set(f, "fixture_type", type);
    plist_array_append_item(fixtures, f);
    return f;
}

void addBody(plist_t bodies, const ShapeDef& s) {
    plist_t body = plist::addDict(bodies, s.name.c_str());
    plist::set(body, "anchorpoint", plist::pointText({-s.width / 2.0, -s.height / 2.0}));
    plist_t fixtures = plist::addArray(body, "fixtures");
    const double total = areaOf(s);
    auto massOf = [&](double area) { return std::round(kBodyMass * area / total * 10000) / 10000; };

    for (const auto& c : s.circles) {
        plist_t f = newFixture(fixtures, massOf(M_PI * c.radius * c.radius), "CIRCLE");
        plist_t circle = plist::addDict(f, "circle");
        plist::setReal(circle, "radius", c.radius);
        plist::set(circle, "position", plist::pointText(c.centre));
    }
    if (!s.polygons.empty()) {
        double area = 0;
        for (const auto& p : s.polygons) area += clockwiseArea(p);
        plist_t f = newFixture(fixtures, massOf(area), "POLYGON");
        plist_t polygons = plist::addArray(f, "polygons");
        for (const auto& p : s.polygons) {
            plist_t vertices = plist_new_array();
            for (const auto& v : p)
                plist_array_append_item(vertices, plist_new_string(plist::pointText(v).c_str()));
            plist_array_append_item(polygons, vertices);
        }
    }
}

std::string bodyFile(const std::vector<std::string>& names) {
    plist::Tree tree;
    plist_t metadata = plist::addDict(tree.root(), "metadata");
    plist::setInt(metadata, "format", 1);
    plist_t bodies = plist::addDict(tree.root(), "bodies");
    for (const auto& n : names) addBody(bodies, shapeNamed(n));
    return tree.xml();
}

}  // namespace

void addBodyJobs(Jobs& jobs) {
    // The obstacles in the first file; the ring halves, coin and key in the
    // second. The ring is in both: the file loaded last wins, and both carry
    // the same outline.
    jobs.push_back({"multiple.plist", [](Output& out) {
                        out.writeText("multiple.plist",
                                      bodyFile({"small", "medsmall", "medium", "large", "234", "121",
                                                "122222", "23", "322", "2223", "34", "22", "33", "ring"}));
                    }});
    jobs.push_back(
        {"multiple2.plist", [](Output& out) {
             out.writeText("multiple2.plist", bodyFile({"ring", "ringback", "menuCoin", "menuKey"}));
         }});
}

}  // namespace assetgen
