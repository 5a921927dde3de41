#pragma once
// The desktop host: a simulated phone host behind the bridge, for playing
// and testing on a desktop. It answers the five host classes of the
// contract in-process:
//
//   - AdMob and Facebook Audience Network: rewarded videos and interstitials
//     with per-network and per-unit fill (some unit ids never fill), a load
//     latency, a failure of the next load on request;
//   - a simulated video or interstitial shown over the game (AdOverlay): a
//     countdown and a close button; a rewarded video pays out only when it
//     has run to the end;
//   - remote-config values (those cached from an earlier session answer at
//     once; a fetch completes after a latency, succeeding or failing, and
//     brings the fetched values);
//   - connectivity, installed apps, the device strings and app version, and
//     the host's side of the stored settings (device id, session start and
//     count, first play time);
//   - analytics written to `analytics.jsonl` in the writable folder, store
//     pages and app starts recorded (`host-requests.jsonl`).
//
// Like a phone's SDKs it calls back from a thread of its own: everything the
// host owes the game is held with its due time on the engine clock, and at
// each frame() (main thread, before the director's frame) the events due are
// handed to the host thread, which dispatches them to the bridge's native
// table while the main thread waits. So the game's main-thread hand-over is
// exercised for real, and a headless run on the virtual clock stays
// deterministic.
//
// It answers exactly the host calls of the contract table (host/bridge/
// HostContract.h), with their signatures and argument kinds; anything else
// is a missing method. The callbacks it makes are the contract's too.
//
// Threads: call(), frame(), command() and the overlay run on the main
// thread; the host thread only dispatches the batch it is handed.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge/HostBridge.h"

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

// What the overlay shows.
struct Showing {
    enum class Kind { RewardedVideo, Interstitial };
    Kind kind = Kind::RewardedVideo;
    std::string network;  // "AdMob" or "Facebook"
    std::string slot;     // "rewarded", "interstitial", "interstitial2"
    std::string unit;
    double length = 0, elapsed = 0;
    bool rewarded = false;  // the reward was paid out
    bool finished() const { return elapsed >= length - 1e-9; }
};

class DesktopHost : public Backend {
public:
    // `writableFolder` ends with "/" (analytics.jsonl goes there).
    DesktopHost(Settings settings, std::string writableFolder);
    ~DesktopHost() override;

    Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                const std::vector<Arg>& args) override;
    const char* name() const override { return "desktop"; }

    // Stored settings the host keeps on a phone: device strings, session
    // start and count, first play time. Before the game starts.
    void writeHostSettings();

    // Main thread, once a frame: moves the simulation to `now` (engine clock
    // seconds) and dispatches what is due from the host thread.
    void frame(double now);
    // A scenario's `host ...` step (words without "host"). False and why.
    bool command(const std::vector<std::string>& words, std::string* error);

    // The ad on show, or null.
    const Showing* showing() const { return _showing.get(); }
    // The player pressed the overlay's close button.
    void closeShowing();

    const std::vector<std::string>& requests() const { return _requests; }

private:
    struct Event {
        double due;
        uint64_t seq;
        std::string cls, method;
        std::vector<Arg> args;
        // Applied on the main thread just before the callback is dispatched.
        std::function<void()> apply;
    };
    struct Slot {
        bool loaded = false;
        std::string unit;
    };

    void schedule(double delay, const std::string& cls, const std::string& method, std::vector<Arg> args,
                  std::function<void()> apply = nullptr);
    // A load on a network: fills or fails after the latency.
    void load(const std::string& network, const std::string& slotName, const std::string& unit);
    bool fills(const std::string& network, const std::string& unit);
    void show(Showing::Kind kind, const std::string& network, const std::string& slotName);
    void finishShowing(bool watchedToEnd);
    void writeLine(const std::string& file, const std::string& line);
    void record(const std::string& what, const std::vector<Arg>& args);
    NetworkSettings& network(const std::string& name);
    void hostThread();
    void dispatchBatch(std::vector<Event> batch);

    Settings _s;
    std::string _folder;
    double _now = 0;
    uint64_t _seq = 0;
    std::vector<Event> _pending;
    std::map<std::string, Slot> _slots;  // "AdMob/rewarded", "Facebook/interstitial2", ...
    std::set<std::string> _failNext;     // networks whose next load fails
    std::set<std::string> _emptyUnits, _filledUnits;
    std::map<std::string, std::string> _remote;  // the values getRemoteConfigValue answers
    std::unique_ptr<Showing> _showing;
    std::vector<std::string> _requests;

    // Hand-over to the host thread.
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Event> _batch;
    bool _batchReady = false, _batchDone = false, _stop = false;
    std::thread _thread;
};

}  // namespace host::desktop
