#pragma once
// The native methods of the host classes, exported under their standard JNI
// names (Java_com_vexo_trihop_<Class>_<method>) so that the VM binds them when
// the app loads libtrihop.so. Each copies its Java arguments into library
// values (texts as real UTF-8) and hands them to the one native-callback
// table (host::Bridge::dispatchNative), whose handlers keep their thread
// rule. JNI_OnLoad keeps the VM and the class loader of the host classes.

#include <jni.h>

#include <vector>

namespace host {

struct ExportedNative {
    const char* cls;     // "com/vexo/trihop/FirebaseManager"
    const char* method;  // "onRemoteFetchComplete"
    const char* sig;     // "(Z)V"
    void* function;      // the exported function
};

// Every exported native method, in the order they are defined.
const std::vector<ExportedNative>& exportedNatives();

}  // namespace host
