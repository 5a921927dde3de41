// The three themes (day, sunset, night): backgrounds for each device class,
// the logo and the round menu buttons, all in one palette per theme.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Stage.h"

namespace assetgen {

const Theme& theme(int number) {
    static const Theme themes[3] = {
        {1, rgb(0x3FB8F0), rgb(0xC8F0FF), rgb(0xA6E3A1), rgb(0x6CC56A), rgb(0x62C83A), rgb(0x3E9A22),
         rgb(0xC98A4B), rgb(0x9E6531), rgb(0xE3B581), rgb(0xFFD23F), rgb(0xF08C00), kWhite, rgb(0xFFE45C),
         rgb(0xFF9F1C), rgb(0x1B4F9C), rgb(0xFF6B6B)},
        {2, rgb(0x5B3F8C), rgb(0xFFB36B), rgb(0xC0609C), rgb(0x833F8C), rgb(0xD9B23A), rgb(0x9C7A1C),
         rgb(0x93503E), rgb(0x6E372D), rgb(0xBE7560), rgb(0xFF6F91), rgb(0x9C3D7A), kWhite, rgb(0xFFF4F8),
         rgb(0xFFB3C9), rgb(0x5B2A86), rgb(0xFFC857)},
        {3, rgb(0x081640), rgb(0x34508F), rgb(0x243F7A), rgb(0x172C5E), rgb(0x2AA198), rgb(0x1B6C66),
         rgb(0x3D2C5E), rgb(0x271C40), rgb(0x5F4C8A), rgb(0x38C6D9), rgb(0x1B4F8A), kWhite, rgb(0x9CFAFF),
         rgb(0x35C3E0), rgb(0x7A3FD1), rgb(0xFFE27A)},
    };
    return themes[(number - 1) % 3];
}

namespace {

constexpr int kHeight = static_cast<int>(stage::kDesignHeight);

void cloud(cairo_t* cr, double x, double y, double s, Colour c) {
    cairo_new_path(cr);
    const double puffs[][3] = {
        {0, 0, 1}, {-1.1, 0.35, 0.7}, {1.1, 0.3, 0.75}, {0.45, -0.45, 0.8}, {-0.5, -0.3, 0.65}};
    for (auto& p : puffs) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + p[0] * s, y + p[1] * s, p[2] * s, 0, 2 * M_PI);
    }
    setColour(cr, c);
    cairo_fill(cr);
    // A flat shaded base.
    ellipse(cr, x, y + s * 0.55, s * 1.7, s * 0.35);
    setColour(cr, darker(c, 0.07));
    cairo_fill(cr);
}

// Rolling hills whose top line is a sum of two waves.
void hills(cairo_t* cr, double width, double baseY, double height, double phase, double wavelength,
           Colour c) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0, kHeight);
    for (double x = 0; x <= width; x += 8) {
        const double y = baseY - height * (0.6 + 0.4 * std::sin(x / wavelength + phase)) -
                         height * 0.25 * std::sin(x / (wavelength * 0.43) + phase * 1.7);
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, width, kHeight);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

void sky(cairo_t* cr, const Theme& t, double w, double ground, Rng& rng) {
    cairo_rectangle(cr, 0, 0, w, ground);
    linearGradient(cr, 0, 0, 0, ground, {{0, t.skyTop}, {1, t.skyBottom}});
    cairo_fill(cr);
    const double cx = w / 2;
    if (t.number == 3) {
        // Stars and a crescent moon.
        for (int i = 0; i < int(w / 6); ++i) {
            const double x = rng.uniform(0, w), y = rng.uniform(0, ground * 0.8), s = rng.uniform(1.0, 3.2);
            const double twinkle = rng.uniform(0.4, 1.0);
            if (s > 2.6)
                star(cr, x, y, s * 2, s * 0.6, 4);
            else {
                cairo_new_path(cr);
                cairo_arc(cr, x, y, s * 0.6, 0, 2 * M_PI);
            }
            setColour(cr, withAlpha(rgb(0xFFF7D6), twinkle));
            cairo_fill(cr);
        }
        // Low in the sky, below the text band (see Stage.h).
        const double mx = cx + 190, my = stage::kSkyTextBandBottom + 70;
        cairo_new_path(cr);
        cairo_arc(cr, mx, my, 110, 0, 2 * M_PI);
        radialGradient(cr, mx, my, 50, mx, my, 110,
                       {{0, withAlpha(rgb(0xFFF7D6), 0.25)}, {1, withAlpha(rgb(0xFFF7D6), 0)}});
        cairo_fill(cr);
        // The crescent: the full moon with a bite cut out of it, drawn on a
        // layer of the picture's size (what cairo_push_group would make,
        // taken from the thread's picture memory instead of fresh pages).
        Picture layer(int(w), kHeight);
        cairo_t* lc = layer.cr();
        cairo_new_path(lc);
        cairo_arc(lc, mx, my, 58, 0, 2 * M_PI);
        setColour(lc, rgb(0xFFF3C4));
        cairo_fill(lc);
        cairo_set_operator(lc, CAIRO_OPERATOR_CLEAR);
        cairo_new_path(lc);
        cairo_arc(lc, mx + 24, my - 16, 50, 0, 2 * M_PI);
        cairo_fill(lc);
        cairo_surface_flush(layer.surface());
        cairo_set_source_surface(cr, layer.surface(), 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);  // lets go of the layer
        return;
    }
    // The sun: over the hills by day, big and setting behind them at sunset;
    // both below the text band (see Stage.h).
    const bool day = t.number == 1;
    const double sx = day ? cx + 210 : cx - 150, sy = day ? stage::kSkyTextBandBottom + 72 : ground - 170,
                 sr = day ? 62 : 120;
    cairo_new_path(cr);
    cairo_arc(cr, sx, sy, sr * 2.4, 0, 2 * M_PI);
    radialGradient(cr, sx, sy, sr * 0.8, sx, sy, sr * 2.4,
                   {{0, withAlpha(rgb(0xFFF6B0), 0.55)}, {1, withAlpha(rgb(0xFFF6B0), 0)}});
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, sx, sy, sr, 0, 2 * M_PI);
    setColour(cr, day ? rgb(0xFFE55C) : rgb(0xFFE9A0));
    cairo_fill(cr);
    const Colour cloudColour = day ? kWhite : rgb(0xFFC6D9);
    for (double x = std::fmod(w / 2 - 260, 430) - 430; x < w + 200; x += 430) {
        const double cloudX = x + rng.uniform(-60, 60);
        double cloudY = rng.uniform(120, ground * 0.55);
        const double size = rng.uniform(28, 44);
        // A cloud reaching into the text band drifts down below it (its puffs
        // reach 1.25 sizes up and 1.7 sizes to each side).
        if (std::abs(cloudX - cx) < stage::kSkyTextHalfWidth + 1.7 * size &&
            cloudY - 1.25 * size < stage::kSkyTextBandBottom)
            cloudY = stage::kSkyTextBandBottom + 1.25 * size + (cloudY - 120) * 0.25;
        cloud(cr, cloudX, cloudY, size, withAlpha(cloudColour, day ? 0.95 : 0.8));
    }
}

void groundLayers(cairo_t* cr, const Theme& t, double w, double ground, Rng& rng) {
    // Soil with darker strata and pebbles.
    cairo_rectangle(cr, 0, ground, w, kHeight - ground);
    linearGradient(cr, 0, ground, 0, kHeight, {{0, t.soil}, {1, darker(t.soil, 0.18)}});
    cairo_fill(cr);
    for (int layer = 0; layer < 4; ++layer) {
        const double y = ground + 120 + layer * 150, thick = 60;
        cairo_new_path(cr);
        cairo_move_to(cr, 0, y);
        for (double x = 0; x <= w; x += 10) cairo_line_to(cr, x, y + 14 * std::sin(x / 90 + layer * 2));
        for (double x = w; x >= 0; x -= 10) cairo_line_to(cr, x, y + thick + 12 * std::sin(x / 70 + layer));
        cairo_close_path(cr);
        setColour(cr, layer % 2 ? withAlpha(t.soilDark, 0.55) : withAlpha(lighter(t.soil, 0.12), 0.8));
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 0, ground + 30, w, 40);
    linearGradient(cr, 0, ground + 30, 0, ground + 70,
                   {{0, withAlpha(t.soilDark, 0.5)}, {1, withAlpha(t.soilDark, 0)}});
    cairo_fill(cr);
    for (int i = 0; i < int(w / 22); ++i) {
        const double x = rng.uniform(0, w), y = rng.uniform(ground + 60, kHeight - 10);
        const double rx = rng.uniform(5, 14), ry = rx * rng.uniform(0.55, 0.8);
        ellipse(cr, x, y + 2, rx, ry);
        setColour(cr, withAlpha(t.soilDark, 0.6));
        cairo_fill(cr);
        ellipse(cr, x, y, rx, ry);
        setColour(cr, t.pebble);
        cairo_fill(cr);
    }
    // The grass: its top edge is the ground line, with a fringe hanging down.
    const double band = 34;
    cairo_rectangle(cr, 0, ground, w, band);
    setColour(cr, t.grass);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, ground + band);
    for (double x = 0; x <= w; x += 24) {
        cairo_curve_to(cr, x + 4, ground + band + 16, x + 20, ground + band + 16, x + 24, ground + band);
    }
    cairo_line_to(cr, w, ground + band - 1);
    cairo_line_to(cr, 0, ground + band - 1);
    cairo_close_path(cr);
    setColour(cr, t.grassDark);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, ground, w, 7);
    setColour(cr, lighter(t.grass, 0.3));
    cairo_fill(cr);
}

void drawBackground(cairo_t* cr, const Theme& t, double w, double deviceOffset) {
    const double ground = kHeight - stage::groundLine(deviceOffset);
    Rng rng(1000 + t.number);
    sky(cr, t, w, ground, rng);
    hills(cr, w, ground + 4, 150, t.number * 1.3, 150, t.hillFar);
    hills(cr, w, ground + 4, 70, t.number * 0.7 + 2, 110, t.hillNear);
    groundLayers(cr, t, w, ground, rng);
}

// ------------------------------------------------------------------ logo --

// The name in six bouncing letters under three dotted hops that end in a
// little ball. Everything stays inside the picture with a clear border (the
// assets test checks the border rows and columns are empty), and the letters
// stand apart, so that none hides under its neighbour.
void drawLogo(cairo_t* cr, const Theme& t, double w, double h) {
    const char* letters[] = {"t", "r", "i", "h", "o", "p"};
    const double lift[] = {4, -4, 6, -7, 0, -3}, tilt[] = {-0.08, 0.05, -0.03, 0.06, -0.05, 0.07};
    constexpr double kMargin = 12, kGap = 0.05;     // border; gap between letters, of the size
    constexpr double kShadowDx = 5, kShadowDy = 8;  // the letters' drop shadow
    constexpr double kHopsHeight = 78;              // room above the letters for the hops
    const double ballR = 30;
    TextStyle style{Font::Comic, 200, t.logoFill, t.logoOutline, 14};

    // Ink boxes at size 200; the outline adds its width on every side.
    struct Ink {
        double w, h;
    } ink[6];
    auto measure = [&](double size) {
        TextStyle s = style;
        s.size = size;
        for (int i = 0; i < 6; ++i) textInk(cr, letters[i], s, &ink[i].w, &ink[i].h);
    };
    // The size at which the row of letters (outlines, gaps, tilt and shadow
    // included) fits the width left of the ball and the height under the hops.
    auto fits = [&](double size) {
        measure(size);
        const double outline = 14 * size / 200;
        double row = kShadowDx, tallest = 0;
        for (int i = 0; i < 6; ++i) {
            row += ink[i].w + 2 * outline + std::abs(tilt[i]) * ink[i].h + (i ? kGap * size : 0);
            tallest = std::max(tallest,
                               ink[i].h + 2 * outline + 2 * std::abs(lift[i]) + std::abs(tilt[i]) * ink[i].w);
        }
        return row <= w - 2 * kMargin - ballR && tallest + kShadowDy <= h - 2 * kMargin - kHopsHeight;
    };
    double size = 220;
    while (size > 20 && !fits(size)) size *= 0.98;
    style.size = size;
    style.outlineWidth = 14 * size / 200;
    measure(size);

    double advance[6], total = 0;
    for (int i = 0; i < 6; ++i) {
        advance[i] = ink[i].w + 2 * style.outlineWidth + std::abs(tilt[i]) * ink[i].h;
        total += advance[i] + (i ? kGap * size : 0);
    }
    const double left = kMargin + (w - 2 * kMargin - ballR - total - kShadowDx) / 2;
    const double letterTop = kMargin + kHopsHeight;
    const double baseY = letterTop + (h - kMargin - kShadowDy - letterTop) / 2;

    // Three hops drawn as dotted arcs over the name, ending in a little ball.
    const double ballX = w - kMargin - ballR, ballY = kMargin + ballR + 4;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double dash[] = {0.1, 15};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 9);
    double hx = left + 10;
    const double footY = letterTop + 6, span = (ballX - ballR - hx) / 3;
    for (int hop = 0; hop < 3; ++hop) {
        const double top = kMargin + 6 + hop * 4;
        const double endY = hop == 2 ? ballY + ballR * 0.3 : footY;
        cairo_move_to(cr, hx, footY);
        cairo_curve_to(cr, hx + span * 0.2, top, hx + span * 0.8, top, hx + span, endY);
        hx += span;
    }
    setColour(cr, withAlpha(t.logoOutline, 0.85));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);

    // Shadows first, then the letters, left to right.
    for (int pass = 0; pass < 2; ++pass) {
        double x = left;
        for (int i = 0; i < 6; ++i) {
            cairo_save(cr);
            cairo_translate(cr, x + advance[i] / 2, baseY + lift[i]);
            cairo_rotate(cr, tilt[i]);
            TextStyle s = style;
            if (pass == 0) {
                s.fill = withAlpha(kBlack, 0.25);
                s.outline = withAlpha(kBlack, 0.25);
                drawText(cr, letters[i], kShadowDx, kShadowDy, s);
            } else {
                s.fill = i % 2 ? t.logoFill2 : t.logoFill;
                drawText(cr, letters[i], 0, 0, s);
            }
            cairo_restore(cr);
            x += advance[i] + kGap * size;
        }
    }
    drawCharacter(cr, 0, ballX, ballY, ballR);
}

// --------------------------------------------------------------- buttons --

enum class Icon { SoundOn, SoundOff, Info, Market };

void speaker(cairo_t* cr, double cx, double cy, double s) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - s * 0.55, cy - s * 0.22);
    cairo_line_to(cr, cx - s * 0.25, cy - s * 0.22);
    cairo_line_to(cr, cx + s * 0.1, cy - s * 0.55);
    cairo_line_to(cr, cx + s * 0.1, cy + s * 0.55);
    cairo_line_to(cr, cx - s * 0.25, cy + s * 0.22);
    cairo_line_to(cr, cx - s * 0.55, cy + s * 0.22);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void icon(cairo_t* cr, Icon which, double cx, double cy, double s) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (which) {
        case Icon::SoundOn:
            speaker(cr, cx - s * 0.12, cy, s);
            cairo_set_line_width(cr, s * 0.12);
            for (int k = 1; k <= 2; ++k) {
                cairo_new_path(cr);
                cairo_arc(cr, cx - s * 0.05, cy, s * 0.3 * k, -0.8, 0.8);
                cairo_stroke(cr);
            }
            break;
        case Icon::SoundOff:
            speaker(cr, cx - s * 0.2, cy, s);
            cairo_set_line_width(cr, s * 0.13);
            cairo_move_to(cr, cx + s * 0.18, cy - s * 0.24);
            cairo_line_to(cr, cx + s * 0.62, cy + s * 0.24);
            cairo_move_to(cr, cx + s * 0.62, cy - s * 0.24);
            cairo_line_to(cr, cx + s * 0.18, cy + s * 0.24);
            cairo_stroke(cr);
            break;
        case Icon::Info:
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy - s * 0.45, s * 0.13, 0, 2 * M_PI);
            cairo_fill(cr);
            roundedRect(cr, cx - s * 0.11, cy - s * 0.22, s * 0.22, s * 0.7, s * 0.1);
            cairo_fill(cr);
            roundedRect(cr, cx - s * 0.24, cy + s * 0.38, s * 0.48, s * 0.12, s * 0.05);
            cairo_fill(cr);
            roundedRect(cr, cx - s * 0.24, cy - s * 0.22, s * 0.24, s * 0.11, s * 0.05);
            cairo_fill(cr);
            break;
        case Icon::Market:
            // A shopping cart: the handle, the basket on its frame, two wheels.
            cairo_set_line_width(cr, s * 0.1);
            cairo_new_path(cr);
            cairo_move_to(cr, cx - s * 0.66, cy - s * 0.46);
            cairo_line_to(cr, cx - s * 0.46, cy - s * 0.46);
            cairo_line_to(cr, cx - s * 0.28, cy + s * 0.24);
            cairo_line_to(cr, cx + s * 0.44, cy + s * 0.24);
            cairo_stroke(cr);
            cairo_new_path(cr);
            cairo_move_to(cr, cx - s * 0.42, cy - s * 0.3);
            cairo_line_to(cr, cx + s * 0.62, cy - s * 0.3);
            cairo_line_to(cr, cx + s * 0.48, cy + s * 0.1);
            cairo_line_to(cr, cx - s * 0.31, cy + s * 0.1);
            cairo_close_path(cr);
            cairo_fill(cr);
            for (double wx : {-0.18, 0.36}) {
                cairo_new_path(cr);
                cairo_arc(cr, cx + s * wx, cy + s * 0.44, s * 0.12, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            break;
    }
}

void drawButton(cairo_t* cr, const Theme& t, Icon which, double size) {
    const double c = size / 2, r = size / 2 - 7;
    softShadowDisc(cr, c, c + 4, r, 6, 0.35);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    setColour(cr, t.buttonRim);
    cairo_fill(cr);
    glossyDisc(cr, c, c - 2, r - 6, t.buttonFace);
    // Icon with a soft darker shadow under it.
    setColour(cr, withAlpha(darker(t.buttonRim, 0.3), 0.45));
    icon(cr, which, c + 2, c + 3, r * 0.95);
    setColour(cr, t.icon);
    icon(cr, which, c, c, r * 0.95);
    if (which == Icon::Market) {
        // A star on the cart's basket.
        star(cr, c + r * 0.95 * 0.1, c - r * 0.95 * 0.1, r * 0.17, r * 0.07, 5);
        setColour(cr, t.buttonFace);
        cairo_fill(cr);
    }
}

}  // namespace

void addThemeJobs(Jobs& jobs) {
    struct Variant {
        const char* suffix;
        int width;
        double groundOffset;
    };
    // Each wide enough for the widest screen of its device class; the 16:10
    // one also serves every width outside the three classes.
    const Variant variants[] = {{"", 800, stage::kPhoneGroundOffset},
                                {"_ipad", 1100, stage::kTabletGroundOffset},
                                {"_4", 2400, stage::kWideGroundOffset}};
    for (int n = 1; n <= 3; ++n) {
        const std::string num = std::to_string(n);
        for (const auto& v : variants) {
            const std::string path = "background" + num + v.suffix + ".png";
            jobs.push_back({path, [n, v, path](Output& out) {
                                Picture pic(v.width, kHeight);
                                drawBackground(pic.cr(), theme(n), v.width, v.groundOffset);
                                out.writePng(path, pic);
                            }});
        }
        jobs.push_back({"logo" + num, [n, num](Output& out) {
                            Picture pic(720, 300);
                            drawLogo(pic.cr(), theme(n), pic.width(), pic.height());
                            out.writePng("logo" + num + ".png", pic);
                        }});
        const std::pair<const char*, Icon> buttons[] = {{"volumeOn", Icon::SoundOn},
                                                        {"volumeOff", Icon::SoundOff},
                                                        {"info", Icon::Info},
                                                        {"buttonmarket", Icon::Market}};
        for (auto [name, which] : buttons) {
            const std::string path = std::string(name) + num + ".png";
            jobs.push_back({path, [n, which, path](Output& out) {
                                Picture pic(128, 128);
                                drawButton(pic.cr(), theme(n), which, 128);
                                out.writePng(path, pic);
                            }});
        }
    }
}

}  // namespace assetgen
