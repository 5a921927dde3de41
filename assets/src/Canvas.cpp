/*
 * Draws pictures with Cairo: pixel surfaces, gradients, shaded shapes and text whose faces come
 * from FreeType. A picture takes its density and its pixel memory from thread-local state when it
 * is built, and its destructor hands the memory to the pool of the thread it runs on. Plain
 * outlines such as roundedRect, ellipse and star only add to the current path for the caller to
 * fill or stroke, while the glossy, shadow and text helpers paint at once. Text needs loadFonts
 * first, and releaseFonts once all drawing is over.
 */
#include "assets/src/Canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "assets/src/Png.h"

namespace assetgen {

Colour rgb(uint32_t hex, double alpha) {
    // Takes red, green and blue from the low 24 bits and ignores the rest: 0xFF8000 gives r = 1, g
    // = 128/255 (about 0.502) and b = 0.
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

Colour mix(Colour a, Colour b, double t) {
    // Moves each channel, alpha included, from a at t = 0 to b at t = 1, without clamping t.
    // lighter() with t = 0.35 takes a channel of 0.2 to 0.2 + 0.8 * 0.35 = 0.48.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace {
// Each thread starts at 1, so setDensity must be called on the very thread that builds the
// pictures.
thread_local int t_density = 1;
}

// Any value other than 2 means 1. Pictures that already exist keep the density they were built
// with.
void Picture::setDensity(int density) { t_density = density == 2 ? 2 : 1; }
int Picture::density() { return t_density; }

namespace {

// Pixel memory kept by each thread for its next pictures: a fresh block of
// this size costs a page fault every 4 kB, which took more time than the
// drawing of the larger pictures.
class PixelPool {
public:
    // Best fit: with blocks of 4000 and 9000 bytes, a request for 3000 takes the 4000. The bytes
    // may be left over from an earlier picture, and *capacity is the block's real size, which
    // give() needs back later.
    std::unique_ptr<unsigned char[]> take(size_t bytes, size_t* capacity) {
        auto best = blocks_.end();
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->capacity >= bytes && (best == blocks_.end() || it->capacity < best->capacity)) best = it;
        std::unique_ptr<unsigned char[]> data;
        if (best != blocks_.end()) {
            data = std::move(best->data);
            *capacity = best->capacity;
            // The data was moved out above, so erasing the entry does not free the block being
            // handed over.
            blocks_.erase(best);
        } else {
            // Left uninitialised on purpose of speed: the Picture constructor clears the surface
            // anyway.
            data.reset(new unsigned char[bytes]);
            *capacity = bytes;
        }
        return data;
    }

    // The new block goes in before the smallest is dropped, so a block smaller than the four
    // already kept is itself the one freed.
    void give(std::unique_ptr<unsigned char[]> data, size_t capacity) {
        blocks_.push_back({std::move(data), capacity});
        // The largest few are kept.
        if (blocks_.size() > kKept)
            blocks_.erase(
                std::min_element(blocks_.begin(), blocks_.end(),
                                 [](const Block& a, const Block& b) { return a.capacity < b.capacity; }));
    }

private:
    static constexpr size_t kKept = 4;
    struct Block {
        std::unique_ptr<unsigned char[]> data;
        size_t capacity;
    };
    std::vector<Block> blocks_;
};

// One pool for each thread, so take() and give() need no lock.
thread_local PixelPool t_pixels;

}  // namespace

// The density is copied before pixelWidth() and pixelHeight() are used, since both multiply by it.
Picture::Picture(int width, int height)
    : width_(width), height_(height), density_(t_density), surface_(nullptr), cr_(nullptr) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixelWidth());
    // Cairo reports a width it cannot handle as a negative stride. This has to be caught before
    // the size is computed, where a negative value cast to size_t would become enormous.
    if (width <= 0 || height <= 0 || stride <= 0)
        throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                                 " picture");
    pixels_ = t_pixels.take(size_t(stride) * size_t(pixelHeight()), &capacity_);
    surface_ = cairo_image_surface_create_for_data(pixels_.get(), CAIRO_FORMAT_ARGB32, pixelWidth(),
                                                   pixelHeight(), stride);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        // The destructor does not run when a constructor throws, so the surface and the block are
        // given back by hand.
        cairo_surface_destroy(surface_);
        t_pixels.give(std::move(pixels_), capacity_);
        throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                                 " picture");
    }
    // Set before the context exists, so that everything drawn is in units.
    cairo_surface_set_device_scale(surface_, density_, density_);
    cr_ = cairo_create(surface_);
    // Cleared by Cairo, so that it knows the surface is clear as it knows a
    // surface it allocated itself: it then draws the first shapes as a plain
    // copy, and the pixels are the same as on such a surface.
    cairo_save(cr_);
    // The save and restore around this bring back the default operator; left at CLEAR, later
    // drawing would erase instead of paint.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// The surface is finished before its memory goes back to the pool, so that Cairo no longer touches
// pixels the next picture may be using, even if something still holds a reference to the surface.
Picture::~Picture() {
    cairo_destroy(cr_);
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
    t_pixels.give(std::move(pixels_), capacity_);
}

std::vector<uint8_t> Picture::png() const {
    // The plain set keeps Cairo's own bytes; the dense set, four times the
    // pixels, is encoded for speed.
    return encodePng(surface_, density_ == 1 ? PngEncoding::Standard : PngEncoding::Fast);
}

std::vector<uint8_t> Picture::rgbRows() const {
    // Completes any pending drawing before the memory is read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const int w = pixelWidth(), h = pixelHeight();
    std::vector<uint8_t> rows(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            // Cairo packs a pixel as one native 32-bit word with alpha on top, then red, green and
            // blue. The colours are premultiplied and copied as they are, so a translucent pixel
            // comes out as if laid over black.
            const uint32_t p = px[x];
            uint8_t* o = &rows[(size_t(y) * w + x) * 3];
            o[0] = (p >> 16) & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = p & 0xFF;
        }
    }
    return rows;
}

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

namespace {
void applyStops(cairo_pattern_t* p, std::initializer_list<Stop> stops) {
    for (const auto& s : stops)
        cairo_pattern_add_color_stop_rgba(p, s.offset, s.colour.r, s.colour.g, s.colour.b, s.colour.a);
}
}  // namespace

void linearGradient(cairo_t* cr, double x0, double y0, double x1, double y1,
                    std::initializer_list<Stop> stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    applyStops(p, stops);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this drops only ours.
    cairo_pattern_destroy(p);
}

void radialGradient(cairo_t* cr, double cx0, double cy0, double r0, double cx1, double cy1, double r1,
                    std::initializer_list<Stop> stops) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1);
    applyStops(p, stops);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius too large for the box is cut to half the shorter side: 100 by 20 with r = 30 uses
    // 10, giving half-round ends.
    r = std::min({r, w / 2, h / 2});
    // Keeps Cairo from joining the first arc to an earlier current point with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Adds a unit circle under a scaled matrix, then restores it, so that a later stroke keeps an even
// line width. Both radii must be non-zero, as Cairo rejects a scale of 0.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < 2 * points; ++i) {
        const double r = i % 2 ? inner : outer;
        // Steps half a point at a time, alternating outer and inner radius: 36 degrees for five
        // points. With y down, the -M_PI / 2 puts the first tip straight up when rotation is 0.
        const double a = rotation - M_PI / 2 + M_PI * i / points;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void glossyDisc(cairo_t* cr, double cx, double cy, double r, Colour base) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    radialGradient(cr, cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r,
                   {{0, lighter(base, 0.35)}, {0.7, base}, {1, darker(base, 0.25)}});
    cairo_fill(cr);
    // Glossy highlight: a soft oval in the upper left.
    cairo_save(cr);
    ellipse(cr, cx - r * 0.3, cy - r * 0.45, r * 0.45, r * 0.25);
    radialGradient(cr, cx - r * 0.3, cy - r * 0.45, 0, cx - r * 0.3, cy - r * 0.45, r * 0.45,
                   {{0, withAlpha(kWhite, 0.55)}, {1, withAlpha(kWhite, 0)}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void glossyRoundRect(cairo_t* cr, double x, double y, double w, double h, double r, Colour base,
                     double border) {
    // Darker border, then the lit face, then a soft top sheen.
    roundedRect(cr, x, y, w, h, r);
    setColour(cr, darker(base, 0.3));
    cairo_fill(cr);
    // The radius shrinks with the inset so that the rim stays even round the corners: r = 20 with
    // a border of 4 leaves 16.
    roundedRect(cr, x + border, y + border, w - 2 * border, h - 2 * border, std::max(0.0, r - border));
    linearGradient(cr, 0, y, 0, y + h, {{0, lighter(base, 0.25)}, {0.55, base}, {1, darker(base, 0.12)}});
    cairo_fill(cr);
    roundedRect(cr, x + border + w * 0.04, y + border + 2, w - 2 * border - w * 0.08, h * 0.42,
                std::max(0.0, r - border - 2));
    linearGradient(cr, 0, y, 0, y + h * 0.45, {{0, withAlpha(kWhite, 0.38)}, {1, withAlpha(kWhite, 0.04)}});
    cairo_fill(cr);
}

void softShadowRect(cairo_t* cr, double x, double y, double w, double h, double r, double spread,
                    double alpha) {
    // Layered translucent rectangles approximate a blur cheaply.
    const int layers = 8;
    for (int i = layers; i >= 1; --i) {
        // Goes from the full spread down to an eighth of it. The middle lies under all eight
        // layers, so alpha = 0.4 builds up to 1 - 0.95^8, about 0.34, and the edge gets a single
        // layer.
        const double g = spread * i / layers;
        roundedRect(cr, x - g, y - g, w + 2 * g, h + 2 * g, r + g);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha / layers);
        cairo_fill(cr);
    }
}

void softShadowDisc(cairo_t* cr, double cx, double cy, double r, double spread, double alpha) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r + spread, 0, 2 * M_PI);
    // The fade starts inside the disc: with r = 100 and spread = 20 it runs from 80 to 120, so the
    // shadow is at half strength at the disc's rim.
    radialGradient(cr, cx, cy, r * 0.8, cx, cy, r + spread,
                   {{0, withAlpha(kBlack, alpha)}, {1, withAlpha(kBlack, 0)}});
    cairo_fill(cr);
}

// ---------------------------------------------------------------- fonts --

namespace {

struct FontSet {
    FT_Library library = nullptr;
    FT_Face faces[3] = {};
    cairo_font_face_t* cairoFaces[3] = {};
};

// One set shared by all threads and not locked here, so load before other threads draw text and
// release after they finish.
FontSet& fonts() {
    static FontSet set;
    return set;
}

cairo_font_face_t* faceFor(Font f) {
    cairo_font_face_t* face = fonts().cairoFaces[static_cast<int>(f)];
    if (!face) throw std::runtime_error("fonts not loaded");
    return face;
}

// Changes the context's font state; callers wrap it in a save and restore.
void selectFont(cairo_t* cr, const TextStyle& style) {
    cairo_set_font_face(cr, faceFor(style.font));
    cairo_set_font_size(cr, style.size);
    // Fixed options: the same glyph outlines on every machine.
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

}  // namespace

void loadFonts(const std::string& comic, const std::string& serif, const std::string& serifBold) {
    FontSet& set = fonts();
    // While a set is loaded, another call does nothing, even with different paths.
    if (set.library) return;
    if (FT_Init_FreeType(&set.library)) throw std::runtime_error("FreeType did not start");
    // Same order as the Font enum, whose value is the index into the faces.
    const std::string paths[3] = {comic, serif, serifBold};
    for (int i = 0; i < 3; ++i) {
        if (FT_New_Face(set.library, paths[i].c_str(), 0, &set.faces[i]))
            throw std::runtime_error("cannot open font " + paths[i]);
        set.cairoFaces[i] = cairo_ft_font_face_create_for_ft_face(set.faces[i], 0);
    }
}

// The order matters: Cairo's faces and caches refer to the FreeType faces, and those belong to the
// library. Resetting Cairo's static data requires that no Cairo objects are still in use. Clearing
// the set at the end lets loadFonts run again.
void releaseFonts() {
    FontSet& set = fonts();
    if (!set.library) return;
    for (int i = 0; i < 3; ++i) cairo_font_face_destroy(set.cairoFaces[i]);
    cairo_debug_reset_static_data();  // drops the scaled fonts that still use the faces
    for (int i = 0; i < 3; ++i) FT_Done_Face(set.faces[i]);
    FT_Done_FreeType(set.library);
    set = FontSet{};
}

double textWidth(cairo_t* cr, std::string_view text, const TextStyle& style) {
    double width = 0, height = 0;
    textInk(cr, text, style, &width, &height);
    return width + style.outlineWidth;
}

void textInk(cairo_t* cr, std::string_view text, const TextStyle& style, double* width, double* height) {
    cairo_save(cr);
    selectFont(cr, style);
    cairo_text_extents_t e;
    // A string_view need not end in a zero byte, which Cairo's text calls rely on.
    const std::string s(text);
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_restore(cr);
    *width = e.width;
    *height = e.height;
}

// Shrinks in steps of 5 percent, 40 to 38 to 36.1 and so on, and stops once the size is 6 or less,
// so a very long text can still be wider than maxWidth.
TextStyle fitText(cairo_t* cr, std::string_view text, TextStyle style, double maxWidth) {
    while (style.size > 6 && textWidth(cr, text, style) > maxWidth) style.size *= 0.95;
    return style;
}

void drawText(cairo_t* cr, std::string_view text, double cx, double cy, const TextStyle& style) {
    const std::string s(text);
    cairo_save(cr);
    selectFont(cr, style);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // The bearing is the distance from the pen position to the ink's left edge. With cx = 200,
    // width 100 and bearing 3, x is 147 and the ink spans 150 to 250.
    const double x = cx - e.width / 2 - e.x_bearing;
    const double y = cy - e.height / 2 - e.y_bearing;
    if (style.shadow.a > 0) {
        cairo_new_path(cr);
        cairo_move_to(cr, x + style.shadowDx, y + style.shadowDy);
        cairo_text_path(cr, s.c_str());
        // An outlined text casts an outlined shadow, so that the shadow has the same silhouette.
        if (style.outlineWidth > 0) {
            setColour(cr, style.shadow);
            cairo_set_line_width(cr, style.outlineWidth * 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
        }
        setColour(cr, style.shadow);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, s.c_str());
    if (style.outlineWidth > 0) {
        setColour(cr, style.outline);
        cairo_set_line_width(cr, style.outlineWidth * 2);  // half of it is covered by the fill
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    setColour(cr, style.fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ------------------------------------------------------------------ rng --

uint64_t Rng::next() {
    // The state steps by an odd constant and wraps at 2^64, so it takes every 64-bit value before
    // repeating; the lines below only scramble the result.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53 to a fraction
// from 0 to just under 1.
double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1.0p-53; }

// n must be positive: 0 would divide by zero, and a negative n would turn into a huge unsigned
// divisor.
int Rng::below(int n) { return static_cast<int>(next() % uint64_t(n)); }

}  // namespace assetgen
