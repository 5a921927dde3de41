// Reads the generated pictures back (PNG through Cairo, JPEG through
// libjpeg) for the contact sheet and the tests.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace assetkit {

class Image {
public:
    // Empty image when the file cannot be read.
    static Image load(const std::string& path);

    bool valid() const { return surface_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Alpha of the pixel in column x, row y counted from the top.
    uint8_t alpha(int x, int y) const;
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    struct Release {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, Release> surface_;
    int width_ = 0, height_ = 0;
};

}  // namespace assetkit
