// The 30 ball characters: bright discs with a pattern and a face. The last
// three are legendary: gold, glowing, with star eyes.
#include <cmath>
#include <string>
#include <vector>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Stage.h"

namespace assetgen {
namespace {

enum class Pattern { Plain, Stripes, Dots, Stars, Split, Belt, Checker, Zigzag, Spots, Swirl, Hearts };
enum class Eyes { Round, Happy, Wink, Sleepy, Big, Angry, Shades, Dots, StarEyes };
enum class Mouth { Smile, Open, Tongue, Grin, Oh, Cat, Flat };

// One row of the table below. Colours are 0xRRGGBB for rgb(), and glow stays 0 for the ordinary
// characters.
struct Design {
    uint32_t base, accent;
    Pattern pattern;
    Eyes eyes;
    Mouth mouth;
    bool cheeks;
    uint32_t glow = 0;  // legendary halo
};

// A row's position is its character index, and addCharacterJobs derives the id and file name from
// it, so inserting or reordering rows changes which picture each id gets. The gold rows must stay
// last, because drawCharacter tells a legendary by its index and not by its glow. A missing row
// would be filled with zeros without a compile error.
constexpr Design kDesigns[kCharacterCount] = {
    {0xFF5A5F, 0xFFFFFF, Pattern::Plain, Eyes::Round, Mouth::Smile, true},  // 7809, the first friend
    {0x3FA9F5, 0xFFFFFF, Pattern::Stripes, Eyes::Happy, Mouth::Open, false},
    {0x7ED957, 0x3E9E2A, Pattern::Dots, Eyes::Round, Mouth::Tongue, true},
    {0xFFB627, 0xFF7A00, Pattern::Stars, Eyes::Wink, Mouth::Grin, false},
    {0xB07CFF, 0xFF8FD1, Pattern::Split, Eyes::Sleepy, Mouth::Oh, true},
    {0x22C7B8, 0x0E6E74, Pattern::Belt, Eyes::Big, Mouth::Smile, false},
    {0xFF7EB6, 0xFFFFFF, Pattern::Hearts, Eyes::Happy, Mouth::Cat, true},
    {0x4B5BD6, 0xFFD23F, Pattern::Zigzag, Eyes::Angry, Mouth::Grin, false},
    {0xFFFFFF, 0x222222, Pattern::Spots, Eyes::Round, Mouth::Open, true},  // the cow
    {0xFF8A3D, 0xFFE0C2, Pattern::Swirl, Eyes::Shades, Mouth::Smile, false},
    {0x9BE15D, 0xFFFFFF, Pattern::Checker, Eyes::Dots, Mouth::Cat, true},
    {0xE63946, 0xFFD6D9, Pattern::Dots, Eyes::Big, Mouth::Tongue, false},
    {0x00B4D8, 0xCAF0F8, Pattern::Zigzag, Eyes::Wink, Mouth::Smile, true},
    {0xFFD60A, 0xFF8C00, Pattern::Split, Eyes::Happy, Mouth::Grin, false},
    {0x6D597A, 0xE56B6F, Pattern::Stars, Eyes::Sleepy, Mouth::Flat, false},
    {0x2EC4B6, 0xFFBF69, Pattern::Stripes, Eyes::Round, Mouth::Oh, true},
    {0xF15BB5, 0xFEE440, Pattern::Spots, Eyes::Angry, Mouth::Open, false},
    {0x8AC926, 0x1982C4, Pattern::Belt, Eyes::Shades, Mouth::Grin, false},
    {0x1982C4, 0x6A4C93, Pattern::Swirl, Eyes::Big, Mouth::Cat, true},
    {0xFF924C, 0xFFCA3A, Pattern::Checker, Eyes::Round, Mouth::Tongue, false},
    {0xC77DFF, 0xE0AAFF, Pattern::Hearts, Eyes::Wink, Mouth::Oh, true},
    {0x52B788, 0xD8F3DC, Pattern::Stars, Eyes::Happy, Mouth::Smile, false},
    {0xEF476F, 0x06D6A0, Pattern::Stripes, Eyes::Dots, Mouth::Grin, true},
    {0x118AB2, 0xFFD166, Pattern::Dots, Eyes::Sleepy, Mouth::Smile, false},
    {0x3A3A55, 0x7CF3FF, Pattern::Zigzag, Eyes::Big, Mouth::Open, false},  // night owl
    {0xFFADAD, 0xFFD6A5, Pattern::Split, Eyes::Round, Mouth::Cat, true},
    {0xA0C4FF, 0xBDB2FF, Pattern::Swirl, Eyes::Happy, Mouth::Tongue, true},
    // Legendary: gold, each with its own glow.
    {0xFFC531, 0xFFF3B0, Pattern::Stars, Eyes::StarEyes, Mouth::Grin, false, 0xFFF6C8},
    {0xF7B32B, 0xFF4D8D, Pattern::Hearts, Eyes::StarEyes, Mouth::Open, true, 0xFF8FC7},
    {0xE9B949, 0x5CE1FF, Pattern::Checker, Eyes::StarEyes, Mouth::Smile, false, 0x7DF9FF},
};

// Starts a new path, dropping any current one, and leaves the circle for the caller to fill,
// stroke or clip to.
void disc(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

// Lays the accent pattern over the ball. Many shapes run past the rim, so the caller must have
// clipped to the disc. Most cases only collect a path, which the single fill at the end paints in
// one go; Plain and Swirl return before it.
void drawPattern(cairo_t* cr, const Design& d, double cx, double cy, double r) {
    setColour(cr, withAlpha(rgb(d.accent), 0.9));
    switch (d.pattern) {
        case Pattern::Plain:
            return;
        case Pattern::Stripes:
            // i takes -3, -1, 1 and 3, which centres the four stripes at 0.66r and 0.22r above and
            // below the middle. Subtracting 0.09r turns a centre into the top edge of a stripe
            // 0.18r thick.
            for (int i = -3; i <= 3; i += 2)
                cairo_rectangle(cr, cx - r, cy + i * r * 0.22 - r * 0.09, 2 * r, r * 0.18);
            break;
        case Pattern::Dots:
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j) {
                    // Skips every other grid place; a remainder of -1 counts as odd too. Of the 13
                    // dots left, the four corner ones lie about 1.19r from the centre and are
                    // clipped away, so 9 show.
                    if ((i + j) % 2) continue;
                    // Without a new sub-path, Cairo would link each dot to the one before with a
                    // line.
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, cx + i * r * 0.42, cy + j * r * 0.42, r * 0.1, 0, 2 * M_PI);
                }
            break;
        case Pattern::Stars:
            for (int i = 0; i < 6; ++i) {
                // Six stars 60 degrees apart, each turned by its own angle so that they do not all
                // point the same way.
                const double a = i * M_PI / 3 + 0.4;
                star(cr, cx + std::cos(a) * r * 0.72, cy + std::sin(a) * r * 0.72, r * 0.17, r * 0.07, 5, a);
            }
            break;
        case Pattern::Split:
            // A wavy line from rim to rim, closed through the lower corners of the surrounding
            // square; the clip trims those to the ball.
            cairo_move_to(cr, cx - r, cy + r * 0.25);
            cairo_curve_to(cr, cx - r * 0.3, cy - r * 0.05, cx + r * 0.3, cy + r * 0.55, cx + r,
                           cy + r * 0.25);
            cairo_line_to(cr, cx + r, cy + r);
            cairo_line_to(cr, cx - r, cy + r);
            cairo_close_path(cr);
            break;
        case Pattern::Belt:
            cairo_rectangle(cr, cx - r, cy + r * 0.45, 2 * r, r * 0.22);
            cairo_rectangle(cr, cx - r, cy - r * 0.72, 2 * r, r * 0.12);
            break;
        case Pattern::Checker:
            // Cells are a quarter of r wide, so -4 to 3 covers the ball from -r to r in both
            // directions.
            for (int i = -4; i < 4; ++i)
                for (int j = -4; j < 4; ++j)
                    if ((i + j) % 2 == 0)
                        cairo_rectangle(cr, cx + i * r * 0.25, cy + j * r * 0.25, r * 0.25, r * 0.25);
            // Replaces the colour set at the top. This works after the path is built because Cairo
            // reads the source only when it fills.
            setColour(cr, withAlpha(rgb(d.accent), 0.35));
            break;
        case Pattern::Zigzag:
            for (int band = 0; band < 2; ++band) {
                const double y = cy + (band ? r * 0.55 : -r * 0.7);
                cairo_move_to(cr, cx - r, y);
                // The upper edge runs left to right, dipping at odd k. The second loop returns
                // right to left 0.16r lower with the same zigzag, so the closed band keeps its
                // height all the way along.
                for (int k = 0; k <= 8; ++k)
                    cairo_line_to(cr, cx - r + k * r / 4, y + (k % 2 ? r * 0.14 : -r * 0.02));
                cairo_line_to(cr, cx + r, y + r * 0.16);
                for (int k = 8; k >= 0; --k)
                    cairo_line_to(cr, cx - r + k * r / 4, y + r * 0.16 + (k % 2 ? r * 0.14 : -r * 0.02));
                cairo_close_path(cr);
            }
            break;
        case Pattern::Spots: {
            // Each row is x offset, y offset and size, as fractions of r; the ovals are drawn 1.2
            // times as wide as that size.
            const double spots[][3] = {
                {-0.55, -0.5, 0.28}, {0.6, -0.35, 0.2}, {0.45, 0.62, 0.3}, {-0.6, 0.55, 0.18}};
            for (auto& s : spots) ellipse(cr, cx + s[0] * r, cy + s[1] * r, s[2] * r * 1.2, s[2] * r);
            break;
        }
        case Pattern::Swirl:
            cairo_set_line_width(cr, r * 0.13);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_move_to(cr, cx + r * 0.05, cy + r * 0.05);
            // Two full turns, with the radius growing by 0.08r per radian. It ends at about 0.08 *
            // 12.57 = 1.0r, right at the rim.
            for (double a = 0; a < 4 * M_PI; a += 0.1) {
                const double rr = r * 0.08 * a;
                cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a) + r * 0.1);
            }
            cairo_stroke(cr);
            // The spiral is an open line that has just been stroked, so it must not reach the fill
            // below.
            return;
        case Pattern::Hearts:
            for (int i = 0; i < 5; ++i) {
                // Five hearts 72 degrees apart, all kept upright. Each starts at its lower tip, s
                // below the centre, and its two curves meet at the notch 0.6s above it.
                const double a = i * 2 * M_PI / 5 + 0.9, hx = cx + std::cos(a) * r * 0.7,
                             hy = cy + std::sin(a) * r * 0.7;
                const double s = r * 0.12;
                cairo_move_to(cr, hx, hy + s);
                cairo_curve_to(cr, hx - 2 * s, hy - 0.2 * s, hx - s, hy - 1.6 * s, hx, hy - 0.6 * s);
                cairo_curve_to(cr, hx + s, hy - 1.6 * s, hx + 2 * s, hy - 0.2 * s, hx, hy + s);
                cairo_close_path(cr);
            }
            break;
    }
    cairo_fill(cr);
}

// Paints a white oval with a dark rim, then the pupil and its glint. The pupil moves right by 3 *
// pupilDx * s, so 0.3s by default. The shift is not mirrored, so both eyes look the same way.
void eyeWhite(cairo_t* cr, double x, double y, double s, double pupilDx = 0.1) {
    cairo_new_path(cr);
    ellipse(cr, x, y, s, s * 1.15);
    setColour(cr, kWhite);
    cairo_fill_preserve(cr);
    setColour(cr, rgb(0x1E1E2E));
    cairo_set_line_width(cr, s * 0.18);
    cairo_stroke(cr);
    cairo_new_path(cr);
    // At the default shift the pupil reaches 0.3s + 0.55s = 0.85s, which keeps it inside the
    // white.
    cairo_arc(cr, x + s * pupilDx * 3, y + s * 0.15, s * 0.55, 0, 2 * M_PI);
    setColour(cr, rgb(0x1E1E2E));
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, x + s * pupilDx * 3 - s * 0.2, y - s * 0.1, s * 0.2, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
}

void arcEye(cairo_t* cr, double x, double y, double s, bool up) {
    cairo_new_path(cr);
    if (up)
        cairo_arc(cr, x, y + s * 0.4, s * 0.8, M_PI * 1.15, M_PI * 1.85);
    else
        cairo_arc_negative(cr, x, y - s * 0.4, s * 0.8, M_PI * 0.85, M_PI * 0.15);
    setColour(cr, rgb(0x1E1E2E));
    cairo_set_line_width(cr, s * 0.35);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

void drawEyes(cairo_t* cr, const Design& d, double cx, double cy, double r) {
    // All eye shapes are sized from s, a fifth of the ball's radius. The centres lie 0.34r, or
    // 1.7s, to either side and a little above the middle.
    const double ex = r * 0.34, ey = cy - r * 0.14, s = r * 0.2;
    const Colour ink = rgb(0x1E1E2E);
    for (int side : {-1, 1}) {
        const double x = cx + side * ex;
        switch (d.eyes) {
            case Eyes::Round:
                eyeWhite(cr, x, ey, s);
                break;
            case Eyes::Big:
                // A larger eye, raised slightly, with half the default pupil shift so that it
                // looks nearly straight ahead.
                eyeWhite(cr, x, ey - s * 0.2, s * 1.35, 0.05);
                break;
            case Eyes::Happy:
                arcEye(cr, x, ey, s, true);
                break;
            case Eyes::Wink:
                // The left eye stays open and the right one closes.
                side < 0 ? eyeWhite(cr, x, ey, s) : arcEye(cr, x, ey, s, true);
                break;
            case Eyes::Sleepy:
                eyeWhite(cr, x, ey, s);
                cairo_new_path(cr);
                // The lid is painted over the finished eye in a darkened body colour. It is wider
                // and taller than the eye's outline, which reaches about 1.24s up, so it hides the
                // upper half completely, and the ink line then marks its lower edge.
                cairo_rectangle(cr, x - s * 1.3, ey - s * 1.4, s * 2.6, s * 1.35);
                setColour(cr, darker(rgb(d.base), 0.15));
                cairo_fill(cr);
                cairo_move_to(cr, x - s * 1.1, ey - s * 0.05);
                cairo_line_to(cr, x + s * 1.1, ey - s * 0.05);
                setColour(cr, ink);
                cairo_set_line_width(cr, s * 0.25);
                cairo_stroke(cr);
                break;
            case Eyes::Angry:
                eyeWhite(cr, x, ey, s);
                cairo_move_to(cr, x - side * s * 1.2, ey - s * 1.6);
                cairo_line_to(cr, x + side * s * 1.1, ey - s * 0.9);
                setColour(cr, ink);
                cairo_set_line_width(cr, s * 0.45);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_stroke(cr);
                break;
            case Eyes::Dots:
                cairo_new_path(cr);
                cairo_arc(cr, x, ey, s * 0.5, 0, 2 * M_PI);
                setColour(cr, ink);
                cairo_fill(cr);
                break;
            case Eyes::Shades:
                roundedRect(cr, x - s * 1.4, ey - s * 0.9, s * 2.8, s * 1.7, s * 0.6);
                setColour(cr, ink);
                cairo_fill(cr);
                // A short glint at the same place in both lenses, as from one light.
                cairo_move_to(cr, x - s * 0.9, ey - s * 0.4);
                cairo_line_to(cr, x - s * 0.2, ey - s * 0.4);
                setColour(cr, withAlpha(kWhite, 0.7));
                cairo_set_line_width(cr, s * 0.25);
                cairo_stroke(cr);
                break;
            case Eyes::StarEyes:
                star(cr, x, ey, s * 1.3, s * 0.6, 5);
                setColour(cr, kWhite);
                cairo_fill_preserve(cr);
                setColour(cr, rgb(0xB86E00));
                cairo_set_line_width(cr, s * 0.2);
                cairo_stroke(cr);
                // A smaller star serves as the pupil, in a darkened shade of the halo colour, or
                // in ink for a design with no glow.
                star(cr, x, ey + s * 0.05, s * 0.65, s * 0.3, 5);
                setColour(cr, d.glow ? darker(rgb(d.glow), 0.35) : ink);
                cairo_fill(cr);
                break;
        }
    }
    // The bridge is drawn once, after both lenses. Their inner edges are only 0.3s from the
    // middle, so a line from -0.7s to 0.7s overlaps both and leaves no gap.
    if (d.eyes == Eyes::Shades) {
        cairo_move_to(cr, cx - ex + s, ey - s * 0.3);
        cairo_line_to(cr, cx + ex - s, ey - s * 0.3);
        setColour(cr, ink);
        cairo_set_line_width(cr, s * 0.35);
        cairo_stroke(cr);
    }
}

void drawMouth(cairo_t* cr, const Design& d, double cx, double cy, double r) {
    // w is half the mouth's width, and every mouth below is laid out from w and the centre line
    // my.
    const double my = cy + r * 0.3, w = r * 0.3;
    const Colour ink = rgb(0x1E1E2E), inside = rgb(0x8C1C3A), tongue = rgb(0xFF7A8A);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, r * 0.07);
    switch (d.mouth) {
        case Mouth::Smile:
            cairo_new_path(cr);
            // Runs backwards from 144 to 36 degrees, which with y down passes through the bottom
            // and so curves like a smile.
            cairo_arc_negative(cr, cx, my - w * 0.7, w, M_PI * 0.8, M_PI * 0.2);
            setColour(cr, ink);
            cairo_stroke(cr);
            break;
        case Mouth::Open:
        case Mouth::Tongue:
        case Mouth::Grin:
            cairo_new_path(cr);
            cairo_move_to(cr, cx - w, my - w * 0.15);
            cairo_curve_to(cr, cx - w * 0.9, my + w * 1.1, cx + w * 0.9, my + w * 1.1, cx + w, my - w * 0.15);
            cairo_close_path(cr);
            setColour(cr, inside);
            cairo_fill_preserve(cr);
            cairo_save(cr);
            cairo_clip_preserve(cr);
            if (d.mouth == Mouth::Tongue) {
                ellipse(cr, cx + w * 0.2, my + w * 0.75, w * 0.55, w * 0.4);
                setColour(cr, tongue);
                cairo_fill(cr);
            } else if (d.mouth == Mouth::Grin) {
                cairo_rectangle(cr, cx - w, my - w * 0.2, 2 * w, w * 0.35);
                setColour(cr, kWhite);
                cairo_fill(cr);
            } else {
                ellipse(cr, cx, my + w * 0.85, w * 0.5, w * 0.3);
                setColour(cr, tongue);
                cairo_fill(cr);
            }
            // The clip is lifted before the outline is stroked; otherwise the outer half of the
            // line would be cut off. The path is built again because the fill used it up.
            cairo_restore(cr);
            cairo_new_path(cr);
            cairo_move_to(cr, cx - w, my - w * 0.15);
            cairo_curve_to(cr, cx - w * 0.9, my + w * 1.1, cx + w * 0.9, my + w * 1.1, cx + w, my - w * 0.15);
            cairo_close_path(cr);
            setColour(cr, ink);
            cairo_set_line_width(cr, r * 0.05);
            cairo_stroke(cr);
            break;
        case Mouth::Oh:
            cairo_new_path(cr);
            ellipse(cr, cx, my + w * 0.2, w * 0.35, w * 0.45);
            setColour(cr, inside);
            cairo_fill_preserve(cr);
            setColour(cr, ink);
            cairo_set_line_width(cr, r * 0.05);
            cairo_stroke(cr);
            break;
        case Mouth::Cat:
            cairo_new_path(cr);
            // Two half circles hanging side by side. The first ends at (cx, my), exactly where the
            // second starts, so they stroke as one line.
            cairo_arc_negative(cr, cx - w * 0.45, my, w * 0.45, M_PI, 0);
            cairo_arc_negative(cr, cx + w * 0.45, my, w * 0.45, M_PI, 0);
            setColour(cr, ink);
            cairo_stroke(cr);
            break;
        case Mouth::Flat:
            // The left end is 0.1w lower than the right, which gives the flat mouth a slight tilt.
            cairo_move_to(cr, cx - w * 0.6, my + w * 0.2);
            cairo_line_to(cr, cx + w * 0.6, my + w * 0.1);
            setColour(cr, ink);
            cairo_stroke(cr);
            break;
    }
    // Translucent, so the body colour and pattern show through the blush.
    if (d.cheeks)
        for (int side : {-1, 1}) {
            cairo_new_path(cr);
            ellipse(cr, cx + side * r * 0.6, my - r * 0.08, r * 0.13, r * 0.08);
            setColour(cr, withAlpha(rgb(0xFF4F7B), 0.45));
            cairo_fill(cr);
        }
}

// A legendary's halo: a soft glow with short rays.
void drawHalo(cairo_t* cr, const Design& d, double cx, double cy, double inner, double outer) {
    const Colour glow = rgb(d.glow);
    disc(cr, cx, cy, outer);
    // The gradient starts slightly inside the inner radius, so the glow already lies under the
    // ball's rim and no gap shows between them.
    radialGradient(cr, cx, cy, inner * 0.9, cx, cy, outer,
                   {{0, withAlpha(glow, 1)}, {0.5, withAlpha(glow, 0.75)}, {1, withAlpha(glow, 0.05)}});
    cairo_fill(cr);
    for (int i = 0; i < 12; ++i) {
        // Twelve rays, one every 30 degrees. Each is a triangle whose base spans 0.18 radians,
        // about 10 degrees, of the inner circle and whose tip touches the outer one.
        const double a = i * M_PI / 6;
        cairo_move_to(cr, cx + std::cos(a - 0.09) * inner, cy + std::sin(a - 0.09) * inner);
        cairo_line_to(cr, cx + std::cos(a) * outer, cy + std::sin(a) * outer);
        cairo_line_to(cr, cx + std::cos(a + 0.09) * inner, cy + std::sin(a + 0.09) * inner);
        cairo_close_path(cr);
    }
    setColour(cr, withAlpha(darker(glow, 0.1), 0.95));
    cairo_fill(cr);
}

}  // namespace

// Paints from back to front: halo, lit ball, pattern, shade, face, gloss, outline and sparkle.
// index must be from 0 to kCharacterCount - 1, as it is used on the table unchecked. Nothing of
// the ball or halo is meant to go past the r passed in.
void drawCharacter(cairo_t* cr, int index, double cx, double cy, double r) {
    const Design& d = kDesigns[index];
    const bool legendary = index >= kFirstLegendary;
    cairo_save(cr);
    if (legendary) {
        // The halo takes the full r, and only then is r reduced, so that everything after it
        // scales with the smaller ball. With r = 100 the ball has radius 82 and the glow reaches
        // 100.
        drawHalo(cr, d, cx, cy, r * 0.82, r);
        r *= 0.82;
    }
    const Colour base = rgb(d.base);
    disc(cr, cx, cy, r);
    radialGradient(cr, cx - r * 0.35, cy - r * 0.4, r * 0.05, cx, cy, r,
                   {{0, lighter(base, legendary ? 0.6 : 0.3)}, {0.75, base}, {1, darker(base, 0.18)}});
    cairo_fill(cr);

    // Cairo can widen a clip again only by restoring, so the pattern and shade get their own save.
    // The face comes after the restore, which also keeps it on top of the shade.
    cairo_save(cr);
    disc(cr, cx, cy, r);
    cairo_clip(cr);
    drawPattern(cr, d, cx, cy, r);
    // Soft shade towards the lower right, like a lit ball.
    disc(cr, cx, cy, r);
    // The shade is clear inside the inner circle up and to the left and deepens towards the lower
    // right. It covers the pattern too, so that the pattern looks painted on the ball.
    radialGradient(cr, cx - r * 0.3, cy - r * 0.35, r * 0.6, cx - r * 0.1, cy - r * 0.1, r * 1.25,
                   {{0, withAlpha(kBlack, 0)}, {1, withAlpha(kBlack, 0.28)}});
    cairo_fill(cr);
    cairo_restore(cr);

    drawEyes(cr, d, cx, cy, r);
    drawMouth(cr, d, cx, cy, r);

    // Gloss and outline.
    cairo_new_path(cr);
    ellipse(cr, cx - r * 0.38, cy - r * 0.55, r * 0.28, r * 0.14);
    setColour(cr, withAlpha(kWhite, legendary ? 0.85 : 0.6));
    cairo_fill(cr);
    // The line is 2.4 wide, so pulling the path in by half of that puts its outer edge exactly on
    // r: with r = 100 it covers 97.6 to 100. The width is fixed and does not grow with the ball.
    disc(cr, cx, cy, r - 1.2);
    setColour(cr, darker(base, legendary ? 0.45 : 0.5));
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    if (legendary) {
        // A four-pointed sparkle near the upper right rim, about 0.88r from the centre.
        star(cr, cx + r * 0.62, cy - r * 0.62, r * 0.24, r * 0.07, 4);
        setColour(cr, kWhite);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Queues one job for each character and one for the empty holder. Nothing is drawn here; that
// happens when a job is run.
void addCharacterJobs(Jobs& jobs) {
    constexpr int size = stage::kCharacterSize;
    for (int i = 0; i < kCharacterCount; ++i) {
        const std::string id = std::to_string(kFirstCharacterId + i);
        const std::string path = "SkeletalAnimation/Spine/" + id + "/ball" + id + ".png";
        // i and path are captured by value, because the loop's variables are gone by the time the
        // job runs.
        jobs.push_back({path, [i, path](Output& out) {
                            Picture pic(size, size);
                            // The radius stops one unit short of the edge, so that the smoothed
                            // rim is not cut off by the picture's border.
                            drawCharacter(pic.cr(), i, size / 2.0, size / 2.0, size / 2.0 - 1);
                            // Encoded once and kept, since the first character is written under
                            // two names.
                            const std::vector<uint8_t> png = pic.png();
                            out.writePng(path, pic, png);
                            // The default ball is the first character.
                            if (i == 0) out.writePng("ball.png", pic, png);
                        }});
    }
    // The invisible holder that carries the body.
    jobs.push_back(
        {"ball-invisible.png", [](Output& out) { out.writePng("ball-invisible.png", Picture(size, size)); }});
}

}  // namespace assetgen
