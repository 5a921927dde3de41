// libFuzzer target: body definition files through PEShapeCache (a property
// list read from a file, as at start-up), then a physics body built from
// every definition that was taken. Any number the physics library would
// abort on must be refused before it gets there.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "game/gameplay/PEShapeCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = [] {
        engine::log::setLevel(engine::LogLevel::Off);
        return (std::filesystem::temp_directory_path() /
                ("trihop-fuzz-bodies-" + std::to_string(getpid()) + ".plist"))
            .string();
    }();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    PEShapeCache* cache = PEShapeCache::getInstance();
    if (cache->addBodysWithFile(file))
        for (const std::string& name : cache->getBodyNames()) cache->getPhysicsBodyByName(name);
    PEShapeCache::destroyInstance();
    return 0;
}
