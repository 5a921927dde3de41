#pragma once
// The rewarded-video adapter. It drives AdMob rewarded video through host
// class FirebaseManager, and every rewarded-video event of either network
// passes through it on its way to its listener (the orchestrator,
// VideoAdsManager). Its creation counts and reports one ad request (source
// "init").
//
// Main thread: the host's load, reward and close callbacks reach it there by
// the host contract's thread rules (the close always through the main-thread
// queue), so it hands each event on at once.

#include <string>

#include "engine/core/Node.h"

// What the adapter reports to; VideoAdsManager implements it.
class RewardedAdListener {
public:
    virtual ~RewardedAdListener() = default;
    virtual void adLoadComplete() = 0;
    virtual void adLoadFailed() = 0;
    virtual void reward(const std::string& rewardType, const std::string& currency, double amount) = 0;
    // The ad of the rewarded slot closed (a video, or an interstitial shown there).
    virtual void loadRewardAdsComplete() = 0;
    // An AdMob rewarded video has just been shown.
    virtual void adsClickToShow() = 0;
};

class AdMobController : public engine::Node {
public:
    static AdMobController* sharedManager();
    static void destroyInstance();  // tests

    // The one listener (not owned); events without one are dropped with a log line.
    void setListener(RewardedAdListener* listener) { _listener = listener; }

    void initAdmob();
    void loadAds(const std::string& unitId);
    bool isAdsAvailable();
    // Shows the AdMob video when one is ready, then tells the listener (adsClickToShow).
    void showRewardAds();

    void onRewardedVideoLoaded(bool fromFacebook);
    void onRewardedVideoFailedToLoad();
    // Whatever the network reports, the reward is 10 "currency".
    void onRewardedVideoFinished(double amount, const std::string& rewardType);
    // The close, already on the main thread (the contract queues it there).
    void onRewardedVideoClosed(bool fromFacebook);

    static constexpr double kRewardAmount = 10.0;

private:
    AdMobController() = default;
    RewardedAdListener* listener(const char* event);
    RewardedAdListener* _listener = nullptr;
};
