#pragma once
// What every screen of the game starts its layout from: the visible part of
// the window and the scale of the design the screens were drawn for
// (1656 x 2208), the themed background, a tap anywhere and the back key.

#include <functional>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/core/EventDispatcher.h"

namespace engine {
class Node;
}  // namespace engine

namespace screen {

// The design size the screens' places are written in.
inline constexpr float kDesignWidth = 1656.0f;
inline constexpr float kDesignHeight = 2208.0f;

struct Layout {
    engine::Size visible;  // the visible part of the window
    engine::Vec2 origin;   // its lower left corner
    engine::Size win;      // the whole window
    float w = 0, h = 0;    // visible width and height
    float a = 0, b = 0;    // design units to points: w / 1656 across, h / 2208 up

    // The middle of the visible part.
    engine::Vec2 centre() const { return engine::Vec2(origin.x + w / 2, origin.y + h / 2); }
};

// The layout of the window as the director shows it now.
Layout layout();

// The theme's background picture (Universal's "background" of the device),
// centred on the visible part at z 0; where the picture cannot be shown (too
// large, or missing) a plain dark fill over the window takes its place.
void addBackground(engine::Node* screen, const Layout& layout);

// A touch that no button takes calls `onTap` (and is taken).
void onTapAnywhere(engine::Node* screen, std::function<void()> onTap);

// The back key, on release, calls `onBack` while `screen` runs. The listener
// is returned for an owner that removes it before the node goes.
engine::RefPtr<engine::EventListenerKeyboard> onBackKey(engine::Node* screen, std::function<void()> onBack);

}  // namespace screen
