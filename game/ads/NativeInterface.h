#pragma once
// Host operations for the screens: the paced full-screen ad, links, sharing
// and the sounds by id.

#include <string>

class NativeInterface {
public:
    // Shows the paced full-screen interstitial when due, alternating between
    // Facebook interstitial 2 and AdMob interstitial 2.
    static void showAllFullScreenAds();
    // Hands an http or https address to the engine's open-URL facility.
    static void OpenURL(const std::string& url);
    // The score truncated toward zero to a 64-bit integer, to AppActivity.OpenShareActivityWithScore.
    static void OpenShareActivityWithScore(float score);
    // 0 music "background-music.mp3" looped; 1 "jump.mp3", 2 "jump2.mp3",
    // 3 "jump3.mp3", 4 "land.mp3", 5 "pop.mp3", 6 "click.mp3", 7 and any other
    // "start.mp3". Stored "bg_music_paused" mutes: music starts at volume 0,
    // effects play nothing.
    static void playSound(int id);

    // The file of a sound id.
    static const char* soundFile(int id);
};
