#pragma once
// Settings of this build that are not ad ids or server addresses (those are in
// game/shell/Config.h).

namespace gameconfig {

// Analytics event sent once at every launch (the only event without the "gae" prefix).
inline constexpr const char* kLaunchEventName = "sessionStart";
// Stored "profileName" (lower-cased) equal to this puts the game in test mode.
inline constexpr const char* kTestProfileName = "trihop-test";
// Version text of the app when the host does not give one (GameApplication::versionText).
inline constexpr const char* kDefaultVersionText = "1.0";
// Name of the view (window) the program makes for the game.
inline constexpr const char* kViewName = "VEXO";

// GL context the game asks of the view: RGBA 8 bits each, depth 24, stencil 8.
struct GLContextAttrs {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};
inline constexpr GLContextAttrs kGLContextAttrs{};

inline constexpr float kDesignWidth = 750;
inline constexpr float kDesignHeight = 1334;
inline constexpr double kFrameInterval = 1.0 / 60.0;

}  // namespace gameconfig
