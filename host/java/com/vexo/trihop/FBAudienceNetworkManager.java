package com.vexo.trihop;

/** Facebook Audience Network: a rewarded video and two interstitials. None fill on the desktop. */
public final class FBAudienceNetworkManager {
    private static final String C = "FBAudienceNetworkManager";

    private FBAudienceNetworkManager() {}

    public static void initRewardedAd() {
        HostCalls.call(C, "initRewardedAd", null);
    }

    public static void loadRewardedAd(String placementId) {
        HostCalls.call(C, "loadRewardedAd", null, placementId);
    }

    public static boolean isRewardedAdLoaded() {
        return HostCalls.callBool(C, "isRewardedAdLoaded", false);
    }

    public static void showRewardedAd() {
        HostCalls.call(C, "showRewardedAd", null);
    }

    public static void initInterstitialAd(String placementId) {
        HostCalls.call(C, "initInterstitialAd", null, placementId);
    }

    public static boolean isInterstitialAdLoaded() {
        return HostCalls.callBool(C, "isInterstitialAdLoaded", false);
    }

    public static void showInterstitialAd() {
        HostCalls.call(C, "showInterstitialAd", null);
    }

    public static void initInterstitialAd2(String placementId) {
        HostCalls.call(C, "initInterstitialAd2", null, placementId);
    }

    public static boolean isInterstitialAdLoaded2() {
        return HostCalls.callBool(C, "isInterstitialAdLoaded2", false);
    }

    public static void showInterstitialAd2() {
        HostCalls.call(C, "showInterstitialAd2", null);
    }

    public static native void onRewardedAdLoaded(String placementId);

    public static native void onRewardedError(String placementId, String error);

    public static native void onRewardedVideoCompleted(double amount, String rewardType);

    public static native void onRewardedVideoClosed(String placementId);

    public static native void onRewardedAdClicked(String placementId);

    public static native void onRewardedLoggingImpression(String placementId);

    public static native void onInterstitialDismissed();

    public static native void onInterstitialDisplayed();

    public static native void onError();

    public static native void onAdLoaded();

    public static native void onAdClicked();

    public static native void onLoggingImpression();

    public static native void onInterstitialDismissed2();

    public static native void onError2();

    public static native void onAdLoaded2();
}
