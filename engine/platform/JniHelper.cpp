/*
 * Connects native threads to a Java VM, looks up Java classes from them and converts strings
 * between the two sides. setJavaVM comes first; getEnv then gives a thread its environment,
 * attaching the thread if needed. The setClassLoader calls remember an application class loader,
 * which findClass prefers to plain FindClass. The VM, the loader and its method ID are
 * process-wide state behind one mutex, while attachment is tracked per thread. Failures reach the
 * caller as null, false or an empty string, with the Java exception cleared.
 */
#include "engine/platform/JniHelper.h"

#include <mutex>

#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "jni";

// Guards the three variables below. It is not recursive: code that holds it must not call
// currentVm or hasClassLoader, which lock it again.
std::mutex gMutex;
JavaVM* gVm = nullptr;
jobject gLoader = nullptr;  // global reference
// Set and cleared together with gLoader under the lock, so a reader that finds a loader also has
// its method ID.
jmethodID gLoadClass = nullptr;

JavaVM* currentVm() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gVm;
}

// A thread attached by getEnv is detached when it ends, as long as the VM is
// still the one it was attached to.
struct Attachment {
    // Stays null on a thread that something else attached, so the destructor leaves that thread
    // alone.
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm && vm == currentVm()) vm->DetachCurrentThread();
    }
};
thread_local Attachment tAttachment;

// Expects a code point up to 0x10FFFF that is not a surrogate; utf16ToUtf8 makes sure of that
// before calling. Example: 0x20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Setting the same VM again keeps the remembered loader; a different VM, or null, forgets it,
// because references and method IDs mean nothing in another VM.
void JniHelper::setJavaVM(JavaVM* vm) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gVm && gVm != vm && gLoader) {
        // The old loader belongs to the old VM; drop it if that VM still runs.
        JNIEnv* env = nullptr;
        if (gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK && env)
            env->DeleteGlobalRef(gLoader);
    }
    if (gVm != vm) {
        gLoader = nullptr;
        gLoadClass = nullptr;
    }
    gVm = vm;
}

JavaVM* JniHelper::getJavaVM() { return currentVm(); }

// Forgets the state without any JNI call, so it does not need a running VM or an attached thread.
void JniHelper::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gVm = nullptr;
    gLoader = nullptr;
    gLoadClass = nullptr;
}

// A thread is attached at most once per attachment: later calls get JNI_OK from GetEnv and return
// early. The pointer belongs to the calling thread and must not be handed to another.
JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = currentVm();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) {
        log::warn(kTag, "the Java VM answers GetEnv with %d", static_cast<int>(rc));
        return nullptr;
    }
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("trihop-native"), nullptr};
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) != JNI_OK || !env) {
        log::warn(kTag, "cannot attach this thread to the Java VM");
        return nullptr;
    }
    // Set only after a successful attach; this is what makes the thread's destructor detach it.
    tAttachment.vm = vm;
    return env;
}

// Asks the anchor class for its loader by calling Class.getClassLoader on it. On failure a loader
// remembered earlier stays in place.
bool JniHelper::setClassLoaderFrom(JNIEnv* env, jclass anchor) {
    if (!env || !anchor) return false;
    jclass classClass = env->FindClass("java/lang/Class");
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    jmethodID getLoader =
        classClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    jmethodID loadClass =
        loaderClass ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;")
                    : nullptr;
    jobject loader = getLoader ? env->CallObjectMethod(anchor, getLoader) : nullptr;
    // Must run before the result is used: a pending exception makes the loader value meaningless
    // and forbids most further JNI calls.
    bool failed = clearException(env, "reading the application's class loader");
    bool ok = !failed && loader && loadClass;
    if (ok) {
        // The local reference ends with this native call, so a global one is needed to keep the
        // loader for other threads and later calls.
        jobject global = env->NewGlobalRef(loader);
        std::lock_guard<std::mutex> lock(gMutex);
        if (gLoader) env->DeleteGlobalRef(gLoader);
        gLoader = global;
        gLoadClass = loadClass;
    } else if (!failed) {
        // A class of the boot loader has no loader object: FindClass stays in use.
        log::warn(kTag, "no class loader to remember; classes are looked up with FindClass");
    }
    if (loader) env->DeleteLocalRef(loader);
    if (classClass) env->DeleteLocalRef(classClass);
    if (loaderClass) env->DeleteLocalRef(loaderClass);
    return ok;
}

bool JniHelper::setClassLoaderFrom(JNIEnv* env, const char* classPath) {
    if (!env || !classPath) return false;
    jclass anchor = env->FindClass(classPath);
    if (!anchor) {
        // A failed FindClass leaves an exception pending, which would break the caller's next JNI
        // call.
        env->ExceptionClear();
        log::warn(kTag, "class %s not found; classes are looked up with FindClass", classPath);
        return false;
    }
    bool ok = setClassLoaderFrom(env, anchor);
    env->DeleteLocalRef(anchor);
    return ok;
}

// The first class that is found decides: its result is returned even when its loader cannot be
// read, and later names are not tried. An empty list answers false.
bool JniHelper::setClassLoaderFromAny(JNIEnv* env, std::initializer_list<const char*> classPaths) {
    if (!env) return false;
    for (const char* classPath : classPaths) {
        jclass anchor = env->FindClass(classPath);
        if (!anchor) {
            env->ExceptionClear();  // NoClassDefFoundError: try the next one
            continue;
        }
        const bool ok = setClassLoaderFrom(env, anchor);
        env->DeleteLocalRef(anchor);
        return ok;
    }
    log::warn(kTag, "none of the app's classes is visible here; classes are looked up with FindClass");
    return false;
}

bool JniHelper::hasClassLoader() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLoader != nullptr;
}

// Keeps a loader that is already known and then ignores the anchor, even a null one.
bool JniHelper::rememberClassLoaderOf(JNIEnv* env, jclass anchor) {
    if (hasClassLoader()) return true;
    return setClassLoaderFrom(env, anchor);
}

// Returns a local reference that the caller owns, or null. The remembered loader matters on
// threads attached from native code, where FindClass does not see the application's classes.
jclass JniHelper::findClass(JNIEnv* env, const char* classPath) {
    if (!env || !classPath) return nullptr;
    jobject loader = nullptr;
    jmethodID loadClass = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The local reference keeps the loader alive after the lock is released, even if another
        // thread replaces the global one meanwhile.
        if (gLoader) loader = env->NewLocalRef(gLoader);
        loadClass = gLoadClass;
    }
    if (!loader) {
        jclass found = env->FindClass(classPath);
        if (!found) env->ExceptionClear();  // NoClassDefFoundError: the class is missing
        return found;
    }
    // loadClass takes dotted names where FindClass takes slashes: "java/lang/String" becomes
    // "java.lang.String".
    std::string dotted = classPath;
    for (char& c : dotted)
        if (c == '/') c = '.';
    jstring name = newString(env, dotted);
    jclass found = nullptr;
    if (name) {
        found = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();  // ClassNotFoundException: the class is missing
            found = nullptr;
        }
        env->DeleteLocalRef(name);
    }
    env->DeleteLocalRef(loader);
    return found;
}

// Answers true if an exception was pending, after clearing and logging it; `what` names the action
// for the log.
bool JniHelper::clearException(JNIEnv* env, const std::string& what) {
    if (!env || !env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the lookups below, since JNI does not allow them while an exception is
    // pending; `thrown` still holds the object.
    env->ExceptionClear();
    std::string text = "an exception";
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID toString =
        throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
    if (thrown && toString) {
        jstring s = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (env->ExceptionCheck()) {
            // toString itself threw, so the log keeps the general text.
            env->ExceptionClear();
        } else if (s) {
            text = toUtf8(env, s);
        }
        if (s) env->DeleteLocalRef(s);
    } else {
        env->ExceptionClear();
    }
    if (throwable) env->DeleteLocalRef(throwable);
    if (thrown) env->DeleteLocalRef(thrown);
    log::warn(kTag, "%s threw %s", what.c_str(), text.c_str());
    return true;
}

// Goes through UTF-16 because NewStringUTF expects Java's modified UTF-8, which encodes NUL and
// characters above 0xFFFF differently.
jstring JniHelper::newString(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    std::u16string units = utf8ToUtf16(utf8);
    jstring s =
        env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (!s) clearException(env, "making a Java string");
    return s;
}

std::string JniHelper::toUtf8(JNIEnv* env, jstring text) {
    if (!env || !text) return {};
    // Counted in UTF-16 units; the length is passed on because the characters need not end in a
    // zero.
    jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        clearException(env, "reading a Java string");
        return {};
    }
    std::string out = utf16ToUtf8(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return out;
}

std::u16string JniHelper::utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        char32_t c = 0;
        size_t extra = 0;
        // The smallest value that needs this sequence length; anything lower is overlong. C0 80
        // decodes to 0, below 0x80, and gives one U+FFFD.
        char32_t least = 0;
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3, least = 0x10000;
        } else {
            out += u'\uFFFD';  // a stray continuation byte or an invalid lead byte
            ++i;
            continue;
        }
        size_t k = 1;
        // Stops at the first byte that is not a continuation, so k counts the bytes used. For E2
        // 82 41 it stops at 2: one U+FFFD is written and 41 is then read as "A".
        for (; k <= extra && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        if (k <= extra || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';  // truncated, overlong, out of range or an encoded surrogate
            i += k;
            continue;
        }
        i += k;
        if (c >= 0x10000) {
            // Splits the remaining 20 bits into two halves: 0x1F600 leaves 0xF600, giving D83D and
            // DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string JniHelper::utf16ToUtf8(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The reverse of the split in utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired half
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace engine
