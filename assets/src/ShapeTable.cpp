#include "assets/src/ShapeTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "assets/src/Stage.h"

namespace assetgen {
namespace {

constexpr double kMargin = 2.0;  // transparent border around every shape

// Stacks: the name lists column heights in blocks, left to right. The single
// blocks and pillars are one-column stacks. `divisor` is the launch height
// divisor the game uses for that obstacle; it decides how much transparent
// room goes above or below the blocks (see Stage.h).
struct StackShape {
    const char* name;
    const char* columns;
    double block;
    double divisor;
    uint32_t colour;
};

constexpr StackShape kStacks[] = {
    {"small", "1", 46, 1.55, 0xFF6B6B},       {"medsmall", "1", 60, 1.52, 0xFF9F43},
    {"medium", "2", 60, 1.43, 0xFFC93C},      {"large", "3", 60, 1.33, 0x2ED47A},
    {"234", "234", 60, 1.22, 0x4D96FF},       {"121", "121", 60, 1.36, 0xA66BFF},
    {"122222", "122222", 60, 1.24, 0x00C2C7}, {"23", "23", 60, 1.35, 0xFF6FB5},
    {"322", "322", 60, 1.32, 0x9BCB3C},       {"2223", "2223", 60, 1.2, 0x7B6CF6},
    {"34", "34", 60, 1.275, 0xF0653A},        {"22", "22", 60, 1.46, 0x3FC5F0},
    {"33", "33", 60, 1.28, 0xD980FA},
};

ShapeDef makeStack(const StackShape& stack) {
    ShapeDef s;
    s.name = stack.name;
    s.kind = ShapeKind::Stack;
    s.colour = stack.colour;
    std::vector<int> heights;
    for (const char* c = stack.columns; *c; ++c) heights.push_back(*c - '0');
    const double b = stack.block;
    const int maxHeight = *std::max_element(heights.begin(), heights.end());
    const double contentHeight = maxHeight * b;
    s.width = static_cast<int>(heights.size() * b + 2 * kMargin);

    // Room below minus room above so that the visible bottom meets the
    // ground line when the centre passes the character.
    const double centre = stage::centreAtCharacter(stack.divisor, s.width);
    const double ground = stage::groundLine(stage::kPhoneGroundOffset);
    const double d = std::round(2.0 * (ground - centre) + contentHeight);
    const double below = kMargin + std::max(0.0, d);
    const double above = kMargin + std::max(0.0, -d);
    s.height = static_cast<int>(below + contentHeight + above);

    for (size_t col = 0; col < heights.size(); ++col)
        for (int row = 0; row < heights[col]; ++row)
            s.blocks.push_back({kMargin + col * b, below + row * b, b, int(col), row});

    // Outline: neighbouring columns of equal height make one rectangle.
    for (size_t start = 0; start < heights.size();) {
        size_t end = start;
        while (end + 1 < heights.size() && heights[end + 1] == heights[start]) ++end;
        s.polygons.push_back(
            rectangle(kMargin + start * b, below, kMargin + (end + 1) * b, below + heights[start] * b));
        start = end + 1;
    }
    return s;
}

// The hoop. The ball (80 across) must fit between the caps: with b = 130 and
// a tube of 20 the inner rim is 120 from the centre, and caps that start 45
// degrees from the horizontal leave a clear band of about +-85.
RingGeometry ringGeometry() {
    RingGeometry g;
    g.a = 46;
    g.b = 130;
    g.tube = 20;
    g.passAngle = M_PI / 4;
    g.centre = {g.a + g.tube / 2 + kMargin + 1, g.b + g.tube / 2 + kMargin + 1};
    return g;
}

ShapeDef makeRing(ShapeKind kind) {
    ShapeDef s;
    s.kind = kind;
    s.name = kind == ShapeKind::RingFront ? "ring" : "ringback";
    s.colour = 0xFF4D6D;
    s.ring = ringGeometry();
    s.width = static_cast<int>(2 * s.ring.centre.x);
    s.height = static_cast<int>(2 * s.ring.centre.y);
    const double p = s.ring.passAngle;
    if (kind == ShapeKind::RingFront) {
        // Only the caps are solid: the ball passes between them.
        s.polygons = ringPieces(s.ring, p, M_PI - p, 10);
        auto bottom = ringPieces(s.ring, M_PI + p, 2 * M_PI - p, 10);
        s.polygons.insert(s.polygons.end(), bottom.begin(), bottom.end());
    } else {
        s.polygons = ringPieces(s.ring, M_PI - p, M_PI + p, 8);
    }
    return s;
}

ShapeDef makeCoin() {
    ShapeDef s;
    s.name = "menuCoin";
    s.kind = ShapeKind::Coin;
    s.width = s.height = 46;
    s.colour = 0xFFC531;
    s.circles.push_back({{23, 23}, 21});
    return s;
}

ShapeDef makeKey() {
    ShapeDef s;
    s.name = "menuKey";
    s.kind = ShapeKind::Key;
    s.width = 66;
    s.height = 40;
    s.colour = 0xFFC531;
    s.key.bow = {{18, 20}, 15};
    s.key.shaft = rectangle(30, 16, 63, 25);
    s.key.teeth = {rectangle(46, 6, 52, 16), rectangle(56, 8, 63, 16)};
    s.circles.push_back(s.key.bow);
    s.polygons.push_back(s.key.shaft);
    s.polygons.insert(s.polygons.end(), s.key.teeth.begin(), s.key.teeth.end());
    return s;
}

std::vector<ShapeDef> buildTable() {
    std::vector<ShapeDef> table;
    for (const auto& stack : kStacks) table.push_back(makeStack(stack));
    table.push_back(makeRing(ShapeKind::RingFront));
    table.push_back(makeRing(ShapeKind::RingBack));
    table.push_back(makeCoin());
    table.push_back(makeKey());
    return table;
}

Vec onEllipse(const RingGeometry& g, double radiusOffset, double angle) {
    return {g.centre.x + (g.a + radiusOffset) * std::cos(angle),
            g.centre.y + (g.b + radiusOffset) * std::sin(angle)};
}

}  // namespace

std::vector<Polygon> ringPieces(const RingGeometry& g, double from, double to, int steps) {
    std::vector<Polygon> pieces;
    const double half = g.tube / 2;
    for (int i = 0; i < steps; ++i) {
        const double t0 = from + (to - from) * i / steps;
        const double t1 = from + (to - from) * (i + 1) / steps;
        // Going from t0 to t1 counter-clockwise along the outer edge and back
        // along the inner one; listed in reverse to be clockwise.
        Polygon quad = {onEllipse(g, -half, t0), onEllipse(g, -half, t1), onEllipse(g, half, t1),
                        onEllipse(g, half, t0)};
        if (clockwiseArea(quad) < 0) std::reverse(quad.begin(), quad.end());
        pieces.push_back(quad);
    }
    return pieces;
}

const std::vector<ShapeDef>& shapeTable() {
    static const std::vector<ShapeDef> table = buildTable();
    return table;
}

const ShapeDef& shapeNamed(std::string_view name) {
    for (const auto& s : shapeTable())
        if (s.name == name) return s;
    throw std::out_of_range("no shape named " + std::string(name));
}

}  // namespace assetgen
