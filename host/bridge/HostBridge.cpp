/*
 * Carries calls both ways between the game and its host, with one mutex guarding the backend, the
 * two observers and the handler table. Each crossing copies what it needs under that lock, lets it
 * go, and only then checks the contract and runs outside code. Host calls funnel through doCall,
 * whose Answer the typed wrappers narrow to a bool or a text. Callbacks go through dispatchNative,
 * and their handlers unpack arguments with the readers at the end.
 */
#include "host/bridge/HostBridge.h"

#include <algorithm>
#include <utility>

#include "engine/base/Log.h"
#include "host/bridge/HostContract.h"

namespace host {

// The backend pointer is never null, from construction on: doCall goes through it without a test.
Bridge::Bridge() : _backend(std::make_shared<NoneBackend>()) {}

Bridge& Bridge::instance() {
    // Built on first use and kept for the process; reset() clears it in place,
    // so references held by other threads stay valid.
    static Bridge bridge;
    return bridge;
}

void Bridge::reset() {
    Bridge& b = instance();
    // What is dropped is destroyed after the lock is let go: a backend's
    // destructor may wait for its own threads, which call back into the bridge.
    std::shared_ptr<Backend> backend = std::make_shared<NoneBackend>();
    CallObserver callObserver;
    std::function<void(const std::string&, const std::vector<Arg>&)> nativeObserver;
    // Declared last on purpose: locals are destroyed in reverse order, so the lock is released
    // before the swapped-out backend and observers die. Moved above them, it would still be held
    // during their destructors, and one that came back into the bridge would block on this
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(b._mutex);
    std::swap(b._backend, backend);
    std::swap(b._callObserver, callObserver);
    std::swap(b._nativeObserver, nativeObserver);
    // The handler table is the game's: it stays (GameLifecycle takes it down).
}

void Bridge::setBackend(std::shared_ptr<Backend> backend) {
    // Keeps the rule that the stored pointer is never null.
    if (!backend) backend = std::make_shared<NoneBackend>();
    std::shared_ptr<Backend> old;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        old = std::exchange(_backend, std::move(backend));
    }
    // `old` goes here, outside the lock, or later with the last call still using it.
}

// The pointer is copied under the lock because another thread may be replacing it at that moment.
std::shared_ptr<Backend> Bridge::backend() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _backend;
}

void Bridge::setCallObserver(CallObserver observer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _callObserver = std::move(observer);
}

// Both the backend and the observer run without the lock, so either may use the bridge again. An
// observer replaced during a call still sees that call end, since the copy taken at the start is
// used.
Answer Bridge::doCall(const std::string& cls, const std::string& method, const std::string& sig,
                      const std::vector<Arg>& args) {
    // Host calls are made from the main thread, but a backend may be swapped
    // from another (tests, tools): the call holds its own share of the one it
    // started with.
    std::shared_ptr<Backend> backend;
    CallObserver observer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        backend = _backend;
        observer = _callObserver;
    }
    Answer answer;
    const std::string fault = contract::checkHostCall(cls, method, sig, args);
    // A refused call leaves the answer as constructed, with found false, so callers can't tell it
    // from a missing method.
    if (fault.empty()) {
        answer = backend->call(cls, method, sig, args);
    } else {
        engine::log::error("bridge", "call outside the host contract refused: %s", fault.c_str());
    }
    // A backend may fill in a value and still say not found; clearing it keeps the observer from
    // seeing a result that the wrappers ignore.
    if (!answer.found) answer.value = std::monostate{};
    if (observer) observer(cls, method, sig, args, answer.found, answer);
    return answer;
}

void Bridge::callVoid(const std::string& cls, const std::string& method, const std::string& sig,
                      const std::vector<Arg>& args) {
    doCall(cls, method, sig, args);
}

bool Bridge::callBool(const std::string& cls, const std::string& method, const std::string& sig,
                      const std::vector<Arg>& args) {
    Answer a = doCall(cls, method, sig, args);
    if (!a.found) return false;
    // Only a real bool counts: a text answer "true" gives false.
    if (const bool* b = std::get_if<bool>(&a.value)) return *b;
    return false;
}

std::string Bridge::callString(const std::string& cls, const std::string& method, const std::string& sig,
                               const std::vector<Arg>& args) {
    Answer a = doCall(cls, method, sig, args);
    if (!a.found) return {};
    if (const std::string* s = std::get_if<std::string>(&a.value)) return *s;
    return {};
}

// The row forms go through the text forms, so a table row gets the same contract check and
// observer as a spelled-out call.
void Bridge::callVoid(const contract::HostCall& row, const std::vector<Arg>& args) {
    callVoid(row.cls, row.method, row.signature, args);
}

bool Bridge::callBool(const contract::HostCall& row, const std::vector<Arg>& args) {
    return callBool(row.cls, row.method, row.signature, args);
}

std::string Bridge::callString(const contract::HostCall& row, const std::vector<Arg>& args) {
    return callString(row.cls, row.method, row.signature, args);
}

// Keeps at most one entry per (class, method), which lets lookups stop at the first match.
// Removing or replacing a handler doesn't wait for a dispatch that has already copied the old one:
// it may still run after this returns.
void Bridge::setNativeHandler(const std::string& cls, const std::string& method, Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = std::find_if(_handlers.begin(), _handlers.end(),
                           [&](const Entry& e) { return e.cls == cls && e.method == method; });
    if (!handler) {
        if (it != _handlers.end()) _handlers.erase(it);
        return;
    }
    if (it != _handlers.end()) {
        it->handler = std::move(handler);
    } else {
        _handlers.push_back({cls, method, std::move(handler)});
    }
}

bool Bridge::hasNativeHandler(const std::string& cls, const std::string& method) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::any_of(_handlers.begin(), _handlers.end(),
                       [&](const Entry& e) { return e.cls == cls && e.method == method; });
}

std::vector<std::pair<std::string, std::string>> Bridge::nativeHandlerKeys() const {
    std::vector<std::pair<std::string, std::string>> keys;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const Entry& e : _handlers) keys.emplace_back(e.cls, e.method);
    }
    // The table is in order of installation; sorting by class, then method, makes the result
    // independent of it.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool Bridge::dispatchNative(const std::string& cls, const std::string& method, const std::vector<Arg>& args) {
    Handler handler;
    std::function<void(const std::string&, const std::vector<Arg>&)> observer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        observer = _nativeObserver;
        for (const Entry& e : _handlers) {
            if (e.cls == cls && e.method == method) {
                handler = e.handler;
                break;
            }
        }
    }
    // Comes before the contract check, so refused and unhandled callbacks are observed too.
    if (observer) observer(method, args);
    const std::string fault = contract::checkNativeCallback(cls, method, args);
    if (!fault.empty()) {
        engine::log::error("bridge", "native callback outside the host contract refused: %s", fault.c_str());
        return false;
    }
    if (!handler) {
        engine::log::warn("bridge", "no handler for native callback %s.%s", cls.c_str(), method.c_str());
        return false;
    }
    // Runs on the copy with the lock released, so a handler may install or remove handlers, itself
    // included, or make host calls. True means only that the handler ran.
    handler(args);
    return true;
}

void Bridge::setNativeObserver(
    std::function<void(const std::string& method, const std::vector<Arg>& args)> observer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _nativeObserver = std::move(observer);
}

// ---- argument readers ----------------------------------------------------------

std::string argText(const std::vector<Arg>& args, size_t index, const std::string& fallback) {
    if (index >= args.size()) return fallback;
    if (const std::string* s = std::get_if<std::string>(&args[index])) return *s;
    return fallback;
}

// A bool reads as 1 or 0 and a double is cut toward zero (2.9 gives 2, -2.9 gives -2). Text is not
// parsed: "5" gives the fallback.
int64_t argInt(const std::vector<Arg>& args, size_t index, int64_t fallback) {
    if (index >= args.size()) return fallback;
    const Arg& a = args[index];
    if (const int32_t* i = std::get_if<int32_t>(&a)) return *i;
    if (const int64_t* l = std::get_if<int64_t>(&a)) return *l;
    if (const bool* b = std::get_if<bool>(&a)) return *b ? 1 : 0;
    if (const double* d = std::get_if<double>(&a)) {
        // Converting a double outside the 64-bit range is undefined, so the bounds sit just inside
        // it, near 9.22e18. NaN fails both comparisons and takes the fallback.
        if (*d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
        return fallback;
    }
    return fallback;
}

// Unlike argInt, a bool gives the fallback here. 64-bit values beyond 2^53 may be rounded.
double argDouble(const std::vector<Arg>& args, size_t index, double fallback) {
    if (index >= args.size()) return fallback;
    const Arg& a = args[index];
    if (const double* d = std::get_if<double>(&a)) return *d;
    if (const int32_t* i = std::get_if<int32_t>(&a)) return *i;
    if (const int64_t* l = std::get_if<int64_t>(&a)) return static_cast<double>(*l);
    return fallback;
}

// Any non-zero integer is true, negatives included; a double or a text gives the fallback.
bool argBool(const std::vector<Arg>& args, size_t index, bool fallback) {
    if (index >= args.size()) return fallback;
    const Arg& a = args[index];
    if (const bool* b = std::get_if<bool>(&a)) return *b;
    if (const int32_t* i = std::get_if<int32_t>(&a)) return *i != 0;
    if (const int64_t* l = std::get_if<int64_t>(&a)) return *l != 0;
    return fallback;
}

}  // namespace host
