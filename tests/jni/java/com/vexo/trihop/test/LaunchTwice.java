package com.vexo.trihop.test;

import com.vexo.trihop.Launcher;
import java.io.File;

/**
 * Runs the game twice in this one VM through the launcher, with the same
 * options both times, as a phone's process that outlives its activity does.
 * The trace the options name ({@code --trace FILE}) is moved to FILE.1 after
 * the first run and FILE.2 after the second. Exits with the first failing
 * run's code, else 0.
 */
public final class LaunchTwice {
    private LaunchTwice() {}

    public static void main(String[] args) {
        String trace = null;
        for (int i = 0; i + 1 < args.length; i++) {
            if (args[i].equals("--trace")) trace = args[i + 1];
        }
        Launcher.loadLibrary();
        int rc = 0;
        for (int run = 1; run <= 2; run++) {
            int code = Launcher.run(args);
            if (rc == 0) rc = code;
            if (trace != null && !new File(trace).renameTo(new File(trace + "." + run))) {
                System.err.println("LaunchTwice: cannot move " + trace + " aside");
                rc = 1;
            }
        }
        System.exit(rc);
    }
}
