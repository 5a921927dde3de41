#pragma once
// Picture files to and from RGBA8 pixels (straight alpha, top row first).

#include <cstdint>
#include <string>
#include <vector>

namespace engine::image {

// Reads a PNG or JPEG file. False, with the reason in `error`, when it cannot.
bool load(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error);
// Writes a PNG. `rgba` holds width * height * 4 bytes, top row first.
bool savePng(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace engine::image
