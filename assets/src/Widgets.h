// User-interface pieces several screens share: panels, pill buttons, round
// icon buttons, ribbons, frames.
#pragma once

#include <string_view>

#include "assets/src/Canvas.h"

namespace assetgen {

// A rounded panel with a soft shadow, a coloured border and a lit face.
void panelBox(cairo_t* cr, double x, double y, double w, double h, double r, Colour face, Colour border,
              double borderWidth = 8);
// A glossy pill button filling the picture, with an optional label.
void pillButton(cairo_t* cr, double w, double h, Colour base, std::string_view label = {},
                double textSize = 0);
// A round button with a white cross.
void crossButton(cairo_t* cr, double size, Colour base);
// A ribbon banner with folded ends, centred.
void ribbon(cairo_t* cr, double cx, double cy, double w, double h, Colour c);
// A rounded frame (ring of width `width`) with a glow outside it.
void glowFrame(cairo_t* cr, double x, double y, double w, double h, double r, Colour c, double width);
// A play triangle.
void playTriangle(cairo_t* cr, double cx, double cy, double s);
// A treasure chest, closed or open, centred, `s` wide.
void chest(cairo_t* cr, double cx, double cy, double s, bool open);

}  // namespace assetgen
