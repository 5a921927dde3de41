#pragma once
// Skeletal animation data: a texture atlas (".atlas", text), a skeleton with
// its animations (".skel", binary), and the pose of a skeleton at a time.
// The node that draws them is SkeletonAnimation (SkeletonAnimation.h). Both
// formats are this engine's own; docs/SKELETON_FORMATS.md describes them byte
// by byte, and the asset generator writes them.
//
// A skeleton is a tree of bones (bone 0 is the root; every other bone names
// a parent that comes before it), slots drawn in their order, each showing
// one atlas region on a bone, and named animations. An animation holds
// timelines; a timeline moves one bone with keys of one kind:
//   rotate     degrees added to the bone's setup rotation
//   translate  (x, y) added to its setup position
//   scale      (x, y) multiplying its setup scale
// Between two keys the value is interpolated linearly; before the first key
// it is the first key's, after the last the last key's. A looping animation
// starts again at 0 once its duration has passed.
//
// Readers check everything before use (sizes, counts, indices, finite
// numbers in range, key order, nothing after the end) and refuse a malformed
// file with one log line (tag "skeleton") that says what and where.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

struct AtlasRegion {
    std::string name;
    int page = 0;  // index into Atlas::pages
    Rect rect;     // in page pixels, origin at the top left
};

struct AtlasPage {
    std::string file;  // relative to the atlas file's folder
    int width = 0, height = 0;
};

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;

    const AtlasRegion* findRegion(const std::string& name) const;

    static constexpr size_t kMaxBytes = 256u << 10;
    static constexpr size_t kMaxPages = 16;
    static constexpr size_t kMaxRegions = 1024;
    static constexpr int kMaxPageSide = 8192;

    // Null (and one log line naming `what` and the line) when malformed.
    static std::unique_ptr<Atlas> parse(const std::string& text, const std::string& what = "atlas");
};

struct BoneData {
    std::string name;
    int parent = -1;  // -1 for the root
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string region;  // "" draws nothing
    // The region's placement in the bone's space: its centre, rotation and size.
    float x = 0, y = 0, rotation = 0, width = 0, height = 0;
    Color4B color;
};

enum class TimelineKind : uint8_t { Rotate = 0, Translate = 1, Scale = 2 };

struct Keyframe {
    float time = 0;
    float a = 0, b = 0;  // rotate: a (b unused); translate and scale: (a, b)
};

struct Timeline {
    int bone = 0;
    TimelineKind kind = TimelineKind::Rotate;
    std::vector<Keyframe> keys;  // at least one, times never decreasing
};

struct AnimationData {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
};

// A bone's pose: the local values after the animation, and its world
// transform (skeleton space).
struct BonePose {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    AffineTransform world;
};

struct SkeletonData {
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<AnimationData> animations;

    int findBone(const std::string& name) const;
    const AnimationData* findAnimation(const std::string& name) const;

    // The pose of every bone at `time` seconds into `animation` (null: the
    // setup pose). `time` is taken as it is: the caller loops it.
    std::vector<BonePose> pose(const AnimationData* animation, float time) const;

    static constexpr uint8_t kVersion = 1;
    static constexpr size_t kMaxBytes = 1u << 20;
    static constexpr size_t kMaxBones = 128;
    static constexpr size_t kMaxSlots = 128;
    static constexpr size_t kMaxAnimations = 32;
    static constexpr size_t kMaxTimelines = 512;
    static constexpr size_t kMaxKeys = 1024;
    static constexpr float kMaxDuration = 3600;
    static constexpr float kMaxMagnitude = 1e6f;

    // Null (and one log line naming `what` and the byte offset) when malformed.
    static std::unique_ptr<SkeletonData> parse(const uint8_t* data, size_t size,
                                               const std::string& what = "skeleton");
    // The binary form of `data` (tests; the asset generator has its own writer).
    static std::string toBinary(const SkeletonData& data);
};

}  // namespace engine
