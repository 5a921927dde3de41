/*
 * Draws interface pieces as stacked cairo layers from back to front: usually a shadow or dark
 * shape first, then a smaller lit shape over it, then outlines and highlights. Shades come from
 * one or two base colours through lighter and darker. The functions share the caller's context
 * without saving or restoring it, so the last colour, line width, cap and join they set stay in
 * force afterwards. Some shapes begin with a plain move_to, so a path left over on the context
 * would be painted along with them.
 */
#include "assets/src/Widgets.h"

#include <cmath>

namespace assetgen {

void panelBox(cairo_t* cr, double x, double y, double w, double h, double r, Colour face, Colour border,
              double borderWidth) {
    softShadowRect(cr, x, y + 5, w, h, r, 8, 0.3);
    roundedRect(cr, x, y, w, h, r);
    setColour(cr, border);
    cairo_fill(cr);
    // The radius shrinks with each inset so the corners stay nearly parallel: r = 30 with a border
    // of 8 gives 26 here and 22 for the highlight.
    roundedRect(cr, x + borderWidth, y + borderWidth, w - 2 * borderWidth, h - 2 * borderWidth,
                r - borderWidth / 2);
    linearGradient(cr, 0, y, 0, y + h, {{0, lighter(face, 0.12)}, {1, darker(face, 0.06)}});
    cairo_fill(cr);
    roundedRect(cr, x + borderWidth + 4, y + borderWidth + 4, w - 2 * borderWidth - 8,
                h - 2 * borderWidth - 8, r - borderWidth);
    setColour(cr, withAlpha(kWhite, 0.25));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// The margin and the 4 taken off the height leave room for the lowered shadow. For h = 80 the pill
// covers y 6 to 70 and its shadow 10 to 74, so 6 remain below.
void pillButton(cairo_t* cr, double w, double h, Colour base, std::string_view label, double textSize) {
    const double m = 6;
    softShadowRect(cr, m, m + 4, w - 2 * m, h - 2 * m - 4, (h - 2 * m) / 2, 4, 0.35);
    glossyRoundRect(cr, m, m, w - 2 * m, h - 2 * m - 4, (h - 2 * m) / 2, base, 4);
    if (!label.empty()) {
        TextStyle style{Font::Comic, textSize, kWhite, darker(base, 0.5), 3};
        // The fitted style replaces the requested one before drawing. For w = 200 the label gets
        // 156 of the pill's 188, which is 16 clear on each side.
        style = fitText(cr, label, style, w - 4 * m - 20);
        // The pill's own middle is at h / 2 - 2 because its height is 4 short, so h / 2 - 3 puts
        // the label one unit above it.
        drawText(cr, label, w / 2, h / 2 - 3, style);
    }
}

// A white disc with a smaller coloured one on top leaves a white ring 4 wide. For size = 70 the
// radii are 30 and 26.
void crossButton(cairo_t* cr, double size, Colour base) {
    const double c = size / 2, r = size / 2 - 5;
    softShadowDisc(cr, c, c + 3, r, 4, 0.35);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    glossyDisc(cr, c, c, r - 4, base);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, r * 0.26);
    const double k = r * 0.36;
    // The first pass is the cross's shadow, 2 lower and half transparent; the second is the white
    // cross, which has to come last to lie on top. Both arms go into one stroke, so the
    // translucent shadow is not darker where they meet.
    for (double dy : {2.0, 0.0}) {
        cairo_move_to(cr, c - k, c - k + dy);
        cairo_line_to(cr, c + k, c + k + dy);
        cairo_move_to(cr, c + k, c - k + dy);
        cairo_line_to(cr, c - k, c + k + dy);
        setColour(cr, dy > 0 ? withAlpha(darker(base, 0.5), 0.5) : kWhite);
        cairo_stroke(cr);
    }
}

// The tails are painted first so the body hides their inner ends. They reach h * 0.7 past each
// side of the body: w = 400 and h = 100 give a banner 540 wide, which the picture must have room
// for.
void ribbon(cairo_t* cr, double cx, double cy, double w, double h, Colour c) {
    const double tail = h * 0.7;
    for (int side : {-1, 1}) {
        // The factor side mirrors the tail, and each one starts 0.3 of its length inside the
        // body's edge, so no gap shows.
        const double x = cx + side * (w / 2 - tail * 0.3);
        cairo_move_to(cr, x, cy - h * 0.25);
        cairo_line_to(cr, x + side * tail * 1.3, cy - h * 0.25);
        cairo_line_to(cr, x + side * tail * 0.9, cy + h * 0.2);
        cairo_line_to(cr, x + side * tail * 1.3, cy + h * 0.65);
        cairo_line_to(cr, x, cy + h * 0.65);
        cairo_close_path(cr);
        setColour(cr, darker(c, 0.25));
        cairo_fill(cr);
    }
    cairo_move_to(cr, cx - w / 2, cy - h / 2);
    cairo_curve_to(cr, cx - w / 4, cy - h / 2 - h * 0.18, cx + w / 4, cy - h / 2 - h * 0.18, cx + w / 2,
                   cy - h / 2);
    cairo_line_to(cr, cx + w / 2, cy + h / 2);
    // The lower edge runs back from right to left with control points above it, so it bows upward
    // in parallel with the top edge.
    cairo_curve_to(cr, cx + w / 4, cy + h / 2 - h * 0.18, cx - w / 4, cy + h / 2 - h * 0.18, cx - w / 2,
                   cy + h / 2);
    cairo_close_path(cr);
    linearGradient(cr, 0, cy - h / 2, 0, cy + h / 2, {{0, lighter(c, 0.2)}, {1, darker(c, 0.1)}});
    cairo_fill_preserve(cr);
    setColour(cr, darker(c, 0.45));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

// Six faint strokes, each one unit further out than the next, pile up towards the frame, so the
// glow fades outward. It reaches 6 beyond the given box; the frame itself stays inside, since its
// path is inset by half the stroke width.
void glowFrame(cairo_t* cr, double x, double y, double w, double h, double r, Colour c, double width) {
    for (int i = 6; i >= 1; --i) {
        roundedRect(cr, x + width / 2 - i, y + width / 2 - i, w - width + 2 * i, h - width + 2 * i, r + i);
        setColour(cr, withAlpha(c, 0.08));
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    }
    roundedRect(cr, x + width / 2, y + width / 2, w - width, h - width, r);
    setColour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    roundedRect(cr, x + width / 2, y + width / 2, w - width, h - width, r);
    setColour(cr, withAlpha(kWhite, 0.5));
    cairo_set_line_width(cr, width * 0.3);
    cairo_stroke(cr);
}

// Adds the triangle to the current path without painting it, so the caller picks the colour and
// fills. For s = 100 it spans cx - 35 to cx + 50.
void playTriangle(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx - s * 0.35, cy - s * 0.5);
    cairo_line_to(cr, cx + s * 0.5, cy);
    cairo_line_to(cr, cx - s * 0.35, cy + s * 0.5);
    cairo_close_path(cr);
}

// Proportions follow s, while the outline insets are fixed pixels. For s = 200 the body runs from
// cy - 10 to cy + 90, and the open lid reaches up to cy - 135.
void chest(cairo_t* cr, double cx, double cy, double s, bool open) {
    const Colour wood = rgb(0xB5652B), band = rgb(0xFFC531), dark = rgb(0x5C2E12);
    const double w = s, h = s * 0.5, x = cx - w / 2, body = cy - h * 0.1;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Body.
    roundedRect(cr, x, body, w, h, s * 0.06);
    setColour(cr, dark);
    cairo_fill(cr);
    roundedRect(cr, x + 4, body + 4, w - 8, h - 8, s * 0.04);
    linearGradient(cr, 0, body, 0, body + h, {{0, lighter(wood, 0.1)}, {1, darker(wood, 0.2)}});
    cairo_fill(cr);
    // The straps mirror each other: the left starts at 0.12 of the width and the right ends at
    // 0.88.
    for (double bx : {x + w * 0.12, x + w * 0.8}) {
        cairo_rectangle(cr, bx, body + 2, w * 0.08, h - 4);
        setColour(cr, band);
        cairo_fill(cr);
    }
    if (open) {
        // The lid swung back, gold light pouring out.
        cairo_move_to(cr, x + 4, body + 2);
        cairo_line_to(cr, x - w * 0.05, body - h * 0.9);
        cairo_line_to(cr, x + w * 1.05, body - h * 0.9);
        cairo_line_to(cr, x + w - 4, body + 2);
        cairo_close_path(cr);
        linearGradient(cr, 0, body - h, 0, body,
                       {{0, withAlpha(rgb(0xFFF3B0), 0)}, {1, withAlpha(rgb(0xFFE066), 0.9)}});
        cairo_fill(cr);
        // Painted after the light, because the lid spans 0.87 to 1.25 body heights above the body
        // and so hides the beam's upper edge at 0.9.
        roundedRect(cr, x - w * 0.04, body - h * 1.25, w * 1.08, h * 0.38, s * 0.06);
        setColour(cr, dark);
        cairo_fill(cr);
        roundedRect(cr, x - w * 0.04 + 4, body - h * 1.25 + 4, w * 1.08 - 8, h * 0.38 - 8, s * 0.04);
        setColour(cr, darker(wood, 0.1));
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i) {
            cairo_new_path(cr);
            cairo_arc(cr, cx + (i - 1) * w * 0.22, body + h * 0.08, s * 0.09, 0, 2 * M_PI);
            setColour(cr, band);
            cairo_fill_preserve(cr);
            setColour(cr, rgb(0xD98E04));
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        star(cr, cx + w * 0.3, body - h * 0.45, s * 0.1, s * 0.03, 4);
        star(cr, cx - w * 0.28, body - h * 0.6, s * 0.07, s * 0.02, 4);
        setColour(cr, kWhite);
        cairo_fill(cr);
    } else {
        // Domed lid and a padlock.
        const double top = body - h * 0.55;
        cairo_move_to(cr, x, body + 2);
        cairo_line_to(cr, x, top + h * 0.25);
        cairo_curve_to(cr, x, top - h * 0.1, x + w, top - h * 0.1, x + w, top + h * 0.25);
        cairo_line_to(cr, x + w, body + 2);
        cairo_close_path(cr);
        setColour(cr, dark);
        cairo_fill(cr);
        // The lid's face stops 1 above the body while the body's face starts 4 below its top,
        // which leaves a dark seam between them.
        cairo_move_to(cr, x + 4, body - 1);
        cairo_line_to(cr, x + 4, top + h * 0.27);
        cairo_curve_to(cr, x + 4, top - h * 0.02, x + w - 4, top - h * 0.02, x + w - 4, top + h * 0.27);
        cairo_line_to(cr, x + w - 4, body - 1);
        cairo_close_path(cr);
        linearGradient(cr, 0, top, 0, body, {{0, lighter(wood, 0.25)}, {1, wood}});
        cairo_fill(cr);
        for (double bx : {x + w * 0.12, x + w * 0.8}) {
            cairo_rectangle(cr, bx, top + 2, w * 0.08, body - top - 2);
            setColour(cr, band);
            cairo_fill(cr);
        }
        const double lx = cx, ly = body + h * 0.05;
        cairo_new_path(cr);
        // From pi to 2 pi is the upper half of the circle, as y grows downward. Its centre lies on
        // the lock's top edge, and the lock painted next covers the shackle's ends.
        cairo_arc(cr, lx, ly - s * 0.06, s * 0.07, M_PI, 2 * M_PI);
        setColour(cr, rgb(0x8A8FA3));
        cairo_set_line_width(cr, s * 0.035);
        cairo_stroke(cr);
        roundedRect(cr, lx - s * 0.1, ly - s * 0.06, s * 0.2, s * 0.17, s * 0.03);
        setColour(cr, band);
        cairo_fill_preserve(cr);
        setColour(cr, dark);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_arc(cr, lx, ly + s * 0.01, s * 0.025, 0, 2 * M_PI);
        setColour(cr, dark);
        cairo_fill(cr);
    }
}

}  // namespace assetgen
