// Pictures of the revive offer, the shared buttons, the alert window, the
// quit panel and the promotion tiles.
#include <cmath>
#include <string>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Stage.h"
#include "assets/src/Widgets.h"

namespace assetgen {
namespace {

const Colour kNavy = rgb(0x14204A), kInk = rgb(0x26215C);
// Shared by both countdown pictures, so that the bright ring covers the track exactly.
constexpr double kRingWidth = 22;

// The countdown: a dark disc with a track and a play sign; the front is the
// bright ring a radial progress sweeps over the track.
void reviveBack(cairo_t* cr, double s) {
    const double c = s / 2, r = s / 2 - 4;
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    setColour(cr, withAlpha(kNavy, 0.85));
    cairo_fill(cr);
    cairo_new_path(cr);
    // A stroke spreads evenly to both sides of its radius, so half the width is taken off. At size
    // 260 the disc has radius 126 and the stroke runs at 111, covering 100 to 122 and leaving 4
    // pixels of disc outside it.
    cairo_arc(cr, c, c, r - kRingWidth / 2 - 4, 0, 2 * M_PI);
    setColour(cr, withAlpha(kWhite, 0.18));
    cairo_set_line_width(cr, kRingWidth);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r * 0.52, 0, 2 * M_PI);
    setColour(cr, rgb(0x3DBE4B));
    cairo_fill(cr);
    playTriangle(cr, c + 6, c, r * 0.5);
    setColour(cr, kWhite);
    cairo_fill(cr);
}

void reviveFront(cairo_t* cr, double s) {
    // The same radius as the track in reviveBack, 111 at size 260. Change both together, or the
    // sweep will no longer lie on the track.
    const double c = s / 2, r = s / 2 - 4 - kRingWidth / 2 - 4;
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    cairo_set_line_width(cr, kRingWidth);
    // A gold ring with a lighter inner edge.
    radialGradient(cr, c, c, r - kRingWidth / 2, c, c, r + kRingWidth / 2,
                   {{0, rgb(0xFFF0A0)}, {0.5, rgb(0xFFC531)}, {1, rgb(0xF08C00)}});
    cairo_stroke(cr);
}

void googleishBadge(cairo_t* cr, double w, double h) {
    // A generic Android store badge: a black plate with a grey rim, a plain
    // play triangle and the two lines "GET IT ON" / "Google Play".
    roundedRect(cr, 2, 2, w - 4, h - 4, 12);
    setColour(cr, rgb(0x111111));
    // Keeps the path, so the rim follows the same outline as the plate.
    cairo_fill_preserve(cr);
    setColour(cr, rgb(0xA6A6A6));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const double cx = 32, cy = h / 2, s = h * 0.56;
    playTriangle(cr, cx, cy, s);
    linearGradient(cr, cx - s * 0.35, cy - s * 0.5, cx + s * 0.5, cy + s * 0.5,
                   {{0, rgb(0x3DDC84)}, {1, rgb(0x1E9E5A)}});
    // Stroking the triangle with its own gradient and round joins softens the corners and adds 2
    // pixels on each side.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 4);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    // The text column begins right of the triangle and keeps 10 pixels free at the end: a badge
    // 200 wide has a column of 130 centred at 125.
    const double textX = 60, textW = w - textX - 10, textCx = textX + textW / 2;
    drawText(cr, "GET IT ON", textCx, h * 0.3, fitText(cr, "GET IT ON", {Font::Comic, 13, kWhite}, textW));
    drawText(cr, "Google Play", textCx, h * 0.64,
             fitText(cr, "Google Play", {Font::Comic, 25, kWhite}, textW));
}

void promoBackground(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    linearGradient(cr, 0, 0, 0, h, {{0, rgb(0x0B1B45)}, {1, rgb(0x1D3C7A)}});
    cairo_fill(cr);
    // A fixed seed keeps the circles in the same places from run to run, so the file can come out
    // unchanged and the dense picture matches the normal one.
    Rng rng(91);
    for (int i = 0; i < 40; ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, rng.uniform(0, w), rng.uniform(0, h), rng.uniform(20, 70), 0, 2 * M_PI);
        setColour(cr, withAlpha(rgb(0x5BC0EB), rng.uniform(0.03, 0.08)));
        cairo_fill(cr);
    }
}

void bar(cairo_t* cr, double w, double h, bool top) {
    cairo_rectangle(cr, 0, 0, w, h);
    if (top)
        linearGradient(cr, 0, 0, 0, h, {{0, rgb(0x2E6FD9)}, {1, rgb(0x1B4FA8)}});
    else
        // Opaque: the list scrolls under it and must not show through.
        linearGradient(cr, 0, 0, 0, h, {{0, rgb(0x0A1630)}, {1, rgb(0x02060F)}});
    cairo_fill(cr);
    // The accent line lies on the side facing the list: the lower edge of the top bar, at 105 to
    // 110 when it is 110 high, and the upper edge of the bottom bar.
    cairo_rectangle(cr, 0, top ? h - 5 : 0, w, 5);
    setColour(cr, top ? rgb(0xFFC531) : withAlpha(kWhite, 0.2));
    cairo_fill(cr);
}

void newBadge(cairo_t* cr, double w, double h) {
    star(cr, w / 2, h / 2, h * 0.62, h * 0.48, 14);
    setColour(cr, rgb(0xE63946));
    cairo_fill_preserve(cr);
    setColour(cr, kWhite);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    drawText(cr, "NEW", w / 2, h / 2, {Font::Comic, h * 0.36, kWhite, darker(rgb(0xE63946), 0.4), 2});
}

// A tile of the quit panel's list: a card with a window at the top, through
// which the game's loading picture (398 x 290, drawn under the tile) shows.
void promoTile(cairo_t* cr, double w, double h) {
    panelBox(cr, 4, 4, w - 8, h - 12, 24, rgb(0xFFFFFF), rgb(0x5BC0EB), 6);
    cairo_save(cr);
    roundedRect(cr, 16, 10, w - 32, 290, 24);
    // CLEAR makes the pixels transparent whatever the source colour is. The save and restore
    // around it bring back the normal operator; without them the frame stroke below would erase as
    // well.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    // The fill used up the path and the restore does not bring it back, so the window is outlined
    // again for its frame.
    roundedRect(cr, 16, 10, w - 32, 290, 24);
    setColour(cr, rgb(0x5BC0EB));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

// The default promotion picture: a bright scene of the game's balls.
void promoPicture(cairo_t* cr, double w, double h) {
    const Theme& t = theme(1);
    cairo_rectangle(cr, 0, 0, w, h);
    linearGradient(cr, 0, 0, 0, h, {{0, t.skyTop}, {1, t.skyBottom}});
    cairo_fill(cr);
    // The ground takes the lower 28 percent: in a picture 290 high it starts at about 209.
    cairo_rectangle(cr, 0, h * 0.72, w, h * 0.28);
    setColour(cr, t.grass);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h * 0.72, w, 6);
    setColour(cr, lighter(t.grass, 0.3));
    cairo_fill(cr);
    // The balls have radius 34 and their centres are 34 above the ground line, so the even ones
    // rest on it; the odd ones hang 40 higher. Their centres run from 14 to 86 percent of the
    // width, and the first argument takes the values 1, 7, 13, 19 and 25.
    for (int i = 0; i < 5; ++i)
        drawCharacter(cr, i * 6 + 1, w * (0.14 + 0.18 * i), h * 0.72 - 34 - (i % 2) * 40, 34);
    // The dark copy, shifted 2 right and 5 down, is a drop shadow and must come before the bright
    // text.
    drawText(cr, "MORE GAMES", w / 2 + 2, h * 0.2 + 5, {Font::Comic, 56, kInk, kInk, 8});
    drawText(cr, "MORE GAMES", w / 2, h * 0.2, {Font::Comic, 56, rgb(0xFFE45C), kWhite, 4});
}

void appIcon(cairo_t* cr, double w, double h) {
    roundedRect(cr, 4, 4, w - 8, h - 8, 30);
    linearGradient(cr, 0, 0, 0, h, {{0, rgb(0xFF9F1C)}, {1, rgb(0xFF4D6D)}});
    cairo_fill(cr);
    drawCharacter(cr, 3, w / 2, h / 2 + 6, w * 0.32);
    // The frame is stroked last, so it stays unbroken where the character comes near the edge.
    roundedRect(cr, 4, 4, w - 8, h - 8, 30);
    setColour(cr, withAlpha(kWhite, 0.7));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void alertWindow(cairo_t* cr, double w, double h) {
    panelBox(cr, 8, 8, w - 16, h - 24, 40, rgb(0x3A3F9E), rgb(0xFFC531), 9);
    // A faint dark strip across the top of the window, centred by equal margins: 500 wide in a
    // window of 560.
    roundedRect(cr, 30, 26, w - 60, 54, 22);
    setColour(cr, withAlpha(kBlack, 0.2));
    cairo_fill(cr);
}

// `draw` is a plain function pointer, so lambdas passed here must not capture anything; sizes and
// colours have to be written inside them.
void picture(Jobs& jobs, const std::string& path, int w, int h, DrawPicture draw) {
    addPictureJob(jobs, path, w, h, draw);
}

}  // namespace

void addPanelJobs(Jobs& jobs) {
    // The ring functions take one side length, so the lambda drops the height and the picture must
    // be square. Front and back need the same size for their rings to line up.
    picture(jobs, "revive/revive-btn-progress-bar-back.png", 260, 260,
            [](cairo_t* cr, double s, double) { reviveBack(cr, s); });
    picture(jobs, "revive/revive-btn-progress-bar-front.png", 260, 260,
            [](cairo_t* cr, double s, double) { reviveFront(cr, s); });
    // Buttons whose labels the game writes on them.
    picture(jobs, "Images/Button/btn.png", 220, 86,
            [](cairo_t* cr, double w, double h) { pillButton(cr, w, h, rgb(0x3F8CFF)); });
    picture(jobs, "Images/Button/btn-alert-view.png", 240, 86,
            [](cairo_t* cr, double w, double h) { pillButton(cr, w, h, rgb(0x3DBE4B)); });
    picture(jobs, "Images/Button/btn-cross-normal.png", 76, 76,
            [](cairo_t* cr, double w, double) { crossButton(cr, w, rgb(0xFF4D6D)); });
    picture(jobs, "Images/Store/bg-sub-window-back.png", 560, 420, alertWindow);
    const std::string quit = "Images/Store/QuitPanel/";
    picture(jobs, quit + "quit-top-bar.png", 750, 110,
            [](cairo_t* cr, double w, double h) { bar(cr, w, h, true); });
    picture(jobs, quit + "black-bar.png", 750, 180,
            [](cairo_t* cr, double w, double h) { bar(cr, w, h, false); });
    picture(jobs, quit + "google-play.png", 200, 62, googleishBadge);
    // Takes its height from the stage constant, so the background follows a change of the design
    // height; the bars' heights are fixed here.
    picture(jobs, quit + "bg-quit-promo.png", 750, int(stage::kDesignHeight), promoBackground);
    picture(jobs, quit + "yes-no-btn.png", 220, 80,
            [](cairo_t* cr, double w, double h) { pillButton(cr, w, h, rgb(0xFFD23F)); });
    picture(jobs, quit + "new.png", 150, 84, newBadge);
    picture(jobs, quit + "downlod-btn.png", 320, 84,
            [](cairo_t* cr, double w, double h) { pillButton(cr, w, h, rgb(0xFFD23F)); });
    // The .jpg ending selects JPEG, which has no transparency; promoPicture suits it because it
    // paints the whole area.
    picture(jobs, "Images/Ads/adloding-default.jpg", 398, 290, promoPicture);
    // The tile's window is the width less 32, so 430 gives the 398 of the picture above. Change
    // the two sizes together.
    picture(jobs, "Images/Ads/Background/adloading-cellbg.png", 430, 430, promoTile);
    picture(jobs, "Images/Ads/Icon/adicon-default-8.png", 150, 150, appIcon);
}

}  // namespace assetgen
