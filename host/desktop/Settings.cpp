/*
 * Turns the host-config JSON into a Settings, strictly: an unknown key, a wrong type or an
 * out-of-range number stops the reading with one line of error. parseSettings fills a local
 * Settings through one helper per nested object, and moves it to the caller only after every check
 * has passed, so a failure leaves the caller's settings as they were. Each helper checks the keys
 * first, then reads the values over the defaults, then tests the ranges.
 */
#include "host/desktop/Settings.h"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <vector>

namespace host::desktop {

namespace {

// The config as read: keys in a sorted map, so a config of many keys reads in
// n log n (an ordered_json object finds each new key by a linear search).
using ConfigJson = nlohmann::json;

// Reads an optional key of the expected kind; false (and why) when it is of another.
template <class T>
bool read(const ConfigJson& obj, const char* key, T* out, std::string* error, const std::string& where) {
    auto it = obj.find(key);
    // An absent key succeeds without touching `out`, which is how the defaults in Settings
    // survive. A key present with null is not absent: get throws, and it counts as a wrong type.
    if (it == obj.end()) return true;
    try {
        *out = it->get<T>();
        return true;
    } catch (const std::exception&) {
        *error = where + key + ": wrong type";
        return false;
    }
}

// Also the test that `obj` is an object at all, so it runs before the reads by key. With several
// unknown keys, the first in sorted order is named, not the first in the text.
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

// Writes into `n` as it goes, so fill may already be changed when the latency is refused;
// parseSettings passes its local copy, which is then dropped.
bool readNetwork(const ConfigJson& obj, NetworkSettings* n, std::string* error, const std::string& where) {
    if (!onlyKeys(obj, {"fill", "neverFill", "latency"}, error, where)) return false;
    std::vector<std::string> never;
    if (!read(obj, "fill", &n->fill, error, where + ".") ||
        !read(obj, "neverFill", &never, error, where + ".") ||
        !read(obj, "latency", &n->latency, error, where + "."))
        return false;
    // Both ends are allowed: 0 and 3600 pass, 3600.5 does not.
    if (n->latency < 0 || n->latency > 3600) {
        *error = where + ".latency: out of range (0 to 3600 seconds)";
        return false;
    }
    // The set merges repeated ids: ["a", "a"] leaves one entry.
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
        // Nothing is converted: {"level": 5} is refused, {"level": "5"} is taken. An empty object
        // is fine and adds nothing.
        if (!it->is_string()) {
            *error = where + "." + it.key() + ": expected a text";
            return false;
        }
        (*out)[it.key()] = it->get<std::string>();
    }
    return true;
}

// The "remote" object: cached and fetched values, and how a fetch goes.
bool readRemote(const ConfigJson& r, Settings* s, std::string* error) {
    if (!onlyKeys(r, {"cached", "fetched", "fetchLatency", "fetchSucceeds", "fetchOnInit"}, error, "remote"))
        return false;
    // The contains test must come first: `r` is const, and operator[] on a const object needs the
    // key to exist.
    if (r.contains("cached") && !readStrings(r["cached"], &s->cachedRemote, error, "remote.cached"))
        return false;
    if (r.contains("fetched") && !readStrings(r["fetched"], &s->fetchedRemote, error, "remote.fetched"))
        return false;
    if (!read(r, "fetchLatency", &s->fetchLatency, error, "remote.") ||
        !read(r, "fetchSucceeds", &s->fetchSucceeds, error, "remote.") ||
        !read(r, "fetchOnInit", &s->fetchOnInit, error, "remote."))
        return false;
    if (s->fetchLatency < 0 || s->fetchLatency > 3600) {
        *error = "remote.fetchLatency: out of range (0 to 3600 seconds)";
        return false;
    }
    return true;
}

// The "device" object: the device strings and the app's version.
bool readDevice(const ConfigJson& d, Settings* s, std::string* error) {
    if (!onlyKeys(d, {"packageName", "osVersion", "name", "uuid", "appVersion"}, error, "device"))
        return false;
    // The && chain stops at the first failure, so `error` names the first wrong key in this order.
    return read(d, "packageName", &s->packageName, error, "device.") &&
           read(d, "osVersion", &s->osVersion, error, "device.") &&
           read(d, "name", &s->deviceName, error, "device.") &&
           read(d, "uuid", &s->deviceUuid, error, "device.") &&
           read(d, "appVersion", &s->appVersion, error, "device.");
}

}  // namespace

bool parseSettings(const std::string& text, Settings* out, std::string* error) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw,
    // tested next.
    ConfigJson j = ConfigJson::parse(text, nullptr, false);
    if (j.is_discarded()) {
        *error = "not valid JSON";
        return false;
    }
    Settings s;
    // "_comment" is admitted here but never read, so a config can carry a note of any type.
    if (!onlyKeys(j,
                  {"_comment", "admob", "facebook", "videoSeconds", "interstitialSeconds", "autoClose",
                   "remote", "online", "installedApps", "device"},
                  error, "config"))
        return false;
    // `j` is not const, so indexing a missing key would insert a null, which readNetwork would
    // then refuse; contains keeps the section optional.
    if (j.contains("admob") && !readNetwork(j["admob"], &s.admob, error, "admob")) return false;
    if (j.contains("facebook") && !readNetwork(j["facebook"], &s.facebook, error, "facebook")) return false;
    std::vector<std::string> apps;
    // The empty prefix makes top-level errors read "videoSeconds: wrong type", where a nested one
    // reads "admob.latency: wrong type".
    if (!read(j, "videoSeconds", &s.videoSeconds, error, "") ||
        !read(j, "interstitialSeconds", &s.interstitialSeconds, error, "") ||
        !read(j, "autoClose", &s.autoClose, error, "") || !read(j, "online", &s.online, error, "") ||
        !read(j, "installedApps", &apps, error, ""))
        return false;
    // The lower bounds differ: a video must last longer than 0 seconds, while an interstitial's
    // countdown may be 0. Both may reach 600.
    if (s.videoSeconds <= 0 || s.videoSeconds > 600 || s.interstitialSeconds < 0 ||
        s.interstitialSeconds > 600) {
        *error = "videoSeconds / interstitialSeconds: out of range";
        return false;
    }
    s.installedApps.insert(apps.begin(), apps.end());
    if (j.contains("remote") && !readRemote(j["remote"], &s, error)) return false;
    if (j.contains("device") && !readDevice(j["device"], &s, error)) return false;
    *out = std::move(s);
    return true;
}

}  // namespace host::desktop
