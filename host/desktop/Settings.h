#pragma once
// The desktop host's settings: how each simulated ad network fills, the
// simulated show's lengths, remote values, connectivity, installed apps and
// the device strings; read from the --host-config JSON (docs/PROGRAM.md,
// "The desktop host"). Scenario steps change some of them while it runs.

#include <map>
#include <set>
#include <string>

namespace host::desktop {

// One ad network's simulated behaviour.
struct NetworkSettings {
    bool fill = true;                 // loads succeed (unless the unit never fills)
    std::set<std::string> neverFill;  // unit / placement ids that never fill
    double latency = 0.5;             // seconds from a load request to its outcome
};

struct Settings {
    NetworkSettings admob, facebook;
    double videoSeconds = 5.0;         // length of a simulated rewarded video
    double interstitialSeconds = 3.0;  // an interstitial's countdown before "Close"
    // Closes a video by itself once it has run to the end, and an interstitial
    // once its countdown is over (a player who watches and closes at once).
    bool autoClose = false;
    // Remote config: values cached from an earlier session (answered from
    // launch), and the values a fetch brings.
    std::map<std::string, std::string> cachedRemote, fetchedRemote;
    double fetchLatency = 1.0;
    bool fetchSucceeds = true;
    bool fetchOnInit = true;  // initRemoteConfig starts a fetch that completes by itself
    bool online = true;
    std::set<std::string> installedApps;
    std::string packageName = "com.vexo.trihop";
    std::string osVersion = "13";
    std::string deviceName = "Desktop";
    std::string deviceUuid = "desktop-0001";
    std::string appVersion = "1.0";
};

// Parses the --host-config JSON. Unknown keys are an error (so a typo does
// not pass silently); every key is optional. False and one line in `error`.
bool parseSettings(const std::string& json, Settings* out, std::string* error);

}  // namespace host::desktop
