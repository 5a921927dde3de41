#pragma once
// The host contract: every static host method the game calls and every native
// method the host calls back, in one table. Everything that speaks to the host
// is checked against it: the game's facades and its native-callback handlers,
// the bridge itself (a call outside the contract never reaches a backend), the
// desktop host, the JNI exports and the Java host classes.
//
// Iterating it:
//
//     for (const host::contract::HostCall& c : host::contract::hostCalls()) {
//         c.cls          // "com/vexo/trihop/FirebaseManager" (JNI class path)
//         c.method       // "logAnalyticEvent"
//         c.signature    // "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V"
//         c.facade       // "VEXOFirebase::sendAnalyticsEvent", or nullptr: not called by the game
//         c.args()       // {Kind::Text, Kind::Text, Kind::Text, Kind::Int}
//         c.answer()     // Kind::Void
//     }
//     for (const host::contract::NativeCallback& n : host::contract::nativeCallbacks()) {
//         n.cls, n.method, n.signature   // as above; every native method returns void
//         n.thread                       // Caller, Main or Queued (below)
//         n.args()                       // the Java parameters' kinds
//         jniExportName(n)               // "Java_com_vexo_trihop_FirebaseManager_onRemoteFetchComplete"
//     }
//
// Both tables are sorted by class, then in the order the host's documentation
// lists them; (class, method) is unique within each.
//
// Kinds map to host::Arg alternatives and Java types one to one:
//   Text   std::string   "Ljava/lang/String;"  String
//   Int    int32_t       "I"                   int
//   Long   int64_t       "J"                   long
//   Bool   bool          "Z"                   boolean
//   Double double        "D"                   double
//   Void   (answers only) "V"                  void

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/HostBridge.h"

namespace host::contract {

enum class Kind : uint8_t { Void, Text, Int, Long, Bool, Double };

// Where a native callback's handler runs:
//   Caller: at once, on the thread the host called from (handlers without
//           effect, and ones whose state is safe from any thread);
//   Main:   at once when called on the game's main thread, otherwise posted to
//           the main-thread queue (every handler that changes ad or config state);
//   Queued: always posted to the main-thread queue, even from the main thread
//           (the three close callbacks, so the closing ad has gone first).
enum class Thread : uint8_t { Caller, Main, Queued };

// A JNI method signature read into kinds. `valid` is false for anything this
// contract does not use (arrays, other objects, a missing ")").
struct Signature {
    bool valid = false;
    std::vector<Kind> args;
    Kind answer = Kind::Void;
};
Signature parseSignature(std::string_view signature);

struct HostCall {
    const char* cls;        // JNI class path
    const char* method;     // static Java method
    const char* signature;  // JNI signature
    const char* facade;     // the game's facade operation, or nullptr when the game never calls it
    std::vector<Kind> args() const { return parseSignature(signature).args; }
    Kind answer() const { return parseSignature(signature).answer; }
};

struct NativeCallback {
    const char* cls;
    const char* method;
    const char* signature;  // always returns void
    Thread thread;
    std::vector<Kind> args() const { return parseSignature(signature).args; }
};

std::span<const HostCall> hostCalls();
std::span<const NativeCallback> nativeCallbacks();

// Null when (class, method) is not in the contract.
const HostCall* findHostCall(std::string_view cls, std::string_view method);
const NativeCallback* findNativeCallback(std::string_view cls, std::string_view method);

// The kind of an argument as it crosses the bridge.
Kind kindOf(const Arg& arg);
// True when the arguments are exactly the signature's kinds, in order.
bool argsMatch(const Signature& signature, const std::vector<Arg>& args);
// Why a call does not fit the contract ("" when it does): unknown method,
// another signature, or arguments of other kinds.
std::string checkHostCall(const std::string& cls, const std::string& method, const std::string& signature,
                          const std::vector<Arg>& args);

// "text", "int", "long", "bool", "double", "void".
const char* kindName(Kind kind);
// "String", "int", "long", "boolean", "double", "void".
const char* javaTypeName(Kind kind);
// "FirebaseManager" for "com/vexo/trihop/FirebaseManager".
std::string_view simpleClassName(std::string_view cls);
// The standard JNI symbol of a native method ("_" in a name becomes "_1").
std::string jniExportName(const NativeCallback& callback);

}  // namespace host::contract
