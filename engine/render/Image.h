#pragma once
// Picture files to and from RGBA8 pixels (straight alpha, top row first).

#include <cstdint>
#include <string>
#include <vector>

namespace engine::image {

// Reads a PNG or JPEG file. False, with the reason in `error`, when it cannot.
// A PNG is decoded by libpng straight into `rgba`, with no second copy; a
// JPEG's size is read from its header before SDL_image decodes it.
bool load(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error);
// The pixel size of a PNG or a JPEG from its header alone. False (with the
// reason) when the file is not a readable picture of that kind, or claims
// more pixels than checkPixelCount allows.
bool readPngSize(const std::string& path, int* width, int* height, std::string* error);
bool readJpegSize(const std::string& path, int* width, int* height, std::string* error);
// Either of the two, by the file's first bytes.
bool readSize(const std::string& path, int* width, int* height, std::string* error);
// Pictures larger than this are refused before any pixel is decoded (a
// small file can claim a picture of gigabytes).
constexpr int64_t kMaxPixels = int64_t(8192) * 8192;
constexpr int kMaxSide = 16384;
// Whether a picture of that size may be decoded; `error` says why not.
bool checkPixelCount(int64_t width, int64_t height, std::string* error);
// Writes a PNG. `rgba` holds width * height * 4 bytes, top row first.
bool savePng(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace engine::image
