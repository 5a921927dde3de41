#include "assets/src/Png.h"

#include <libdeflate.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace assetgen {

namespace {

// Cairo's un-premultiplication, (c * 255 + a / 2) / a kept to its low eight
// bits, as a table indexed by alpha and premultiplied colour.
struct Unpremultiply {
    std::array<std::array<uint8_t, 256>, 256> value{};
    Unpremultiply() {
        for (unsigned a = 1; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) value[a][c] = uint8_t((c * 255 + a / 2) / a);
    }
};

const Unpremultiply& unpremultiply() {
    static const Unpremultiply table;
    return table;
}

// The picture's rows as PNG pixels: RGB when every alpha is 255 (as Cairo
// decides), else RGBA with straight colours; transparent pixels are all
// zero. Each row is preceded by `lead` bytes left zero (a filter byte).
struct Rows {
    int width = 0, height = 0, channels = 0;
    size_t stride = 0;  // bytes a row, lead included
    std::vector<uint8_t> bytes;
};

// Filled in place: each thread keeps its buffer for the next picture.
void pngRows(cairo_surface_t* surface, size_t lead, Rows& rows) {
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        throw std::runtime_error("PNG encoding takes ARGB32 image surfaces only");
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int sourceStride = cairo_image_surface_get_stride(surface);
    rows.width = cairo_image_surface_get_width(surface);
    rows.height = cairo_image_surface_get_height(surface);
    if (rows.width <= 0 || rows.height <= 0) throw std::runtime_error("cannot encode an empty picture");
    const auto pixelRow = [&](int y) {
        return reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(sourceStride));
    };

    bool opaque = true;
    for (int y = 0; y < rows.height && opaque; ++y) {
        const uint32_t* px = pixelRow(y);
        uint32_t all = 0xFF000000u;
        for (int x = 0; x < rows.width; ++x) all &= px[x];
        opaque = (all & 0xFF000000u) == 0xFF000000u;
    }
    rows.channels = opaque ? 3 : 4;
    rows.stride = lead + size_t(rows.width) * size_t(rows.channels);
    rows.bytes.assign(rows.stride * size_t(rows.height), 0);

    const auto& table = unpremultiply().value;
    for (int y = 0; y < rows.height; ++y) {
        const uint32_t* px = pixelRow(y);
        uint8_t* out = &rows.bytes[size_t(y) * rows.stride + lead];
        if (opaque) {
            for (int x = 0; x < rows.width; ++x, out += 3) {
                const uint32_t p = px[x];
                out[0] = uint8_t(p >> 16);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p);
            }
            continue;
        }
        for (int x = 0; x < rows.width; ++x, out += 4) {
            const uint32_t p = px[x];
            const unsigned a = p >> 24;
            if (a == 0) continue;  // already zero
            const auto& column = table[a];
            out[0] = column[(p >> 16) & 0xFF];
            out[1] = column[(p >> 8) & 0xFF];
            out[2] = column[p & 0xFF];
            out[3] = uint8_t(a);
        }
    }
}

Rows& threadRows() {
    thread_local Rows rows;
    return rows;
}

// ------------------------------------------------------------- standard --

void appendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng reports errors by jumping back here; nothing on this frame needs
// destroying but the write structure.
bool writeStandard(const Rows& rows, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), 8,
                 rows.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 0xFF;
    png_set_bKGD(png, info, &white);
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rows.bytes[size_t(y) * rows.stride]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ----------------------------------------------------------------- fast --

// libdeflate's level 4: a little larger than zlib's level 6 on these
// pictures and several times quicker.
constexpr int kFastLevel = 4;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

libdeflate_compressor* fastCompressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kFastLevel));
    if (!compressor) throw std::runtime_error("cannot start the PNG compressor");
    return compressor.get();
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// Appends a chunk whose data already sits at the end of `out`, after room
// left for its length and type.
void closeChunk(std::vector<uint8_t>& out, size_t start) {
    const size_t length = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + i] = uint8_t(length >> (24 - 8 * i));
    put32(out, libdeflate_crc32(0, &out[start + 4], length + 4));
}

size_t openChunk(std::vector<uint8_t>& out, const char type[4]) {
    const size_t start = out.size();
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

std::vector<uint8_t> writeFast(const Rows& rows) {
    libdeflate_compressor* compressor = fastCompressor();
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    size_t chunk = openChunk(out, "IHDR");
    put32(out, uint32_t(rows.width));
    put32(out, uint32_t(rows.height));
    // 8 bits a sample, RGB or RGBA, deflate, adaptive filtering, no interlace.
    out.insert(out.end(), {8, uint8_t(rows.channels == 3 ? 2 : 6), 0, 0, 0});
    closeChunk(out, chunk);
    chunk = openChunk(out, "bKGD");
    out.insert(out.end(), {0, 0xFF, 0, 0xFF, 0, 0xFF});
    closeChunk(out, chunk);

    thread_local std::vector<uint8_t> packed;  // grows to the largest picture, once
    packed.resize(libdeflate_zlib_compress_bound(compressor, rows.bytes.size()));
    const size_t size = libdeflate_zlib_compress(compressor, rows.bytes.data(), rows.bytes.size(),
                                                 packed.data(), packed.size());
    if (size == 0 || size > 0x7FFFFFFF) throw std::runtime_error("cannot compress PNG rows");
    out.reserve(out.size() + size + 24);
    chunk = openChunk(out, "IDAT");
    out.insert(out.end(), packed.begin(), packed.begin() + std::ptrdiff_t(size));
    closeChunk(out, chunk);

    chunk = openChunk(out, "IEND");
    closeChunk(out, chunk);
    return out;
}

}  // namespace

std::vector<uint8_t> encodePng(cairo_surface_t* surface, PngEncoding encoding) {
    Rows& rows = threadRows();
    pngRows(surface, encoding == PngEncoding::Fast ? 1 : 0, rows);
    if (encoding == PngEncoding::Fast) return writeFast(rows);
    std::vector<uint8_t> out;
    if (!writeStandard(rows, out)) throw std::runtime_error("cannot encode PNG");
    return out;
}

}  // namespace assetgen
