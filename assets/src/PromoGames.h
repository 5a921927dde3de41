// The maker's other games that the quit panel promotes: invented titles with
// their logo animations, icons and jingles. The game keeps the same rows in
// its built-in table (game/promo/CrossPromoUnit.cpp); tests/game checks that
// every row's files exist.
#pragma once

#include <cstdint>

namespace assetgen {

struct PromoGame {
    const char* packageId;
    int animationId, logoId;
    const char* title;
    const char* sound;  // under Sound/Ads/
    uint32_t skyTop, skyBottom, accent;
    int character;  // the ball that stars in the logo
    int notes[4];   // the jingle, MIDI notes
};

inline constexpr PromoGame kPromoGames[] = {
    {"com.hopworks.orbitdash",
     7655,
     7661,
     "Orbit Dash",
     "orbit-dash.mp3",
     0x1B1464,
     0x6A3DE8,
     0xFFD23F,
     4,
     {72, 79, 84, 88}},
    {"com.hopworks.jellytower",
     7656,
     7662,
     "Jelly Tower",
     "jelly-tower.mp3",
     0xFF7EB6,
     0xFFD1E8,
     0x7B2CBF,
     9,
     {67, 71, 74, 79}},
    {"com.hopworks.rocketpup",
     7657,
     7663,
     "Rocket Pup",
     "rocket-pup.mp3",
     0x0096C7,
     0xA9E5FF,
     0xFF5400,
     1,
     {60, 67, 72, 76}},
    {"com.hopworks.deepdiver",
     7658,
     7664,
     "Deep Diver",
     "deep-diver.mp3",
     0x03045E,
     0x00B4D8,
     0x90E0EF,
     12,
     {64, 62, 60, 67}},
    {"com.hopworks.candyclimb",
     7659,
     7665,
     "Candy Climb",
     "candy-climb.mp3",
     0xFF006E,
     0xFFBE0B,
     0xFFFFFF,
     6,
     {76, 79, 83, 88}},
    {"com.hopworks.pixelfarm",
     7660,
     7666,
     "Pixel Farm",
     "pixel-farm.mp3",
     0x70E000,
     0xCCFF33,
     0x8D5524,
     15,
     {65, 69, 72, 77}},
    {"com.hopworks.snowslide",
     7667,
     7668,
     "Snow Slide",
     "snow-slide.mp3",
     0x48CAE4,
     0xE0FBFC,
     0x3A86FF,
     18,
     {79, 76, 72, 84}},
    {"com.hopworks.beebuzz",
     7669,
     7670,
     "Bee Buzz",
     "bee-buzz.mp3",
     0xFFB703,
     0xFFE8A3,
     0x3D2C00,
     21,
     {70, 74, 77, 82}},
    {"com.hopworks.tinytanks",
     7671,
     7672,
     "Tiny Tanks",
     "tiny-tanks.mp3",
     0x606C38,
     0xDDA15E,
     0xBC3908,
     24,
     {55, 62, 67, 74}},
    {"com.hopworks.moonmaze",
     7673,
     7674,
     "Moon Maze",
     "moon-maze.mp3",
     0x10002B,
     0x5A189A,
     0xE0AAFF,
     27,
     {69, 72, 76, 81}},
};

}  // namespace assetgen
