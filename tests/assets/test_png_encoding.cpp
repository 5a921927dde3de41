// The generator's PNG encoder against Cairo's own writer: the standard
// encoding gives Cairo's bytes exactly (the plain set depends on it), the
// fast one the same pixels and colour type.
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "assets/src/Png.h"

namespace {

using assetgen::encodePng;
using assetgen::PngEncoding;

struct Fixture {
    std::string name;
    int width, height;
    std::function<void(cairo_surface_t*, cairo_t*)> draw;
};

// Random premultiplied pixels, every alpha from 0 to 255 among them.
void premultipliedNoise(cairo_surface_t* surface, bool opaque) {
    std::mt19937 random(7);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* px = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            const uint32_t a = opaque ? 255 : random() % 256;
            const auto channel = [&] { return a ? uint32_t(random() % (a + 1)) : 0u; };
            px[x] = a << 24 | channel() << 16 | channel() << 8 | channel();
        }
    }
    cairo_surface_mark_dirty(surface);
}

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all = {
        // Opaque: written as RGB.
        {"opaque gradient", 301, 203,
         [](cairo_surface_t*, cairo_t* cr) {
             cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 301, 203);
             cairo_pattern_add_color_stop_rgb(p, 0, 0.1, 0.5, 0.9);
             cairo_pattern_add_color_stop_rgb(p, 1, 0.9, 0.8, 0.2);
             cairo_set_source(cr, p);
             cairo_paint(cr);
             cairo_pattern_destroy(p);
         }},
        // Many IDAT chunks, and rows where every filter has its turn.
        {"opaque noise", 256, 256, [](cairo_surface_t* s, cairo_t*) { premultipliedNoise(s, true); }},
        // Translucent and transparent pixels: RGBA, colours un-premultiplied.
        {"translucent shapes", 97, 61,
         [](cairo_surface_t*, cairo_t* cr) {
             for (int i = 0; i < 6; ++i) {
                 cairo_arc(cr, 10 + i * 15, 20 + (i % 3) * 12, 9 + i, 0, 2 * M_PI);
                 cairo_set_source_rgba(cr, 0.2 * i, 1 - 0.15 * i, 0.5, 0.25 + 0.12 * i);
                 cairo_fill(cr);
             }
         }},
        {"translucent noise", 64, 64, [](cairo_surface_t* s, cairo_t*) { premultipliedNoise(s, false); }},
        {"fully transparent", 40, 40, [](cairo_surface_t*, cairo_t*) {}},
        // Small pictures: zlib's window and libpng's header for them shrink.
        {"tiny", 3, 2, [](cairo_surface_t* s, cairo_t*) { premultipliedNoise(s, false); }},
        {"one pixel", 1, 1,
         [](cairo_surface_t*, cairo_t* cr) {
             cairo_set_source_rgb(cr, 0.3, 0.6, 0.9);
             cairo_paint(cr);
         }},
        {"narrow column", 1, 300,
         [](cairo_surface_t*, cairo_t* cr) {
             cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 300);
             cairo_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
             cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 0.2);
             cairo_set_source(cr, p);
             cairo_paint(cr);
             cairo_pattern_destroy(p);
         }},
    };
    return all;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct Drawn {
    cairo_surface_t* surface;
    std::vector<uint8_t> cairoPng;
};

Drawn draw(const Fixture& f) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
    cairo_t* cr = cairo_create(surface);
    f.draw(surface, cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png;
    EXPECT_EQ(cairo_surface_write_to_png_stream(surface, append, &png), CAIRO_STATUS_SUCCESS);
    return {surface, png};
}

struct Decoded {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Decoded decode(const std::vector<uint8_t>& png) {
    Decoded d;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return d;
    image.format = PNG_FORMAT_RGBA;
    d.width = image.width;
    d.height = image.height;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr);
    return d;
}

// IHDR's colour type: 2 RGB, 6 RGBA.
int colourType(const std::vector<uint8_t>& png) { return png.size() > 25 ? png[25] : -1; }

TEST(PngEncodingTest, StandardEncodingIsCairosBytes) {
    for (const Fixture& f : fixtures()) {
        const Drawn d = draw(f);
        EXPECT_EQ(encodePng(d.surface, PngEncoding::Standard), d.cairoPng) << f.name;
        cairo_surface_destroy(d.surface);
    }
}

TEST(PngEncodingTest, FastEncodingDecodesToCairosPixels) {
    for (const Fixture& f : fixtures()) {
        const Drawn d = draw(f);
        const std::vector<uint8_t> fast = encodePng(d.surface, PngEncoding::Fast);
        const Decoded expected = decode(d.cairoPng), actual = decode(fast);
        ASSERT_TRUE(expected.ok && actual.ok) << f.name;
        EXPECT_EQ(actual.width, expected.width) << f.name;
        EXPECT_EQ(actual.height, expected.height) << f.name;
        EXPECT_TRUE(actual.rgba == expected.rgba) << f.name;
        EXPECT_EQ(colourType(fast), colourType(d.cairoPng)) << f.name;
        cairo_surface_destroy(d.surface);
    }
}

TEST(PngEncodingTest, RejectsSurfacesItCannotWrite) {
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    EXPECT_THROW(encodePng(rgb, PngEncoding::Standard), std::runtime_error);
    EXPECT_THROW(encodePng(rgb, PngEncoding::Fast), std::runtime_error);
    cairo_surface_destroy(rgb);
}

}  // namespace
