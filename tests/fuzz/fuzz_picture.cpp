// libFuzzer target: picture files as they come from a download. The size
// is read from the header alone (PNG or JPEG), and a picture whose header
// passes and is small is decoded too: nothing may claim more pixels than
// the cap, and a decoded picture must be the size its header gave.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = [] {
        engine::log::setLevel(engine::LogLevel::Off);
        return (std::filesystem::temp_directory_path() / ("trihop-fuzz-picture-" + std::to_string(getpid())))
            .string();
    }();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    int width = 0, height = 0;
    std::string error;
    if (!engine::image::readSize(file, &width, &height, &error)) return 0;
    if (width <= 0 || height <= 0 || int64_t(width) * height > engine::image::kMaxPixels) std::abort();
    if (int64_t(width) * height > 256 * 256) return 0;
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (engine::image::load(file, &w, &h, &rgba, &error) &&
        (w != width || h != height || rgba.size() != size_t(w) * size_t(h) * 4))
        std::abort();
    return 0;
}
