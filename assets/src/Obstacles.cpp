// Obstacle, ring, coin and key pictures, drawn from the shape table.
#include <cmath>

#include "assets/src/Art.h"
#include "assets/src/Output.h"

namespace assetgen {
namespace {

// Corner radius of a block of side 60; drawBlock scales it with the side, so a block of side 30
// gets 4.
constexpr double kBlockCorner = 8;

// Table blocks are placed by their lower-left corner with y up, while drawBlock wants the
// upper-left corner with y down, hence height - y - size. In a picture 120 high, a block of size
// 60 at y 0 starts at 60 and ends on the bottom edge.
void drawStack(cairo_t* cr, const ShapeDef& s) {
    const Colour base = rgb(s.colour);
    for (const auto& b : s.blocks) {
        // Alternate the shade a little so that single blocks read in a stack.
        const bool odd = (b.row + b.column) % 2;
        // Side neighbours differ by one in row or column, so they get different shades: row 1,
        // column 2 sums to 3 and is the lighter one.
        const Colour c = odd ? lighter(base, 0.12) : base;
        drawBlock(cr, b.x, s.height - b.y - b.size, b.size, c);
    }
}

// A point of the hoop's tube edge, in Cairo coordinates of the picture.
void ringPoint(const ShapeDef& s, double radiusOffset, double angle, double& x, double& y) {
    const RingGeometry& g = s.ring;
    // The offset is added to both half-axes, so zero gives the middle of the tube, a positive
    // value its outer side and a negative one its inner side. Subtracting from the height makes
    // angles grow anticlockwise on screen: 0 is the right side, pi / 2 the top.
    x = g.centre.x + (g.a + radiusOffset) * std::cos(angle);
    y = s.height - (g.centre.y + (g.b + radiusOffset) * std::sin(angle));
}

// Leaves a closed path for the caller to fill. It walks the outer edge from `from` to `to` and the
// inner edge back again; running both in the same direction would make the outline cross itself.
void ringBand(cairo_t* cr, const ShapeDef& s, double from, double to, double inner, double outer) {
    // One straight piece for about two degrees: 45 degrees give 22 pieces. Very short bands still
    // get 4.
    const int steps = std::max(4, int(std::abs(to - from) / (M_PI / 90)));
    double x, y;
    cairo_new_path(cr);
    for (int i = 0; i <= steps; ++i) {
        ringPoint(s, outer, from + (to - from) * i / steps, x, y);
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    for (int i = steps; i >= 0; --i) {
        ringPoint(s, inner, from + (to - from) * i / steps, x, y);
        cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// The hoop's tube between two angles: red and white stripes, a dark edge,
// a highlight along the outer side. `shade` darkens the far side.
void drawRingArc(cairo_t* cr, const ShapeDef& s, double from, double to, double shade) {
    const double half = s.ring.tube / 2;
    const Colour red = darker(rgb(s.colour), shade), white = darker(rgb(0xFFF4E6), shade);
    const Colour edge = darker(rgb(0x8A1538), shade * 0.5);
    // The dark band spans the full tube. The stripes laid over it stop 2 pixels short on both
    // sides, and what remains visible is the edge. The cut ends get no dark line, so the front and
    // back pictures join without a seam mark.
    ringBand(cr, s, from, to, -half, half);
    setColour(cr, edge);
    cairo_fill(cr);
    // Stripes at fixed angles, so that front and back line up.
    const int stripes = 20;
    for (int k = 0; k < stripes; ++k) {
        const double a0 = 2 * M_PI * k / stripes, a1 = 2 * M_PI * (k + 1) / stripes;
        // Stripe angles run from 0 to a full turn, but an arc may begin below 0, so the stripe is
        // also tried one turn earlier and later. For an arc from -30 to 150 degrees, the stripe at
        // 342 to 360 is found as -18 to 0, and the one at 324 to 342 is clipped to -30 to -18.
        for (double wrap : {-2 * M_PI, 0.0, 2 * M_PI}) {
            const double l = std::max(a0 + wrap, from), h = std::min(a1 + wrap, to);
            if (h <= l) continue;
            ringBand(cr, s, l, h, -half + 2, half - 2);
            setColour(cr, k % 2 ? white : red);
            cairo_fill(cr);
        }
    }
    ringBand(cr, s, from, to, half * 0.15, half * 0.55);
    setColour(cr, withAlpha(kWhite, 0.35 * (1 - shade)));
    cairo_fill(cr);
}

// The two pictures split the hoop at passAngle so that something can pass between them. With 30
// degrees, the front covers -30 to 150 and 210 to 330, and the back covers 150 to 210. The three
// arcs make one full turn without overlap, so a change to one limit must be made in its neighbour
// too.
void drawRing(cairo_t* cr, const ShapeDef& s) {
    const double p = s.ring.passAngle;
    if (s.kind == ShapeKind::RingFront) {
        drawRingArc(cr, s, -p, M_PI - p, 0.0);            // right side and top cap
        drawRingArc(cr, s, M_PI + p, 2 * M_PI - p, 0.0);  // bottom cap
    } else {
        drawRingArc(cr, s, M_PI - p, M_PI + p, 0.28);  // the far side, in shade
    }
}

void drawKeyShape(cairo_t* cr, const ShapeDef& s) {
    // The key's own geometry is y up; flip it into the picture.
    cairo_save(cr);
    cairo_translate(cr, 0, s.height);
    cairo_scale(cr, 1, -1);
    const Colour gold = rgb(s.colour), dark = rgb(0x9A5B00);
    // Takes corners 0 and 2 as lower left and upper right, the order that rectangle() produces.
    // Another vertex order could give a negative width or height.
    auto rectPath = [&](const Polygon& p) {
        const double x0 = p[0].x, y0 = p[0].y, x1 = p[2].x, y1 = p[2].y;
        roundedRect(cr, x0, y0, x1 - x0, y1 - y0, 2);
    };
    // Dark outline: every part drawn fat, then the gold on top.
    cairo_new_path(cr);
    cairo_arc(cr, s.key.bow.centre.x, s.key.bow.centre.y, s.key.bow.radius, 0, 2 * M_PI);
    rectPath(s.key.shaft);
    for (const auto& t : s.key.teeth) rectPath(t);
    setColour(cr, dark);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, s.key.bow.centre.x, s.key.bow.centre.y, s.key.bow.radius - 2.5, 0, 2 * M_PI);
    // In flipped coordinates s.height is the top, so the light end is up. A fill clears the path
    // but keeps the source, so the shaft and teeth below share this gradient and shade as one
    // piece with the bow.
    linearGradient(cr, 0, s.height, 0, 0, {{0, lighter(gold, 0.35)}, {1, darker(gold, 0.1)}});
    cairo_fill(cr);
    // Gold goes on exactly two teeth, so the key must have both. The inset of 2 leaves the dark
    // outline visible and needs parts more than 4 wide and high.
    for (const Polygon* p : {&s.key.shaft, &s.key.teeth[0], &s.key.teeth[1]}) {
        const double x0 = (*p)[0].x + 2, y0 = (*p)[0].y + 2, x1 = (*p)[2].x - 2, y1 = (*p)[2].y - 2;
        roundedRect(cr, x0, y0, x1 - x0, y1 - y0, 1);
        cairo_fill(cr);
    }
    // The bow's hole, a dark ring with a glint.
    cairo_new_path(cr);
    cairo_arc(cr, s.key.bow.centre.x, s.key.bow.centre.y, s.key.bow.radius * 0.42, 0, 2 * M_PI);
    setColour(cr, dark);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, s.key.bow.centre.x - 5, s.key.bow.centre.y + 6, 2.5, 0, 2 * M_PI);
    setColour(cr, withAlpha(kWhite, 0.8));
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

// Here x and y are the upper-left corner, y down. The layers go from back to front: dark outline,
// shaded body, inner face, gloss. The measures follow the size, apart from the minimum edge and
// the 2-pixel line round the face.
void drawBlock(cairo_t* cr, double x, double y, double size, Colour base) {
    const double r = kBlockCorner * size / 60;
    roundedRect(cr, x, y, size, size, r);
    setColour(cr, darker(base, 0.42));
    cairo_fill(cr);
    // The edge is 2.5 wide at size 60 and stays at 2 below size 48, so small blocks keep a visible
    // outline.
    const double e = std::max(2.0, size / 24);
    roundedRect(cr, x + e, y + e, size - 2 * e, size - 2 * e, r - e / 2);
    linearGradient(cr, x, y, x + size * 0.3, y + size,
                   {{0, lighter(base, 0.3)}, {0.5, base}, {1, darker(base, 0.1)}});
    cairo_fill(cr);
    // A raised inner face and a gloss strip.
    const double i = size * 0.2;
    roundedRect(cr, x + i, y + i, size - 2 * i, size - 2 * i, r * 0.6);
    setColour(cr, withAlpha(darker(base, 0.12), 0.55));
    cairo_fill(cr);
    // Set 2 pixels inside the translucent face, so a thin line of that face stays visible around
    // it.
    roundedRect(cr, x + i + 2, y + i + 2, size - 2 * i - 4, size - 2 * i - 4, r * 0.5);
    setColour(cr, lighter(base, 0.1));
    cairo_fill(cr);
    roundedRect(cr, x + e * 1.8, y + e * 1.6, size * 0.42, size * 0.09, size * 0.045);
    setColour(cr, withAlpha(kWhite, 0.55));
    cairo_fill(cr);
}

// The centre is in Cairo coordinates, y down. Lengths are fractions of r, so the coin looks the
// same at any radius: with r 50 the dark edge reaches 50, the rim 45 and the face 36.
void drawCoin(cairo_t* cr, double cx, double cy, double r) {
    const Colour gold = rgb(0xFFC531), rim = rgb(0xD98E04), dark = rgb(0x9A5B00);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, dark);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.9, 0, 2 * M_PI);
    linearGradient(cr, cx, cy - r, cx, cy + r, {{0, lighter(rim, 0.25)}, {1, rim}});
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.72, 0, 2 * M_PI);
    radialGradient(cr, cx - r * 0.3, cy - r * 0.35, r * 0.05, cx, cy, r * 0.75,
                   {{0, rgb(0xFFF3B0)}, {0.6, gold}, {1, darker(gold, 0.06)}});
    cairo_fill(cr);
    star(cr, cx, cy + r * 0.03, r * 0.42, r * 0.19, 5);
    setColour(cr, rgb(0xF2A20C));
    cairo_fill(cr);
    // The lighter, smaller star sits slightly up and left of the darker one, which shows past it
    // as relief. It has to be drawn second.
    star(cr, cx - r * 0.03, cy - r * 0.02, r * 0.38, r * 0.16, 5);
    setColour(cr, rgb(0xFFE27A));
    cairo_fill(cr);
    // Shine.
    cairo_save(cr);
    // Moving before turning puts the ellipse's own centre at the upper left of the coin; the turn
    // then lays its long axis along the rim.
    cairo_translate(cr, cx - r * 0.45, cy - r * 0.45);
    cairo_rotate(cr, -M_PI / 4);
    ellipse(cr, 0, 0, r * 0.25, r * 0.1);
    setColour(cr, withAlpha(kWhite, 0.85));
    cairo_fill(cr);
    cairo_restore(cr);
}

// Cairo applies these steps to the points in reverse order: the key's middle goes to the origin,
// is scaled and turned there, and lands on (cx, cy). Moving the middle last in the code is what
// makes the key turn about itself.
void drawKey(cairo_t* cr, double cx, double cy, double scale, double angle) {
    const ShapeDef& key = shapeNamed("menuKey");
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -key.width / 2.0, -key.height / 2.0);
    drawKeyShape(cr, key);
    cairo_restore(cr);
}

// Expects a context whose origin is the upper-left corner of a picture of the shape's height,
// because the helpers flip y with s.height.
void drawShape(cairo_t* cr, const ShapeDef& s) {
    switch (s.kind) {
        case ShapeKind::Stack:
            drawStack(cr, s);
            break;
        case ShapeKind::RingFront:
        case ShapeKind::RingBack:
            drawRing(cr, s);
            break;
        case ShapeKind::Coin:
            // Flips the centre: in a picture 80 high, a centre at y 30 is drawn at 50. The shape
            // needs at least one circle.
            drawCoin(cr, s.circles[0].centre.x, s.height - s.circles[0].centre.y, s.circles[0].radius);
            break;
        case ShapeKind::Key:
            drawKeyShape(cr, s);
            break;
    }
}

void addObstacleJobs(Jobs& jobs) {
    for (const auto& s : shapeTable()) {
        // The job holds a reference to the table entry, so the table must stay alive and unmoved
        // until the jobs have run.
        jobs.push_back({s.name + ".png", [&s](Output& out) {
                            Picture pic(s.width, s.height);
                            drawShape(pic.cr(), s);
                            out.writePng(s.name + ".png", pic);
                        }});
    }
}

}  // namespace assetgen
