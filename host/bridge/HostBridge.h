#pragma once
// The one way the game talks to the app around it.
//
// Calls into the host name the host class (a JNI class path), the static
// method, its JNI signature and the arguments. A Backend answers them or
// reports the class or method missing; a missing one is a no-op that answers
// false or the empty text. Backends: `none` (the default: every class
// missing), the desktop simulated host and the JNI bridge, which plug in
// through setBackend.
//
// Every call is checked against the host contract (host/bridge/HostContract.h):
// one outside it (unknown method, another signature, arguments of other
// kinds) never reaches the backend; it is logged and answers as missing.
//
// A backend is held by shared ownership: a call in progress keeps the one it
// started with alive, so setBackend or reset from another thread never frees
// a backend while a call is inside it.
//
// Native callbacks (the host calling the game) land in one table of handlers
// keyed by (class, method), checked against the contract as host calls are:
// one outside it, or whose arguments are not its row's kinds, is refused
// with one log line and never reaches a handler. The JNI exports and the desktop host both call
// dispatchNative. The table is read under a lock, so dispatchNative may be
// called from any thread; what a handler does about threads is its own
// business (the game's handlers hand ad and config work to the main thread).
//
// reset(): back to the `none` backend, call and native observers cleared.
// The handler table is left alone: it belongs to whoever installed the
// handlers (the game's lifecycle puts its own in at start and takes them out
// at stop; game/launch/GameLifecycle.h). A callback without a handler is
// dropped with one log line.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace host {

namespace contract {
struct HostCall;
}

// A host-call argument: text ("Ljava/lang/String;"), int "I", 64-bit "J", bool "Z", double "D".
using Arg = std::variant<std::string, int32_t, int64_t, bool, double>;

struct Answer {
    bool found = false;
    std::variant<std::monostate, bool, std::string> value;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Answers the static method call, or found=false when the class or method is missing.
    virtual Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                        const std::vector<Arg>& args) = 0;
    // A short name for logs and traces ("none", "desktop", "jni").
    virtual const char* name() const { return "backend"; }
};

// Every class missing.
class NoneBackend : public Backend {
public:
    Answer call(const std::string&, const std::string&, const std::string&,
                const std::vector<Arg>&) override {
        return {};
    }
    const char* name() const override { return "none"; }
};

class Bridge {
public:
    static Bridge& instance();
    // Back to the `none` backend; observers cleared; native handlers kept.
    static void reset();

    // Null means `none`.
    void setBackend(std::shared_ptr<Backend> backend);
    // The backend now in place (kept alive for as long as the caller holds it).
    std::shared_ptr<Backend> backend() const;

    void callVoid(const std::string& cls, const std::string& method, const std::string& sig,
                  const std::vector<Arg>& args = {});
    // Missing class or method, or an answer that is not a bool -> false.
    bool callBool(const std::string& cls, const std::string& method, const std::string& sig,
                  const std::vector<Arg>& args = {});
    // Missing class or method, or an answer that is not a text -> "".
    std::string callString(const std::string& cls, const std::string& method, const std::string& sig,
                           const std::vector<Arg>& args = {});

    // The same, for a row of the contract table (class, method and signature
    // as the table spells them; host/bridge/HostContract.h).
    void callVoid(const contract::HostCall& row, const std::vector<Arg>& args = {});
    bool callBool(const contract::HostCall& row, const std::vector<Arg>& args = {});
    std::string callString(const contract::HostCall& row, const std::vector<Arg>& args = {});

    using CallObserver =
        std::function<void(const std::string& cls, const std::string& method, const std::string& sig,
                           const std::vector<Arg>& args, bool found, const Answer& answer)>;
    void setCallObserver(CallObserver observer);

    // Native callbacks: one table of handlers by (class, method).
    using Handler = std::function<void(const std::vector<Arg>& args)>;
    // A null handler removes the entry.
    void setNativeHandler(const std::string& cls, const std::string& method, Handler handler);
    bool hasNativeHandler(const std::string& cls, const std::string& method) const;
    // Every (class, method) with a handler, sorted.
    std::vector<std::pair<std::string, std::string>> nativeHandlerKeys() const;
    // Runs the handler on the calling thread. False, with one log line, when
    // the callback is not the contract's (unknown method, or arguments that
    // are not its row's kinds: refused, the handler never runs) or has no
    // handler.
    bool dispatchNative(const std::string& cls, const std::string& method, const std::vector<Arg>& args);
    // Sees every dispatch (known or not), before the handler runs.
    void setNativeObserver(
        std::function<void(const std::string& method, const std::vector<Arg>& args)> observer);

private:
    Bridge();
    Answer doCall(const std::string& cls, const std::string& method, const std::string& sig,
                  const std::vector<Arg>& args);

    struct Entry {
        std::string cls, method;
        Handler handler;
    };
    mutable std::mutex _mutex;
    std::shared_ptr<Backend> _backend;
    CallObserver _callObserver;
    std::function<void(const std::string&, const std::vector<Arg>&)> _nativeObserver;
    std::vector<Entry> _handlers;
};

// Argument readers for handlers: the value when the argument is there and of
// a matching kind (numbers convert between each other), else the fallback.
std::string argText(const std::vector<Arg>& args, size_t index, const std::string& fallback = "");
int64_t argInt(const std::vector<Arg>& args, size_t index, int64_t fallback = 0);
double argDouble(const std::vector<Arg>& args, size_t index, double fallback = 0);
bool argBool(const std::vector<Arg>& args, size_t index, bool fallback = false);

// The host classes. All five live in one Java package of the host app.
inline constexpr const char* kHostPackage = "com/vexo/trihop";
inline constexpr const char* kApplicationManager = "com/vexo/trihop/ApplicationManager";
inline constexpr const char* kAppActivity = "com/vexo/trihop/AppActivity";
inline constexpr const char* kFBAudienceNetworkManager = "com/vexo/trihop/FBAudienceNetworkManager";
inline constexpr const char* kFirebaseManager = "com/vexo/trihop/FirebaseManager";
inline constexpr const char* kVEXOGoogleAnalytics = "com/vexo/trihop/VEXOGoogleAnalytics";

}  // namespace host
