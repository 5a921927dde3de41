package com.vexo.trihop;

import java.util.Arrays;
import java.util.HashSet;
import java.util.Set;

/**
 * What the host classes share on the desktop: every host method logs its call
 * and answers what a desktop has (no ads, no remote values, no store), and a
 * test can put a {@link Recorder} in their place to see every call and choose
 * every answer. A phone build replaces the host classes' bodies with the real
 * SDK calls and drops this class.
 *
 * <p>Settings (system properties, read on every call):
 * <ul>
 *   <li>{@code trihop.host.log}: "false" keeps the calls out of standard error;</li>
 *   <li>{@code trihop.installed}: package ids, comma separated, that count as installed;</li>
 *   <li>{@code trihop.online}: "true" answers the connectivity query with true.</li>
 * </ul>
 */
public final class HostCalls {
    /** Sees a host call instead of the desktop body and gives its answer. */
    public interface Recorder {
        /**
         * @param hostClass the simple class name, e.g. "FirebaseManager"
         * @param args the Java arguments (String, Integer, Long, Boolean, Double)
         * @return the answer: a Boolean or a String (null for "no answer"); ignored for void methods
         */
        Object answer(String hostClass, String method, Object[] args) throws Exception;
    }

    private static volatile Recorder recorder;

    private HostCalls() {}

    /** A null recorder brings the desktop bodies back. */
    public static void setRecorder(Recorder r) {
        recorder = r;
    }

    /** Calls the recorder when there is one (its exception goes to the caller), else logs. */
    static Object call(String hostClass, String method, Object desktopAnswer, Object... args) {
        Recorder r = recorder;
        if (r != null) {
            try {
                return r.answer(hostClass, method, args);
            } catch (RuntimeException e) {
                throw e;
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }
        if (!"false".equals(System.getProperty("trihop.host.log"))) {
            String shown = Arrays.toString(args);
            System.err.println("host: " + hostClass + "." + method + "("
                    + shown.substring(1, shown.length() - 1) + ") -> " + desktopAnswer);
        }
        return desktopAnswer;
    }

    static boolean callBool(String hostClass, String method, boolean desktopAnswer, Object... args) {
        Object a = call(hostClass, method, desktopAnswer, args);
        return a instanceof Boolean && (Boolean) a;
    }

    static String callString(String hostClass, String method, String desktopAnswer, Object... args) {
        Object a = call(hostClass, method, desktopAnswer, args);
        return a instanceof String ? (String) a : null;
    }

    static boolean installed(String packageId) {
        String list = System.getProperty("trihop.installed", "");
        Set<String> ids = new HashSet<>();
        for (String id : list.split(",")) {
            if (!id.trim().isEmpty()) ids.add(id.trim());
        }
        return packageId != null && ids.contains(packageId);
    }

    static boolean online() {
        return "true".equals(System.getProperty("trihop.online"));
    }
}
