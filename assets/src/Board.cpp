// The Best Reward board (PuzzleGame/): key slots, boxes, banner, buttons,
// and the sparkle burst of an opening box.
#include <cmath>
#include <string>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Plist.h"
#include "assets/src/Stage.h"
#include "assets/src/Widgets.h"

namespace assetgen {
namespace {

const Colour kPlum = rgb(0x4A2A7A), kViolet = rgb(0x7B4BC4), kGreen = rgb(0x3DBE4B);

// The border is the rim of a larger bar left showing around a smaller one. Both the inset and the
// corner radius change by 5, which keeps the rounded ends concentric: at h = 96 the outer bar is
// 92 high with radius 46, the inner 82 with radius 41.
void keySlotBar(cairo_t* cr, double w, double h, Colour face, Colour border) {
    roundedRect(cr, 2, 2, w - 4, h - 4, h / 2 - 2);
    setColour(cr, border);
    cairo_fill(cr);
    roundedRect(cr, 7, 7, w - 14, h - 14, h / 2 - 7);
    linearGradient(cr, 0, 0, 0, h, {{0, lighter(face, 0.1)}, {1, darker(face, 0.15)}});
    cairo_fill(cr);
}

// The radius stops 3 short of the edge to leave room for the ring: at s = 64 the circle has radius
// 29 and the 3-wide stroke reaches 30.5 of the 32 available.
void emptySlot(cairo_t* cr, double s) {
    const double c = s / 2;
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c - 3, 0, 2 * M_PI);
    radialGradient(cr, c, c - 6, 4, c, c, c, {{0, rgb(0x2A1650)}, {1, rgb(0x140A2E)}});
    cairo_fill_preserve(cr);
    setColour(cr, withAlpha(kWhite, 0.35));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // A faint key outline shows what goes here.
    cairo_push_group(cr);
    drawKey(cr, c, c, 0.72, -0.6);
    cairo_pop_group_to_source(cr);
    // The finished key is faded as one layer. Fading its parts one by one would let them show
    // through each other where they overlap.
    cairo_paint_with_alpha(cr, 0.18);
}

void keyIcon(cairo_t* cr, double s) {
    const double c = s / 2;
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c - 2, 0, 2 * M_PI);
    // The glow's alpha reaches 0 exactly at the circle's radius, so the circle shows no rim.
    radialGradient(cr, c, c, 4, c, c, c - 2,
                   {{0, withAlpha(rgb(0xFFF3B0), 0.9)}, {1, withAlpha(rgb(0xFFC531), 0)}});
    cairo_fill(cr);
    drawKey(cr, c, c, 0.78, -0.6);
}

void boardBackground(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    radialGradient(cr, w / 2, h * 0.45, 40, w / 2, h * 0.45, h * 0.75,
                   {{0, rgb(0x9D5CE0)}, {1, rgb(0x2E1260)}});
    cairo_fill(cr);
    // Light rays from the middle.
    for (int i = 0; i < 24; i += 2) {
        // Stepping i by 2 gives 12 rays of 15 degrees with gaps of 15 between them: i = 2 covers
        // 30 to 45 degrees. The length h carries them past the bottom edge, which is only 0.55 h
        // below their centre.
        const double a0 = i * M_PI / 12, a1 = (i + 1) * M_PI / 12, r = h;
        cairo_move_to(cr, w / 2, h * 0.45);
        cairo_line_to(cr, w / 2 + r * std::cos(a0), h * 0.45 + r * std::sin(a0));
        cairo_line_to(cr, w / 2 + r * std::cos(a1), h * 0.45 + r * std::sin(a1));
        cairo_close_path(cr);
    }
    // The rays have gathered in one path, so a single fill gives them all the same faint white.
    setColour(cr, withAlpha(kWhite, 0.06));
    cairo_fill(cr);
    // The fixed seed keeps the stars from being reshuffled on each run. An added or removed draw
    // shifts those that follow it.
    Rng rng(31);
    for (int i = 0; i < 70; ++i) {
        star(cr, rng.uniform(0, w), rng.uniform(0, h), rng.uniform(3, 9), rng.uniform(1, 2.5), 4);
        setColour(cr, withAlpha(rgb(0xFFE9A8), rng.uniform(0.3, 0.8)));
        cairo_fill(cr);
    }
}

// The game writes "Best Reward" at the top edge, a large coin at the
// centre and "100" beside it.
void banner(cairo_t* cr, double w, double h) {
    // At h = 200 this is 116, so the glow, centred 8 higher with radius 92, spans 16 to 200 and
    // just fits above the bottom edge.
    const double cy = h * 0.58;
    cairo_new_path(cr);
    cairo_arc(cr, w / 2, cy - 8, 92, 0, 2 * M_PI);
    radialGradient(cr, w / 2, cy - 8, 10, w / 2, cy - 8, 92,
                   {{0, withAlpha(rgb(0xFFF3B0), 0.95)}, {1, withAlpha(rgb(0xFFC531), 0)}});
    cairo_fill(cr);
    ribbon(cr, w / 2, cy + 10, w - 150, h * 0.5, rgb(0xE94B6A));
    // The plaque comes last, to lie over the glow and ribbon. Its radius is half its height, which
    // makes the ends round, and the top offset of 4 leaves room for the outer half of the 4-wide
    // stroke.
    roundedRect(cr, w / 2 - 170, 4, 340, 56, 28);
    setColour(cr, rgb(0x4A2A7A));
    cairo_fill_preserve(cr);
    setColour(cr, rgb(0xFFC531));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void boardPanel(cairo_t* cr, double w, double h) {
    panelBox(cr, 8, 8, w - 16, h - 24, 46, withAlpha(kPlum, 0.9), rgb(0xFFC531), 10);
}

// The dark shape ends 4 lower than the violet one drawn over it, and that strip shows as a shadow.
// The inner panel is inset 16 from the violet face on all four sides; keep that when changing
// either size.
void boxSlot(cairo_t* cr, double w, double h) {
    roundedRect(cr, 4, 6, w - 8, h - 10, 26);
    setColour(cr, withAlpha(kBlack, 0.3));
    cairo_fill(cr);
    glossyRoundRect(cr, 4, 2, w - 8, h - 10, 26, kViolet, 5);
    roundedRect(cr, 20, 18, w - 40, h - 42, 18);
    setColour(cr, withAlpha(rgb(0x2A1650), 0.35));
    cairo_fill(cr);
}

void watchAdsButton(cairo_t* cr, double w, double h) {
    pillButton(cr, w, h, kGreen);
    cairo_new_path(cr);
    cairo_arc(cr, 58, h / 2 - 3, 30, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    // The triangle sits 3 right of the disc's centre, as its weight lies towards its flat side. It
    // takes the button's own green, so it looks cut out of the disc.
    playTriangle(cr, 61, h / 2 - 3, 30);
    setColour(cr, kGreen);
    cairo_fill(cr);
    drawText(cr, "Watch for 3", w / 2 + 18, h / 2 - 20, {Font::Comic, 34, kWhite, darker(kGreen, 0.5), 3});
    drawText(cr, "free keys", w / 2 + 4, h / 2 + 18, {Font::Comic, 30, kWhite, darker(kGreen, 0.5), 3});
    drawKey(cr, w - 62, h / 2 + 14, 0.7, -0.5);
}

// Everything is white, leaving the hue to the particle's colour, and the glow fades to nothing at
// the picture's edge so no square outline shows.
void sparkle(cairo_t* cr, double s) {
    const double c = s / 2;
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c, 0, 2 * M_PI);
    radialGradient(cr, c, c, 0, c, c, c,
                   {{0, withAlpha(kWhite, 1)}, {0.25, withAlpha(kWhite, 0.6)}, {1, withAlpha(kWhite, 0)}});
    cairo_fill(cr);
    star(cr, c, c, c * 0.95, c * 0.12, 4);
    setColour(cr, kWhite);
    cairo_fill(cr);
}

// A burst of golden sparkles, in the particle designer's keys.
std::string boxOpenParticles() {
    plist::Tree tree;
    plist_t d = tree.root();
    auto real = [&](const char* k, double v) { plist::setReal(d, k, v); };
    plist::set(d, "configName", "boxopen");
    plist::set(d, "textureFileName", "boxopen-sparkle.png");
    real("maxParticles", 60);
    // Emission lasts 0.15 s and a particle lives at most 0.8 + 0.3 s, so the burst is over after
    // about 1.25 s.
    real("duration", 0.15);
    real("particleLifespan", 0.8);
    real("particleLifespanVariance", 0.3);
    real("angle", 90);
    // A variance of 180 either side of 90 covers the full circle; the negative gravity below then
    // pulls the sparkles down.
    real("angleVariance", 180);
    real("speed", 260);
    real("speedVariance", 90);
    real("gravityx", 0);
    real("gravityy", -320);
    real("radialAcceleration", 0);
    real("radialAccelVariance", 0);
    real("tangentialAcceleration", 0);
    real("tangentialAccelVariance", 0);
    real("sourcePositionx", 0);
    real("sourcePositiony", 0);
    real("sourcePositionVariancex", 24);
    real("sourcePositionVariancey", 16);
    real("startParticleSize", 30);
    real("startParticleSizeVariance", 12);
    real("finishParticleSize", 6);
    real("finishParticleSizeVariance", 4);
    real("rotationStart", 0);
    real("rotationStartVariance", 180);
    real("rotationEnd", 180);
    real("rotationEndVariance", 180);
    // The entries follow the order of channel[]. Gold turns to orange while alpha goes from 1 to
    // 0, so sparkles fade out rather than vanish.
    const double start[4] = {1.0, 0.88, 0.35, 1.0}, startVar[4] = {0.0, 0.1, 0.2, 0.0};
    const double finish[4] = {1.0, 0.55, 0.1, 0.0}, finishVar[4] = {0, 0.1, 0.1, 0};
    const char* channel[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) {
        // Builds names such as startColorRed and startColorVarianceRed; the temporary string lives
        // until the call returns.
        real(("startColor" + std::string(channel[i])).c_str(), start[i]);
        real(("startColorVariance" + std::string(channel[i])).c_str(), startVar[i]);
        real(("finishColor" + std::string(channel[i])).c_str(), finish[i]);
        real(("finishColorVariance" + std::string(channel[i])).c_str(), finishVar[i]);
    }
    // Type 0 is the gravity mode, driven by the speed and gravity above. The radius and per-second
    // rotation keys belong to the radial mode and stay at 0.
    real("emitterType", 0);
    real("maxRadius", 0);
    real("maxRadiusVariance", 0);
    real("minRadius", 0);
    real("rotatePerSecond", 0);
    real("rotatePerSecondVariance", 0);
    plist::setInt(d, "blendFuncSource", 770);     // GL_SRC_ALPHA
    plist::setInt(d, "blendFuncDestination", 1);  // GL_ONE: sparkles add light
    return tree.xml();
}

void picture(Jobs& jobs, const std::string& name, int w, int h, DrawPicture draw) {
    addPictureJob(jobs, "PuzzleGame/" + name, w, h, draw);
}

}  // namespace

// Only queues the work. The lambdas capture nothing, so a job may run after this function has
// returned; they adapt routines that take a single side or extra colours to the common drawing
// signature.
void addBoardJobs(Jobs& jobs) {
    // Key slots: 64 wide, placed one slot plus 25 apart on a 280 x 96 bar.
    picture(jobs, "puzzle-game-unlocked-bg-shadow.png", 280, 96,
            [](cairo_t* cr, double w, double h) { keySlotBar(cr, w, h, rgb(0x1A1033), rgb(0x0B0618)); });
    picture(jobs, "puzzle-game-unlocked-bg.png", 280, 96,
            [](cairo_t* cr, double w, double h) { keySlotBar(cr, w, h, kViolet, rgb(0xFFC531)); });
    // Three slots take 3 x 64 + 2 x 25 = 242 of the bar's 280, leaving 19 at each end.
    picture(jobs, "puzzle-game-unlocked-key-back.png", 64, 64,
            [](cairo_t* cr, double w, double) { emptySlot(cr, w); });
    picture(jobs, "puzzle-game-unlocked-key.png", 64, 64,
            [](cairo_t* cr, double w, double) { keyIcon(cr, w); });
    picture(jobs, "puzzle-game-bg.jpg", 750, int(stage::kDesignHeight), boardBackground);
    picture(jobs, "puzzle-game-cross-btn.png", 84, 84,
            [](cairo_t* cr, double w, double) { crossButton(cr, w, rgb(0xFF4D6D)); });
    picture(jobs, "puzzle-game-banner.png", 560, 200, banner);
    picture(jobs, "puzzle-game-market-bg.png", 630, 620, boardPanel);
    picture(jobs, "puzzle-game-slot.png", 180, 176, boxSlot);
    picture(jobs, "puzzle-game-locked-icon.png", 140, 140,
            [](cairo_t* cr, double w, double h) { chest(cr, w / 2, h / 2 + 4, w * 0.82, false); });
    // The open chest is slightly smaller and 10 lower than the closed one, which leaves more space
    // above it in the same 140 square.
    picture(jobs, "puzzle-game-open-box-icon.png", 140, 140,
            [](cairo_t* cr, double w, double h) { chest(cr, w / 2, h / 2 + 14, w * 0.78, true); });
    picture(jobs, "btn-puzzle-game-watch-ads.png", 400, 120, watchAdsButton);
    picture(jobs, "btn-rect-cir-green-nor.png", 320, 110,
            [](cairo_t* cr, double w, double h) { pillButton(cr, w, h, kGreen); });
    // The file name must match textureFileName in boxOpenParticles().
    picture(jobs, "boxopen-sparkle.png", 32, 32, [](cairo_t* cr, double w, double) { sparkle(cr, w); });
    jobs.push_back({"PuzzleGame/boxopen.plist",
                    [](Output& out) { out.writeText("PuzzleGame/boxopen.plist", boxOpenParticles()); }});
}

}  // namespace assetgen
