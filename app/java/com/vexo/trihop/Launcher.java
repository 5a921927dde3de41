package com.vexo.trihop;

/**
 * Runs the game from Java, as an app on a phone would: loads libtrihop.so and
 * hands it the trihop options; the host classes of this package answer the
 * game's host calls. See docs/PROGRAM.md.
 *
 * <pre>
 * java -cp trihop-launcher.jar:trihop-host.jar -Djava.library.path=DIR com.vexo.trihop.Launcher [trihop options]
 * </pre>
 *
 * The property {@code trihop.library} names the library file instead of the
 * library path. A program may also load the library once and call
 * {@link #run} as often as it likes: each run starts and stops the game, and
 * plays as the first.
 */
public final class Launcher {
    private Launcher() {}

    public static void main(String[] args) {
        try {
            loadLibrary();
        } catch (UnsatisfiedLinkError e) {
            System.err.println("trihop: cannot load the game library: " + e.getMessage());
            System.exit(1);
        }
        System.exit(run(args));
    }

    /** Loads the game library: the file {@code trihop.library} names, else libtrihop.so from the library path. */
    public static void loadLibrary() {
        String file = System.getProperty("trihop.library");
        if (file != null && !file.isEmpty()) {
            System.load(file);
        } else {
            System.loadLibrary("trihop");
        }
    }

    /** The program's run with these options; answers its exit code. */
    public static native int run(String[] args);
}
