// The three themes (day, sunset, night): backgrounds for each device class,
// the logo and the round menu buttons, all in one palette per theme.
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
         rgb(0x35C3E0), rgb(0x081640), rgb(0xFFE27A)},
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
        const double mx = cx + 190, my = 230;
        cairo_new_path(cr);
        cairo_arc(cr, mx, my, 110, 0, 2 * M_PI);
        radialGradient(cr, mx, my, 50, mx, my, 110,
                       {{0, withAlpha(rgb(0xFFF7D6), 0.25)}, {1, withAlpha(rgb(0xFFF7D6), 0)}});
        cairo_fill(cr);
        // The crescent: the full moon with a bite cut out of it.
        cairo_push_group(cr);
        cairo_new_path(cr);
        cairo_arc(cr, mx, my, 58, 0, 2 * M_PI);
        setColour(cr, rgb(0xFFF3C4));
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_new_path(cr);
        cairo_arc(cr, mx + 24, my - 16, 50, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        return;
    }
    // The sun: high in the day, big and low at sunset.
    const bool day = t.number == 1;
    const double sx = day ? cx + 210 : cx - 150, sy = day ? 200 : ground - 190, sr = day ? 62 : 120;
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
        cloud(cr, x + rng.uniform(-60, 60), rng.uniform(120, ground * 0.55), rng.uniform(28, 44),
              withAlpha(cloudColour, day ? 0.95 : 0.8));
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

void drawLogo(cairo_t* cr, const Theme& t, double w, double h) {
    const char* letters[] = {"t", "r", "i", "h", "o", "p"};
    const double lift[] = {6, -6, 10, -12, 0, -4}, tilt[] = {-0.10, 0.06, -0.04, 0.08, -0.06, 0.09};
    TextStyle style{Font::Comic, 200, t.logoFill, t.logoOutline, 14};
    double widths[6], total = 0;
    for (int i = 0; i < 6; ++i) total += textWidth(cr, letters[i], style) - 4;
    style.size *= (w - 120) / total;  // the name fills the picture's width
    style.outlineWidth *= (w - 120) / total;
    total = 0;
    for (int i = 0; i < 6; ++i) total += widths[i] = textWidth(cr, letters[i], style) - 4;
    // Three hops drawn as dotted arcs over the name, ending in a little ball.
    const double baseY = h * 0.64;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double dash[] = {0.1, 15};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 9);
    double hx = w / 2 - total / 2 - 10;
    for (int hop = 0; hop < 3; ++hop) {
        const double span = total / 3 + 6, top = 4 + hop * 6;
        cairo_move_to(cr, hx, baseY - 150);
        cairo_curve_to(cr, hx + span * 0.2, top, hx + span * 0.8, top, hx + span,
                       baseY - 150 + (hop == 2 ? -40 : 0));
        hx += span;
    }
    setColour(cr, withAlpha(t.logoOutline, 0.85));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);

    double x = w / 2 - total / 2;
    for (int i = 0; i < 6; ++i) {
        cairo_save(cr);
        const double cx = x + widths[i] / 2, cy = baseY + lift[i];
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, tilt[i]);
        TextStyle shadow = style;
        shadow.fill = withAlpha(kBlack, 0.25);
        shadow.outline = withAlpha(kBlack, 0.25);
        drawText(cr, letters[i], 5, 9, shadow);
        TextStyle s = style;
        s.fill = i % 2 ? t.logoFill2 : t.logoFill;
        drawText(cr, letters[i], 0, 0, s);
        cairo_restore(cr);
        x += widths[i];
    }
    drawCharacter(cr, 0, w / 2 + total / 2 + 14, 56, 32);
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
            // A shopping bag with a star on it.
            cairo_set_line_width(cr, s * 0.09);
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy - s * 0.2, s * 0.22, M_PI, 2 * M_PI);
            cairo_stroke(cr);
            roundedRect(cr, cx - s * 0.45, cy - s * 0.22, s * 0.9, s * 0.78, s * 0.1);
            cairo_fill(cr);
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
        star(cr, c, c + r * 0.14, r * 0.22, r * 0.09, 5);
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
