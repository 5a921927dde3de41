package com.vexo.trihop;

/**
 * Firebase Analytics and Remote Config, and AdMob's rewarded video and three
 * interstitials. On the desktop nothing fills and no remote value exists.
 */
public final class FirebaseManager {
    private static final String C = "FirebaseManager";

    private FirebaseManager() {}

    public static void initFireAnalytics() {
        HostCalls.call(C, "initFireAnalytics", null);
    }

    /** The desktop has no remote values to fetch: nothing comes back. */
    public static void initRemoteConfig() {
        HostCalls.call(C, "initRemoteConfig", null);
    }

    public static void initAdmob() {
        HostCalls.call(C, "initAdmob", null);
    }

    public static void loadRewardedVideoAd(String unitId) {
        HostCalls.call(C, "loadRewardedVideoAd", null, unitId);
    }

    public static boolean isAdsAvailable() {
        return HostCalls.callBool(C, "isAdsAvailable", false);
    }

    public static void showRewardedAd() {
        HostCalls.call(C, "showRewardedAd", null);
    }

    public static void initInterstitialAd() {
        HostCalls.call(C, "initInterstitialAd", null);
    }

    public static void loadInterstitialAd(String unitId) {
        HostCalls.call(C, "loadInterstitialAd", null, unitId);
    }

    public static boolean isInterstitialAdsAvailable() {
        return HostCalls.callBool(C, "isInterstitialAdsAvailable", false);
    }

    public static void showInterstitialAd() {
        HostCalls.call(C, "showInterstitialAd", null);
    }

    public static void initInterstitialAd2() {
        HostCalls.call(C, "initInterstitialAd2", null);
    }

    public static void loadInterstitialAd2(String unitId) {
        HostCalls.call(C, "loadInterstitialAd2", null, unitId);
    }

    public static boolean isInterstitialAdsAvailable2() {
        return HostCalls.callBool(C, "isInterstitialAdsAvailable2", false);
    }

    public static void showInterstitialAd2() {
        HostCalls.call(C, "showInterstitialAd2", null);
    }

    public static void initInterstitialAd3() {
        HostCalls.call(C, "initInterstitialAd3", null);
    }

    public static void loadInterstitialAd3(String unitId) {
        HostCalls.call(C, "loadInterstitialAd3", null, unitId);
    }

    public static String getRemoteConfigValue(String key) {
        return HostCalls.callString(C, "getRemoteConfigValue", "", key);
    }

    public static void logAnalyticEvent(String event, String value1, String value2, int flag) {
        HostCalls.call(C, "logAnalyticEvent", null, event, value1, value2, flag);
    }

    public static native void onRemoteFetchComplete(boolean success);

    public static native void onFireAdMobRewarded(String rewardType, String text, double amount);

    public static native void onFireAdmobRewardedVideoAdLoaded(String unitId);

    public static native void onFireAdmobRewardedVideoAdFailedToLoad(String error);

    public static native void onFireAdmobRewardedVideoAdClosed(String unitId);

    public static native void onFireAdmobRewardedVideoAdOpened();

    public static native void onFireAdmobRewardedVideoStarted(String unitId);

    public static native void onFireAdmobRewardedVideoCompleted(String unitId);

    public static native void onFireAdmobRewardedVideoAdLeftApplication(String unitId);

    public static native void onFireAdmobInterstitial2AdClosed(String unitId);

    public static native void onFireAdmobInterstitial2AdLoaded(String unitId);

    public static native void onFireAdmobInterstitial2AdFailedToLoad(String error);

    public static native void onFireAdmobInterstitial3AdClosed(String unitId);

    public static native void onFireAdmobInterstitial3AdLoaded(String unitId);

    public static native void onFireAdmobInterstitial3AdFailedToLoad(String error);

    public static native void onFirebaseMessagingParamsReceived(String params);

    public static native void onFirebaseInAppMessagingParamsReceived(String params);
}
