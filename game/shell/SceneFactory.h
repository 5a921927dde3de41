#pragma once
// The screens are layers; each lives in a scene of its own.

#include "engine/core/Scene.h"

// Builds a fresh LayerT and wraps it in a new scene named `name`; null when
// either cannot be built.
template <class LayerT>
engine::RefPtr<engine::Scene> sceneWithLayer(const char* name) {
    auto layer = LayerT::create();
    if (!layer) return nullptr;
    auto scene = engine::Scene::create();
    if (!scene) return nullptr;
    scene->setName(name);
    scene->addChild(layer.get());
    return scene;
}
