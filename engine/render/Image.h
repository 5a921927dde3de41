#pragma once
// Picture files to and from RGBA8 pixels (straight alpha, top row first).

#include <cstdint>
#include <string>
#include <vector>

namespace engine::image {

// Reads a PNG or JPEG file. False, with the reason in `error`, when it cannot.
// A PNG is decoded by libpng straight into `rgba`, with no second copy.
bool load(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error);
// The pixel size of a PNG from its header alone. False (with the reason)
// when the file is not a readable PNG; other formats need load().
bool readPngSize(const std::string& path, int* width, int* height, std::string* error);
// Writes a PNG. `rgba` holds width * height * 4 bytes, top row first.
bool savePng(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace engine::image
