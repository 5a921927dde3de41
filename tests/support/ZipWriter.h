#pragma once
// Builds zip archives for tests with minizip's zip writer.

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ZipItem {
    std::string name;
    std::string content;  // ignored for folder names ending in "/"
};

// Writes `items` in order to `path`; false when minizip refuses.
inline bool writeZip(const std::string& path, const std::vector<ZipItem>& items) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const ZipItem& item : items) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        if (ok && !item.content.empty())
            ok = zipWriteInFileInZip(zip, item.content.data(), static_cast<unsigned>(item.content.size())) ==
                 ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace testing_support
