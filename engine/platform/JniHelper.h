#pragma once
// The process's Java VM, for code that calls into Java or is called from it.
//
// - The VM is kept once (JNI_OnLoad, or a program that created the VM).
// - getEnv() gives the calling thread's JNIEnv, attaching the thread the first
//   time it asks; a thread attached here is detached when it ends. Threads the
//   VM already knows (Java threads) are left as they are.
// - Classes are found through the application's class loader (remembered from
//   whichever of the app's classes is visible while a thread that sees it is
//   running: at JNI_OnLoad, else from the class of the first native call), so
//   a lookup works from any attached thread, not only the one that loaded the
//   library. Without a remembered loader the VM's FindClass is used.
// - Texts cross as real UTF-8, through UTF-16: JNI's own "UTF" functions speak
//   modified UTF-8, which writes characters outside the Basic Multilingual
//   Plane as two three-byte halves and NUL as two bytes.
// - A pending Java exception is cleared and logged as one line (tag "jni").
//
// Only this file and the JNI backend include <jni.h>; the rest of the engine
// never sees it. Built only when the build has a JDK (TRIHOP_JNI).

#include <jni.h>

#include <initializer_list>
#include <string>

namespace engine {

class JniHelper {
public:
    // Keeps the VM for the process; null forgets it (and the class loader).
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The calling thread's env; attaches the thread once when needed. Null
    // without a VM or when the VM refuses the thread.
    static JNIEnv* getEnv();

    // Remembers the class loader that loaded `anchor` for every later
    // findClass. False (and a log line) when it cannot be read.
    static bool setClassLoaderFrom(JNIEnv* env, jclass anchor);
    // The same from a class name, found with the VM's FindClass on the
    // calling thread (JNI_OnLoad runs where the app's loader is visible).
    static bool setClassLoaderFrom(JNIEnv* env, const char* classPath);
    // The same from the first of these classes that FindClass finds on the
    // calling thread (a library may be loaded by any of them). False, with
    // one log line, when none is there.
    static bool setClassLoaderFromAny(JNIEnv* env, std::initializer_list<const char*> classPaths);
    // Remembers the loader of `anchor` only when none is remembered yet (a
    // native method's own class, on its first call). True when one is
    // remembered now.
    static bool rememberClassLoaderOf(JNIEnv* env, jclass anchor);
    static bool hasClassLoader();

    // A new local reference to the class "com/vexo/trihop/FirebaseManager",
    // or null when it is not there (the lookup's exception is cleared).
    static jclass findClass(JNIEnv* env, const char* classPath);

    // When an exception is pending: clears it, writes one warning line
    // "<what> threw <exception text>", answers true.
    static bool clearException(JNIEnv* env, const std::string& what);

    // A new local Java string holding `utf8` (bytes that are not valid UTF-8
    // become U+FFFD), or null with the exception cleared.
    static jstring newString(JNIEnv* env, const std::string& utf8);
    // The Java string as UTF-8; the empty text for null. Unpaired surrogates
    // become U+FFFD.
    static std::string toUtf8(JNIEnv* env, jstring text);

    // The conversions themselves (no VM needed).
    static std::u16string utf8ToUtf16(const std::string& utf8);
    static std::string utf16ToUtf8(const char16_t* text, size_t length);

    // Forgets the VM and the loader without touching them (tests that end the VM).
    static void reset();
};

}  // namespace engine
