#pragma once
// The desktop host: a simulated phone host behind the bridge, for playing
// and testing on a desktop. It answers the five host classes of the
// contract in-process, each job in a room of its own:
//
//   - the ad networks and their slots (AdNetworks.h): AdMob and Facebook
//     Audience Network, rewarded videos and interstitials, and the ad on show
//     (drawn by AdOverlay);
//   - remote-config values (RemoteValues.h);
//   - the device: package, system version, installed apps, connectivity and
//     the host's side of the stored settings (Device.h);
//   - analytics and the requests a phone acts on outside the game, written
//     down (HostRecords.h);
//   - what it owes the game, called back from a thread of its own at each
//     frame while the main thread waits (OwedCallbacks.h);
//   - its settings, read from the --host-config JSON (Settings.h).
//
// It answers exactly the host calls of the contract table (host/bridge/
// HostContract.h), with their signatures and argument kinds; anything else
// is a missing method. The callbacks it makes are the contract's too.
//
// Threads: call(), frame(), command() and the overlay run on the main
// thread; the host thread only dispatches the batch it is handed.

#include <optional>
#include <string>
#include <vector>

#include "host/bridge/HostBridge.h"
#include "host/desktop/AdNetworks.h"
#include "host/desktop/Device.h"
#include "host/desktop/HostRecords.h"
#include "host/desktop/OwedCallbacks.h"
#include "host/desktop/RemoteValues.h"
#include "host/desktop/Settings.h"

namespace host::desktop {

class DesktopHost : public Backend {
public:
    // `writableFolder` ends with "/" (analytics.jsonl goes there).
    DesktopHost(Settings settings, std::string writableFolder);

    Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                const std::vector<Arg>& args) override;
    const char* name() const override { return "desktop"; }

    // Stored settings the host keeps on a phone: device strings, session
    // start and count, first play time. Before the game starts.
    void writeHostSettings() { _device.writeHostSettings(); }

    // Main thread, once a frame: moves the simulation to `now` (engine clock
    // seconds) and dispatches what is due from the host thread.
    void frame(double now);
    // A scenario's `host ...` step (words without "host"). False and why.
    bool command(const std::vector<std::string>& words, std::string* error);

    // The ad on show, or null.
    const Showing* showing() const { return _ads.showing(); }
    // The player pressed the overlay's close button.
    void closeShowing();

    const std::vector<std::string>& requests() const { return _records.requests(); }

private:
    // A step of the ad networks (fill, unit, fail-next, watch, close), or of
    // the rest of the phone (fetch, offline, online, install, remove): done
    // or failed (with why), or nullopt when it is not one of theirs.
    std::optional<bool> adStep(const std::vector<std::string>& words, std::string* error);
    std::optional<bool> phoneStep(const std::vector<std::string>& words, std::string* error);

    Settings _s;
    // Declared first, so it outlives the rooms that owe it callbacks and its
    // thread is stopped last.
    OwedCallbacks _owed;
    AdNetworks _ads;
    RemoteValues _remote;
    Device _device;
    HostRecords _records;
};

}  // namespace host::desktop
