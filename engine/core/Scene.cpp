/*
 * Sets up screen-sized nodes, with an optional physics world for a scene and a colour fill for a
 * layer. Sizes are read from the director once, at creation, and do not follow later changes. A
 * fill colour is kept as the node's colour and opacity, which draw joins again.
 */
#include "engine/core/Scene.h"

#include "engine/core/Director.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"

namespace engine {

RefPtr<Scene> Scene::create() { return makeInit<Scene>(); }

RefPtr<Scene> Scene::createWithPhysics() {
    RefPtr<Scene> s(new Scene());
    if (!s->initWithPhysics()) return nullptr;
    return s;
}

Scene::Scene() = default;

// The world goes first and lets go of every body still in it.
Scene::~Scene() = default;

bool Scene::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

bool Scene::initWithPhysics() {
    // Runs before the world exists, so getPhysicsWorld() is still null inside init().
    if (!init()) return false;
    _physicsWorld = std::make_unique<PhysicsWorld>();
    return true;
}

void Scene::stepPhysics(float dt) {
    // Scenes made without physics have no world, and the step does nothing.
    if (_physicsWorld) _physicsWorld->step(dt);
}

RefPtr<Layer> Layer::create() { return makeInit<Layer>(); }

bool Layer::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

RefPtr<LayerColor> LayerColor::create() { return makeInit<LayerColor>(); }

RefPtr<LayerColor> LayerColor::create(Color4B color) {
    Size s = Director::getInstance()->getVisibleSize();
    return create(color, s.width, s.height);
}

RefPtr<LayerColor> LayerColor::create(Color4B color, float width, float height) {
    RefPtr<LayerColor> l(new LayerColor());
    if (!l->initWithColor(color, width, height)) return nullptr;
    return l;
}

bool LayerColor::init() {
    Size s = Director::getInstance()->getVisibleSize();
    // Alpha 0 makes draw return early until the opacity is raised.
    return initWithColor(Color4B(0, 0, 0, 0), s.width, s.height);
}

bool LayerColor::initWithColor(Color4B color, float width, float height) {
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    // Node colour has no alpha, so (255, 0, 0, 128) becomes red with opacity 128.
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || _displayedOpacity == 0) return;
    renderer->drawColorRect(
        nodeToWorld, _contentSize,
        Color4B(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity));
}

}  // namespace engine
