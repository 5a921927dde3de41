// The reports the statistics server has received, in SQLite: one row per
// report with every parameter of its query parsed into its own column, the
// whole query kept beside them (report_queries), and what did not parse named in `malformed`.
// summary() answers the dashboard's numbers for a time window and a device.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace stats {

// A report as it came: its kind (the last segment of the path), the path, and
// the parameters of its query in order, decoded.
struct Report {
    std::string kind;
    std::string path;
    std::string query;  // as received
    std::vector<std::pair<std::string, std::string>> params;
    bool truncated = false;
    double received = 0;  // seconds since the epoch
};

// "a=1&b=%41" -> {{"a","1"},{"b","A"}}; '+' reads as a space, pieces without
// a key are left out.
std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& query);

// The time window of a summary.
struct Window {
    enum Kind { All, Session, Since } kind = All;
    double since = 0;  // Since: seconds since the epoch
};

// "all" / "" / "session" / seconds since the epoch / negative seconds back from
// `now`; false for anything else.
bool parseWindow(const std::string& text, double now, Window& out);

// The network and format behind an ad code, by its hundreds.
std::string networkOfCode(long long code);

class ReportStore {
public:
    ReportStore() = default;
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    // Opens (creating when needed) the store; ":memory:" keeps it in memory.
    bool open(const std::string& file, std::string& error);
    // Stores the report; false with `error` when SQLite refused it.
    bool add(const Report& report, std::string& error);
    // The dashboard's numbers (docs/PROGRAM.md, "The statistics server").
    nlohmann::ordered_json summary(const Window& window, const std::string& udid, double now) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* insertQuery_ = nullptr;
};

}  // namespace stats
