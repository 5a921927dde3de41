// The numbers of the play field that the pictures are sized for.
//
// The game runs at a fixed design height of 1334 units; a 16:9 phone shows
// 750 of width. The ground is an invisible box whose top the background must
// draw as the ground line; the character stands at one sixth of the width;
// obstacles are launched from beyond the right edge, drifting left and down
// with a fixed velocity. The obstacle pictures are sized so that each one's
// visible bottom reaches the ground line as its centre passes the character
// on a phone (the launcher's per-device offsets keep that true on tablets).
#pragma once

namespace assetgen::stage {

inline constexpr double kDesignHeight = 1334.0;
inline constexpr double kPhoneWidth = 750.0;

// Ground box: 614 high, centred at h * 0.25 + offset (offset 80 / 50 / 65 by
// device class: phone, 4:3 tablet, 16:10).
inline constexpr double kGroundBoxHeight = 614.0;
inline constexpr double groundLine(double deviceOffset) {
    return kDesignHeight * 0.25 + deviceOffset + kGroundBoxHeight / 2.0;
}
inline constexpr double kPhoneGroundOffset = 80.0;
inline constexpr double kTabletGroundOffset = 50.0;
inline constexpr double kWideGroundOffset = 65.0;

// The character: a circle whose diameter is the holder picture's width.
inline constexpr int kCharacterSize = 80;
inline constexpr double characterX(double visibleWidth) { return visibleWidth / 6.0; }

// Launch: centre starts at x = w + 2 * pictureWidth, y = h / divisor + C
// (C = 83 on phones) and moves with velocity (-36.24, -10.344).
inline constexpr double kPhoneLaunchOffset = 83.0;
inline constexpr double kDriftSlope = 10.344 / 36.24;  // units down per unit left

// Height of a launched picture's centre when it passes the character.
inline constexpr double centreAtCharacter(double divisor, double pictureWidth) {
    const double startX = kPhoneWidth + 2.0 * pictureWidth;
    const double startY = kDesignHeight / divisor + kPhoneLaunchOffset;
    return startY - kDriftSlope * (startX - characterX(kPhoneWidth));
}

// The top of the sky, from 40 to 320 units below the picture's top edge and
// 320 units either side of its centre line, is kept free of the sun, the
// moon and the clouds: the white texts laid over the sky (the run's score,
// the revive offer's scores) stand there. Stars may twinkle in it.
inline constexpr double kSkyTextBandTop = 40.0;
inline constexpr double kSkyTextBandBottom = 320.0;
inline constexpr double kSkyTextHalfWidth = 320.0;

}  // namespace assetgen::stage
