/*
 * Starts one Java VM for the process, loads the library through the app's own class loader, and
 * gives each test a recording host plus a check on what the VM printed. Both the VM and the
 * library load sit in function statics, so they run on first use and are shared by later tests.
 * Static calls go through callStatic, which gets the class from appClass and turns a Java
 * exception into a test failure. VM output passes through capture into a locked string, and tests
 * compare offsets into it to find their own share.
 */
#include "tests/jni/JvmFixture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/bridge/HostBridge.h"

namespace jvm {

namespace {

std::mutex gOutputMutex;
std::string gOutput;

// Receives the VM's printing through its vfprintf option. The copy is needed because vsnprintf
// uses up a va_list and args is read again by the final vfprintf.
jint JNICALL capture(FILE* stream, const char* format, va_list args) {
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n > 0) {
        std::lock_guard<std::mutex> lock(gOutputMutex);
        // vsnprintf returns the length the full text needed, not what it stored. A 5000-character
        // message gives n = 5000 but appends the 4095 characters that fit, while the stream still
        // gets the whole text.
        gOutput.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
    }
    return std::vfprintf(stream ? stream : stderr, format, args);
}

// The env belongs to the thread that created the VM and must not be used on another one. The
// loader is a global reference, so it outlives local frames and works on other threads.
struct Vm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jobject loader = nullptr;  // global
};

// Must run straight after a call that can throw, since most JNI functions may not be called with
// an exception pending. The failure is non-fatal, so the caller carries on and must cope with a
// null result.
void failOnException(JNIEnv* e, const std::string& what) {
    if (!e->ExceptionCheck()) return;
    e->ExceptionDescribe();  // clears it
    ADD_FAILURE() << what << " threw (described above)";
}

// A URLClassLoader over the host classes' jar and the test's jar.
jobject makeLoader(JNIEnv* e) {
    jclass fileClass = e->FindClass("java/io/File");
    jclass uriClass = e->FindClass("java/net/URI");
    jclass urlClass = e->FindClass("java/net/URL");
    jclass loaderClass = e->FindClass("java/net/URLClassLoader");
    jmethodID fileNew = e->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;)V");
    jmethodID toUri = e->GetMethodID(fileClass, "toURI", "()Ljava/net/URI;");
    jmethodID toUrl = e->GetMethodID(uriClass, "toURL", "()Ljava/net/URL;");
    jmethodID loaderNew = e->GetMethodID(loaderClass, "<init>", "([Ljava/net/URL;)V");
    const char* jars[] = {TRIHOP_HOST_JAR, TRIHOP_TEST_JAR};
    jobjectArray urls = e->NewObjectArray(2, urlClass, nullptr);
    for (int i = 0; i < 2; ++i) {
        jstring path = e->NewStringUTF(jars[i]);
        jobject file = e->NewObject(fileClass, fileNew, path);
        failOnException(e, "new File");
        jobject uri = e->CallObjectMethod(file, toUri);
        failOnException(e, "File.toURI");
        jobject url = e->CallObjectMethod(uri, toUrl);
        failOnException(e, "URI.toURL");
        e->SetObjectArrayElement(urls, i, url);
    }
    jobject loader = e->NewObject(loaderClass, loaderNew, urls);
    failOnException(e, "making the class loader");
    return e->NewGlobalRef(loader);
}

Vm& theVm() {
    static Vm vm = [] {
        Vm v;
        std::string noPath = "-Djava.class.path=" + std::string(TRIHOP_TEST_JAR) + ".not-here";
        // Points the class path at a file name that should not exist, so host classes resolve only
        // through makeLoader's loader. The string must live until JNI_CreateJavaVM returns,
        // because the option holds only its pointer.
        JavaVMOption options[] = {
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xrs"), nullptr},
            {const_cast<char*>(noPath.c_str()), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&capture)},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        // An option the VM does not know makes the start fail instead of being dropped silently,
        // so the checks cannot be lost unnoticed.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        if (JNI_CreateJavaVM(&v.vm, &env, &args) != JNI_OK) {
            std::fprintf(stderr, "cannot start a Java VM\n");
            std::abort();
        }
        v.env = static_cast<JNIEnv*>(env);
        v.loader = makeLoader(v.env);
        return v;
    }();
    return vm;
}

}  // namespace

JNIEnv* env() {
    static bool loaded = [] {
        JNIEnv* e = theVm().env;
        jstring lib = e->NewStringUTF(TRIHOP_LIBRARY);
        // appClass reaches the VM through theVm, not env: calling env here would re-enter the
        // static that is still being initialised.
        jclass calls = appClass("com.vexo.trihop.test.NativeCalls");
        jmethodID load = e->GetStaticMethodID(calls, "load", "(Ljava/lang/String;)V");
        e->CallStaticVoidMethod(calls, load, lib);
        failOnException(e, "loading " TRIHOP_LIBRARY);
        e->DeleteLocalRef(lib);
        e->DeleteLocalRef(calls);
        return true;
    }();
    (void)loaded;
    return theVm().env;
}

std::string output() {
    std::lock_guard<std::mutex> lock(gOutputMutex);
    return gOutput;
}

void expectNoWarningSince(size_t offset) {
    const std::string all = output();
    // With 250 characters printed and an offset of 100, the last 150 are searched. An offset at or
    // past the end gives an empty text, which passes.
    const std::string printed = offset < all.size() ? all.substr(offset) : std::string();
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << "the VM warned:\n" << printed;
}

namespace {

// The whole program's run: a warning printed outside every test (or by one
// that checked nothing) fails it too.
class NoWarningAnywhere : public ::testing::Environment {
public:
    void TearDown() override { expectNoWarningSince(0); }
};
::testing::Environment* const kNoWarningAnywhere = ::testing::AddGlobalTestEnvironment(new NoWarningAnywhere);

}  // namespace

// Asks the loader directly because FindClass on a native thread with no Java caller searches the
// system loader, which lacks these jars. loadClass takes dots where FindClass takes slashes. The
// caller owns the local reference.
jclass appClass(const char* dottedName) {
    Vm& v = theVm();
    // The calling thread's (before the library is loaded, only the main thread asks).
    JNIEnv* e = engine::JniHelper::getJavaVM() ? engine::JniHelper::getEnv() : v.env;
    jclass loaderClass = e->FindClass("java/lang/ClassLoader");
    jmethodID loadClass = e->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    jstring name = e->NewStringUTF(dottedName);
    auto cls = static_cast<jclass>(e->CallObjectMethod(v.loader, loadClass, name));
    failOnException(e, std::string("loading ") + dottedName);
    e->DeleteLocalRef(name);
    e->DeleteLocalRef(loaderClass);
    return cls;
}

jobject callStatic(const char* dottedClass, const char* method, const char* sig, ...) {
    JNIEnv* e = env();
    jclass cls = appClass(dottedClass);
    if (!cls) return nullptr;
    jmethodID m = e->GetStaticMethodID(cls, method, sig);
    if (!m) {
        // A failed lookup leaves NoSuchMethodError pending; this reports and clears it before
        // returning null.
        failOnException(e, std::string(dottedClass) + "." + method);
        return nullptr;
    }
    va_list args;
    va_start(args, sig);
    jobject result = nullptr;
    const std::string s = sig;
    // The signature's last character is its return type when that is void: "()V" takes the void
    // call. Everything else is called as returning an object, so a primitive return such as "()I"
    // must not be passed.
    if (s.back() == 'V') {
        e->CallStaticVoidMethodV(cls, m, args);
    } else {
        result = e->CallStaticObjectMethodV(cls, m, args);
    }
    va_end(args);
    failOnException(e, std::string(dottedClass) + "." + method);
    e->DeleteLocalRef(cls);
    return result;
}

// Takes only methods without parameters. A null array, as after a failed lookup, gives an empty
// vector.
std::vector<std::string> callStrings(const char* dottedClass, const char* method) {
    JNIEnv* e = env();
    auto array = static_cast<jobjectArray>(callStatic(dottedClass, method, "()[Ljava/lang/String;"));
    std::vector<std::string> out;
    if (!array) return out;
    for (jsize i = 0; i < e->GetArrayLength(array); ++i) {
        auto s = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        const char* chars = e->GetStringUTFChars(s, nullptr);  // the texts are ASCII
        out.emplace_back(chars);
        e->ReleaseStringUTFChars(s, chars);
        // Freed on every pass so that a long array does not pile up local references, which
        // -Xcheck:jni can warn about.
        e->DeleteLocalRef(s);
    }
    e->DeleteLocalRef(array);
    return out;
}

jstring ascii(const std::string& text) { return env()->NewStringUTF(text.c_str()); }

}  // namespace jvm

namespace {
constexpr const char* kRecorder = "com.vexo.trihop.test.RecordingHost";
}

void JniTest::SetUp() {
    // From here on: the VM's start and the library's load count as this test's.
    _outputBefore = jvm::output().size();
    GameTest::SetUp();
    jvm::env();
    host::Bridge::instance().setBackend(std::make_unique<host::JniBackend>());
    jvm::callStatic(kRecorder, "install", "()V");
    engine::log::setSink([this](engine::LogLevel level, const std::string& tag, const std::string& message) {
        if (tag == "jni" && level >= engine::LogLevel::Warn) jniLog.push_back(message);
    });
}

void JniTest::TearDown() {
    // The frame releases the local references made up to the matching pop, which matters because
    // the main thread has no Java caller to return to.
    jvm::env()->PushLocalFrame(8);
    jclass hostCalls = jvm::appClass("com.vexo.trihop.HostCalls");
    jmethodID set =
        jvm::env()->GetStaticMethodID(hostCalls, "setRecorder", "(Lcom/vexo/trihop/HostCalls$Recorder;)V");
    // The null recorder undoes SetUp's install. The VM outlives the test, so a static left set
    // would carry over into the next one.
    jvm::env()->CallStaticVoidMethod(hostCalls, set, nullptr);
    jvm::failOnException(jvm::env(), "HostCalls.setRecorder");
    jvm::env()->PopLocalFrame(nullptr);
    GameTest::TearDown();
    // The fixture's own calls above count too.
    jvm::expectNoWarningSince(_outputBefore);
}

void JniTest::answer(const std::string& key, const std::string& kind, const std::string& value) {
    JNIEnv* e = jvm::env();
    // Eight slots hold the three strings plus the three references appClass has at its peak: the
    // loader class, the name and the result.
    e->PushLocalFrame(8);
    jvm::callStatic(kRecorder, "answer", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                    jvm::ascii(key), jvm::ascii(kind), jvm::ascii(value));
    e->PopLocalFrame(nullptr);
}

void JniTest::throwFrom(const std::string& key) {
    JNIEnv* e = jvm::env();
    // One string and appClass's three references fill these four slots exactly, so another
    // argument needs a larger frame.
    e->PushLocalFrame(4);
    jvm::callStatic(kRecorder, "throwFrom", "(Ljava/lang/String;)V", jvm::ascii(key));
    e->PopLocalFrame(nullptr);
}

std::vector<std::string> JniTest::takeCalls() { return jvm::callStrings(kRecorder, "takeCalls"); }
std::vector<std::string> JniTest::takeThreads() { return jvm::callStrings(kRecorder, "takeThreads"); }
