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
// The design resolution (fixed height: the visible width follows the screen),
// the one definition the start-up, the program, the benchmarks and the tests use.
inline constexpr float kDesignWidth = 750;
inline constexpr float kDesignHeight = 1334;
inline constexpr double kFrameInterval = 1.0 / 60.0;

}  // namespace gameconfig
