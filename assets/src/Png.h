// PNG encoding of Cairo's ARGB32 pictures.
//
// Both encodings write what Cairo's own writer (cairo_surface_write_to_png)
// writes, pixel for pixel: RGB when every alpha is 255, else RGBA with the
// colours un-premultiplied, and a white bKGD chunk.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace assetgen {

enum class PngEncoding {
    // Byte for byte what Cairo writes (libpng's defaults: the best of the five
    // filters per row, zlib level 6). The plain set is written so.
    Standard,
    // The same pixels in a few times less time: rows left unfiltered, one
    // deflate pass over the whole picture. The dense set is written so.
    Fast,
};

// The PNG file of an ARGB32 image surface.
std::vector<uint8_t> encodePng(cairo_surface_t* surface, PngEncoding encoding);

}  // namespace assetgen
