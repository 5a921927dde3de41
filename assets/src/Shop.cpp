// The character shop (Images/Shop/): background, pages, cells and their
// highlights, the two buttons and the stage of the character in use.
#include <cmath>
#include <string>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Stage.h"
#include "assets/src/Widgets.h"

namespace assetgen {
namespace {

const Colour kGold = rgb(0xFFC531);
// The 170 grid leaves a gap of 10 between neighbouring cells of 160. If this size changes, the
// grid and the page picture must follow: three steps of 170 plus two margins of 25 give the page's
// 560.
constexpr int kCell = 160;  // cells sit on a 170 grid

void shopBackground(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    linearGradient(cr, 0, 0, 0, h, {{0, rgb(0x2BB6E8)}, {0.55, rgb(0x4A7BE0)}, {1, rgb(0x5B3FBF)}});
    cairo_fill(cr);
    // Diagonal stripes and confetti.
    for (double x = -h; x < w; x += 90) {
        // Each stripe leans right by the full height on its way up, so the loop starts at -h: that
        // first stripe meets the top edge at x = 0, and the top left corner is not left bare. A
        // stripe is 40 wide in a step of 90. All of them gather in one path and are filled
        // together after the loop.
        cairo_move_to(cr, x, h);
        cairo_line_to(cr, x + h, 0);
        cairo_line_to(cr, x + h + 40, 0);
        cairo_line_to(cr, x + 40, h);
        cairo_close_path(cr);
    }
    setColour(cr, withAlpha(kWhite, 0.05));
    cairo_fill(cr);
    Rng rng(55);
    const Colour confetti[] = {rgb(0xFFD23F), rgb(0xFF6B9A), rgb(0x7DF9FF), kWhite};
    for (int i = 0; i < 90; ++i) {
        // Save and restore keep each piece's move and turn from adding to the next one's. The
        // piece is drawn around the origin, so it turns about its own middle.
        cairo_save(cr);
        cairo_translate(cr, rng.uniform(0, w), rng.uniform(0, h));
        cairo_rotate(cr, rng.uniform(0, M_PI));
        roundedRect(cr, -6, -2.5, 12, 5, 2);
        // The 4 is the length of confetti; change both together.
        setColour(cr, withAlpha(confetti[rng.below(4)], 0.55));
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

// At the 84 used here, c is 42 and r is 37. The orange disc has radius 33, which leaves a white
// rim 4 wide, and the margin of 5 leaves room for the shadow, whose centre lies 3 lower.
void backButton(cairo_t* cr, double s) {
    const double c = s / 2, r = s / 2 - 5;
    softShadowDisc(cr, c, c + 3, r, 4, 0.35);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    glossyDisc(cr, c, c, r - 4, rgb(0xFF9F1C));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, r * 0.24);
    // The arrow head and its shaft are two open lines in one path, stroked once. The shaft starts
    // just right of the tip, at 0.3 r against 0.32 r, so its round end hides inside the head's
    // round join.
    cairo_move_to(cr, c + r * 0.1, c - r * 0.4);
    cairo_line_to(cr, c - r * 0.32, c);
    cairo_line_to(cr, c + r * 0.1, c + r * 0.4);
    cairo_move_to(cr, c - r * 0.3, c);
    cairo_line_to(cr, c + r * 0.42, c);
    setColour(cr, kWhite);
    cairo_stroke(cr);
}

void page(cairo_t* cr, double w, double h) {
    panelBox(cr, 4, 4, w - 8, h - 12, 36, withAlpha(rgb(0xFFFFFF), 0.28), withAlpha(kWhite, 0.85), 5);
}

// Three layers, back to front: shadow, border, face. The face is inset by 6 on every side of the
// border and its corner radius drops from 26 to 20, so the border stays evenly wide round the
// corners. The shadow is the border's shape moved down by 4; at 160 it ends at 158, still inside
// the picture.
void cell(cairo_t* cr, double s, Colour face, Colour border) {
    roundedRect(cr, 4, 7, s - 8, s - 9, 26);
    setColour(cr, withAlpha(kBlack, 0.22));
    cairo_fill(cr);
    roundedRect(cr, 4, 3, s - 8, s - 9, 26);
    setColour(cr, border);
    cairo_fill(cr);
    roundedRect(cr, 10, 9, s - 20, s - 21, 20);
    radialGradient(cr, s / 2, s * 0.4, 10, s / 2, s / 2, s * 0.6, {{0, lighter(face, 0.5)}, {1, face}});
    cairo_fill(cr);
}

void legendaryCell(cairo_t* cr, double s) {
    cell(cr, s, rgb(0xFFE08A), rgb(0xD98E04));
    for (int i = 0; i < 12; i += 2) {
        const double a0 = i * M_PI / 6, a1 = (i + 1) * M_PI / 6;
        cairo_move_to(cr, s / 2, s / 2);
        cairo_line_to(cr, s / 2 + s * std::cos(a0), s / 2 + s * std::sin(a0));
        cairo_line_to(cr, s / 2 + s * std::cos(a1), s / 2 + s * std::sin(a1));
        cairo_close_path(cr);
    }
    cairo_save(cr);
    roundedRect(cr, 10, 9, s - 20, s - 21, 20);
    cairo_clip(cr);
    setColour(cr, withAlpha(kWhite, 0.22));
    cairo_fill(cr);
    cairo_restore(cr);
    // The commas keep path, colour and fill in the loop's single statement, so each sparkle is
    // filled before the next begins.
    for (auto [x, y, r] : {std::tuple{28.0, 30.0, 9.0}, {s - 30, 40.0, 6.0}, {s - 34, s - 36, 8.0}})
        star(cr, x, y, r, r * 0.3, 4), setColour(cr, kWhite), cairo_fill(cr);
}

// The shuffle highlight: a bright glowing frame.
void randomFrame(cairo_t* cr, double s, Colour c) { glowFrame(cr, 8, 6, s - 16, s - 16, 22, c, 8); }

// The "in use" highlight: a green frame with a tick badge.
void unlockFrame(cairo_t* cr, double s, Colour c) {
    // The frame starts at x = 8, within the cell's border band (4 to 10), so the two line up when
    // pictures of equal size are laid over each other. The badge comes afterwards to cover the
    // frame's corner.
    glowFrame(cr, 8, 6, s - 16, s - 16, 22, c, 7);
    const double bx = s - 30, by = 30;
    cairo_new_path(cr);
    cairo_arc(cr, bx, by, 18, 0, 2 * M_PI);
    setColour(cr, darker(c, 0.25));
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, bx, by, 15, 0, 2 * M_PI);
    setColour(cr, c);
    cairo_fill(cr);
    // The tick's farthest point is 10 from the badge's centre; with half the line width, 2.25, it
    // stays inside the inner disc of 15.
    cairo_move_to(cr, bx - 8, by);
    cairo_line_to(cr, bx - 2, by + 6);
    cairo_line_to(cr, bx + 8, by - 6);
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, kWhite);
    cairo_stroke(cr);
}

// Blank but for its colour: the game writes "Unlock any", the price and a
// coin on it (the coin sits at the left).
void unlockButton(cairo_t* cr, double w, double h) { pillButton(cr, w, h, rgb(0x3DBE4B)); }

void watchButton(cairo_t* cr, double w, double h) {
    pillButton(cr, w, h, rgb(0x9B59E6));
    chest(cr, 58, h / 2 + 2, 62, false);
    drawText(cr, "Best", w / 2 + 36, h / 2 - 19, {Font::Comic, 32, kWhite, rgb(0x4A2A7A), 3});
    drawText(cr, "Reward", w / 2 + 36, h / 2 + 15, {Font::Comic, 32, kWhite, rgb(0x4A2A7A), 3});
}

// A round podium; the character stands on its top, 20 units below the
// picture's centre.
void podium(cairo_t* cr, double w, double h) {
    const double cx = w / 2, top = h / 2 + 4;
    // The glow is painted first so that the podium covers its middle.
    ellipse(cr, cx, top, w * 0.48, 55);
    radialGradient(cr, cx, top, 10, cx, top, w * 0.48,
                   {{0, withAlpha(rgb(0xFFF3B0), 0.5)}, {1, withAlpha(rgb(0xFFF3B0), 0)}});
    cairo_fill(cr);
    const double rx = w * 0.36, ry = 22;
    cairo_move_to(cr, cx - rx, top);
    cairo_line_to(cr, cx - rx, top + 30);
    // A curve with both control points 1.3 ry down sinks by three quarters of that, about 21.5,
    // which nearly matches the top's ry of 22. The front edge therefore looks parallel to the rim.
    cairo_curve_to(cr, cx - rx, top + 30 + ry * 1.3, cx + rx, top + 30 + ry * 1.3, cx + rx, top + 30);
    cairo_line_to(cr, cx + rx, top);
    cairo_close_path(cr);
    linearGradient(cr, cx - rx, 0, cx + rx, 0,
                   {{0, rgb(0xB0358F)}, {0.4, rgb(0xE055B8)}, {1, rgb(0x8E2474)}});
    cairo_fill(cr);
    // The top goes on after the body to hide its straight upper edge. Preserving the path lets the
    // gold rim follow the same ellipse.
    ellipse(cr, cx, top, rx, ry);
    radialGradient(cr, cx, top - 6, 5, cx, top, rx, {{0, rgb(0xFF9AD9)}, {1, rgb(0xE055B8)}});
    cairo_fill_preserve(cr);
    setColour(cr, kGold);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
}

void picture(Jobs& jobs, const std::string& name, int w, int h, DrawPicture draw) {
    addPictureJob(jobs, "Images/Shop/" + name, w, h, draw);
}

}  // namespace

// Drawing functions that already take width and height are passed directly. The lambdas adapt the
// square ones, dropping the height and fixing the colours, so the plain and legendary highlights
// share their code.
void addShopJobs(Jobs& jobs) {
    picture(jobs, "bg-shop.png", 750, int(stage::kDesignHeight), shopBackground);
    picture(jobs, "back-btn.png", 84, 84, [](cairo_t* cr, double w, double) { backButton(cr, w); });
    // One page: a 3 x 3 grid of 170 cells with a 25 margin.
    picture(jobs, "market-bg.png", 560, 560, page);
    picture(jobs, "cell.png", kCell, kCell,
            [](cairo_t* cr, double s, double) { cell(cr, s, rgb(0xE8F4FF), rgb(0x7FB3F5)); });
    picture(jobs, "cell-random.png", kCell, kCell,
            [](cairo_t* cr, double s, double) { randomFrame(cr, s, rgb(0xFFE14D)); });
    picture(jobs, "cell-unlock.png", kCell, kCell,
            [](cairo_t* cr, double s, double) { unlockFrame(cr, s, rgb(0x3DDC5A)); });
    picture(jobs, "cell-legendary.png", kCell, kCell,
            [](cairo_t* cr, double s, double) { legendaryCell(cr, s); });
    picture(jobs, "cell-random-legendary.png", kCell, kCell,
            [](cairo_t* cr, double s, double) { randomFrame(cr, s, rgb(0xFF5FD2)); });
    picture(jobs, "cell-unlock-legendary.png", kCell, kCell,
            [](cairo_t* cr, double s, double) { unlockFrame(cr, s, rgb(0xFF9F1C)); });
    picture(jobs, "unlock-btn.png", 250, 104, unlockButton);
    picture(jobs, "watch-btn.png", 250, 104, watchButton);
    picture(jobs, "ch-stage.png", 320, 130, podium);
}

}  // namespace assetgen
