#pragma once
// The info screen: one picture of instructions and a blinking tap hint. A tap
// anywhere starts a run; each time the screen is entered the paced
// full-screen ad gets its chance.

#include "engine/base/Ref.h"
#include "engine/core/Scene.h"

namespace engine {
class Sprite;
}

class InfoScene : public engine::Layer {
public:
    static constexpr const char* kSceneName = "InfoScene";

    // A plain scene holding one InfoScene layer (its first child).
    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<InfoScene> create();

    bool init() override;
    void onEnter() override;

    // A tap: sound 7 and a new run.
    void startGameScene();

    engine::Sprite* getAbout() const { return _about.get(); }
    engine::Sprite* getTapHint() const { return _tap.get(); }

private:
    engine::RefPtr<engine::Sprite> _about, _tap;
};
