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
// The walk is a loop: codes without an id, and codes whose ad cannot pay a
// reward (the interstitial types 4 and 5), are stepped over in one pass with
// one load-failed report each. When the whole order has failed the search
// rests (Exhausted) and starts again from the first code after a back-off
// (30 s, doubling to 10 min, back to 30 s after a fill), or at once when the
// host reports the connection back (asked once a second while waiting). The
// paced AdMob interstitial is reloaded at the same restart when it is not
// loaded.
// One show is one close and one next load: a close with no show out is
// ignored.
//
// Main thread only. The adapters (AdMobController, FBANManager,
// VEXOFirebaseManager) bring the host's events here on the main thread.

#include <string>

#include "engine/core/Node.h"
#include "game/ads/AdMobController.h"

// What a screen that asks for rewarded videos implements.
class VideoAdsDelegate {
public:
    virtual ~VideoAdsDelegate() = default;
    // The reward of a video watched to the end; called after its close.
    virtual void provideContentForViewAdd(const std::string& text) { (void)text; }
};

class VideoAdsManager : public engine::Node, public RewardedAdListener {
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
    // False while GameApplication's adsReady is false, and for a type that
    // cannot pay a reward (4, 5); otherwise the host's readiness answer for
    // runningAdType, asked afresh every time.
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

    // True while a full-screen ad covers the game: the rewarded slot's ad
    // from its show to its close, a paced interstitial from its show to its
    // dismissal. The screens leave the back key to the ad meanwhile.
    static bool isFullScreenAdOnShow();
    // The paced interstitials (NativeInterface::showAllFullScreenAds and
    // their close callbacks) report their show and their end here.
    static void setPacedInterstitialOnShow(bool onShow);

    // ---- for the adapters --------------------------------------------------
    void adLoadComplete() override;
    void adLoadFailed() override;
    void reward(const std::string& rewardType, const std::string& currency, double amount) override;
    // The close handler: the slot's ad closed (main thread).
    void loadRewardAdsComplete() override;
    // An AdMob rewarded video has just been shown.
    void adsClickToShow() override;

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
    // Types whose ads pay a reward (1 and 3).
    static bool paysReward(int type) { return type == ADMOB_REWARDED || type == FBAN_REWARDED; }

    // Waiting after a failure: 30 s, doubled each time up to 10 min.
    static constexpr float kFirstRetrySeconds = 30.0f;
    static constexpr float kLastRetrySeconds = 600.0f;
    static constexpr float kConnectivityPollSeconds = 1.0f;

    int runningAdType = ADMOB_REWARDED;
    unsigned int adSearchIndex = 0;
    VideoAdsDelegate* delegate = nullptr;  // not owned
    bool closeHandled = true;
    bool connectedToInternet = true;

    // A show is out and its close has not come yet.
    bool showOutstanding = false;
    // The search is exhausted and waits for its restart.
    bool searchWaiting = false;
    float searchRetrySeconds = kFirstRetrySeconds;  // the next wait

private:
    VideoAdsManager() = default;
    ~VideoAdsManager() override;
    size_t orderLength() const;
    int codeAt(unsigned int index) const;
    // Moves on `step` codes (0 or 1) and walks until a load is asked or the order is done.
    void walk(unsigned step);
    void searchExhausted();
    void restartSearch();
    void reloadPacedInterstitial();
    void arm(const char* key, float seconds, void (VideoAdsManager::*what)());
    void disarm(const char* key);
    void updateConnectivityWatch();
    void pollConnectivity();
    bool _lastOnline = true;
};
