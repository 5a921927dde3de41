/*
 * Turns a picture file into a Cairo image surface, choosing the decoder by the name's ending. PNG
 * goes through Cairo's reader; JPEG goes through libjpeg one row at a time into an RGB24 surface.
 * Image::load hands the result to the Image, which owns it from then on, and alpha reads pixels
 * straight from that surface's memory. Another ending, or a file that cannot be opened, gives an
 * empty Image.
 */
#include "assets/tools/ImageFile.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace assetkit {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction would wrap round for a name shorter than
    // the tail. Case counts: "A.PNG" does not end with ".png".
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct JpegError {
    // Must stay the first member: onJpegError casts libjpeg's pointer to it back to the whole
    // JpegError.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns, and its default one ends the process.
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

cairo_surface_t* loadJpeg(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = onJpegError;
    cairo_surface_t* surface = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Goes between reading the header, which sets the default, and starting the decompression,
    // which uses it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(info.output_width), int(info.output_height));
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> row(info.output_width * 3);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        auto* px = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        // Packs three bytes into one native-endian word: 10, 20, 30 become 0xFF0A141E.
        for (unsigned x = 0; x < info.output_width; ++x)
            px[x] =
                0xFF000000u | (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    cairo_surface_mark_dirty(surface);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return surface;
}

}  // namespace

Image Image::load(const std::string& path) {
    Image image;
    cairo_surface_t* s = nullptr;
    if (endsWith(path, ".png")) {
        s = cairo_image_surface_create_from_png(path.c_str());
        // Cairo reports failure through an error surface, not null.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            s = nullptr;
        }
    } else if (endsWith(path, ".jpg") || endsWith(path, ".jpeg")) {
        s = loadJpeg(path);
    }
    if (!s) return image;
    image.surface_.reset(s);
    image.width_ = cairo_image_surface_get_width(s);
    image.height_ = cairo_image_surface_get_height(s);
    return image;
}

uint8_t Image::alpha(int x, int y) const {
    cairo_surface_t* s = surface_.get();
    // Cairo leaves the top byte of RGB24 pixels undefined, so it is not read.
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) return 255;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const auto* px = reinterpret_cast<const uint32_t*>(data + size_t(y) * cairo_image_surface_get_stride(s));
    return uint8_t(px[x] >> 24);
}

}  // namespace assetkit
