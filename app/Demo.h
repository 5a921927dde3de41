#pragma once
// The built-in demo the program plays until the game's start-up replaces it
// (see Content.h): a background, a few pictures, a button that opens a second
// screen with a back button, and a tap anywhere that plays a sound and
// counts taps in the stored settings. It runs with or without the resource
// tree (without it: plain colours, no sound).

#include "engine/core/Scene.h"

namespace app {

// The first screen.
class DemoMenuLayer : public engine::Layer {
public:
    static engine::RefPtr<DemoMenuLayer> create();
    bool init() override;
    int taps() const { return _taps; }

    static constexpr const char* kTapCountKey = "demoTapCount";

private:
    void onTap();
    engine::RefPtr<engine::Node> _ball;
    int _taps = 0;
};

// The screen the button opens; its back button (or the back key) closes it.
class DemoDetailLayer : public engine::Layer {
public:
    static engine::RefPtr<DemoDetailLayer> create();
    bool init() override;
};

// Runs the demo's first scene.
void startDemo();

}  // namespace app
