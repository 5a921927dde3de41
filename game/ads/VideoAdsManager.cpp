#include "game/ads/VideoAdsManager.h"

#include "game/shell/GameApplication.h"

namespace {
VideoAdsManager* gInstance = nullptr;
}

VideoAdsManager* VideoAdsManager::sharedManager() {
    if (!gInstance) gInstance = new VideoAdsManager();
    return gInstance;
}

void VideoAdsManager::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

bool VideoAdsManager::isVideoAdsAvailable() const {
    // No video is offered before start-up has created the orchestrator. The
    // rewarded-video search and loading come with the ad adapters.
    if (!GameApplication::sharedApplication()->adsReady) return false;
    // seam: the orchestrator answers from its loaded slot here.
    return false;
}
