// The Java launcher's native half: com.vexo.trihop.Launcher.run(String[]),
// in libtrihop.so. It runs the trihop program with the given options on the
// calling Java thread, with the host calls answered by the Java host classes
// (the JNI backend) unless --host names another host.
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/Host.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "engine/platform/JniHelper.h"
#include "host/jni/JniBackend.h"

namespace {

// The library's own path: resources are looked for next to it first.
std::string libraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryPath), &info) && info.dli_fname) return info.dli_fname;
    return {};
}

}  // namespace

namespace {

int run(JNIEnv* env, jobjectArray args) {
    std::vector<std::string> words{"trihop"};
    const jsize n = args ? env->GetArrayLength(args) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(args, i));
        words.push_back(engine::JniHelper::toUtf8(env, s));
        if (s) env->DeleteLocalRef(s);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    app::Options options;
    std::string message;
    switch (app::parseOptions(static_cast<int>(words.size()), argv.data(), &options, &message)) {
        case app::ParseOutcome::Exit:
            std::fputs(message.c_str(), stdout);
            std::fflush(stdout);
            return 0;
        case app::ParseOutcome::Error:
            std::fprintf(stderr, "trihop: %s (see trihop --help)\n", message.c_str());
            return 2;
        case app::ParseOutcome::Run:
            break;
    }
    if (options.host == "none") options.host = "jni";
    app::setJniBackendFactory([] { return std::make_unique<host::JniBackend>(); });
    // The program's run starts the game and stops it again (GameLifecycle),
    // so a second call in the same VM plays as the first.
    const int rc = app::runProgram(options, libraryPath());
    std::fflush(stdout);
    std::fflush(stderr);
    return rc;
}

}  // namespace

// The C++ exception barrier: nothing thrown crosses into Java.
extern "C" JNIEXPORT jint JNICALL Java_com_vexo_trihop_Launcher_run(JNIEnv* env, jclass, jobjectArray args) {
    try {
        return run(env, args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trihop: stopped by an unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "trihop: stopped by an unexpected error\n");
    }
    std::fflush(stderr);
    return 1;
}
