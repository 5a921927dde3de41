#include "host/desktop/DesktopHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/storage/UserDefault.h"
#include "host/bridge/HostContract.h"

namespace host::desktop {

namespace {

constexpr const char* kTag = "desktop-host";
using Json = nlohmann::ordered_json;
// The config as read: keys in a sorted map, so a config of many keys reads in
// n log n (an ordered_json object finds each new key by a linear search).
using ConfigJson = nlohmann::json;

constexpr const char* kS = "Ljava/lang/String;";

std::string simpleName(const std::string& cls) { return cls.substr(cls.rfind('/') + 1); }

double rounded(double v) { return std::round(v * 1e4) / 1e4; }

Json argJson(const Arg& a) {
    return std::visit([](const auto& v) { return Json(v); }, a);
}

// Reads an optional key of the expected kind; false (and why) when it is of another.
template <class T>
bool read(const ConfigJson& obj, const char* key, T* out, std::string* error, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    try {
        *out = it->get<T>();
        return true;
    } catch (const std::exception&) {
        *error = where + key + ": wrong type";
        return false;
    }
}

bool onlyKeys(const ConfigJson& obj, std::initializer_list<const char*> keys, std::string* error,
              const std::string& where) {
    if (!obj.is_object()) {
        *error = where + ": expected an object";
        return false;
    }
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; })) {
            *error = where + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    }
    return true;
}

bool readNetwork(const ConfigJson& obj, NetworkSettings* n, std::string* error, const std::string& where) {
    if (!onlyKeys(obj, {"fill", "neverFill", "latency"}, error, where)) return false;
    std::vector<std::string> never;
    if (!read(obj, "fill", &n->fill, error, where + ".") ||
        !read(obj, "neverFill", &never, error, where + ".") ||
        !read(obj, "latency", &n->latency, error, where + "."))
        return false;
    if (n->latency < 0 || n->latency > 3600) {
        *error = where + ".latency: out of range (0 to 3600 seconds)";
        return false;
    }
    n->neverFill.insert(never.begin(), never.end());
    return true;
}

bool readStrings(const ConfigJson& obj, std::map<std::string, std::string>* out, std::string* error,
                 const std::string& where) {
    if (!obj.is_object()) {
        *error = where + ": expected an object of texts";
        return false;
    }
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it->is_string()) {
            *error = where + "." + it.key() + ": expected a text";
            return false;
        }
        (*out)[it.key()] = it->get<std::string>();
    }
    return true;
}

}  // namespace

bool parseSettings(const std::string& text, Settings* out, std::string* error) {
    ConfigJson j = ConfigJson::parse(text, nullptr, false);
    if (j.is_discarded()) {
        *error = "not valid JSON";
        return false;
    }
    Settings s;
    if (!onlyKeys(j,
                  {"_comment", "admob", "facebook", "videoSeconds", "interstitialSeconds", "autoClose",
                   "remote", "online", "installedApps", "device"},
                  error, "config"))
        return false;
    if (j.contains("admob") && !readNetwork(j["admob"], &s.admob, error, "admob")) return false;
    if (j.contains("facebook") && !readNetwork(j["facebook"], &s.facebook, error, "facebook")) return false;
    std::vector<std::string> apps;
    if (!read(j, "videoSeconds", &s.videoSeconds, error, "") ||
        !read(j, "interstitialSeconds", &s.interstitialSeconds, error, "") ||
        !read(j, "autoClose", &s.autoClose, error, "") || !read(j, "online", &s.online, error, "") ||
        !read(j, "installedApps", &apps, error, ""))
        return false;
    if (s.videoSeconds <= 0 || s.videoSeconds > 600 || s.interstitialSeconds < 0 ||
        s.interstitialSeconds > 600) {
        *error = "videoSeconds / interstitialSeconds: out of range";
        return false;
    }
    s.installedApps.insert(apps.begin(), apps.end());
    if (j.contains("remote")) {
        const Json& r = j["remote"];
        if (!onlyKeys(r, {"cached", "fetched", "fetchLatency", "fetchSucceeds", "fetchOnInit"}, error,
                      "remote"))
            return false;
        if (r.contains("cached") && !readStrings(r["cached"], &s.cachedRemote, error, "remote.cached"))
            return false;
        if (r.contains("fetched") && !readStrings(r["fetched"], &s.fetchedRemote, error, "remote.fetched"))
            return false;
        if (!read(r, "fetchLatency", &s.fetchLatency, error, "remote.") ||
            !read(r, "fetchSucceeds", &s.fetchSucceeds, error, "remote.") ||
            !read(r, "fetchOnInit", &s.fetchOnInit, error, "remote."))
            return false;
        if (s.fetchLatency < 0 || s.fetchLatency > 3600) {
            *error = "remote.fetchLatency: out of range (0 to 3600 seconds)";
            return false;
        }
    }
    if (j.contains("device")) {
        const Json& d = j["device"];
        if (!onlyKeys(d, {"packageName", "osVersion", "name", "uuid", "appVersion"}, error, "device"))
            return false;
        if (!read(d, "packageName", &s.packageName, error, "device.") ||
            !read(d, "osVersion", &s.osVersion, error, "device.") ||
            !read(d, "name", &s.deviceName, error, "device.") ||
            !read(d, "uuid", &s.deviceUuid, error, "device.") ||
            !read(d, "appVersion", &s.appVersion, error, "device."))
            return false;
    }
    *out = std::move(s);
    return true;
}

// ---- the host ----------------------------------------------------------------------

DesktopHost::DesktopHost(Settings settings, std::string writableFolder)
    : _s(std::move(settings)), _folder(std::move(writableFolder)) {
    _remote = _s.cachedRemote;
    _now = engine::Clock::instance().elapsed();
    _thread = std::thread([this] { hostThread(); });
}

DesktopHost::~DesktopHost() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _cv.notify_all();
    if (_thread.joinable()) _thread.join();
}

void DesktopHost::writeHostSettings() {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    const int64_t now = static_cast<int64_t>(engine::Clock::instance().wallSeconds());
    store->setStringForKey("deviceUuid", _s.deviceUuid);
    store->setStringForKey("deviceName", _s.deviceName);
    store->setStringForKey("deviceOsVersion", _s.osVersion);
    store->setIntegerForKey("sessionStartTimeStamp", static_cast<int>(now));
    store->incrementIntegerForKey("numberOfSessionPlayed");
    if (store->getIntegerForKey("firstTimePlayTimeStamp", 0) == 0)
        store->setIntegerForKey("firstTimePlayTimeStamp", static_cast<int>(now));
    store->flush();
}

NetworkSettings& DesktopHost::network(const std::string& name) {
    return name == "AdMob" ? _s.admob : _s.facebook;
}

void DesktopHost::schedule(double delay, const std::string& cls, const std::string& method,
                           std::vector<Arg> args, std::function<void()> apply) {
    _pending.push_back({_now + delay, _seq++, cls, method, std::move(args), std::move(apply)});
}

bool DesktopHost::fills(const std::string& networkName, const std::string& unit) {
    if (!_s.online) return false;
    if (_failNext.erase(networkName)) return false;
    if (_emptyUnits.count(unit)) return false;
    if (_filledUnits.count(unit)) return true;
    const NetworkSettings& n = network(networkName);
    return n.fill && !n.neverFill.count(unit);
}

void DesktopHost::load(const std::string& networkName, const std::string& slotName, const std::string& unit) {
    const std::string key = networkName + "/" + slotName;
    _slots[key] = Slot{false, unit};
    const bool ok = fills(networkName, unit);
    const double latency = network(networkName).latency;
    std::function<void()> markLoaded;
    if (ok) {
        markLoaded = [this, key, unit] {
            auto it = _slots.find(key);
            // A newer load of the slot replaced this one.
            if (it != _slots.end() && it->second.unit == unit) it->second.loaded = true;
        };
    }
    const std::string fb = kFBAudienceNetworkManager, fm = kFirebaseManager;
    if (networkName == "Facebook") {
        if (slotName == "rewarded") {
            if (ok)
                schedule(latency, fb, "onRewardedAdLoaded", {unit}, markLoaded);
            else
                schedule(latency, fb, "onRewardedError",
                         {unit, std::string(_s.online ? "No fill" : "Network error")});
        } else if (slotName == "interstitial") {
            schedule(latency, fb, ok ? "onAdLoaded" : "onError", {}, markLoaded);
        } else {
            schedule(latency, fb, ok ? "onAdLoaded2" : "onError2", {}, markLoaded);
        }
        return;
    }
    if (slotName == "rewarded") {
        schedule(latency, fm,
                 ok ? "onFireAdmobRewardedVideoAdLoaded" : "onFireAdmobRewardedVideoAdFailedToLoad", {unit},
                 markLoaded);
    } else if (slotName == "interstitial") {
        // The contract has no load callbacks for AdMob interstitial 1.
        if (ok) schedule(latency, "", "", {}, markLoaded);
    } else if (slotName == "interstitial2") {
        schedule(latency, fm,
                 ok ? "onFireAdmobInterstitial2AdLoaded" : "onFireAdmobInterstitial2AdFailedToLoad", {unit},
                 markLoaded);
    } else {
        schedule(latency, fm,
                 ok ? "onFireAdmobInterstitial3AdLoaded" : "onFireAdmobInterstitial3AdFailedToLoad", {unit},
                 markLoaded);
    }
}

void DesktopHost::show(Showing::Kind kind, const std::string& networkName, const std::string& slotName) {
    auto it = _slots.find(networkName + "/" + slotName);
    if (_showing || it == _slots.end() || !it->second.loaded) return;  // nothing ready: the SDK shows nothing
    it->second.loaded = false;
    auto s = std::make_unique<Showing>();
    s->kind = kind;
    s->network = networkName;
    s->slot = slotName;
    s->unit = it->second.unit;
    s->length = kind == Showing::Kind::RewardedVideo ? _s.videoSeconds : _s.interstitialSeconds;
    _showing = std::move(s);
    const std::string fb = kFBAudienceNetworkManager, fm = kFirebaseManager;
    if (kind == Showing::Kind::RewardedVideo) {
        if (networkName == "Facebook") {
            schedule(0, fb, "onRewardedLoggingImpression", {_showing->unit});
        } else {
            schedule(0, fm, "onFireAdmobRewardedVideoAdOpened", {});
            schedule(0, fm, "onFireAdmobRewardedVideoStarted", {_showing->unit});
        }
    } else if (networkName == "Facebook" && slotName == "interstitial") {
        schedule(0, fb, "onInterstitialDisplayed", {});
    }
}

void DesktopHost::finishShowing(bool watchedToEnd) {
    if (!_showing) return;
    Showing& s = *_showing;
    const std::string fb = kFBAudienceNetworkManager, fm = kFirebaseManager;
    if (s.kind == Showing::Kind::RewardedVideo) {
        if (watchedToEnd && !s.rewarded) {
            s.rewarded = true;
            if (s.network == "Facebook") {
                schedule(0, fb, "onRewardedVideoCompleted", {1.0, std::string("coins")});
            } else {
                schedule(0, fm, "onFireAdmobRewardedVideoCompleted", {s.unit});
                schedule(0, fm, "onFireAdMobRewarded", {std::string("coins"), std::string(), 1.0});
            }
        }
        if (s.network == "Facebook")
            schedule(0, fb, "onRewardedVideoClosed", {s.unit});
        else
            schedule(0, fm, "onFireAdmobRewardedVideoAdClosed", {s.unit});
    } else if (s.network == "Facebook") {
        schedule(0, fb, s.slot == "interstitial" ? "onInterstitialDismissed" : "onInterstitialDismissed2",
                 {});
    } else if (s.slot == "interstitial2") {
        schedule(0, fm, "onFireAdmobInterstitial2AdClosed", {s.unit});
    }
    // AdMob interstitial 1 has no close callback in the contract.
    _showing.reset();
}

void DesktopHost::closeShowing() {
    if (!_showing) return;
    finishShowing(_showing->rewarded);  // closing early pays nothing
}

// ---- calls from the game -----------------------------------------------------------

namespace {

// A host call on an ad slot ("Facebook/rewarded", "AdMob/interstitial2"...).
struct SlotCall {
    enum class Op { Reset, Load, Loaded, Show };
    const char* method;  // "Class.method"
    Op op;
    const char* network;
    const char* slot;
};

constexpr SlotCall kSlotCalls[] = {
    {"FBAudienceNetworkManager.loadRewardedAd", SlotCall::Op::Load, "Facebook", "rewarded"},
    {"FBAudienceNetworkManager.isRewardedAdLoaded", SlotCall::Op::Loaded, "Facebook", "rewarded"},
    {"FBAudienceNetworkManager.showRewardedAd", SlotCall::Op::Show, "Facebook", "rewarded"},
    {"FBAudienceNetworkManager.initInterstitialAd", SlotCall::Op::Load, "Facebook", "interstitial"},
    {"FBAudienceNetworkManager.isInterstitialAdLoaded", SlotCall::Op::Loaded, "Facebook", "interstitial"},
    {"FBAudienceNetworkManager.showInterstitialAd", SlotCall::Op::Show, "Facebook", "interstitial"},
    {"FBAudienceNetworkManager.initInterstitialAd2", SlotCall::Op::Load, "Facebook", "interstitial2"},
    {"FBAudienceNetworkManager.isInterstitialAdLoaded2", SlotCall::Op::Loaded, "Facebook", "interstitial2"},
    {"FBAudienceNetworkManager.showInterstitialAd2", SlotCall::Op::Show, "Facebook", "interstitial2"},
    {"FirebaseManager.loadRewardedVideoAd", SlotCall::Op::Load, "AdMob", "rewarded"},
    {"FirebaseManager.isAdsAvailable", SlotCall::Op::Loaded, "AdMob", "rewarded"},
    {"FirebaseManager.showRewardedAd", SlotCall::Op::Show, "AdMob", "rewarded"},
    {"FirebaseManager.initInterstitialAd", SlotCall::Op::Reset, "AdMob", "interstitial"},
    {"FirebaseManager.loadInterstitialAd", SlotCall::Op::Load, "AdMob", "interstitial"},
    {"FirebaseManager.isInterstitialAdsAvailable", SlotCall::Op::Loaded, "AdMob", "interstitial"},
    {"FirebaseManager.showInterstitialAd", SlotCall::Op::Show, "AdMob", "interstitial"},
    {"FirebaseManager.initInterstitialAd2", SlotCall::Op::Reset, "AdMob", "interstitial2"},
    {"FirebaseManager.loadInterstitialAd2", SlotCall::Op::Load, "AdMob", "interstitial2"},
    {"FirebaseManager.isInterstitialAdsAvailable2", SlotCall::Op::Loaded, "AdMob", "interstitial2"},
    {"FirebaseManager.showInterstitialAd2", SlotCall::Op::Show, "AdMob", "interstitial2"},
    {"FirebaseManager.initInterstitialAd3", SlotCall::Op::Reset, "AdMob", "interstitial3"},
    {"FirebaseManager.loadInterstitialAd3", SlotCall::Op::Load, "AdMob", "interstitial3"},
};

}  // namespace

Answer DesktopHost::call(const std::string& cls, const std::string& method, const std::string& sig,
                         const std::vector<Arg>& args) {
    // A phone's host has exactly the contract's methods.
    const std::string why = contract::checkHostCall(cls, method, sig, args);
    if (!why.empty()) {
        engine::log::warn(kTag, "%s", why.c_str());
        return {};
    }
    const std::string name = simpleName(cls) + "." + method;
    Answer a;
    a.found = true;
    auto text = [&](size_t i) { return argText(args, i); };
    auto yes = [&](bool b) { a.value = b; };

    // The ad slots: every network's load, loaded? and show calls.
    for (const SlotCall& c : kSlotCalls) {
        if (name != c.method) continue;
        const std::string slot = std::string(c.network) + "/" + c.slot;
        switch (c.op) {
            case SlotCall::Op::Reset:
                _slots[slot] = Slot{};
                break;
            case SlotCall::Op::Load:
                load(c.network, c.slot, text(0));
                break;
            case SlotCall::Op::Loaded:
                yes(_slots[slot].loaded);
                break;
            case SlotCall::Op::Show:
                show(std::string(c.slot) == "rewarded" ? Showing::Kind::RewardedVideo
                                                       : Showing::Kind::Interstitial,
                     c.network, c.slot);
                break;
        }
        return a;
    }

    if (name == "ApplicationManager.getApplicationPackageName") {
        a.value = _s.packageName;
    } else if (name == "ApplicationManager.getDeviceOSVersion") {
        a.value = _s.osVersion;
    } else if (name == "ApplicationManager.isGameInstalledWithPackageName") {
        yes(_s.installedApps.count(text(0)) > 0);
    } else if (name == "ApplicationManager.isConnectedToInternet") {
        yes(_s.online);
    } else if (name == "ApplicationManager.startInstalledGameWithPackageName" ||
               name == "ApplicationManager.startGameFromPlayStoreWithPackageName" ||
               name == "AppActivity.OpenShareActivityWithScore" ||
               name == "AppActivity.showLocalNotification" || name == "AppActivity.cancelLocalNotification") {
        record(method, args);
    } else if (name == "FirebaseManager.initRemoteConfig") {
        if (_s.fetchOnInit) {
            const bool ok = _s.fetchSucceeds && _s.online;
            schedule(_s.fetchLatency, kFirebaseManager, "onRemoteFetchComplete", {ok}, [this, ok] {
                if (ok)
                    for (const auto& [k, v] : _s.fetchedRemote) _remote[k] = v;
            });
        }
    } else if (name == "FirebaseManager.getRemoteConfigValue") {
        auto it = _remote.find(text(0));
        a.value = it != _remote.end() ? it->second : std::string();
    } else if (name == "FirebaseManager.logAnalyticEvent" ||
               name == "VEXOGoogleAnalytics.sendGoogleAnalyticsEvent") {
        Json line;
        line["t"] = rounded(_now);
        line["service"] = name == "FirebaseManager.logAnalyticEvent" ? "firebase" : "google";
        line["event"] = text(0);
        line["value1"] = text(1);
        line["value2"] = text(2);
        line["flag"] = argInt(args, 3);
        writeLine("analytics.jsonl", line.dump());
    }
    // The init calls without a simulated effect (analytics, AdMob, Facebook's
    // rewarded object) just answer.
    return a;
}

void DesktopHost::record(const std::string& what, const std::vector<Arg>& args) {
    Json line;
    line["t"] = rounded(_now);
    line["request"] = what;
    Json a = Json::array();
    for (const Arg& arg : args) a.push_back(argJson(arg));
    line["args"] = a;
    const std::string text = line.dump();
    _requests.push_back(text);
    writeLine("host-requests.jsonl", text);
}

void DesktopHost::writeLine(const std::string& file, const std::string& line) {
    const std::string path = _folder + file;
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        engine::log::warn(kTag, "cannot write %s", path.c_str());
        return;
    }
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

// ---- time and the host thread -------------------------------------------------------

void DesktopHost::frame(double now) {
    const double dt = std::max(0.0, now - _now);
    _now = now;
    if (_showing) {
        _showing->elapsed = std::min(_showing->length, _showing->elapsed + dt);
        if (_showing->finished()) {
            if (_showing->kind == Showing::Kind::RewardedVideo && !_showing->rewarded) {
                // Watched to the end: the reward comes now, the close when the player closes.
                _showing->rewarded = true;
                if (_showing->network == "Facebook") {
                    schedule(0, kFBAudienceNetworkManager, "onRewardedVideoCompleted",
                             {1.0, std::string("coins")});
                } else {
                    schedule(0, kFirebaseManager, "onFireAdmobRewardedVideoCompleted", {_showing->unit});
                    schedule(0, kFirebaseManager, "onFireAdMobRewarded",
                             {std::string("coins"), std::string(), 1.0});
                }
            }
            if (_s.autoClose) finishShowing(true);
        }
    }
    std::vector<Event> due;
    std::vector<Event> later;
    for (Event& e : _pending) (e.due <= _now + 1e-9 ? due : later).push_back(std::move(e));
    _pending = std::move(later);
    if (due.empty()) return;
    std::sort(due.begin(), due.end(),
              [](const Event& a, const Event& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (Event& e : due) {
        if (e.apply) e.apply();
    }
    due.erase(std::remove_if(due.begin(), due.end(), [](const Event& e) { return e.method.empty(); }),
              due.end());
    dispatchBatch(std::move(due));
}

void DesktopHost::dispatchBatch(std::vector<Event> batch) {
    if (batch.empty()) return;
    std::unique_lock<std::mutex> lock(_mutex);
    _batch = std::move(batch);
    _batchReady = true;
    _batchDone = false;
    _cv.notify_all();
    // The main thread waits: the callbacks land in the game's queue in this order.
    _cv.wait(lock, [this] { return _batchDone || _stop; });
}

void DesktopHost::hostThread() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _cv.wait(lock, [this] { return _batchReady || _stop; });
        if (_stop) return;
        std::vector<Event> batch = std::move(_batch);
        _batch.clear();
        _batchReady = false;
        lock.unlock();
        for (const Event& e : batch) Bridge::instance().dispatchNative(e.cls, e.method, e.args);
        lock.lock();
        _batchDone = true;
        _cv.notify_all();
    }
}

// ---- scenario steps -----------------------------------------------------------------

bool DesktopHost::command(const std::vector<std::string>& w, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    auto networks = [&](const std::string& which, std::vector<std::string>* out) {
        if (which == "admob")
            *out = {"AdMob"};
        else if (which == "facebook")
            *out = {"Facebook"};
        else if (which == "all")
            *out = {"AdMob", "Facebook"};
        else
            return false;
        return true;
    };
    if (w.empty()) return fail("a host step needs a command");
    const std::string& c = w[0];
    std::vector<std::string> nets;
    if (c == "fill" && w.size() == 3 && networks(w[1], &nets) && (w[2] == "on" || w[2] == "off")) {
        for (const auto& n : nets) network(n).fill = w[2] == "on";
        return true;
    }
    if (c == "unit" && w.size() == 3 && (w[2] == "fill" || w[2] == "empty")) {
        (w[2] == "fill" ? _filledUnits : _emptyUnits).insert(w[1]);
        (w[2] == "fill" ? _emptyUnits : _filledUnits).erase(w[1]);
        return true;
    }
    if (c == "fail-next" && w.size() == 2 && networks(w[1], &nets)) {
        for (const auto& n : nets) _failNext.insert(n);
        return true;
    }
    if ((c == "watch" || c == "close") && w.size() == 1) {
        if (!_showing) return fail(c + ": no ad is on show");
        if (c == "watch") {
            _showing->elapsed = _showing->length;
            frame(_now);  // the reward, when it is a video
        }
        finishShowing(c == "watch" || _showing->rewarded);
        frame(_now);
        return true;
    }
    if (c == "fetch" && w.size() >= 2 && (w[1] == "ok" || w[1] == "fail")) {
        const bool ok = w[1] == "ok";
        std::map<std::string, std::string> values;
        for (size_t i = 2; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            if (!ok || eq == std::string::npos || eq == 0)
                return fail("fetch: expected `ok KEY=VALUE...` or `fail`");
            values[w[i].substr(0, eq)] = w[i].substr(eq + 1);
        }
        if (!values.empty()) _s.fetchedRemote = values;
        schedule(0, kFirebaseManager, "onRemoteFetchComplete", {ok}, [this, ok] {
            if (ok)
                for (const auto& [k, v] : _s.fetchedRemote) _remote[k] = v;
        });
        frame(_now);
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
    return fail("unknown or malformed host step `" + c +
                "` (fill, unit, fail-next, watch, close, fetch, offline, online, install, remove)");
}

}  // namespace host::desktop
