/*
 * Declares a class of static methods over the host's analytics and ad services, together with the
 * shared timing state for interstitials. The timing has an order: setFirstAdPlayed enables it,
 * rememberAdViewTime records a start, and isAdviewTimeDelayExpired compares the time since then
 * with the delay. Calling resetTimer and then rememberAdViewTime begins a new wait.
 */
#pragma once
// Static facade over host classes FirebaseManager and VEXOGoogleAnalytics,
// and the pacing of the full-screen interstitial.

#include <cstdint>
#include <string>

class VEXOFirebase {
public:
    // ---- FirebaseManager -------------------------------------------------
    static void initFireAnalytics();
    static void initRemoteConfig();
    static void initAdmob();
    static void loadRewardedVideoAd(const std::string& unitId);
    static bool isAdsAvailable();
    static void showRewardedAd();
    static void initInterstitialAd();
    static void loadInterstitialAd(const std::string& unitId);
    static bool isInterstitialAdsAvailable();
    static void showInterstitialAd();
    // The numbered methods reach contract rows of their own, so loading one interstitial does not
    // stand in for loading another.
    static void initInterstitialAd2();
    static void loadInterstitialAd2(const std::string& unitId);
    static bool isInterstitialAdsAvailable2();
    static void showInterstitialAd2();
    static void initInterstitialAd3();
    static void loadInterstitialAd3(const std::string& unitId);
    static std::string getRemoteConfigValue(const std::string& key);
    // Host method logAnalyticEvent.
    static void sendAnalyticsEvent(const std::string& event, const std::string& value1,
                                   const std::string& value2, int flag);
    // ---- VEXOGoogleAnalytics ---------------------------------------------
    static void initGoogleAnalytics();
    static void sendGoogleAnalyticsEvent(const std::string& event, const std::string& value1,
                                         const std::string& value2, int flag);

    // ---- interstitial pacing ---------------------------------------------
    static int adViewDelayTimeInSec;     // 15
    // Start of the current wait, in the seconds of timeSinceEpochSec.
    static int64_t lastAdViewTimeInSec;  // 1
    static bool firstAdViewed;           // false
    // While true, rememberAdViewTime keeps the recorded start.
    static bool timerAlreadyStarted;     // false
    static void setFirstAdPlayed();
    // Whole wall-clock seconds since 1970 (the engine clock).
    static int64_t timeSinceEpochSec();
    // Has no effect before setFirstAdPlayed.
    static void rememberAdViewTime();
    static void resetTimer();
    static bool isAdviewTimeDelayExpired();
    static void resetStatics();  // tests
};
