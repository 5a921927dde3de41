#pragma once
// The native methods of the host classes, exported under their standard JNI
// names (Java_com_vexo_trihop_<Class>_<method>) so that the VM binds them when
// the app loads libtrihop.so. Each copies its Java arguments into library
// values (texts as real UTF-8) and hands them to the one native-callback
// table (host::Bridge::dispatchNative), whose handlers keep their thread
// rule. JNI_OnLoad keeps the VM and the class loader of the host classes.

#include <jni.h>

#include <exception>
#include <vector>

#include "engine/base/Log.h"

namespace host {

// The C++ exception barrier of an exported function: runs `body`; an
// exception is caught, logged as one line (tag "jni": "<what> stopped by an
// error: ...") and never reaches the Java VM. Answers body's answer, or
// `fallback` after an exception.
template <class R, class Body>
R guarded(const char* what, R fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        engine::log::error("jni", "%s stopped by an error: %s", what, e.what());
    } catch (...) {
        engine::log::error("jni", "%s stopped by an error of an unknown kind", what);
    }
    return fallback;
}

template <class Body>
void guarded(const char* what, Body&& body) noexcept {
    guarded(what, 0, [&] {
        body();
        return 0;
    });
}

// The host classes a library's loader may be remembered from (JNI_OnLoad).
inline constexpr const char* kGameActivityNative = "com/vexo/trihop/GameActivityNative";

struct ExportedNative {
    const char* cls;     // "com/vexo/trihop/FirebaseManager"
    const char* method;  // "onRemoteFetchComplete"
    const char* sig;     // "(Z)V"
    void* function;      // the exported function
};

// Every exported native method, in the order they are defined.
const std::vector<ExportedNative>& exportedNatives();

}  // namespace host
