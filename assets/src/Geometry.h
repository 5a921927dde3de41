// Small 2-D geometry for outlines: points, convex polygons, circles.
// Outline coordinates are picture pixels with the origin at the picture's
// lower-left corner and y pointing up (the game's design units).
#pragma once

#include <cmath>
#include <vector>

namespace assetgen {

struct Vec {
    double x = 0, y = 0;
};

inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
inline double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

// A convex polygon, vertices in clockwise order (y up).
using Polygon = std::vector<Vec>;

struct Circle {
    Vec centre;
    double radius = 0;
};

// Signed area, positive for clockwise vertex lists (y up).
inline double clockwiseArea(const Polygon& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += cross(p[(i + 1) % p.size()], p[i]);
    return a / 2.0;
}

// Axis-aligned rectangle as a clockwise polygon.
inline Polygon rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Regular polygon around a circle, clockwise, circumscribing it so that the
// outline never cuts into the drawn disc.
inline Polygon circumscribedPolygon(Circle c, int sides) {
    Polygon p;
    const double r = c.radius / std::cos(M_PI / sides);
    for (int i = 0; i < sides; ++i) {
        const double a = -2.0 * M_PI * (i + 0.5) / sides;  // negative: clockwise
        p.push_back({c.centre.x + r * std::cos(a), c.centre.y + r * std::sin(a)});
    }
    return p;
}

}  // namespace assetgen
