#include "game/shell/Config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/base/Log.h"
#include "engine/network/OpenURL.h"

namespace {

Config* gInstance = nullptr;

// Placeholders in the networks' forms: the last digits name the ad code. A
// release build replaces them with its own account's ids.
constexpr const char* kAdmobPrefix = "ca-app-pub-0000000000000000/";
constexpr const char* kFbanPrefix = "000000000000000_";

std::string admobId(int code) {
    char tail[11];
    std::snprintf(tail, sizeof tail, "%010d", code);
    return std::string(kAdmobPrefix) + tail;
}

std::string fbanId(int code) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%015d", code);
    return std::string(kFbanPrefix) + tail;
}

std::string fromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    if (!Config::isAcceptableBaseUrl(value)) {
        engine::log::warn("config", "%s is not an https base address ending in \"/\"; ignored", name);
        return fallback;
    }
    engine::log::info("config", "%s taken from the environment", name);
    return value;
}

// "http://127.0.0.1", then "/" or a port of one to five digits and "/": a
// local statistics or promotion server during development.
bool isLoopbackHttp(const std::string& url) {
    static const std::string kLoopback = "http://127.0.0.1";
    if (url.compare(0, kLoopback.size(), kLoopback) != 0 || url.size() <= kLoopback.size()) return false;
    size_t i = kLoopback.size();
    if (url[i] == '/') return true;
    if (url[i] != ':') return false;
    size_t digits = 0;
    for (++i; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i) ++digits;
    return digits > 0 && digits <= 5 && i < url.size() && url[i] == '/';
}

}  // namespace

Config* Config::sharedManager() {
    if (!gInstance) gInstance = new Config();
    return gInstance;
}

void Config::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

Config::Config() {
    for (int code = 201; code <= 208; ++code) rewardedUnitIds.push_back(admobId(code));
    // Codes 104, 105, 106 and the interstitial code 301 share one placement.
    fbanRewardedPlacementIds = {fbanId(101), fbanId(102), fbanId(103), fbanId(104), fbanId(104), fbanId(104)};
    fbanInterstitialPlacementIds = {fbanId(104), fbanId(302)};
    for (int code = 401; code <= 404; ++code) admobInterstitialUnitIds.push_back(admobId(code));
    interstitial2UnitId = admobId(992);
    interstitial3UnitId = admobId(993);
    fbanInterstitial2PlacementId = fbanId(992);
    statsBaseUrl = fromEnvironment("TRIHOP_STATS_BASE_URL", "https://stats.example.invalid/trihop/");
    promoBaseUrl =
        fromEnvironment("TRIHOP_PROMO_BASE_URL", "https://promo.example.invalid/iphone/images/trihop/plist/");
    ownStoreId = "000000000";
}

bool Config::isAcceptableBaseUrl(const std::string& url) {
    // A web address as the engine reads it (a scheme, a host, no space or
    // control character), and then a server base's own rules.
    const std::optional<engine::WebAddress> address = engine::readWebAddress(url);
    if (!address) return false;
    // https everywhere, written in lower case; plain http only to this
    // machine.
    static const std::string kScheme = "https://";
    if (url.compare(0, kScheme.size(), kScheme) != 0 && !isLoopbackHttp(url)) return false;
    if (url.size() <= address->hostStart + 1) return false;
    if (url.back() != '/') return false;
    for (char c : url) {
        if (c == '\\' || c == '?' || c == '#' || c == '@') return false;
    }
    // The host and port as the HTTP library parses them: a name of letters,
    // digits, dots and hyphens (no empty label), or an IPv6 address in
    // brackets; a port from 1 to 65535.
    const std::string& authority = address->authority;
    std::string host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos || close == 1) return false;
        for (size_t i = 1; i < close; ++i) {
            const char c = authority[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
            if (port.empty()) return false;
        }
    } else {
        if (const size_t colon = authority.find(':'); colon != std::string::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty() || host.front() == '.' || host.front() == '-' ||
            host.find("..") != std::string::npos)
            return false;
        for (char c : host)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    if (!port.empty()) {
        if (port.size() > 5) return false;
        long value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return false;
    }
    return true;
}
