// libFuzzer target: the settings file. The input is written as the file the
// store opens (a SQLite database image, damaged or not); the store must open
// it or move it aside, answer reads, and take a write.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/UserDefault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = [] {
        engine::log::setLevel(engine::LogLevel::Off);
        fs::path d = fs::temp_directory_path() / ("trihop-fuzz-settings-" + std::to_string(getpid()));
        return d;
    }();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const std::string file = (dir / "UserDefault.sqlite").string();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    engine::UserDefault::setStoragePath(file);
    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->getIntegerForKey("COIN_COUNT", 50);
    store->getBoolForKey("bg_music_paused", false);
    store->getStringForKey("deviceUuid", "");
    store->setIntegerForKey("COIN_COUNT", 51);
    store->getIntegerForKey("COIN_COUNT", 50);
    engine::UserDefault::destroyInstance();
    return 0;
}
