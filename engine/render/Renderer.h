#pragma once
// The drawing interface the scene graph talks to. The frame loop calls
// beginFrame, visits the running scene, then endFrame.

#include "engine/base/Math.h"

namespace engine {

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    // A solid rectangle of `size` at the node's origin, under `nodeToWorld`.
    virtual void drawColorRect(const AffineTransform& nodeToWorld, Size size, Color4B color) = 0;
};

}  // namespace engine
