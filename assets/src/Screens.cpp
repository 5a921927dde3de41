// Pictures of the menu, info and game-over screens: the tap hint, the
// how-to-play page, the game-over title, the score panel and the shadow.
#include <cmath>
#include <string>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Stage.h"
#include "assets/src/Widgets.h"

namespace assetgen {
namespace {

const Colour kInk = rgb(0x26215C);

// Text with two outlines: a dark outer one and a light inner one.
void stickerText(cairo_t* cr, std::string_view text, double cx, double cy, double size, Colour fill,
                 Colour inner, Colour outer) {
    drawText(cr, text, cx, cy + size * 0.06, {Font::Comic, size, outer, outer, size * 0.16});
    drawText(cr, text, cx, cy, {Font::Comic, size, fill, inner, size * 0.07});
}

void drawShadow(cairo_t* cr, double w, double h) {
    // A soft oval: a unit disc stretched to the picture.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    radialGradient(cr, 0, 0, 0, 0, 0, 1,
                   {{0, withAlpha(kBlack, 0.45)}, {0.6, withAlpha(kBlack, 0.3)}, {1, withAlpha(kBlack, 0)}});
    cairo_fill(cr);
    cairo_restore(cr);
}

// A finger tapping, with ripples.
void tapHand(cairo_t* cr, double cx, double cy, double s) {
    for (int k = 2; k >= 1; --k) {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy - s * 0.42, s * 0.13 * k, M_PI * 1.05, M_PI * 1.95);
        setColour(cr, withAlpha(kWhite, 0.9));
        cairo_set_line_width(cr, s * 0.05);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
    const Colour skin = rgb(0xFFD7B5), line = rgb(0x8A4B2A);
    // Finger, then the fist below it.
    roundedRect(cr, cx - s * 0.1, cy - s * 0.38, s * 0.2, s * 0.55, s * 0.1);
    setColour(cr, skin);
    cairo_fill_preserve(cr);
    setColour(cr, line);
    cairo_set_line_width(cr, s * 0.03);
    cairo_stroke(cr);
    roundedRect(cr, cx - s * 0.2, cy + s * 0.02, s * 0.46, s * 0.42, s * 0.14);
    setColour(cr, skin);
    cairo_fill_preserve(cr);
    setColour(cr, line);
    cairo_stroke(cr);
}

void drawTap(cairo_t* cr, double w, double h) {
    tapHand(cr, 62, h / 2 + 8, 120);
    const double size = fitText(cr, "TAP TO PLAY", {Font::Comic, 64, kWhite, kInk, 64 * 0.16}, w - 150).size;
    stickerText(cr, "TAP TO PLAY", w / 2 + 62, h / 2, size, kWhite, kWhite, kInk);
}

// The title fits the narrowest screen (600 units) with a clear border: its
// dark rim (0.17 of the size on every side) and drop are inside the picture.
void drawGameOver(cairo_t* cr, double w, double h) {
    constexpr double kMargin = 10, kDrop = 8;
    double size = 118;
    for (;; size *= 0.98) {
        double iw = 0, ih = 0;
        textInk(cr, "GAME OVER", {Font::Comic, size}, &iw, &ih);
        if (size < 20 ||
            (iw + 2 * 0.17 * size <= w - 2 * kMargin && ih + 2 * 0.17 * size + kDrop <= h - 2 * kMargin))
            break;
    }
    drawText(cr, "GAME OVER", w / 2, h / 2 + kDrop / 2, {Font::Comic, size, kInk, kInk, size * 0.17});
    drawText(cr, "GAME OVER", w / 2, h / 2 - kDrop / 2,
             {Font::Comic, size, rgb(0xFF5A5F), kWhite, size * 0.076});
    // A glossy band over the top half of the letters.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h / 2 - 6 - kDrop / 2);
    cairo_clip(cr);
    drawText(cr, "GAME OVER", w / 2, h / 2 - kDrop / 2, {Font::Comic, size, rgb(0xFF8A80), {0, 0, 0, 0}, 0});
    cairo_restore(cr);
}

// The score panel: the game writes the run score 149 units above the
// panel's centre and the best score 85 below it; the captions sit above them.
void drawScorePanel(cairo_t* cr, double w, double h) {
    const double cy = h / 2;
    panelBox(cr, 10, 10, w - 20, h - 26, 48, withAlpha(rgb(0x2E2A7A), 0.92), rgb(0xFFC531), 10);
    drawText(cr, "SCORE", w / 2, cy - 226, {Font::Comic, 46, rgb(0xFFE27A), kInk, 4});
    cairo_move_to(cr, 70, cy - 25);
    cairo_line_to(cr, w - 70, cy - 25);
    setColour(cr, withAlpha(kWhite, 0.25));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    drawText(cr, "BEST", w / 2, cy + 10, {Font::Comic, 40, rgb(0xFFE27A), kInk, 4});
    for (int i = -1; i <= 1; ++i) {
        star(cr, w / 2 + i * 56, cy + 190 - (i == 0 ? 8 : 0), i == 0 ? 22 : 16, i == 0 ? 9 : 6.5, 5);
        setColour(cr, rgb(0xFFC531));
        cairo_fill(cr);
    }
}

// ----------------------------------------------------------- how to play --

void howToRow(cairo_t* cr, double x, double y, double w, std::string_view line, std::string_view sub) {
    drawText(cr, line, x + w * 0.63, y - 18, fitText(cr, line, {Font::Comic, 44, kInk}, w * 0.6));
    drawText(cr, sub, x + w * 0.63, y + 30, fitText(cr, sub, {Font::Comic, 28, rgb(0x5B5790)}, w * 0.62));
}

void drawAbout(cairo_t* cr, double w, double h) {
    const Theme& t = theme(1);
    cairo_rectangle(cr, 0, 0, w, h);
    linearGradient(cr, 0, 0, 0, h, {{0, t.skyTop}, {1, t.skyBottom}});
    cairo_fill(cr);
    Rng rng(77);
    for (int i = 0; i < 60; ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, rng.uniform(0, w), rng.uniform(0, h), rng.uniform(6, 26), 0, 2 * M_PI);
        setColour(cr, withAlpha(kWhite, rng.uniform(0.08, 0.2)));
        cairo_fill(cr);
    }
    const double cardW = 600, x = (w - cardW) / 2, top = 110;
    stickerText(cr, "HOW TO PLAY", w / 2, top + 20, 76, rgb(0xFFE45C), kWhite, kInk);
    panelBox(cr, x, top + 90, cardW, 820, 40, rgb(0xFFFDF5), rgb(0xFF9F1C), 8);

    const double rowH = 195, first = top + 90 + 110;
    // 1. Tap to jump.
    double y = first;
    drawCharacter(cr, 0, x + 110, y - 20, 36);
    tapHand(cr, x + 110, y + 58, 70);
    howToRow(cr, x, y, cardW, "Tap to jump", "anywhere on the screen");
    // 2. Up to three jumps in the air.
    y += rowH;
    cairo_set_line_width(cr, 5);
    const double dash[] = {0.1, 12};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double hx = x + 30;
    for (int k = 0; k < 3; ++k) {
        cairo_move_to(cr, hx, y + 50 - k * 28);
        cairo_curve_to(cr, hx + 15, y - 20 - k * 28, hx + 45, y - 20 - k * 28, hx + 60, y + 22 - k * 28);
        hx += 60;
    }
    setColour(cr, kInk);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (int k = 0; k < 3; ++k) {
        cairo_new_path(cr);
        cairo_arc(cr, x + 60 + k * 60, y + 62 - k * 28, 15, 0, 2 * M_PI);
        setColour(cr, rgb(0xFF6B6B));
        cairo_fill(cr);
        drawText(cr, std::to_string(k + 1), x + 60 + k * 60, y + 62 - k * 28, {Font::Comic, 22, kWhite});
    }
    drawCharacter(cr, 1, x + 210, y - 40, 26);
    howToRow(cr, x, y, cardW, "Up to 3 jumps", "before you land again");
    // 3. Avoid the blocks.
    y += rowH;
    drawBlock(cr, x + 50, y - 5, 52, rgb(0x4D96FF));
    drawBlock(cr, x + 102, y - 57, 52, rgb(0x6FAAFF));
    drawBlock(cr, x + 102, y - 5, 52, rgb(0x4D96FF));
    drawBlock(cr, x + 154, y - 5, 52, rgb(0x6FAAFF));
    cairo_set_line_width(cr, 12);
    cairo_move_to(cr, x + 70, y - 60);
    cairo_line_to(cr, x + 190, y + 50);
    cairo_move_to(cr, x + 190, y - 60);
    cairo_line_to(cr, x + 70, y + 50);
    setColour(cr, withAlpha(rgb(0xE63946), 0.9));
    cairo_stroke(cr);
    howToRow(cr, x, y, cardW, "Avoid the blocks", "one touch ends the run");
    // 4. Coins and keys.
    y += rowH;
    // Coin and key side by side, the key clear of the text's first letter.
    drawCoin(cr, x + 72, y - 5, 34);
    drawKey(cr, x + 150, y + 5, 1.05, -0.5);
    howToRow(cr, x, y, cardW, "Grab coins & keys", "coins buy balls, keys open boxes");
}

void picture(Jobs& jobs, const std::string& path, int w, int h, DrawPicture draw) {
    addPictureJob(jobs, path, w, h, draw);
}

}  // namespace

void addScreenJobs(Jobs& jobs) {
    picture(jobs, "shadow.png", 76, 20, drawShadow);
    picture(jobs, "tap.png", 460, 160, drawTap);
    // Screen-wide titles fit the narrowest visible width (600, device class 0).
    picture(jobs, "gameover.png", 580, 170, drawGameOver);
    picture(jobs, "scorepanel.png", 540, 540, drawScorePanel);
    // Full screen on every device class: the text stays in the middle 600.
    picture(jobs, "about.png", 1100, int(stage::kDesignHeight), drawAbout);
}

}  // namespace assetgen
