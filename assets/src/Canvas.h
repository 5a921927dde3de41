// Drawing helpers over Cairo: pictures, colours, soft-shaded shapes, text in
// the game's fonts. Cairo's own coordinates are used here: origin top-left,
// y down. (Outlines are y up; Obstacles.cpp flips the canvas for them.)
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
};

Colour rgb(uint32_t hex, double alpha = 1.0);
Colour mix(Colour a, Colour b, double t);
inline Colour lighter(Colour c, double t) { return mix(c, {1, 1, 1, c.a}, t); }
inline Colour darker(Colour c, double t) { return mix(c, {0, 0, 0, c.a}, t); }
inline Colour withAlpha(Colour c, double a) { return {c.r, c.g, c.b, a}; }
inline constexpr Colour kWhite{1, 1, 1, 1};
inline constexpr Colour kBlack{0, 0, 0, 1};

// An ARGB picture with its Cairo context. Its size is in design units; at a
// density of 2 (the dense set) it holds two pixels per unit and Cairo's
// device scale maps drawing in units onto them.
class Picture {
public:
    // Pixels per design unit of the pictures this thread makes from now on.
    static void setDensity(int density);
    static int density();

    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int pixelWidth() const { return width_ * density_; }
    int pixelHeight() const { return height_ * density_; }

    std::vector<uint8_t> png() const;
    // Opaque copy as 8-bit RGB rows, for JPEG.
    std::vector<uint8_t> rgbRows() const;

private:
    int width_, height_;
    int density_;
    std::unique_ptr<unsigned char[]> pixels_;  // the surface's memory, from this thread's pool
    size_t capacity_ = 0;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setColour(cairo_t* cr, Colour c);

struct Stop {
    double offset;
    Colour colour;
};
void linearGradient(cairo_t* cr, double x0, double y0, double x1, double y1,
                    std::initializer_list<Stop> stops);
void radialGradient(cairo_t* cr, double cx0, double cy0, double r0, double cx1, double cy1, double r1,
                    std::initializer_list<Stop> stops);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation = 0);

// Soft-shaded shapes: a base colour lit from the upper left, a darker rim
// and a glossy highlight.
void glossyDisc(cairo_t* cr, double cx, double cy, double r, Colour base);
void glossyRoundRect(cairo_t* cr, double x, double y, double w, double h, double r, Colour base,
                     double border = 4);
// A drop shadow under a rounded rectangle or disc.
void softShadowRect(cairo_t* cr, double x, double y, double w, double h, double r, double spread,
                    double alpha);
void softShadowDisc(cairo_t* cr, double cx, double cy, double r, double spread, double alpha);

// Fonts: Comic is the game's display font (KOMIKAX.ttf); Serif and SerifBold
// are Georgia.ttf and "Georgia Bold.ttf".
enum class Font { Comic, Serif, SerifBold };
void loadFonts(const std::string& comic, const std::string& serif, const std::string& serifBold);
void releaseFonts();

struct TextStyle {
    Font font = Font::Comic;
    double size = 40;
    Colour fill = kWhite;
    Colour outline = {0, 0, 0, 0};
    double outlineWidth = 0;
    Colour shadow = {0, 0, 0, 0};
    double shadowDx = 0, shadowDy = 0;
};

// Draws one line of text centred on (cx, cy) by its ink box.
void drawText(cairo_t* cr, std::string_view text, double cx, double cy, const TextStyle& style);
// Ink width of a line of text.
double textWidth(cairo_t* cr, std::string_view text, const TextStyle& style);
// Width and height of a line of text's ink box, outline not included (it
// adds style.outlineWidth on every side).
void textInk(cairo_t* cr, std::string_view text, const TextStyle& style, double* width, double* height);
// Largest size up to style.size at which the text fits in maxWidth.
TextStyle fitText(cairo_t* cr, std::string_view text, TextStyle style, double maxWidth);

// A small deterministic random source (SplitMix64), the same everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double uniform(double lo, double hi);  // [lo, hi)
    int below(int n);                      // [0, n)

private:
    uint64_t state_;
};

}  // namespace assetgen
