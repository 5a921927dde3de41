/*
 * Turns picture files into tightly packed RGBA8 rows and writes such rows back as PNG. Loading
 * picks a decoder by the file's first bytes, not by its name: PNG goes to libpng, everything else
 * to SDL_image, with a JPEG's header scanned beforehand. The size readers and both decoders share
 * one pixel limit. A failed read returns false and puts the reason in the caller's string, which
 * may be null; width and height are written on success alone. SDL_image work is serialised by a
 * mutex, while the PNG path takes no lock.
 */
#include "engine/render/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/base/Log.h"

namespace engine::image {

namespace {
// Once per process, whichever thread decodes the first JPEG (pictures are
// also decoded ahead on a background thread).
void initOnce() {
    // A function-local static is initialised once even when threads race; the others wait for it.
    // A failure is remembered too, so it is logged once and not tried again.
    static const bool ready = [] {
        int want = IMG_INIT_JPG;  // PNG goes through libpng
        // The returned mask may hold more formats than were asked for, so just the wanted bits are
        // compared.
        if ((IMG_Init(want) & want) == want) return true;
        log::warn("render", "SDL_image: %s", IMG_GetError());
        return false;
    }();
    (void)ready;
}
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

enum class Kind { Png, Jpeg, Other };

// What the file holds, by its first bytes.
Kind kindOf(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    uint8_t head[8];
    // A file that cannot be opened counts as zero bytes and so as Other; the reader that opens it
    // next reports the reason.
    const size_t n = f ? std::fread(head, 1, sizeof head, f.get()) : 0;
    if (n == 8 && std::memcmp(head, kPngSignature, 8) == 0) return Kind::Png;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Kind::Jpeg;
    return Kind::Other;
}

// libpng's simplified reader, into the caller's buffer in RGBA8.
bool loadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba,
             std::string* error) {
    png_image png;
    // libpng wants the struct zeroed and its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error) *error = png.message;
        return false;
    }
    // Checked before the resize below, so a header claiming 60000x60000 does not cost a buffer of
    // about 14 GB. The header read has allocated libpng state, which an early return must free.
    if (!checkPixelCount(png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    // Set after the header is read, because that call fills in the file's own format. It asks
    // libpng to convert grey, palette or 16-bit pictures to four bytes a pixel, and PNG_IMAGE_SIZE
    // depends on it.
    png.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba->data(), 0, nullptr)) {
        if (error) *error = png.message;
        png_image_free(&png);
        rgba->clear();
        return false;
    }
    *width = static_cast<int>(png.width);
    *height = static_cast<int>(png.height);
    return true;
}

}  // namespace

bool readJpegSize(const std::string& path, int* width, int* height, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        if (error) *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    FILE* in = f.get();
    if (std::fgetc(in) != 0xFF || std::fgetc(in) != 0xD8) return fail("not a JPEG file");
    // Segments up to the frame header (SOFn): a marker, then a big-endian
    // length that counts itself. The scan ends at the first scan (SOS) or
    // the end of the picture; headers and metadata never run this far.
    constexpr long kMaxHeaderBytes = 8L << 20;
    while (std::ftell(in) < kMaxHeaderBytes) {
        int c = std::fgetc(in);
        if (c != 0xFF) return fail("damaged JPEG header");
        int marker, fill = 0;
        do marker = std::fgetc(in);
        while (marker == 0xFF && ++fill < 65536);  // fill bytes
        if (marker == EOF) return fail("JPEG header cut short");
        if (marker == 0xFF) return fail("damaged JPEG header");
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return fail("no frame header in the JPEG");
        // Declarators are evaluated left to right, so the high byte is read first.
        const int hi = std::fgetc(in), lo = std::fgetc(in);
        if (hi == EOF || lo == EOF) return fail("JPEG header cut short");
        const int length = (hi << 8) | lo;
        if (length < 2) return fail("damaged JPEG header");
        // 0xC4, 0xC8 and 0xCC lie in the SOF range but are not frame headers: Huffman tables, a
        // reserved code and arithmetic coding conditioning.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            uint8_t b[5];
            // Two length bytes plus precision, height and width make 7. Bytes 08 04 38 07 80 give
            // a height of 0x0438 = 1080 and a width of 0x0780 = 1920.
            if (length < 7 || std::fread(b, 1, 5, in) != 5) return fail("JPEG header cut short");
            const int h = (b[1] << 8) | b[2], w = (b[3] << 8) | b[4];
            if (w == 0 || h == 0) return fail("no picture size in the JPEG header");
            if (!checkPixelCount(w, h, error)) return false;
            *width = w;
            *height = h;
            return true;
        }
        // The two length bytes are already read, so a length of 16 leaves 14 to skip. Seeking past
        // the end of a file succeeds, so a segment cut short shows up at the next fgetc, as EOF
        // instead of 0xFF.
        if (std::fseek(in, length - 2, SEEK_CUR) != 0) return fail("JPEG header cut short");
    }
    return fail("no frame header in the JPEG");
}

bool readSize(const std::string& path, int* width, int* height, std::string* error) {
    // Other goes to the PNG reader as well, which then supplies the error text, be it a missing
    // file or a wrong signature.
    if (kindOf(path) == Kind::Jpeg) return readJpegSize(path, width, height, error);
    return readPngSize(path, width, height, error);
}

bool checkPixelCount(int64_t width, int64_t height, std::string* error) {
    // Both sides are bounded before the product is taken, so it cannot overflow. 16384x4096 is
    // exactly kMaxPixels and passes; 16384x4097 does not.
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels)
        return true;
    if (error)
        *error = std::to_string(width) + "x" + std::to_string(height) +
                 " pixels is more than a picture may have (" + std::to_string(kMaxPixels) + " pixels, " +
                 std::to_string(kMaxSide) + " a side)";
    return false;
}

bool readPngSize(const std::string& path, int* width, int* height, std::string* error) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        if (error) *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    uint8_t head[24];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head ||
        std::memcmp(head, kPngSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        if (error) *error = "not a PNG file";
        return false;
    }
    auto be32 = [&](int at) {
        // Widened before the shift, since a top byte of 0x80 or more would run into the sign bit
        // of an int.
        return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
               uint32_t(head[at + 3]);
    };
    const uint32_t w = be32(16), h = be32(20);
    // The format allows up to 2^31 - 1 each way.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
        if (error) *error = "bad size in the PNG header";
        return false;
    }
    if (!checkPixelCount(w, h, error)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool load(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error) {
    const Kind kind = kindOf(path);
    if (kind == Kind::Png) return loadPng(path, width, height, rgba, error);
    // A small file can claim a picture of gigabytes: read the size first.
    int claimedWidth = 0, claimedHeight = 0;
    if (kind == Kind::Jpeg && !readJpegSize(path, &claimedWidth, &claimedHeight, error)) return false;
    initOnce();
    // One JPEG at a time: SDL's surfaces share a pixel-format cache, and
    // pictures are also decoded on a background thread.
    static std::mutex sdlSurfaces;
    // Held to the end of the function, because converting and freeing touch surfaces as well.
    std::lock_guard<std::mutex> lock(sdlSurfaces);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        if (error) *error = IMG_GetError();
        return false;
    }
    if (!checkPixelCount(loaded->w, loaded->h, error)) {
        SDL_FreeSurface(loaded);
        return false;
    }
    // RGBA32 means the bytes R, G, B, A in memory order on either endianness, the same layout the
    // PNG path produces.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) {
        if (error) *error = SDL_GetError();
        return false;
    }
    *width = s->w;
    *height = s->h;
    rgba->resize(static_cast<size_t>(s->w) * s->h * 4);
    SDL_LockSurface(s);
    // Copied row by row because a surface's pitch may be wider than w * 4, while the output has no
    // padding.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(rgba->data() + static_cast<size_t>(y) * s->w * 4,
                    static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    static_cast<size_t>(s->w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

bool savePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no conversion to 8 bits, as the samples already are; the second says
    // the rows follow each other without gaps.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba, 0, nullptr)) {
        log::warn("render", "cannot write %s: %s", path.c_str(), png.message);
        return false;
    }
    return true;
}

}  // namespace engine::image
