package com.vexo.trihop;

/** App and device information, installed apps, the store, connectivity. */
public final class ApplicationManager {
    private static final String C = "ApplicationManager";

    private ApplicationManager() {}

    public static String getApplicationPackageName() {
        return HostCalls.callString(C, "getApplicationPackageName", "com.vexo.trihop");
    }

    public static String getDeviceOSVersion() {
        return HostCalls.callString(C, "getDeviceOSVersion", System.getProperty("os.version", "0"));
    }

    public static boolean isGameInstalledWithPackageName(String packageId) {
        return HostCalls.callBool(C, "isGameInstalledWithPackageName", HostCalls.installed(packageId), packageId);
    }

    /** The desktop starts nothing: the request is logged. */
    public static void startInstalledGameWithPackageName(String packageId) {
        HostCalls.call(C, "startInstalledGameWithPackageName", null, packageId);
    }

    /** The desktop has no store: the request is logged. */
    public static void startGameFromPlayStoreWithPackageName(String packageId, String referrer) {
        HostCalls.call(C, "startGameFromPlayStoreWithPackageName", null, packageId, referrer);
    }

    public static boolean isConnectedToInternet() {
        return HostCalls.callBool(C, "isConnectedToInternet", HostCalls.online());
    }
}
