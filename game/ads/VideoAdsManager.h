#pragma once
// The rewarded-video orchestrator. For now only its availability answer; the
// load, search and show flow comes with the ad adapters.

class VideoAdsManager {
public:
    static VideoAdsManager* sharedManager();
    static void destroyInstance();  // tests
    // False while GameApplication::sharedApplication()->adsReady is false.
    bool isVideoAdsAvailable() const;

private:
    VideoAdsManager() = default;
};
