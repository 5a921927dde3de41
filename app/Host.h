#pragma once
// The host the game talks to (ads, analytics, remote config, store...).
//
// `none` (the default) answers every call as missing: the game runs without
// ads, remote values or reports. The desktop simulated host plugs in here:
// startHost sets the bridge's backend from --host / --host-config,
// hostCommand runs a scenario's `host ...` steps, and hostFrame lets it
// deliver what it owes the game on the frame loop's clock.
//
// Whatever the backend, every host call and native callback is traced (see
// Trace::hostCall / Trace::nativeCall) once startHost has run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/base/Math.h"
#include "host/bridge/HostBridge.h"

namespace app {

// The Java launcher (app/JavaLauncher.cpp, in libtrihop.so) hands over how to
// make the JNI backend; Options::host "jni" uses it. The trihop executable
// has no Java VM, so it never sets one.
void setJniBackendFactory(std::function<std::unique_ptr<host::Backend>()> factory);

// False (and one line in `error`) when the host cannot be started.
bool startHost(const Options& options, std::string* error);
// A scenario's `host WORDS...`. False (and why) for a command the host refuses.
bool hostCommand(const std::vector<std::string>& words, std::string* error);
// Once a frame, before the director's frame.
void hostFrame();
// Where a player taps to close the simulated ad on show, once it has run to
// its end (design units); nothing while none is up, none is left to watch
// or the host has no ads of its own to show.
std::optional<engine::Vec2> adCloseToTap();
void stopHost();

}  // namespace app
