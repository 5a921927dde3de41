// The status reports against a real HTTP server on this machine: each report
// arrives once with its values intact, and a server that is down, slow or
// cuts the connection costs the main thread nothing (no frame over 16 ms of
// its CPU time) and is never retried.

#include <httplib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/telemetry/VEXONetworking.h"
#include "tests/support/GameFixture.h"

namespace {

using namespace std::chrono_literals;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class StatsReportsThreaded : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        server.Get(R"(/(ok|slow|cut)/rewarded_ad_status)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       const std::string mode = req.matches[1];
                       {
                           std::lock_guard<std::mutex> lock(mutex);
                           received.push_back(req);
                       }
                       if (mode == "slow") std::this_thread::sleep_for(1500ms);
                       if (mode == "cut") {
                           // Promises a body and hangs up after a few bytes.
                           res.set_content_provider(1000, "text/plain",
                                                    [](size_t offset, size_t, httplib::DataSink& sink) {
                                                        if (offset == 0) sink.write("partial", 7);
                                                        return false;
                                                    });
                           return;
                       }
                       res.set_content("ok", "text/plain");
                   });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // The HTTP client's one-time set-up (loading and starting libcurl)
        // belongs to start-up, not to any report: done before measuring.
        bool warm = false;
        engine::HttpRequest first;
        first.url = "http://127.0.0.1:" + std::to_string(port) + "/warm-up";
        engine::HttpClient::getInstance()->send(first, [&](const engine::HttpResponse&) { warm = true; });
        for (int i = 0; i < 400 && !warm; ++i) {
            director->stepFrame(1.0 / 60.0);
            std::this_thread::sleep_for(5ms);
        }
        GameApplication::sharedApplication()->deviceUuid = "dev 1";  // the space is dropped
        GameApplication::sharedApplication()->appVersion = 1.25f;
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        server.stop();
        if (serverThread.joinable()) serverThread.join();
        GameTest::TearDown();
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }
    // Three reports to `base`, then frames until `arrived` of them reached the
    // server (or 4 s pass), then 1.5 s more; answers the most main-thread CPU
    // time one call or frame took.
    double sendThree(const std::string& base, size_t arrived) {
        Config::sharedManager()->statsBaseUrl = base;
        double worst = 0;
        for (const char* source : {"Revive", "Re vive&c1=999", "PGBoard"}) {
            const double t0 = threadCpuMs();
            VEXONetworking::getInstance()->sendUserAdStatus(0, 0, 0, 1, 0, 0, 0, source);
            worst = std::max(worst, threadCpuMs() - t0);
        }
        auto frameFor = [&](auto until, auto done) {
            while (std::chrono::steady_clock::now() < until && !done()) {
                const double t0 = threadCpuMs();
                director->stepFrame(1.0 / 60.0);
                worst = std::max(worst, threadCpuMs() - t0);
                std::this_thread::sleep_for(2ms);
            }
        };
        frameFor(std::chrono::steady_clock::now() + 4s, [&] { return count() >= arrived; });
        // A retry would show up here; the slow replies come back meanwhile.
        frameFor(std::chrono::steady_clock::now() + 1800ms, [] { return false; });
        return worst;
    }
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    std::mutex mutex;
    std::vector<httplib::Request> received;
};

TEST_F(StatsReportsThreaded, ReportsArriveOnceWithTheirValues) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/ok/";
    EXPECT_LT(sendThree(base, 3), 16.0);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 3u);
    // Transfers run side by side: find the one with the hostile source.
    auto it = std::find_if(received.begin(), received.end(), [](const httplib::Request& q) {
        return q.get_param_value("adshow_source").find('&') != std::string::npos;
    });
    ASSERT_NE(it, received.end());
    const httplib::Request& r = *it;
    EXPECT_EQ(r.path, "/ok/rewarded_ad_status");
    EXPECT_EQ(r.get_param_value("udid"), "dev1");
    EXPECT_EQ(r.get_param_value("ad_show"), "1");
    // The hostile source arrives as one value; it adds no parameter of its own.
    EXPECT_EQ(r.get_param_value("adshow_source"), "Revive&c1=999");
    EXPECT_EQ(r.get_param_value_count("c1"), 1u);
    EXPECT_EQ(r.get_param_value("c1"), "0");
    EXPECT_EQ(r.get_param_value("appversion"), "1.25");
}

TEST_F(StatsReportsThreaded, ServerDownSlowOrCuttingCostsNothingAndIsNotRetried) {
    struct Case {
        const char* name;
        std::string path;
        size_t arrived;
    } cases[] = {{"slow", "/slow/", 3}, {"cut", "/cut/", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.clear();
        }
        EXPECT_LT(sendThree("http://127.0.0.1:" + std::to_string(port) + c.path, c.arrived), 16.0);
        EXPECT_EQ(count(), 3u);  // each once: nothing retried
    }
    // Down: nobody listens any more.
    std::atomic<int> started{0};
    engine::HttpClient::setRequestObserver([&](const std::string&) { ++started; });
    server.stop();
    serverThread.join();
    EXPECT_LT(sendThree("http://127.0.0.1:" + std::to_string(port) + "/ok/", 0), 16.0);
    engine::HttpClient::setRequestObserver(nullptr);
    EXPECT_EQ(started.load(), 3);  // three reports, three requests
}

TEST_F(StatsReportsThreaded, AServerOutOfReachIsLoggedOnceASessionAndCountedAfterThat) {
    struct Line {
        engine::LogLevel level;
        std::string tag, message;
    };
    std::mutex linesMutex;
    std::vector<Line> lines;
    engine::log::setSink([&](engine::LogLevel level, const std::string& tag, const std::string& message) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back({level, tag, message});
    });
    server.stop();
    serverThread.join();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/ok/";
    sendThree(base, 0);
    sendThree(base, 0);
    EXPECT_EQ(VEXONetworking::failedReportCount(), 6);
    engine::HttpClient::destroyInstance();  // no worker left to log
    engine::log::reset();
    int told = 0;
    for (const Line& l : lines) {
        SCOPED_TRACE(l.tag + ": " + l.message);
        // The address (with the device id) is not written out for each report.
        EXPECT_EQ(l.message.find("udid="), std::string::npos);
        if (l.message.find("rewarded_ad_status") == std::string::npos) continue;
        ++told;
        EXPECT_EQ(l.level, engine::LogLevel::Info);
    }
    EXPECT_EQ(told, 1);
}

}  // namespace

namespace {

// What the reports carry when the version or the clock is out of the
// ordinary: a version that is no finite number is 0, and the session age is
// the seconds since the start even past 2^31 seconds, where the 32-bit stored
// start has wrapped.
TEST(StatsReportValues, OddVersionsAndLateClocksGiveSoundValues) {
    EXPECT_EQ(VEXONetworking::formatVersion(std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(VEXONetworking::formatVersion(std::numeric_limits<float>::infinity()), "0");
    EXPECT_EQ(VEXONetworking::formatVersion(-std::numeric_limits<float>::infinity()), "0");
    EXPECT_EQ(VEXONetworking::formatVersion(std::strtof("nan", nullptr)), "0");
    EXPECT_EQ(VEXONetworking::formatVersion(1.25f), "1.25");

    VEXONetworking::Inputs in;
    in.appVersion = std::strtof("inf", nullptr);
    const int none[7] = {};
    const std::string q = VEXONetworking::rewardedAdQuery(0, none, "0", in);
    EXPECT_NE(q.find("&os_version=0&appversion=0&"), std::string::npos) << q;
    const int promo[6] = {};
    EXPECT_NE(VEXONetworking::crossPromoQuery(0, promo, "0", in).find("&os_version=0&appversion=0&"),
              std::string::npos);

    const int64_t late = (int64_t(1) << 31) + 1000;  // past 2038
    struct Case {
        int64_t now;
        int64_t start;  // as the clock gave it; stored in 32 bits
        int64_t age;
    } cases[] = {
        {1'700'000'100, 1'700'000'000, 100},
        {late, late - 10, 10},
        {late, (int64_t(1) << 31) - 5, 1005},  // started before 2^31, asked after
        {(int64_t(1) << 32) + 7, (int64_t(1) << 32) - 3, 10},
        {1'700'000'000, 1'700'000'050, 0},  // a start after now: the clock was set back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        const int stored = static_cast<int>(static_cast<uint32_t>(c.start));
        EXPECT_EQ(VEXONetworking::sessionAge(c.now, stored), c.age);
    }
    EXPECT_EQ(VEXONetworking::sessionAge(1'700'000'000, 0), 1'700'000'000);  // no start stored
}

}  // namespace
