#pragma once
// ClippingRectangleNode: its children are drawn only inside a rectangle of
// the node's own space (a GL scissor). Nested clipping nodes intersect. The
// rectangle's world bounding box is what clips, so under a rotation the
// clip stays axis-aligned.

#include "engine/core/Node.h"

namespace engine {

class ClippingRectangleNode : public Node {
public:
    static RefPtr<ClippingRectangleNode> create();
    static RefPtr<ClippingRectangleNode> create(const Rect& clippingRegion);
    bool init() override { return true; }
    bool initWithRegion(const Rect& clippingRegion);

    void setClippingRegion(const Rect& region) { _region = region; }
    const Rect& getClippingRegion() const { return _region; }
    void setClippingEnabled(bool on) { _enabled = on; }
    bool isClippingEnabled() const { return _enabled; }

    void visit(Renderer* renderer, const AffineTransform& parentToWorld) override;

private:
    Rect _region;
    bool _enabled = true;
};

}  // namespace engine
