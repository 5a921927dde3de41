#include "game/telemetry/VEXONetworking.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/UserDefault.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"

namespace {

engine::RefPtr<VEXONetworking> gInstance;

constexpr const char* kTag = "stats";

// The time key and the source key of a report, picked by its first flag equal to 1.
struct Keys {
    const char* time;
    const char* source;
};

}  // namespace

VEXONetworking* VEXONetworking::getInstance() {
    if (!gInstance) gInstance = engine::RefPtr<VEXONetworking>(new VEXONetworking());
    return gInstance.get();
}

void VEXONetworking::destroyInstance() {
    gInstance.reset();
    failedReports = 0;  // a new session
}

std::string VEXONetworking::encodeValue(const std::string& value) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (c == ' ') continue;  // the server has always seen values without spaces
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string VEXONetworking::formatVersion(float version) {
    // A version that is not a number ("nan", "inf" read from the host) is
    // reported as 0, the value of a version that cannot be read at all.
    if (!std::isfinite(version)) version = 0;
    std::ostringstream s;
    s << version;  // default float formatting: 6 significant digits, no trailing zeros
    return s.str();
}

int64_t VEXONetworking::sessionAge(int64_t now, int storedStart) {
    if (storedStart == 0) return now;  // no session start stored
    // The start is stored in 32 bits: past 2^31 seconds it comes back as the
    // clock's low 32 bits. The age is counted in those bits too, so it stays
    // the seconds since the start whatever the clock says; a start after now
    // (the clock set back) gives 0.
    const uint32_t age =
        static_cast<uint32_t>(static_cast<uint64_t>(now)) - static_cast<uint32_t>(storedStart);
    return age < (uint32_t(1) << 31) ? static_cast<int64_t>(age) : 0;
}

VEXONetworking::Inputs VEXONetworking::currentInputs() const {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    GameApplication* app = GameApplication::sharedApplication();
    Inputs in;
    in.sessionsPlayed = store->getIntegerForKey(res::kNumberOfSessionPlayed, 0);
    in.sessionAge = sessionAge(app->getTime(), store->getIntegerForKey(res::kSessionStartTimeStamp, 0));
    in.appVersion = app->appVersion;
    in.currentAdCode = currentAdCode;
    return in;
}

namespace {

// What tells one kind of report from the other: its flags in the order the
// server reads them, the time and source keys named by the first flag equal
// to 1 (of the first `keyCount` flags; with none, the first flag's time key
// and the source key "0"), what stands between "country=0&" and the source,
// and whether the ad code ends the query.
struct ReportShape {
    const char* const* flagNames;
    int flagCount;
    const Keys* keys;
    int keyCount;
    const char* afterCountry;
    bool withAdCode;
};

constexpr const char* kRewardedFlags[7] = {"request_sent", "adload_complete", "adload_failed",  "ad_show",
                                           "ad_cross",     "ad_click",        "adshow_complete"};
constexpr Keys kRewardedKeys[7] = {
    {"request_sent_timestamp", "adrequest_source"},
    {"adload_complete_timestamp", "0"},
    {"adload_complete_timestamp", "0"},  // a failed load uses the key of a completed one
    {"ad_show_timestamp", "adshow_source"},
    {"ad_cross_timestamp", "0"},
    {"ad_click_timestamp", "0"},
    {"adshow_complete_timestamp", "0"},
};
constexpr ReportShape kRewarded{kRewardedFlags, 7, kRewardedKeys, 7, "", true};

constexpr const char* kCrossPromoFlags[6] = {"ad_start",        "ad_closed",  "adshow_complete",
                                             "install_clicked", "store_open", "game_open"};
constexpr Keys kCrossPromoKeys[4] = {
    {"ad_start_timestamp", "ad_start_source"},
    {"ad_closed_timestamp", "0"},
    {"adshow_complete_timestamp", "adshow_complete_source"},
    {"install_clicked_timestamp", "0"},
};
constexpr ReportShape kCrossPromo{kCrossPromoFlags, 6, kCrossPromoKeys, 4, "language=0&", false};

std::string reportQuery(const ReportShape& shape, int showCount, const int flags[], const std::string& source,
                        const VEXONetworking::Inputs& in) {
    Keys keys{shape.keys[0].time, "0"};
    for (int i = 0; i < shape.keyCount; ++i) {
        if (flags[i] == 1) {
            keys = shape.keys[i];
            break;
        }
    }
    std::ostringstream q;
    q << "total_session=" << in.sessionsPlayed << "&total_ad_show=" << showCount;
    for (int i = 0; i < shape.flagCount; ++i) q << "&" << shape.flagNames[i] << "=" << flags[i];
    const std::string version = VEXONetworking::encodeValue(VEXONetworking::formatVersion(in.appVersion));
    q << "&country=0&" << shape.afterCountry << keys.source << "=" << VEXONetworking::encodeValue(source)
      << "&os_version=" << version << "&appversion=" << version
      << "&user_bucks=0&user_coins=0&user_foods=0&user_level=0&" << keys.time << "=" << in.sessionAge;
    if (shape.withAdCode) q << "&c1=" << in.currentAdCode;
    return q.str();
}

}  // namespace

std::string VEXONetworking::rewardedAdQuery(int adRequestCount, const int flags[7], const std::string& source,
                                            const Inputs& in) {
    return reportQuery(kRewarded, adRequestCount, flags, source, in);
}

std::string VEXONetworking::crossPromoQuery(int crossPromoShowCount, const int flags[6],
                                            const std::string& source, const Inputs& in) {
    return reportQuery(kCrossPromo, crossPromoShowCount, flags, source, in);
}

std::string VEXONetworking::reportAddress(const std::string& base, const std::string& report,
                                          const std::string& udid, int adid, const std::string& query) {
    if (udid == "0" || udid.empty()) return {};  // no device id
    std::string cleaned;
    cleaned.reserve(query.size());
    for (char c : query) {
        if (c != ' ') cleaned += c;
    }
    return base + report + "?udid=" + encodeValue(udid) + "&adid=" + std::to_string(adid) + "&" + cleaned;
}

// The reports on their way (main thread only: sends and replies both run there).
struct VEXONetworking::Queue {
    size_t inFlight = 0;
    size_t dropped = 0;
    std::deque<engine::HttpRequest> waiting;

    static void start(const std::shared_ptr<Queue>& q, engine::HttpRequest request) {
        q->inFlight += 1;
        // The reply is not read: whatever happened, the report is done with,
        // and the next waiting one goes out.
        engine::HttpClient::getInstance()->send(std::move(request), [q](const engine::HttpResponse& reply) {
            if (!reply.succeeded) noteFailedReport(reply.tag, reply.error);
            if (q->inFlight > 0) q->inFlight -= 1;
            if (!q->waiting.empty() && q->inFlight < kMaxReportsInFlight) {
                engine::HttpRequest next = std::move(q->waiting.front());
                q->waiting.pop_front();
                start(q, std::move(next));
            }
        });
    }
};

VEXONetworking::VEXONetworking() : _queue(std::make_shared<Queue>()) {}

size_t VEXONetworking::reportsInFlight() const { return _queue->inFlight; }
size_t VEXONetworking::reportsWaiting() const { return _queue->waiting.size(); }
size_t VEXONetworking::reportsDropped() const { return _queue->dropped; }

void VEXONetworking::send(const std::string& report, const std::string& udid, int adid,
                          const std::string& query) {
    const std::string url = reportAddress(Config::sharedManager()->statsBaseUrl, report, udid, adid, query);
    if (url.empty()) return;  // no device id: nothing is reported
    engine::HttpRequest request;
    request.url = url;
    request.tag = report;
    request.connectTimeoutSeconds = kConnectTimeoutSeconds;
    request.totalTimeoutSeconds = kTotalTimeoutSeconds;
    request.logFailure = false;  // reported in the queue, once per session
    if (queueFull()) return;
    // A report is seen (in traces) when the game makes it, whether it leaves
    // at once or waits for one on its way to end.
    engine::HttpClient::noteRequest(request.url);
    request.noted = true;
    if (_queue->inFlight < kMaxReportsInFlight)
        Queue::start(_queue, std::move(request));
    else
        _queue->waiting.push_back(std::move(request));
}

bool VEXONetworking::queueFull() {
    Queue& q = *_queue;
    if (q.inFlight < kMaxReportsInFlight || q.waiting.size() < kMaxReportsWaiting) return false;
    q.dropped += 1;
    // One line for the first drop, then one per thousand.
    if (q.dropped % 1000 == 1)
        engine::log::warn(kTag, "%zu reports dropped: too many on their way", q.dropped);
    return true;
}

void VEXONetworking::noteFailedReport(const std::string& report, const std::string& error) {
    // A statistics server out of reach fails every report alike: the first
    // failure of the session is told, the others only counted.
    if (failedReports++ == 0)
        engine::log::info(kTag,
                          "%s dropped: %s (further failed reports this session are counted, not logged)",
                          report.c_str(), error.c_str());
}

void VEXONetworking::sendUserAdStatus(int request_sent, int adload_complete, int adload_failed, int ad_show,
                                      int ad_cross, int ad_click, int adshow_complete,
                                      const std::string& source) {
    if (queueFull()) return;  // counted as dropped, not even built
    const int flags[7] = {request_sent, adload_complete, adload_failed,  ad_show,
                          ad_cross,     ad_click,        adshow_complete};
    const std::string query = rewardedAdQuery(adRequestCount, flags, source, currentInputs());
    const int adid = engine::UserDefault::getInstance()->getIntegerForKey(res::kAdCounterKey, 0);
    sendUserAdStatusData(GameApplication::sharedApplication()->deviceUuid, adid, query);
}

void VEXONetworking::sendUserAdStatusData(const std::string& udid, int adid, const std::string& query) {
    send("rewarded_ad_status", udid, adid, query);
}

void VEXONetworking::sendUserCrossPromoAdStatus(int ad_start, int ad_closed, int adshow_complete,
                                                int install_clicked, int store_open, int game_open,
                                                const std::string& source) {
    if (queueFull()) return;
    const int flags[6] = {ad_start, ad_closed, adshow_complete, install_clicked, store_open, game_open};
    const std::string query = crossPromoQuery(crossPromoShowCount, flags, source, currentInputs());
    const int adid = engine::UserDefault::getInstance()->getIntegerForKey(res::kCrossPromoAdCounterKey, 0);
    sendUserCrossPromoAdStatusData(GameApplication::sharedApplication()->deviceUuid, adid, query);
}

void VEXONetworking::sendUserCrossPromoAdStatusData(const std::string& udid, int adid,
                                                    const std::string& query) {
    send("cross_promo_ad_status", udid, adid, query);
}
