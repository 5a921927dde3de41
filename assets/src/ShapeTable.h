// The one table of obstacle, ring, coin and key shapes. Both the pictures
// (Obstacles.cpp) and the collision outlines (Bodies.cpp) are made from the
// entries here, so a picture and its outline can never disagree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/src/Geometry.h"

namespace assetgen {

enum class ShapeKind { Stack, RingFront, RingBack, Coin, Key };

// One square block of a stack; lower-left corner, y up.
struct Block {
    double x = 0, y = 0, size = 0;
    int column = 0, row = 0;
};

// The hoop: an ellipse of tube centre-line semi-axes (a, b) and tube width
// `tube`, centred on the picture. The front picture is the rim except the
// far side; the far side (left arc within +-passAngle of the horizontal) is
// the back picture. The ball passes through the band between the caps.
struct RingGeometry {
    Vec centre;
    double a = 0, b = 0, tube = 0;
    double passAngle = 0;  // radians; the caps start this far from the horizontal
};

// The golden key: a round bow, a shaft, two teeth hanging down.
struct KeyGeometry {
    Circle bow;
    Polygon shaft;
    std::vector<Polygon> teeth;
};

struct ShapeDef {
    std::string name;  // body name; the picture is name + ".png"
    ShapeKind kind = ShapeKind::Stack;
    int width = 0, height = 0;      // picture size, pixels = design units
    std::vector<Polygon> polygons;  // collision outline: convex, clockwise
    std::vector<Circle> circles;
    // What the drawing needs beyond the outline.
    std::vector<Block> blocks;
    uint32_t colour = 0;
    RingGeometry ring;
    KeyGeometry key;
};

const std::vector<ShapeDef>& shapeTable();
const ShapeDef& shapeNamed(std::string_view name);

// Ring outline pieces for the parametric angle range [from, to] (radians),
// split into quads between the tube's outer and inner edges.
std::vector<Polygon> ringPieces(const RingGeometry& g, double from, double to, int steps);

}  // namespace assetgen
