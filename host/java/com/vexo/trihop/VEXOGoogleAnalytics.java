package com.vexo.trihop;

/** Google Analytics. */
public final class VEXOGoogleAnalytics {
    private static final String C = "VEXOGoogleAnalytics";

    private VEXOGoogleAnalytics() {}

    public static void initGoogleAnalytics() {
        HostCalls.call(C, "initGoogleAnalytics", null);
    }

    public static void sendGoogleAnalyticsEvent(String event, String value1, String value2, int flag) {
        HostCalls.call(C, "sendGoogleAnalyticsEvent", null, event, value1, value2, flag);
    }
}
