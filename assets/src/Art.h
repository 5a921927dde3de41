// Drawing routines shared by several pictures: the obstacles, coin and key,
// the characters, and the theme palettes. All take Cairo coordinates (y
// down) unless they say otherwise.
#pragma once

#include <cairo.h>

#include "assets/src/Canvas.h"
#include "assets/src/ShapeTable.h"

namespace assetgen {

// Draws a shape of the table as its picture: the canvas is width x height of
// the shape, origin top-left.
void drawShape(cairo_t* cr, const ShapeDef& shape);
// The coin and key at any place and size.
void drawCoin(cairo_t* cr, double cx, double cy, double r);
void drawKey(cairo_t* cr, double cx, double cy, double scale, double angle = 0);
// One square block of an obstacle, top-left at (x, y).
void drawBlock(cairo_t* cr, double x, double y, double size, Colour base);

// Characters: 30 designs, index 0 to 29 (ids 7809 to 7838); the last three
// are legendary. `r` is the radius of the character's circle.
inline constexpr int kCharacterCount = 30;
inline constexpr int kFirstCharacterId = 7809;
inline constexpr int kFirstLegendary = 27;
void drawCharacter(cairo_t* cr, int index, double cx, double cy, double r);

// The three themes: 1 day, 2 sunset, 3 night.
struct Theme {
    int number;
    Colour skyTop, skyBottom;
    Colour hillFar, hillNear;
    Colour grass, grassDark;
    Colour soil, soilDark, pebble;
    Colour buttonFace, buttonRim, icon;
    Colour logoFill, logoFill2, logoOutline;
    Colour accent;
};
const Theme& theme(int number);

}  // namespace assetgen
