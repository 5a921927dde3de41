#pragma once
// The desktop host's two simulated ad networks, AdMob and Facebook Audience
// Network, and their ad slots: rewarded videos and interstitials with
// per-network and per-unit fill (some unit ids never fill), a load latency,
// a failure of the next load on request, and the ad on show (drawn by
// AdOverlay): a rewarded video pays out only once it has run to the end.
//
// Each slot is one row of a table naming its host calls (load, loaded?,
// show, reset) and the callbacks it owes (filled, failed, shown, closed),
// all taken from the contract table. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"
#include "host/desktop/OwedCallbacks.h"
#include "host/desktop/Settings.h"

namespace host::desktop {

enum class Network : uint8_t { AdMob, Facebook };
enum class Slot : uint8_t { Rewarded, Interstitial, Interstitial2, Interstitial3 };

// "AdMob", "Facebook".
const char* networkName(Network network);

// What the overlay shows.
struct Showing {
    enum class Kind { RewardedVideo, Interstitial };
    Kind kind = Kind::RewardedVideo;
    Network network = Network::AdMob;
    Slot slot = Slot::Rewarded;
    std::string unit;
    double length = 0, elapsed = 0;
    bool rewarded = false;  // the reward was paid out
    bool finished() const { return elapsed >= length - 1e-9; }
};

// One ad slot of a network: its host calls and its callbacks (AdNetworks.cpp).
struct AdSlot;

class AdNetworks {
public:
    AdNetworks(Settings& settings, OwedCallbacks& owed);

    // A host call on an ad slot: answered into `answer`, true. False when
    // `row` is not one of the slots' calls.
    bool answer(const contract::HostCall& row, const std::vector<Arg>& args, Answer& answer);

    // The show's clock, `dt` seconds on: a video run to the end pays its
    // reward (the close comes when the player closes), and with autoClose
    // the ad closes by itself.
    void advance(double dt);
    // The ad on show, or null.
    const Showing* showing() const { return _showing.get(); }
    // Runs the ad on show to its end (the `watch` step).
    void runToEnd();
    // The ad on show closes: a video watched to the end pays (once), then the
    // slot's close callback.
    void close(bool watchedToEnd);

    // Scenario steps.
    NetworkSettings& settings(Network network);
    void failNextLoad(Network network);
    void setUnitFills(const std::string& unit, bool fills);

private:
    struct SlotState {
        bool loaded = false;
        std::string unit;
    };
    SlotState& state(const AdSlot& row);
    void load(const AdSlot& row, const std::string& unit);
    bool fills(Network network, const std::string& unit);
    void show(const AdSlot& row);
    void payReward();

    Settings& _s;
    OwedCallbacks& _owed;
    std::array<SlotState, 8> _slots;  // by network, then slot
    std::set<Network> _failNext;      // networks whose next load fails
    std::set<std::string> _emptyUnits, _filledUnits;
    std::unique_ptr<Showing> _showing;
};

}  // namespace host::desktop
