/*
 * Simulates two ad networks for the desktop host. Each row of kSlots ties one ad slot to the host
 * calls that drive it and the callbacks it owes; answer() finds the row of an incoming call and
 * resets, loads, queries or shows that slot. Callbacks are not made here but scheduled on the
 * shared OwedCallbacks, loads after the network's latency and the rest with no delay. One ad at
 * most is on screen across both networks: show() starts it, advance() moves its clock, and close()
 * ends it.
 */
#include "host/desktop/AdNetworks.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace host::desktop {

using contract::HostCall;
using contract::NativeCallback;

namespace {

// These four helpers give the address of the table row itself, which answer() relies on when it
// compares calls by pointer. A misspelled method fails to compile.
consteval const HostCall* fbCall(std::string_view method) {
    return &contract::hostCall(kFBAudienceNetworkManager, method);
}
consteval const HostCall* fmCall(std::string_view method) {
    return &contract::hostCall(kFirebaseManager, method);
}
consteval const NativeCallback* fb(std::string_view method) {
    return &contract::nativeCallback(kFBAudienceNetworkManager, method);
}
consteval const NativeCallback* fm(std::string_view method) {
    return &contract::nativeCallback(kFirebaseManager, method);
}

// The arguments a slot's callback carries: its texts are the unit, then the
// reason of a failure (the contract's slot callbacks carry texts only).
std::vector<Arg> slotArgs(const NativeCallback& callback, const std::string& unit,
                          const std::string& reason) {
    std::vector<Arg> args;
    for (contract::Kind kind : callback.args()) {
        // The first text gets the unit and later ones the reason: onRewardedError receives {unit,
        // "No fill"}, while onError, which has no parameters, receives an empty list.
        if (kind == contract::Kind::Text) args.emplace_back(args.empty() ? unit : reason);
    }
    return args;
}

}  // namespace

// The callbacks a slot owes are null where the contract has none.
struct AdSlot {
    // Network and slot together identify a row: they select its SlotState, and close() finds the
    // row again by them.
    Network network;
    Slot slot;
    const HostCall* reset;   // forgets the slot's ad
    const HostCall* load;    // its argument is the unit
    const HostCall* loaded;  // answers whether an ad is ready
    const HostCall* show;
    const NativeCallback* filled;
    const NativeCallback* failed;
    // Scheduled in this order when the ad appears; null entries are skipped.
    std::array<const NativeCallback*, 2> shown;
    const NativeCallback* closed;
};

namespace {

constexpr Network kAdMob = Network::AdMob, kFacebook = Network::Facebook;

// Facebook's rewarded object has an init call without a simulated effect;
// AdMob's first interstitial reports neither its load nor its close, and its
// third is never shown.
constexpr AdSlot kSlots[] = {
    {kFacebook,
     Slot::Rewarded,
     nullptr,
     fbCall("loadRewardedAd"),
     fbCall("isRewardedAdLoaded"),
     fbCall("showRewardedAd"),
     fb("onRewardedAdLoaded"),
     fb("onRewardedError"),
     {fb("onRewardedLoggingImpression"), nullptr},
     fb("onRewardedVideoClosed")},
    {kFacebook,
     Slot::Interstitial,
     nullptr,
     fbCall("initInterstitialAd"),
     fbCall("isInterstitialAdLoaded"),
     fbCall("showInterstitialAd"),
     fb("onAdLoaded"),
     fb("onError"),
     {fb("onInterstitialDisplayed"), nullptr},
     fb("onInterstitialDismissed")},
    {kFacebook,
     Slot::Interstitial2,
     nullptr,
     fbCall("initInterstitialAd2"),
     fbCall("isInterstitialAdLoaded2"),
     fbCall("showInterstitialAd2"),
     fb("onAdLoaded2"),
     fb("onError2"),
     {nullptr, nullptr},
     fb("onInterstitialDismissed2")},
    {kAdMob,
     Slot::Rewarded,
     nullptr,
     fmCall("loadRewardedVideoAd"),
     fmCall("isAdsAvailable"),
     fmCall("showRewardedAd"),
     fm("onFireAdmobRewardedVideoAdLoaded"),
     fm("onFireAdmobRewardedVideoAdFailedToLoad"),
     {fm("onFireAdmobRewardedVideoAdOpened"), fm("onFireAdmobRewardedVideoStarted")},
     fm("onFireAdmobRewardedVideoAdClosed")},
    {kAdMob,
     Slot::Interstitial,
     fmCall("initInterstitialAd"),
     fmCall("loadInterstitialAd"),
     fmCall("isInterstitialAdsAvailable"),
     fmCall("showInterstitialAd"),
     nullptr,
     nullptr,
     {nullptr, nullptr},
     nullptr},
    {kAdMob,
     Slot::Interstitial2,
     fmCall("initInterstitialAd2"),
     fmCall("loadInterstitialAd2"),
     fmCall("isInterstitialAdsAvailable2"),
     fmCall("showInterstitialAd2"),
     fm("onFireAdmobInterstitial2AdLoaded"),
     fm("onFireAdmobInterstitial2AdFailedToLoad"),
     {nullptr, nullptr},
     fm("onFireAdmobInterstitial2AdClosed")},
    {kAdMob,
     Slot::Interstitial3,
     fmCall("initInterstitialAd3"),
     fmCall("loadInterstitialAd3"),
     nullptr,
     nullptr,
     fm("onFireAdmobInterstitial3AdLoaded"),
     fm("onFireAdmobInterstitial3AdFailedToLoad"),
     {nullptr, nullptr},
     nullptr},
};

}  // namespace

const char* networkName(Network network) { return network == Network::AdMob ? "AdMob" : "Facebook"; }

AdNetworks::AdNetworks(Settings& settings, OwedCallbacks& owed) : _s(settings), _owed(owed) {}

NetworkSettings& AdNetworks::settings(Network network) {
    return network == Network::AdMob ? _s.admob : _s.facebook;
}

AdNetworks::SlotState& AdNetworks::state(const AdSlot& row) {
    // Each network owns four consecutive entries, so network value 1 with slot value 2 is entry 6.
    // A slot value above 3 would run into another network's entries.
    return _slots[static_cast<size_t>(row.network) * 4 + static_cast<size_t>(row.slot)];
}

// The mark lasts until one load consumes it; marking a network twice before that still fails a
// single load.
void AdNetworks::failNextLoad(Network network) { _failNext.insert(network); }

// A unit is put in one set and taken out of the other, so the latest call decides.
void AdNetworks::setUnitFills(const std::string& unit, bool fills) {
    (fills ? _filledUnits : _emptyUnits).insert(unit);
    (fills ? _emptyUnits : _filledUnits).erase(unit);
}

bool AdNetworks::answer(const HostCall& call, const std::vector<Arg>& args, Answer& answer) {
    // Rows are matched by address, so call must be a row of the contract's table, not a copy. A
    // null entry can't match. A call that no row lists, such as initRewardedAd, returns false with
    // answer untouched.
    for (const AdSlot& row : kSlots) {
        if (&call == row.reset) {
            state(row) = SlotState{};
        } else if (&call == row.load) {
            load(row, argText(args, 0));
        } else if (&call == row.loaded) {
            answer.value = state(row).loaded;
        } else if (&call == row.show) {
            show(row);
        } else {
            continue;
        }
        return true;
    }
    return false;
}

bool AdNetworks::fills(Network network, const std::string& unit) {
    // Tested before the forced failure, so a load made offline doesn't use that up.
    if (!_s.online) return false;
    // The erase both tests the mark and clears it.
    if (_failNext.erase(network)) return false;
    // A choice made for this unit overrides the network's own fill settings below.
    if (_emptyUnits.count(unit)) return false;
    if (_filledUnits.count(unit)) return true;
    const NetworkSettings& n = settings(network);
    return n.fill && !n.neverFill.count(unit);
}

void AdNetworks::load(const AdSlot& row, const std::string& unit) {
    // The slot's previous ad is dropped at once, so the slot answers "not loaded" until the new
    // fill arrives.
    state(row) = SlotState{false, unit};
    // Decided when the load starts; settings changed during the latency don't alter the outcome.
    const bool ok = fills(row.network, unit);
    std::function<void()> markLoaded;
    if (ok) {
        // Runs later: row may be held by reference because kSlots is static, but this object must
        // still exist when the scheduled work runs.
        markLoaded = [this, &row, unit] {
            SlotState& slot = state(row);
            // A newer load of the slot replaced this one.
            if (slot.unit == unit) slot.loaded = true;
        };
    }
    const NativeCallback* outcome = ok ? row.filled : row.failed;
    // AdMob's first interstitial has no load callbacks: its failure schedules nothing, but its
    // fill still goes on, with a null callback, to mark the slot loaded.
    if (!outcome && !markLoaded) return;
    const std::string reason = _s.online ? "No fill" : "Network error";
    _owed.schedule(settings(row.network).latency, outcome,
                   outcome ? slotArgs(*outcome, unit, reason) : std::vector<Arg>{}, std::move(markLoaded));
}

void AdNetworks::show(const AdSlot& row) {
    SlotState& slot = state(row);
    if (_showing || !slot.loaded) return;  // nothing ready: the SDK shows nothing
    // Showing spends the ad; the slot needs another load before it can show again.
    slot.loaded = false;
    auto s = std::make_unique<Showing>();
    s->kind = row.slot == Slot::Rewarded ? Showing::Kind::RewardedVideo : Showing::Kind::Interstitial;
    s->network = row.network;
    s->slot = row.slot;
    s->unit = slot.unit;
    s->length = s->kind == Showing::Kind::RewardedVideo ? _s.videoSeconds : _s.interstitialSeconds;
    // Set before the loop, which reads the unit from it, and from here on every other show() is
    // ignored until close().
    _showing = std::move(s);
    for (const NativeCallback* shown : row.shown) {
        if (shown) _owed.schedule(0, shown, slotArgs(*shown, _showing->unit, ""));
    }
}

// The one place a video pays: once, when it has run to the end.
void AdNetworks::payReward() {
    // Needs an ad on screen; both callers check that first.
    Showing& s = *_showing;
    if (s.kind != Showing::Kind::RewardedVideo || s.rewarded) return;
    // Both advance() and close(true) come through here for the same video, and this flag keeps the
    // second from paying again.
    s.rewarded = true;
    if (s.network == Network::Facebook) {
        // The values follow the callback's signature, a double and then a text; AdMob's reward
        // below takes two texts and then the double.
        _owed.schedule(0, fb("onRewardedVideoCompleted"), {1.0, std::string("coins")});
    } else {
        _owed.schedule(0, fm("onFireAdmobRewardedVideoCompleted"), {s.unit});
        _owed.schedule(0, fm("onFireAdMobRewarded"), {std::string("coins"), std::string(), 1.0});
    }
}

void AdNetworks::advance(double dt) {
    if (!_showing) return;
    // Held at the length: at 29.9 of 30 seconds, a step of 0.5 gives 30.
    _showing->elapsed = std::min(_showing->length, _showing->elapsed + dt);
    if (!_showing->finished()) return;
    payReward();
    // Without autoClose the finished ad stays on screen, already paid, until close() is called.
    if (_s.autoClose) close(true);
}

void AdNetworks::runToEnd() {
    // Moves the clock only; the reward and any automatic close come with the next advance().
    if (_showing) _showing->elapsed = _showing->length;
}

void AdNetworks::close(bool watchedToEnd) {
    if (!_showing) return;
    // Paid before the close callback is scheduled, so the reward is queued first. Passing false
    // pays nothing here but doesn't take back a reward already paid.
    if (watchedToEnd) payReward();
    auto row = std::find_if(std::begin(kSlots), std::end(kSlots), [this](const AdSlot& r) {
        return r.network == _showing->network && r.slot == _showing->slot;
    });
    // AdMob's first and third interstitials have no close callback, so they end silently.
    if (row != std::end(kSlots) && row->closed)
        _owed.schedule(0, row->closed, slotArgs(*row->closed, _showing->unit, ""));
    // Comes last because the lookup and the callback's arguments still read the showing ad.
    _showing.reset();
}

}  // namespace host::desktop
