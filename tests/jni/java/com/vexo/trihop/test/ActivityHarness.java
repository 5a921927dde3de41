package com.vexo.trihop.test;

import com.vexo.trihop.GameActivityNative;

/**
 * Drives the game as a phone's activity does, through the natives of
 * {@link GameActivityNative}, on the calling thread (the activity's render
 * thread): each life is configure, surface created, frames, a tap (a run
 * starts), frames, background (frames asked for, none may run), foreground,
 * frames, a tap, frames, destroy. {@link #run} lives twice in the same VM, each
 * life with its own data folder.
 */
public final class ActivityHarness {
    static final int WIDTH = 750;
    static final int HEIGHT = 1334;

    private ActivityHarness() {}

    static void frames(int n) {
        for (int i = 0; i < n; i++) {
            if (!GameActivityNative.onDrawFrame()) throw new IllegalStateException("the game ended at frame " + i);
        }
    }

    static void tap() {
        GameActivityNative.onTouchDown(0, WIDTH / 2f, HEIGHT / 2f);
        GameActivityNative.onTouchMove(0, WIDTH / 2f, HEIGHT / 2f + 1);
        GameActivityNative.onTouchUp(0, WIDTH / 2f, HEIGHT / 2f + 1);
    }

    static void life(String resources, String data, String settings) {
        if (!GameActivityNative.configure(resources, data, settings)) throw new IllegalStateException("configure");
        if (!GameActivityNative.onSurfaceCreated(WIDTH, HEIGHT)) throw new IllegalStateException("surface");
        GameActivityNative.onSurfaceChanged(WIDTH, HEIGHT);
        frames(60);
        tap();
        frames(30);
        GameActivityNative.onPause();
        for (int i = 0; i < 30; i++) GameActivityNative.onDrawFrame();
        tap();  // nobody touches a screen in the background; ignored if one does
        GameActivityNative.onResume();
        frames(30);
        tap();
        frames(120);
        GameActivityNative.onBackPressed();
        frames(10);
        GameActivityNative.onDestroy();
    }

    /** Two lives of the activity in one process, the first in data1, the second in data2. */
    public static void run(String resources, String data1, String data2, String settings) {
        life(resources, data1, settings);
        life(resources, data2, settings);
    }
}
