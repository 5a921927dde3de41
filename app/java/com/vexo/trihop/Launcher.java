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
 * library path.
 */
public final class Launcher {
    private Launcher() {}

    public static void main(String[] args) {
        String file = System.getProperty("trihop.library");
        try {
            if (file != null && !file.isEmpty()) {
                System.load(file);
            } else {
                System.loadLibrary("trihop");
            }
        } catch (UnsatisfiedLinkError e) {
            System.err.println("trihop: cannot load the game library: " + e.getMessage());
            System.exit(1);
        }
        System.exit(run(args));
    }

    /** The program's run with these options; answers its exit code. */
    static native int run(String[] args);
}
