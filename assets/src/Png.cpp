#include "assets/src/Png.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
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

// A thread's working memory, kept from one picture to the next. It grows
// without being cleared: a fresh block is only paid for (a page fault every
// 4 kB) where it is written.
class Scratch {
public:
    uint8_t* take(size_t size) {
        if (size > capacity_) {
            data_.reset(new uint8_t[size]);
            capacity_ = size;
        }
        size_ = size;
        return data_.get();
    }
    uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// The picture's rows as PNG pixels: RGB when every alpha is 255 (as Cairo
// decides), else RGBA with straight colours; transparent pixels are all
// zero. Each row is preceded by `lead` zero bytes (a filter byte).
struct Rows {
    int width = 0, height = 0, channels = 0;
    size_t stride = 0;  // bytes a row, lead included
    Scratch bytes;
    const uint8_t* row(int y) const { return bytes.data() + size_t(y) * stride; }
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
    uint8_t* const bytes = rows.bytes.take(rows.stride * size_t(rows.height));

    const auto& table = unpremultiply().value;
    for (int y = 0; y < rows.height; ++y) {
        const uint32_t* px = pixelRow(y);
        uint8_t* out = bytes + size_t(y) * rows.stride;
        for (size_t i = 0; i < lead; ++i) *out++ = 0;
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
            const auto& column = table[a];  // all zero for a = 0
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

// --------------------------------------------------------------- chunks --

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

size_t openChunk(std::vector<uint8_t>& out, const char type[4]) {
    const size_t start = out.size();
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

// Ends the chunk opened at `start`: its length, and the CRC of its type and
// data.
void closeChunk(std::vector<uint8_t>& out, size_t start) {
    const size_t length = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + i] = uint8_t(length >> (24 - 8 * i));
    put32(out, libdeflate_crc32(0, &out[start + 4], length + 4));
}

// The signature, IHDR (8 bits a sample, RGB or RGBA, no interlace) and a
// white bKGD, as Cairo writes them.
std::vector<uint8_t> pngHead(const Rows& rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    size_t chunk = openChunk(out, "IHDR");
    put32(out, uint32_t(rows.width));
    put32(out, uint32_t(rows.height));
    out.insert(out.end(), {8, uint8_t(rows.channels == 3 ? 2 : 6), 0, 0, 0});
    closeChunk(out, chunk);
    chunk = openChunk(out, "bKGD");
    out.insert(out.end(), {0, 0xFF, 0, 0xFF, 0, 0xFF});
    closeChunk(out, chunk);
    return out;
}

void pngTail(std::vector<uint8_t>& out) { closeChunk(out, openChunk(out, "IEND")); }

// ------------------------------------------------------------- standard --
//
// What libpng writes with its defaults, as Cairo uses it, done here in a
// fraction of the time: each row goes out with whichever of the five filters
// gives the least sum of its bytes taken as signed (the first such in the
// order none, sub, up, average, Paeth), through zlib at level 6 with the
// "filtered" strategy and a window cut down for small pictures; the zlib
// stream is cut into IDAT chunks of 8192 bytes.

// The filter search's cost of a byte: its distance from zero as a signed
// byte.
inline uint32_t cost(uint8_t v) {
    const int s = int8_t(v);
    return uint32_t(s < 0 ? -s : s);
}

// Filters `row` (previous row `prev`, zeros above the first) into `out`: the
// filter's number, then the filtered bytes. `scratch` holds four rows. The
// loops have no branches and no aliasing, so that the compiler runs them on
// vectors.
template <size_t bpp>
void filterRow(const uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n,
               uint8_t* __restrict scratch, uint8_t* __restrict out) {
    uint8_t* __restrict const sub = scratch;
    uint8_t* __restrict const up = scratch + n;
    uint8_t* __restrict const avg = scratch + 2 * n;
    uint8_t* __restrict const pth = scratch + 3 * n;
    // Left of the first pixel, a, c = 0: the Paeth predictor is the byte
    // above.
    for (size_t i = 0; i < bpp; ++i) {
        sub[i] = row[i];
        avg[i] = uint8_t(row[i] - prev[i] / 2);
        pth[i] = uint8_t(row[i] - prev[i]);
    }
    const uint8_t* __restrict const left = row;
    const uint8_t* __restrict const corner = prev;
    for (size_t i = bpp; i < n; ++i) {
        const int x = row[i], a = left[i - bpp], b = prev[i], c = corner[i - bpp];
        sub[i] = uint8_t(x - a);
        avg[i] = uint8_t(x - ((a + b) >> 1));
        const int p = b - c, q = a - c;
        const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
        // a if it is nearest, else b if nearer than c, else c; by masks.
        const int takeA = -int((pa <= pb) & (pa <= pc));
        const int takeB = -int(pb <= pc) & ~takeA;
        const int predictor = (a & takeA) | (b & takeB) | (c & ~(takeA | takeB));
        pth[i] = uint8_t(x - predictor);
    }
    uint32_t sums[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        up[i] = uint8_t(row[i] - prev[i]);
        sums[0] += cost(row[i]);
        sums[1] += cost(sub[i]);
        sums[2] += cost(up[i]);
        sums[3] += cost(avg[i]);
        sums[4] += cost(pth[i]);
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best]) best = f;
    const uint8_t* chosen[5] = {row, sub, up, avg, pth};
    out[0] = uint8_t(best);
    std::memcpy(out + 1, chosen[best], n);
}

// Empty when zlib fails, or for the one stream length whose IDAT cut libpng
// versions make differently (an exact multiple of the chunk size).
std::vector<uint8_t> writeStandard(const Rows& rows) {
    constexpr size_t kChunk = 8192;
    const size_t n = size_t(rows.width) * size_t(rows.channels);
    // libpng's count of the filtered bytes, and the window it deduces.
    const size_t dataSize = n < 32768 && rows.height < 32768 ? (n + 1) * size_t(rows.height) : 0xFFFFFFFFu;
    int windowBits = 15;
    if (dataSize <= 16384)
        for (unsigned half = 1u << (windowBits - 1); dataSize + 262 <= half; half >>= 1) --windowBits;

    thread_local Scratch filteredRows, rowScratch;
    thread_local std::vector<uint8_t> zeros;
    uint8_t* const filtered = filteredRows.take((n + 1) * size_t(rows.height));
    const size_t filteredSize = filteredRows.size();
    uint8_t* const scratch = rowScratch.take(4 * n);
    zeros.assign(n, 0);
    for (int y = 0; y < rows.height; ++y) {
        const uint8_t* row = rows.row(y);
        const uint8_t* prev = y ? rows.row(y - 1) : zeros.data();
        uint8_t* out = filtered + size_t(y) * (n + 1);
        if (rows.channels == 3)
            filterRow<3>(row, prev, n, scratch, out);
        else
            filterRow<4>(row, prev, n, scratch, out);
    }

    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -windowBits, 8, Z_FILTERED) != Z_OK) return {};
    thread_local Scratch streamBuffer;
    uint8_t* const stream = streamBuffer.take(2 + deflateBound(&z, uLong(filteredSize)) + 4);
    z.next_in = filtered;
    z.avail_in = uInt(filteredSize);
    z.next_out = stream + 2;
    z.avail_out = uInt(streamBuffer.size() - 6);
    const int done = deflate(&z, Z_FINISH);
    const size_t body = z.total_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END) return {};

    // zlib's header for this window at level 6, then libpng's narrowing of
    // the window it declares for small pictures.
    unsigned cmf = 8u | unsigned(windowBits - 8) << 4;
    unsigned flg = 2u << 6;
    flg += 31 - ((cmf << 8) | flg) % 31;
    if (dataSize <= 16384 && (cmf & 0xF0) <= 0x70) {
        unsigned cinfo = cmf >> 4;
        unsigned half = 1u << (cinfo + 7);
        if (dataSize <= half) {
            do {
                half >>= 1;
                --cinfo;
            } while (cinfo > 0 && dataSize <= half);
            cmf = (cmf & 0x0F) | cinfo << 4;
            flg &= 0xE0;
            flg += 0x1F - ((cmf << 8) + flg) % 0x1F;
        }
    }
    stream[0] = uint8_t(cmf);
    stream[1] = uint8_t(flg);
    const uint32_t adler = libdeflate_adler32(1, filtered, filteredSize);
    for (int i = 0; i < 4; ++i) stream[2 + body + size_t(i)] = uint8_t(adler >> (24 - 8 * i));
    const size_t total = 2 + body + 4;
    if (total % kChunk == 0) return {};

    std::vector<uint8_t> out = pngHead(rows);
    out.reserve(out.size() + total + (total / kChunk + 1) * 12 + 12);
    for (size_t at = 0; at < total; at += kChunk) {
        const size_t chunk = openChunk(out, "IDAT");
        out.insert(out.end(), stream + at, stream + std::min(total, at + kChunk));
        closeChunk(out, chunk);
    }
    pngTail(out);
    return out;
}

// The same through libpng itself, for what writeStandard leaves to it.
void appendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng reports errors by jumping back here; nothing on this frame needs
// destroying but the write structure.
bool writeWithLibpng(const Rows& rows, std::vector<uint8_t>& out) {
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
    for (int y = 0; y < rows.height; ++y) png_write_row(png, const_cast<png_bytep>(rows.row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ----------------------------------------------------------------- fast --

// libdeflate's level 4: a little smaller than zlib's level 6 on these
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

std::vector<uint8_t> writeFast(const Rows& rows) {
    libdeflate_compressor* compressor = fastCompressor();
    thread_local Scratch packedBuffer;
    uint8_t* const packed = packedBuffer.take(libdeflate_zlib_compress_bound(compressor, rows.bytes.size()));
    const size_t size = libdeflate_zlib_compress(compressor, rows.bytes.data(), rows.bytes.size(), packed,
                                                 packedBuffer.size());
    if (size == 0 || size > 0x7FFFFFFF) throw std::runtime_error("cannot compress PNG rows");
    std::vector<uint8_t> out = pngHead(rows);
    out.reserve(out.size() + size + 24);
    const size_t chunk = openChunk(out, "IDAT");
    out.insert(out.end(), packed, packed + size);
    closeChunk(out, chunk);
    pngTail(out);
    return out;
}

}  // namespace

std::vector<uint8_t> encodePng(cairo_surface_t* surface, PngEncoding encoding) {
    Rows& rows = threadRows();
    pngRows(surface, encoding == PngEncoding::Fast ? 1 : 0, rows);
    if (encoding == PngEncoding::Fast) return writeFast(rows);
    std::vector<uint8_t> out = writeStandard(rows);
    if (out.empty() && !writeWithLibpng(rows, out)) throw std::runtime_error("cannot encode PNG");
    return out;
}

}  // namespace assetgen
