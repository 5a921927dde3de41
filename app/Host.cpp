/*
 * Picks what answers the game's host calls, installs it in the bridge and, for the desktop host,
 * drives it frame by frame. startHost chooses the backend and then connects the bridge to the
 * trace, so a trace has to be open before it is called. The desktop host is also kept as a plain
 * pointer, g_desktop, which is null under the other hosts; the functions for steps, frames and ads
 * test it first. stopHost takes down the overlay, the pointer and the bridge, in that order.
 */
#include "app/Host.h"

#include <fstream>
#include <memory>

#include "app/Trace.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "game/shell/GameApplication.h"
#include "host/bridge/HostBridge.h"
#include "host/desktop/AdOverlay.h"
#include "host/desktop/DesktopHost.h"

namespace app {

namespace {

// The desktop host while it runs (the bridge owns it) and its overlay.
host::desktop::DesktopHost* g_desktop = nullptr;
std::unique_ptr<host::desktop::AdOverlay> g_overlay;

// A host config is small: at most this, like a scenario.
constexpr size_t kMaxHostConfigBytes = 1u << 20;

// Reads at most one byte past the limit, so an endless file (/dev/zero, a
// pipe) or a huge one is refused without reading it all.
bool readConfig(const std::string& path, std::string* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the file";
        return false;
    }
    // The buffer is 1048577 bytes, one more than the limit: a file of exactly 1048576 bytes is
    // accepted, and filling the extra byte proves that a file is too large.
    std::string text(kMaxHostConfigBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early and sets the stream's fail bit, which is
    // normal here; gcount tells how much text really arrived.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxHostConfigBytes) {
        *error = "larger than " + std::to_string(kMaxHostConfigBytes / 1024) + " KB, not a host config";
        return false;
    }
    *out = std::move(text);
    return true;
}

engine::Value toValue(const host::Arg& arg) {
    // The lambda is compiled for every alternative of host::Arg, so a new alternative needs an
    // engine::Value that can be built from it.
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
    // An answer that holds neither a bool nor a string is traced as an empty value.
    return engine::Value();
}

// Stays empty unless the launcher has set it; startHost refuses the jni host while it is empty.
std::function<std::unique_ptr<host::Backend>()> g_jniFactory;

}  // namespace

void setJniBackendFactory(std::function<std::unique_ptr<host::Backend>()> factory) {
    g_jniFactory = std::move(factory);
}

bool startHost(const Options& options, std::string* error) {
    auto& bridge = host::Bridge::instance();
    if (options.host == "desktop") {
        host::desktop::Settings settings;
        // Without a config file the settings keep their defaults. A file that cannot be read or
        // parsed returns before the bridge is given a backend.
        if (!options.hostConfig.empty()) {
            std::string text, why;
            if (!readConfig(options.hostConfig, &text, &why)) {
                *error = "--host-config " + options.hostConfig + ": " + why;
                return false;
            }
            if (!host::desktop::parseSettings(text, &settings, &why)) {
                *error = "--host-config " + options.hostConfig + ": " + why;
                return false;
            }
        }
        // The app version the phone would report, read by start-up.
        GameApplication::sharedApplication()->versionText = settings.appVersion;
        auto desktop = std::make_unique<host::desktop::DesktopHost>(
            settings, engine::FileUtils::getInstance()->getWritablePath());
        desktop->writeHostSettings();
        // Taken before the move below, after which `desktop` is empty and the bridge owns the
        // host.
        g_desktop = desktop.get();
        bridge.setBackend(std::move(desktop));
        g_overlay = std::make_unique<host::desktop::AdOverlay>(g_desktop);
    } else if (options.host == "jni") {
        if (!g_jniFactory) {
            *error =
                "--host jni: the Java host classes answer only when the game runs from the Java launcher";
            return false;
        }
        bridge.setBackend(g_jniFactory());
    } else {
        bridge.setBackend(nullptr);  // none
    }
    // Host calls and native callbacks go to the trace, when one is written
    // (it is opened before the host starts).
    if (Trace::isOpen()) {
        bridge.setCallObserver([](const std::string& cls, const std::string& method, const std::string& sig,
                                  const std::vector<host::Arg>& args, bool found,
                                  const host::Answer& answer) {
            Trace::hostCall(cls, method, sig, toValues(args), found, answerValue(answer));
        });
        bridge.setNativeObserver([](const std::string& method, const std::vector<host::Arg>& args) {
            Trace::nativeCall(method, toValues(args));
        });
    } else {
        // Both observers are cleared when no trace is open, so none set by an earlier start stays
        // in use.
        bridge.setCallObserver(nullptr);
        bridge.setNativeObserver(nullptr);
    }
    return true;
}

bool hostCommand(const std::vector<std::string>& words, std::string* error) {
    // Only the desktop host carries out steps; whenever g_desktop is null the step counts as done.
    if (g_desktop) return g_desktop->command(words, error);
    // The `none` host has nothing to drive: the step is accepted and ignored.
    engine::log::debug("host", "host step ignored by the none host: %s",
                       words.empty() ? "" : words[0].c_str());
    return true;
}

void hostFrame() {
    if (!g_desktop) return;
    // The host moves on first and the overlay is updated after it, so the overlay follows this
    // frame's state.
    g_desktop->frame(engine::Clock::instance().elapsed());
    g_overlay->update();
}

std::optional<engine::Vec2> adCloseToTap() {
    if (!g_desktop || !g_overlay) return std::nullopt;
    const host::desktop::Showing* s = g_desktop->showing();
    // An ad still running gives no position, so the bot cannot cut it short.
    if (!s || !s->finished()) return std::nullopt;
    const engine::Rect close = g_overlay->closeButton();
    // A rectangle without width means there is no button to tap. Otherwise the tap goes to its
    // middle: a button at x 600 and 80 wide is tapped at x 640.
    if (close.size.width <= 0) return std::nullopt;
    return engine::Vec2(close.getMidX(), close.getMidY());
}

void stopHost() {
    // The overlay was built on the desktop host's pointer, so it goes before the bridge reset,
    // which ends the bridge's ownership of that host.
    g_overlay.reset();
    g_desktop = nullptr;
    host::Bridge::reset();
}

}  // namespace app
