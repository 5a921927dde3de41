/*
 * Checks each call from the game against the contract, then offers it to the rooms in turn until
 * one claims it. What the host owes in return goes through the shared queue of owed callbacks,
 * which frame() moves on and empties. Scenario steps enter through command(), which tries the ad
 * steps and then the phone steps; those that owe the game something run frame() at the current
 * time, so their effects need not wait for the next frame.
 */
#include "host/desktop/DesktopHost.h"

#include <map>
#include <optional>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "host/bridge/HostContract.h"

namespace host::desktop {

// The ad networks and the device keep references to `_s`, and the ad networks to `_owed` as well,
// so those two members must stay declared before the rooms.
DesktopHost::DesktopHost(Settings settings, std::string writableFolder)
    : _s(std::move(settings)),
      _owed(engine::Clock::instance().elapsed()),
      _ads(_s, _owed),
      _remote(_s, _owed),
      _device(_s),
      _records(writableFolder) {}

Answer DesktopHost::call(const std::string& cls, const std::string& method, const std::string& sig,
                         const std::vector<Arg>& args) {
    // A phone's host has exactly the contract's methods.
    const std::string why = contract::checkHostCall(cls, method, sig, args);
    if (!why.empty()) {
        engine::log::warn("desktop-host", "%s", why.c_str());
        return {};
    }
    // The rooms recognise a row by its address, so this must stay a reference into the contract
    // table and not become a copy.
    const contract::HostCall& row = *contract::findHostCall(cls, method);
    Answer a;
    a.found = true;
    // Each room answers its own rows; the init calls without a simulated
    // effect (analytics, AdMob, Facebook's rewarded object) just answer.
    if (!_ads.answer(row, args, a) && !_remote.answer(row, args, a) && !_device.answer(row, args, a))
        _records.answer(row, args, _owed.now());
    return a;
}

void DesktopHost::frame(double now) {
    // The ads move first, so a callback they owe without delay is already due when deliverDue()
    // runs in this same frame.
    _ads.advance(_owed.advanceTo(now));
    _owed.deliverDue();
}

void DesktopHost::closeShowing() {
    if (const Showing* s = _ads.showing()) _ads.close(s->rewarded);  // closing early pays nothing
}

// ---- scenario steps -----------------------------------------------------------------

namespace {

// "admob", "facebook" or "all".
bool readNetworks(const std::string& which, std::vector<Network>* out) {
    // On an unknown name `out` is left untouched.
    if (which == "admob")
        *out = {Network::AdMob};
    else if (which == "facebook")
        *out = {Network::Facebook};
    else if (which == "all")
        *out = {Network::AdMob, Network::Facebook};
    else
        return false;
    return true;
}

}  // namespace

// Three outcomes: true is done, false is failed with `error` set, and nullopt means the words fit
// no step here. A malformed step such as `fill admob maybe` also ends as nullopt and gets the
// general message from command(). `w` must not be empty.
std::optional<bool> DesktopHost::adStep(const std::vector<std::string>& w, std::string* error) {
    const std::string& c = w[0];
    std::vector<Network> nets;
    if (c == "fill" && w.size() == 3 && readNetworks(w[1], &nets) && (w[2] == "on" || w[2] == "off")) {
        for (Network n : nets) _ads.settings(n).fill = w[2] == "on";
        return true;
    }
    if (c == "unit" && w.size() == 3 && (w[2] == "fill" || w[2] == "empty")) {
        _ads.setUnitFills(w[1], w[2] == "fill");
        return true;
    }
    if (c == "fail-next" && w.size() == 2 && readNetworks(w[1], &nets)) {
        for (Network n : nets) _ads.failNextLoad(n);
        return true;
    }
    if ((c == "watch" || c == "close") && w.size() == 1) {
        if (!_ads.showing()) {
            *error = c + ": no ad is on show";
            return false;
        }
        if (c == "watch") {
            _ads.runToEnd();
            // The time stays the same, so no seconds pass; only what is already due is delivered,
            // ahead of the close.
            frame(_owed.now());  // the reward, when it is a video
        }
        _ads.close(c == "watch" || _ads.showing()->rewarded);
        frame(_owed.now());
        return true;
    }
    return std::nullopt;
}

std::optional<bool> DesktopHost::phoneStep(const std::vector<std::string>& w, std::string* error) {
    const std::string& c = w[0];
    if (c == "fetch" && w.size() >= 2 && (w[1] == "ok" || w[1] == "fail")) {
        const bool ok = w[1] == "ok";
        std::map<std::string, std::string> values;
        // Splits at the first `=`: `A=b=c` gives key A and value `b=c`, `A=` gives an empty value,
        // and `=b` is refused. With `fail` any further word is an error. A repeated key keeps its
        // last value.
        for (size_t i = 2; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            if (!ok || eq == std::string::npos || eq == 0) {
                *error = "fetch: expected `ok KEY=VALUE...` or `fail`";
                return false;
            }
            values[w[i].substr(0, eq)] = w[i].substr(eq + 1);
        }
        // Set only once every word has parsed, so a malformed step changes nothing. The new values
        // replace the old set as a whole, while a bare `fetch ok` keeps the earlier one.
        if (!values.empty()) _s.fetchedRemote = values;
        _remote.fetch(0, ok);
        frame(_owed.now());
        return true;
    }
    if ((c == "offline" || c == "online") && w.size() == 1) {
        _s.online = c == "online";
        return true;
    }
    if ((c == "install" || c == "remove") && w.size() == 2) {
        if (c == "install")
            _s.installedApps.insert(w[1]);
        else
            _s.installedApps.erase(w[1]);
        return true;
    }
    return std::nullopt;
}

bool DesktopHost::command(const std::vector<std::string>& w, std::string* error) {
    if (w.empty()) {
        *error = "a host step needs a command";
        return false;
    }
    if (std::optional<bool> done = adStep(w, error)) return *done;
    if (std::optional<bool> done = phoneStep(w, error)) return *done;
    *error = "unknown or malformed host step `" + w[0] +
             "` (fill, unit, fail-next, watch, close, fetch, offline, online, install, remove)";
    return false;
}

}  // namespace host::desktop
