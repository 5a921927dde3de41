#pragma once
// The ad search order, remote values and analytics; and the AdMob callbacks
// of host class FirebaseManager.

#include <string>
#include <vector>

class VEXOFirebaseManager {
public:
    static VEXOFirebaseManager* sharedManager();
    static void destroyInstance();  // tests
    virtual ~VEXOFirebaseManager() = default;
    virtual bool init();

    // The game's single entry for analytics, routed by "AnalyticsService".
    void sendAnalyticsEvent(const std::string& event, const std::string& value1, const std::string& value2,
                            int flag);
    // A plain event: no values ("0", "0"), flag 1; the screens' button and
    // scene events.
    static void sendEvent(const std::string& event);
    std::string getRemoteConfigValue(const std::string& key);
    // The success flag is not used: a failed fetch replaces the order too.
    void onRemoteFetchCompleted(bool success);

    std::vector<int> adSearchOrder;  // the default order until a fetch completes
    int currentAdCode = 0;

    // ---- ad half ---------------------------------------------------------
    void onFireAdmobRewardedVideoAdLoaded(const std::string& unitId);
    void onFireAdmobRewardedVideoAdFailedToLoad(const std::string& unitId);
    void onFireAdMobRewarded(const std::string& rewardType, const std::string& text, double amount);
    void onFireAdmobRewardedVideoAdClosed(const std::string& unitId);
    void onFireAdmobInterstitial2AdClosed(const std::string& unitId);
    void onFireAdmobInterstitial3AdClosed(const std::string& unitId);
    void onFireAdmobRewardedVideoAdLeftApplication(const std::string&) {}
    void onFireAdmobRewardedVideoStarted(const std::string&) {}
    void onFireAdmobRewardedVideoCompleted(const std::string&) {}
    void onFireAdmobInterstitial2AdLoaded(const std::string&) {}
    void onFireAdmobInterstitial2AdFailedToLoad(const std::string&) {}
    void onFireAdmobInterstitial3AdLoaded(const std::string&) {}
    void onFireAdmobInterstitial3AdFailedToLoad(const std::string&) {}
    void onFirebaseMessagingParamsReceived(const std::string&) {}
    void onFirebaseInAppMessagingParamsReceived(const std::string&) {}

    void loadInterstitialAd(const std::string& unitId);
    bool isAdsAvailable();
    void showRewardedAd();
    bool isInterstitialAdsAvailable();
    void showInterstitialAd();

protected:
    VEXOFirebaseManager() = default;
};
