// libFuzzer target: zip archives through the engine's ArchiveReader (opened
// from memory): every entry's record, the name checks and the target path
// under a folder, and the content read in chunks (at most 1 MiB per input,
// so a highly compressed entry cannot stall the run).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::log::setLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;

    auto reader = engine::ArchiveReader::openMemory(std::vector<uint8_t>(data, data + size));
    if (!reader) return 0;
    size_t budget = 1u << 20;
    for (int i = 0; i < 64; ++i) {
        engine::ArchiveEntry entry;
        if (!reader->currentEntry(&entry)) break;
        std::string reason;
        std::string target = engine::ArchiveReader::targetPath("/tmp", entry.name, &reason);
        if (!target.empty() && target.compare(0, 5, "/tmp/") != 0) __builtin_trap();
        reader->readCurrent([&](const uint8_t*, size_t n) {
            if (n > engine::ArchiveReader::kChunkBytes) __builtin_trap();
            if (n >= budget) return false;
            budget -= n;
            return true;
        });
        if (!reader->nextEntry()) break;
    }
    return 0;
}
