package com.vexo.trihop.test;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

/**
 * Calls native methods of the host classes from Java, on the calling thread
 * or on a thread of its own, and lists the classes' methods for the contract
 * check. The arguments of a native method follow from its parameter types
 * and its position n in the list: text "n-Caf\u00e9-\ud83c\udfae", int n, double
 * n + 0.5, boolean true.
 */
public final class NativeCalls {
    static final String[] CLASSES = {
        "ApplicationManager", "AppActivity", "FBAudienceNetworkManager", "FirebaseManager", "VEXOGoogleAnalytics"
    };

    private NativeCalls() {}

    /** The library under test, loaded by this class's loader, as an app loads it. */
    public static void load(String file) {
        System.load(file);
    }

    static Class<?> hostClass(String simple) throws ClassNotFoundException {
        return Class.forName("com.vexo.trihop." + simple, true, NativeCalls.class.getClassLoader());
    }

    static List<Method> natives() throws ClassNotFoundException {
        List<Method> out = new ArrayList<>();
        for (String c : CLASSES) {
            Method[] ms = hostClass(c).getDeclaredMethods();
            Arrays.sort(ms, Comparator.comparing(Method::getName));
            for (Method m : ms) {
                if (Modifier.isNative(m.getModifiers())) out.add(m);
            }
        }
        return out;
    }

    static Object[] argumentsFor(Method m, int n) {
        Class<?>[] types = m.getParameterTypes();
        Object[] args = new Object[types.length];
        for (int i = 0; i < types.length; i++) {
            if (types[i] == String.class) {
                args[i] = n + "-Caf\u00e9-\ud83c\udfae";
            } else if (types[i] == int.class) {
                args[i] = n;
            } else if (types[i] == double.class) {
                args[i] = n + 0.5;
            } else if (types[i] == boolean.class) {
                args[i] = true;
            } else if (types[i] == long.class) {
                args[i] = (long) n;
            } else {
                throw new IllegalArgumentException(m + ": parameter type " + types[i]);
            }
        }
        return args;
    }

    /** Calls every native method once, in the order of {@link #describeNatives}, on this thread. */
    public static void callAll() throws Exception {
        int n = 0;
        for (Method m : natives()) {
            m.invoke(null, argumentsFor(m, n++));
        }
    }

    /** The same on a new thread named "host-thread"; answers when it has ended. */
    public static void callAllOnOwnThread() throws Exception {
        final Exception[] failure = new Exception[1];
        Thread t = new Thread(() -> {
            try {
                callAll();
            } catch (Exception e) {
                failure[0] = e;
            }
        }, "host-thread");
        t.start();
        t.join();
        if (failure[0] != null) throw failure[0];
    }

    /** Every native method "Class.method(signature)", in call order. */
    public static String[] describeNatives() throws Exception {
        List<String> out = new ArrayList<>();
        for (Method m : natives()) out.add(describe(m));
        return out.toArray(new String[0]);
    }

    /** Every public static method that is not native, "Class.method(signature)", sorted. */
    public static String[] describeHostMethods() throws Exception {
        List<String> out = new ArrayList<>();
        for (String c : CLASSES) {
            for (Method m : hostClass(c).getDeclaredMethods()) {
                int mod = m.getModifiers();
                if (Modifier.isStatic(mod) && Modifier.isPublic(mod) && !Modifier.isNative(mod)) out.add(describe(m));
            }
        }
        out.sort(null);
        return out.toArray(new String[0]);
    }

    /** How many live threads carry this name. */
    public static int threadsNamed(String name) {
        int n = 0;
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name)) n++;
        }
        return n;
    }

    static String describe(Method m) {
        StringBuilder b = new StringBuilder(m.getDeclaringClass().getSimpleName()).append('.')
                .append(m.getName()).append('(');
        for (Class<?> t : m.getParameterTypes()) b.append(letter(t));
        return b.append(')').append(letter(m.getReturnType())).toString();
    }

    static String letter(Class<?> t) {
        if (t == void.class) return "V";
        if (t == boolean.class) return "Z";
        if (t == int.class) return "I";
        if (t == long.class) return "J";
        if (t == double.class) return "D";
        if (t == String.class) return "Ljava/lang/String;";
        return "L" + t.getName().replace('.', '/') + ";";
    }
}
