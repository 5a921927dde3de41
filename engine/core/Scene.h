#pragma once
// Scene: the root of a screen's tree. Layer: a full-screen node. LayerColor:
// a layer filled with one colour. All three anchor at (0, 0).

#include <functional>
#include <memory>

#include "engine/core/Node.h"

namespace engine {

class PhysicsWorld;

class Scene : public Node {
public:
    static RefPtr<Scene> create();
    // A scene that carries a physics world; bodies of its nodes join it.
    static RefPtr<Scene> createWithPhysics();
    Scene();
    ~Scene() override;
    bool init() override;
    bool initWithPhysics();

    // Null for a scene without physics.
    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld.get(); }

    // Called by the director once a frame, after timers and actions, for the
    // running scene only.
    virtual void stepPhysics(float dt);

private:
    std::unique_ptr<PhysicsWorld> _physicsWorld;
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
