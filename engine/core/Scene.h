#pragma once
// Scene: the root of a screen's tree. Layer: a full-screen node. LayerColor:
// a layer filled with one colour. All three anchor at (0, 0).

#include <functional>

#include "engine/core/Node.h"

namespace engine {

class Scene : public Node {
public:
    static RefPtr<Scene> create();
    bool init() override;

    // Called by the director once a frame, after timers and actions, for the
    // running scene only. A scene with a physics world steps it here.
    virtual void stepPhysics(float dt) { (void)dt; }
};

class Layer : public Node {
public:
    static RefPtr<Layer> create();
    bool init() override;
};

class LayerColor : public Layer {
public:
    static RefPtr<LayerColor> create();
    static RefPtr<LayerColor> create(Color4B color);
    static RefPtr<LayerColor> create(Color4B color, float width, float height);
    bool init() override;
    bool initWithColor(Color4B color, float width, float height);

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;
};

}  // namespace engine
