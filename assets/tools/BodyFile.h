// Reads a physics body definition file (the property-list layout of
// multiple.plist) strictly: any missing key or wrong type is an error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace assetkit {

struct Point {
    double x = 0, y = 0;
};

struct Fixture {
    std::string type;  // "POLYGON" or "CIRCLE"
    double friction = 0, elasticity = 0, mass = 0;
    Point surfaceVelocity;
    long layers = 0, group = 0, collisionType = 0;
    bool isSensor = false;
    std::vector<std::vector<Point>> polygons;  // POLYGON
    double radius = 0;                         // CIRCLE
    Point position;                            // CIRCLE
};

struct Body {
    Point anchor;
    std::vector<Fixture> fixtures;
};

struct BodyFile {
    long format = 0;
    std::map<std::string, Body> bodies;
};

// "{x,y}" as the engine writes points.
std::optional<Point> parsePoint(const std::string& text);

// The file's bodies, or no value with the reason in `error`.
std::optional<BodyFile> readBodyFile(const std::string& path, std::string& error);

}  // namespace assetkit
