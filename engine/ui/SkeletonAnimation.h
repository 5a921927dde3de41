#pragma once
// SkeletonAnimation: a node that draws a skeleton (SkeletonData.h) with the
// regions of its atlas and plays a named animation on a track, looping or
// once. The skeleton's origin is the node's origin; `scale` sizes the whole
// skeleton. Slots are drawn in their order as textured quads, so slots on
// the same atlas page go to the renderer in one batch.
//
// Time advances in update() while the node runs (the scheduler's frames),
// so a paused scene pauses its animations too.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/Texture.h"
#include "engine/ui/SkeletonData.h"

namespace engine {

class SkeletonAnimation : public Node {
public:
    // Reads both files (resource names or absolute paths; the atlas pages sit
    // beside the atlas). Null, with the reader's log line, when either file is
    // missing or malformed, a page picture cannot be loaded, or a slot names a
    // region the atlas lacks.
    static RefPtr<SkeletonAnimation> createWithBinaryFile(const std::string& skeletonFile,
                                                          const std::string& atlasFile, float scale = 1);

    // Plays `name` from its start on `track` (only track 0 exists). False,
    // with a log line, for an unknown name or track; the pose is kept.
    bool setAnimation(int track, const std::string& name, bool loop);
    void clearTrack(int track);
    const AnimationData* getCurrentAnimation() const { return _animation; }
    // Seconds into the current animation (looped back below its duration).
    float getTrackTime() const { return _time; }
    // Moves the current animation to `seconds` (looped as in play).
    void setTrackTime(float seconds);

    const SkeletonData& getSkeletonData() const { return *_data; }
    const Atlas& getAtlas() const { return *_atlas; }
    float getSkeletonScale() const { return _scale; }
    // The pose being drawn (skeleton space, before `scale`).
    std::vector<BonePose> currentPose() const;

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

private:
    std::unique_ptr<SkeletonData> _data;
    std::unique_ptr<Atlas> _atlas;
    std::vector<RefPtr<Texture>> _pages;
    std::vector<const AtlasRegion*> _slotRegions;  // per slot, null draws nothing
    const AnimationData* _animation = nullptr;
    bool _loop = false;
    float _time = 0;
    float _scale = 1;
};

}  // namespace engine
