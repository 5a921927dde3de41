#pragma once
// Ad status reports to the statistics server: one HTTP GET per event, fire
// and forget. "rewarded_ad_status" is sent by the video-ad flow at each step
// of a video's life; "cross_promo_ad_status" when the player opens a
// promoted game.
//
// The address is Config's statsBaseUrl + "<report>?udid=" + device id +
// "&adid=" + stored counter + "&" + query. Spaces are taken out of the query
// and every value put into the address is percent-encoded (only letters,
// digits and "-._~" go as they are), so no text from outside can add a
// parameter or change the path. No device id ("0", or none read yet) sends
// nothing. The
// request goes through the engine's HTTP client (its own thread; the reply,
// ignored, comes back on the main thread): nothing waits for it, and a
// report that fails is gone (no retry).
//
// Main thread (reports read the stored settings and the ad state there).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "engine/core/Node.h"

class VEXONetworking : public engine::Node {
public:
    static VEXONetworking* getInstance();
    static void destroyInstance();  // tests

    // Rewarded-ad report; the callers set exactly one flag to 1.
    void sendUserAdStatus(int request_sent, int adload_complete, int adload_failed, int ad_show, int ad_cross,
                          int ad_click, int adshow_complete, const std::string& source);
    void sendUserAdStatusData(const std::string& udid, int adid, const std::string& query);
    // Promotion report (the promotion catalogue sends it when a promoted game
    // is opened: install_clicked with store_open or game_open).
    void sendUserCrossPromoAdStatus(int ad_start, int ad_closed, int adshow_complete, int install_clicked,
                                    int store_open, int game_open, const std::string& source);
    void sendUserCrossPromoAdStatusData(const std::string& udid, int adid, const std::string& query);

    // ---- the pieces, for tests -------------------------------------------
    struct Inputs {
        int sessionsPlayed = 0;
        int64_t sessionAge = 0;  // seconds
        float appVersion = 0;
        int currentAdCode = 0;
    };
    // The queries as the server reads them (values already encoded).
    static std::string rewardedAdQuery(int adRequestCount, const int flags[7], const std::string& source,
                                       const Inputs& in);
    static std::string crossPromoQuery(int crossPromoShowCount, const int flags[6], const std::string& source,
                                       const Inputs& in);
    // The full address of a report, or "" when it is not sent (udid "0" or empty).
    static std::string reportAddress(const std::string& base, const std::string& report,
                                     const std::string& udid, int adid, const std::string& query);
    // Percent-encoding of one value (after its spaces are dropped).
    static std::string encodeValue(const std::string& value);
    // The application version as the reports write it ("1", "1.25"; "0"
    // for one that is not a finite number).
    static std::string formatVersion(float version);
    // Seconds from the stored session start (32 bits; 0 when none) to `now`.
    static int64_t sessionAge(int64_t now, int storedStart);
    Inputs currentInputs() const;

    // Ad requests of this process (sent as "total_ad_show").
    int adRequestCount = 0;
    // Full-screen promotion ads shown (the game shows none).
    int crossPromoShowCount = 0;
    // The ad code at the search position (sent as "c1"): the orchestrator
    // keeps it equal to VEXOFirebaseManager's currentAdCode.
    int currentAdCode = 0;

    // Seconds a report may take before the HTTP client drops it.
    static constexpr long kConnectTimeoutSeconds = 5;
    static constexpr long kTotalTimeoutSeconds = 10;

    // Reports of this session that failed (the first one is logged at info
    // level, the rest only counted).
    static int failedReportCount() { return failedReports; }
    // Reports go out through a bounded queue: at most kMaxReportsInFlight
    // requests at once, at most kMaxReportsWaiting more waiting for one of
    // them to end; a report beyond that is dropped and counted (a burst of
    // events can never open a connection each).
    static constexpr size_t kMaxReportsInFlight = 8;
    static constexpr size_t kMaxReportsWaiting = 64;
    size_t reportsInFlight() const;
    size_t reportsWaiting() const;
    // Reports dropped by the queue in this process.
    size_t reportsDropped() const;

private:
    VEXONetworking();
    struct Queue;
    // True (and the report counted as dropped) when the queue has no room.
    bool queueFull();
    std::shared_ptr<Queue> _queue;  // shared with the replies still out
    void send(const std::string& report, const std::string& udid, int adid, const std::string& query);
    static void noteFailedReport(const std::string& report, const std::string& error);
    static inline int failedReports = 0;
};
