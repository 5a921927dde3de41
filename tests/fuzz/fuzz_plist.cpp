// libFuzzer target: property-list loading (XML and binary) through
// FileUtils::getValueMapFromData, then whatever loaded is written back out
// in both formats and loaded again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::log::setLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;

    engine::ValueMap map = engine::FileUtils::getInstance()->getValueMapFromData(data, size);
    if (map.empty()) return 0;
    engine::Value root(std::move(map));
    for (const std::string& again : {engine::PropertyList::toXml(root), engine::PropertyList::toBinary(root)})
        engine::PropertyList::parse(reinterpret_cast<const uint8_t*>(again.data()), again.size());
    return 0;
}
