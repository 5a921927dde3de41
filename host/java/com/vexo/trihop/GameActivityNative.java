package com.vexo.trihop;

/**
 * The game's side of the phone's activity: what the activity tells the game
 * about its lifecycle, its surface, touches and the back key. The natives are
 * in libtrihop.so (phone/PhoneExports.cpp); load it before the first call.
 *
 * <p>An activity with a GLSurfaceView calls them on the view's render thread,
 * which becomes the game's main thread: {@link #onSurfaceCreated} and
 * {@link #onSurfaceChanged} from the renderer's callbacks of those names,
 * {@link #onDrawFrame} from its onDrawFrame, and everything else queued onto
 * that thread with queueEvent (touches from onTouchEvent, the back key from
 * onBackPressed, {@link #onPause} and {@link #onResume} from the activity's
 * own, {@link #onDestroy} from its onDestroy). The process may outlive the
 * activity: a later {@link #onSurfaceCreated} starts the game again.
 *
 * <pre>
 * GameActivityNative.configure(getFilesDir() + "/resources", getFilesDir() + "/data", "");
 * </pre>
 */
public final class GameActivityNative {
    private GameActivityNative() {}

    /**
     * Before the first surface: the resource folder, the writable folder and
     * settings ("render=offscreen|none clock=real|virtual seed=N epoch=S
     * audio=device|record", any of them; "" keeps the defaults). False, with
     * a log line, for settings it does not know.
     */
    public static native boolean configure(String resourceRoot, String dataDir, String settings);

    /** The surface is there (pixels): the game starts, or takes the new size. False when it cannot start. */
    public static native boolean onSurfaceCreated(int width, int height);

    /** The surface has a new size (pixels). */
    public static native void onSurfaceChanged(int width, int height);

    /** One frame (none in the background). False once the game has ended: the activity finishes. */
    public static native boolean onDrawFrame();

    /** Touches in surface pixels, origin at the top left. */
    public static native void onTouchDown(int id, float x, float y);

    public static native void onTouchMove(int id, float x, float y);

    public static native void onTouchUp(int id, float x, float y);

    public static native void onBackPressed();

    /** To the background: no frame runs and the sound is paused until {@link #onResume}. */
    public static native void onPause();

    public static native void onResume();

    /** The game stops; the library stays loaded for a later start. */
    public static native void onDestroy();
}
