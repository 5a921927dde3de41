// trihop-stats-server: a small statistics server for development against the
// desktop host. It listens on 127.0.0.1 only, keeps every report it receives
// in SQLite (stats-server/ReportStore.h) and prints each as one JSON
// line on standard output:
//
//   {"t":1700000000.123,"report":"rewarded_ad_status","path":"/trihop/rewarded_ad_status",
//    "params":{"adid":"1","udid":"desktop-0001",...}}
//
// The first line says where it listens: {"listening":"http://127.0.0.1:PORT/trihop/"}.
// Point the game at it with TRIHOP_STATS_BASE_URL=http://127.0.0.1:PORT/trihop/.
// The same port serves a live dashboard of the reports at / and its numbers
// as JSON at /api/summary (docs/PROGRAM.md, "The statistics server").
//
//   trihop-stats-server [--port N] [--db FILE] [--chart-js FILE] [--idle-timeout SECONDS]

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "stats-server/Dashboard.h"
#include "stats-server/HttpServer.h"
#include "stats-server/ReportStore.h"

namespace {

using Json = nlohmann::ordered_json;

// Where Debian's libjs-chart.js puts the library.
constexpr const char* kChartJs = "/usr/share/javascript/chart.js/chart.min.js";
constexpr std::size_t kChartJsMax = 8 * 1024 * 1024;

stats::HttpServer* g_server = nullptr;

void stop(int) {
    if (g_server) g_server->stop();
}

double wallClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

bool readSmallFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text;
    char buf[64 * 1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kChartJsMax) return false;
    }
    out = std::move(text);
    return true;
}

// Room for as many connections as the system allows this process.
void raiseFileLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

int usage(bool asked) {
    std::fprintf(
        asked ? stdout : stderr,
        "usage: trihop-stats-server [--port N] [--db FILE] [--chart-js FILE] [--idle-timeout SECONDS]\n");
    return asked ? 0 : 2;
}

bool parseNumber(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && end != text && !*end && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8787;
    std::string db = ":memory:";
    std::string chartJsPath = kChartJs;
    stats::Limits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0;
        if (arg == "--port" && hasValue) {
            if (!parseNumber(argv[++i], 0, 65535, v) || v != static_cast<int>(v)) {
                std::fprintf(stderr, "trihop-stats-server: --port: expected 0 to 65535\n");
                return 2;
            }
            port = static_cast<int>(v);
        } else if (arg == "--db" && hasValue) {
            db = argv[++i];
        } else if (arg == "--chart-js" && hasValue) {
            chartJsPath = argv[++i];
        } else if (arg == "--idle-timeout" && hasValue) {
            if (!parseNumber(argv[++i], 0.1, 3600, v)) {
                std::fprintf(stderr, "trihop-stats-server: --idle-timeout: expected 0.1 to 3600 seconds\n");
                return 2;
            }
            limits.idleSeconds = v;
            limits.headSeconds = v;
        } else {
            return usage(arg == "--help" || arg == "-h");
        }
    }

    stats::ReportStore store;
    std::string error;
    if (!store.open(db, error)) {
        std::fprintf(stderr, "trihop-stats-server: %s: %s\n", db.c_str(), error.c_str());
        return 1;
    }
    std::string chartJs;
    const bool haveChartJs = readSmallFile(chartJsPath, chartJs);
    if (!haveChartJs)
        std::fprintf(
            stderr,
            "trihop-stats-server: no Chart.js at %s (install libjs-chart.js): the page shows tables only\n",
            chartJsPath.c_str());
    raiseFileLimit();

    const std::string page = stats::dashboardPage();
    stats::HttpServer server(limits, [&](const stats::Request& req, stats::Response& res) {
        if (req.path == "/" || req.path == "/index.html") {
            res.contentType = "text/html; charset=utf-8";
            res.body = page;
            return;
        }
        if (req.path == "/chart.js") {
            if (!haveChartJs) {
                res.status = 404;
                res.body = "Chart.js is not installed (libjs-chart.js)\n";
                return;
            }
            res.contentType = "text/javascript; charset=utf-8";
            res.cacheControl = "max-age=3600";
            res.body = chartJs;
            return;
        }
        if (req.path == "/api/summary") {
            std::string since, udid;
            for (const auto& [k, v] : stats::parseQuery(req.query)) {
                if (k == "since") since = v;
                if (k == "udid") udid = v;
            }
            const double now = wallClock();
            stats::Window window;
            res.contentType = "application/json";
            if (!stats::parseWindow(since, now, window)) {
                res.status = 400;
                res.body =
                    R"json({"error":"since: expected all, session, or seconds (negative: back from now)"})json";
                return;
            }
            res.body = store.summary(window, udid, now).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        if (req.path.rfind("/api/", 0) == 0 || req.path == "/favicon.ico") {
            res.status = 404;
            res.body = "not found\n";
            return;
        }
        // Anything else is a report.
        stats::Report report;
        report.received = wallClock();
        report.path = req.path;
        report.kind = req.path.substr(req.path.rfind('/') + 1);
        report.query = req.query;
        report.params = stats::parseQuery(req.query);
        report.truncated = req.truncated;

        Json line;
        line["t"] = report.received;
        line["report"] = report.kind;
        line["path"] = report.path;
        Json params = Json::object();
        std::map<std::string, std::string> sorted;
        for (const auto& [k, v] : report.params) sorted[k] = v;
        for (const auto& [k, v] : sorted) params[k] = v;
        line["params"] = params;
        if (report.truncated) line["truncated"] = true;
        std::puts(line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        std::fflush(stdout);

        std::string storeError;
        if (!store.add(report, storeError))
            std::fprintf(stderr, "trihop-stats-server: report not stored: %s\n", storeError.c_str());
        res.body = "ok\n";
    });
    g_server = &server;
    const int bound = server.listenLoopback(port, error);
    if (bound <= 0) {
        std::fprintf(stderr, "trihop-stats-server: cannot listen on 127.0.0.1:%d: %s\n", port, error.c_str());
        return 1;
    }
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("{\"listening\":\"http://127.0.0.1:%d/trihop/\"}\n", bound);
    std::fflush(stdout);
    server.run();
    return 0;
}
