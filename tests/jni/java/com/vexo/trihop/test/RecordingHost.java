package com.vexo.trihop.test;

import com.vexo.trihop.HostCalls;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A host for the JNI tests: records every host call (class, method, the Java
 * arguments with their types, the calling thread) and answers from a table
 * the test fills. Texts are written and read with every character outside
 * ASCII as a backslash-u escape of its UTF-16 unit, so the test sees exactly
 * what Java received without going through the conversions under test.
 */
public final class RecordingHost implements HostCalls.Recorder {
    private static final List<String> calls = new ArrayList<>();
    private static final List<String> threads = new ArrayList<>();
    private static final Map<String, Object> answers = new HashMap<>();
    private static final Set<String> throwing = new HashSet<>();

    private RecordingHost() {}

    /** Puts a fresh recorder in place of the desktop bodies; forgets every call and answer. */
    public static synchronized void install() {
        calls.clear();
        threads.clear();
        answers.clear();
        throwing.clear();
        HostCalls.setRecorder(new RecordingHost());
    }

    /** kind "Z": "true" or "false"; "T": an escaped text; "null": a null answer. */
    public static synchronized void answer(String key, String kind, String value) {
        if (kind.equals("Z")) {
            answers.put(key, Boolean.parseBoolean(value));
        } else if (kind.equals("T")) {
            answers.put(key, unescape(value));
        } else {
            answers.put(key, null);
        }
    }

    /** The method "Class.method" throws from now on. */
    public static synchronized void throwFrom(String key) {
        throwing.add(key);
    }

    /** The calls so far, oldest first, and forgets them. */
    public static synchronized String[] takeCalls() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    /** The name of the thread of each call taken by the last takeCalls. */
    public static synchronized String[] takeThreads() {
        String[] out = threads.toArray(new String[0]);
        threads.clear();
        return out;
    }

    @Override
    public Object answer(String hostClass, String method, Object[] args) {
        String key = hostClass + "." + method;
        StringBuilder b = new StringBuilder(key).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) b.append(',');
            b.append(describe(args[i]));
        }
        b.append(')');
        synchronized (RecordingHost.class) {
            calls.add(b.toString());
            threads.add(Thread.currentThread().getName());
            if (throwing.contains(key)) throw new IllegalStateException("no " + key + " today");
            return answers.get(key);
        }
    }

    static String describe(Object a) {
        if (a == null) return "null";
        if (a instanceof String) return "T:" + escape((String) a);
        if (a instanceof Integer) return "I:" + a;
        if (a instanceof Long) return "J:" + a;
        if (a instanceof Boolean) return "Z:" + a;
        if (a instanceof Double) return "D:" + a;
        return a.getClass().getSimpleName() + ":" + a;
    }

    static String escape(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c >= 0x20 && c < 0x7f && c != '\\') {
                b.append(c);
            } else {
                b.append(String.format("\\u%04x", (int) c));
            }
        }
        return b.toString();
    }

    static String unescape(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '\\' && i + 5 < s.length() && s.charAt(i + 1) == 'u') {
                b.append((char) Integer.parseInt(s.substring(i + 2, i + 6), 16));
                i += 5;
            } else {
                b.append(c);
            }
        }
        return b.toString();
    }
}
