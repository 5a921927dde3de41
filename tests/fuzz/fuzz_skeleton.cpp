// libFuzzer target: the skeleton (".skel") and atlas (".atlas") readers on
// the same bytes, then every animation of a skeleton that loaded posed at a
// few times (bone indices in timelines and slots must all hold).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Log.h"
#include "engine/ui/SkeletonData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::log::setLevel(engine::LogLevel::Off);
        return true;
    }();
    (void)quiet;

    engine::Atlas::parse(std::string(reinterpret_cast<const char*>(data), size));
    auto skeleton = engine::SkeletonData::parse(data, size);
    if (!skeleton) return 0;
    for (const auto& animation : skeleton->animations) {
        for (float t : {0.0f, animation.duration / 3, animation.duration}) {
            auto pose = skeleton->pose(&animation, t);
            if (pose.size() != skeleton->bones.size()) __builtin_trap();
        }
    }
    return 0;
}
