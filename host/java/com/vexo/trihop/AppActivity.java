package com.vexo.trihop;

/** The activity: sharing, local notifications, the image-download result. */
public final class AppActivity {
    private static final String C = "AppActivity";

    private AppActivity() {}

    /** The desktop has no share sheet: the request is logged. */
    public static void OpenShareActivityWithScore(long score) {
        HostCalls.call(C, "OpenShareActivityWithScore", null, score);
    }

    /** The desktop schedules no notification: the request is logged. */
    public static void showLocalNotification(String title, String message, int delaySeconds, int id,
            String picturePath, String flag) {
        HostCalls.call(C, "showLocalNotification", null, title, message, delaySeconds, id, picturePath, flag);
    }

    public static void cancelLocalNotification(int id) {
        HostCalls.call(C, "cancelLocalNotification", null, id);
    }

    public static native void onNotificationClicked(int id);

    public static native void onNotificationReceived(int value, String text);

    public static native void nativeImageDownloaded(boolean success);
}
