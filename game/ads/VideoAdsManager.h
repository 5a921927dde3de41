#pragma once
// The rewarded-video orchestrator. It keeps one video loaded, walking the ad
// search order of VEXOFirebaseManager (a list of ad codes, each naming a
// network, a format and one ad id of Config): a failed load moves on by one
// code, a successful one moves the search back by three so the better-placed
// networks get another chance. A screen that wants a video (the revive offer,
// the Best Reward board) sets GameApplication's videoAdSource, clears
// closeHandled and calls showVideoAds(this); after a video watched to the end
// has closed, it receives provideContentForViewAdd("rewarded Add") on the
// main thread. A video closed early, or none shown, gives no call at all.
//
// Main thread only. The adapters (AdMobController, FBANManager,
// VEXOFirebaseManager) bring the host's events here on the main thread.

#include <string>

#include "engine/core/Node.h"

// What a screen that asks for rewarded videos implements.
class VideoAdsDelegate {
public:
    virtual ~VideoAdsDelegate() = default;
    // The reward of a video watched to the end; called after its close.
    virtual void provideContentForViewAdd(const std::string& text) { (void)text; }
};

class VideoAdsManager : public engine::Node {
public:
    // Ad types (runningAdType). There is no type 2.
    static constexpr int ADMOB_REWARDED = 1;
    static constexpr int FBAN_REWARDED = 3;
    static constexpr int FBAN_INTERSTITIAL = 4;
    static constexpr int ADMOB_INTERSTITIAL = 5;
    // The text a rewarded screen receives.
    static constexpr const char* kRewardText = "rewarded Add";

    // Built on first use (start-up); building it starts the first load.
    static VideoAdsManager* sharedManager();
    // The instance when it exists, else null (nothing is created).
    static VideoAdsManager* existingManager();
    static void destroyInstance();  // tests

    // ---- for screens -------------------------------------------------------
    // False while GameApplication's adsReady is false; otherwise the host's
    // readiness answer for runningAdType, asked afresh every time.
    bool isVideoAdsAvailable();
    // Shows the ready video and remembers the delegate; nothing when no
    // video is available.
    void showVideoAds(VideoAdsDelegate* delegate);
    // Asks the host for connectivity into connectedToInternet.
    void setConnectedToInternet();
    // A screen going away while its video is out: the reward finds no one.
    void forgetDelegate(VideoAdsDelegate* leaving) {
        if (delegate == leaving) delegate = nullptr;
    }

    // ---- for the adapters --------------------------------------------------
    void adLoadComplete();
    void adLoadFailed();
    void reward(const std::string& rewardType, const std::string& currency, double amount);
    // The close handler: a video closed (main thread).
    void loadRewardAdsComplete();
    // An AdMob rewarded video has just been shown.
    void adsClickToShow();

    // ---- steps (public for tests) ------------------------------------------
    void initializeAds();
    void loadAds();
    void setRunningAdType();
    std::string getAdsUnitId() const;
    void videoAdsShowCompleted();

    // The type of an ad code by its range (101-200 -> 3, 201-300 -> 1,
    // 301-400 -> 4, 401-500 -> 5, any other -> 1).
    static int adTypeForCode(int code);
    // The Config id of an ad code, or "0" for a code without one.
    static std::string adIdForCode(int code);
    // Seconds since the stored "sessionStartTimeStamp", as decimal text.
    static std::string sessionAge();

    int runningAdType = ADMOB_REWARDED;
    unsigned int adSearchIndex = 0;
    VideoAdsDelegate* delegate = nullptr;  // not owned
    bool closeHandled = true;
    bool connectedToInternet = true;

private:
    VideoAdsManager() = default;
    size_t orderLength() const;
    int codeAt(unsigned int index) const;
};
