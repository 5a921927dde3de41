#include "app/Host.h"

#include "app/Trace.h"
#include "engine/base/Log.h"
#include "host/bridge/HostBridge.h"

namespace app {

namespace {

engine::Value toValue(const host::Arg& arg) {
    return std::visit([](const auto& v) { return engine::Value(v); }, arg);
}

std::vector<engine::Value> toValues(const std::vector<host::Arg>& args) {
    std::vector<engine::Value> out;
    out.reserve(args.size());
    for (const auto& a : args) out.push_back(toValue(a));
    return out;
}

engine::Value answerValue(const host::Answer& answer) {
    if (const bool* b = std::get_if<bool>(&answer.value)) return engine::Value(*b);
    if (const std::string* s = std::get_if<std::string>(&answer.value)) return engine::Value(*s);
    return engine::Value();
}

std::function<std::unique_ptr<host::Backend>()> g_jniFactory;

}  // namespace

void setJniBackendFactory(std::function<std::unique_ptr<host::Backend>()> factory) {
    g_jniFactory = std::move(factory);
}

bool startHost(const Options& options, std::string* error) {
    auto& bridge = host::Bridge::instance();
    if (options.host == "desktop") {
        // The desktop simulated host is not part of this build yet.
        *error = "--host desktop: the desktop host is not available yet; use --host none";
        return false;
    }
    if (options.host == "jni") {
        if (!g_jniFactory) {
            *error =
                "--host jni: the Java host classes answer only when the game runs from the Java launcher";
            return false;
        }
        bridge.setBackend(g_jniFactory());
    } else {
        bridge.setBackend(nullptr);  // none
    }
    bridge.setCallObserver([](const std::string& cls, const std::string& method, const std::string& sig,
                              const std::vector<host::Arg>& args, bool found, const host::Answer& answer) {
        Trace::hostCall(cls, method, sig, toValues(args), found, answerValue(answer));
    });
    bridge.setNativeObserver([](const std::string& method, const std::vector<host::Arg>& args) {
        Trace::nativeCall(method, toValues(args));
    });
    return true;
}

bool hostCommand(const std::vector<std::string>& words, std::string* error) {
    (void)error;
    // The `none` host has nothing to drive: the step is accepted and ignored.
    engine::log::debug("host", "host step ignored by the none host: %s",
                       words.empty() ? "" : words[0].c_str());
    return true;
}

void hostFrame() {}

void stopHost() { host::Bridge::reset(); }

}  // namespace app
