#include "stats-server/ReportStore.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <variant>

#include "stats-server/HttpServer.h"

namespace stats {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kRewarded = "rewarded_ad_status";
constexpr const char* kPromotion = "cross_promo_ad_status";

enum class Type { Text, Integer, Flag, Number };

struct Key {
    const char* name;
    Type type;
};

// The keys of each report kind: fixed ones, then the one source key and the
// one time key chosen by the first flag set.
struct Kind {
    std::vector<Key> fixed;
    std::set<std::string> sourceKeys;
    std::set<std::string> timeKeys;
};

const Kind& rewardedKind() {
    static const Kind k{{{"udid", Type::Text},
                         {"adid", Type::Integer},
                         {"total_session", Type::Integer},
                         {"total_ad_show", Type::Integer},
                         {"request_sent", Type::Flag},
                         {"adload_complete", Type::Flag},
                         {"adload_failed", Type::Flag},
                         {"ad_show", Type::Flag},
                         {"ad_cross", Type::Flag},
                         {"ad_click", Type::Flag},
                         {"adshow_complete", Type::Flag},
                         {"country", Type::Text},
                         {"os_version", Type::Number},
                         {"appversion", Type::Number},
                         {"user_bucks", Type::Integer},
                         {"user_coins", Type::Integer},
                         {"user_foods", Type::Integer},
                         {"user_level", Type::Integer},
                         {"c1", Type::Integer}},
                        {"adrequest_source", "adshow_source", "0"},
                        {"request_sent_timestamp", "adload_complete_timestamp", "ad_show_timestamp",
                         "ad_cross_timestamp", "ad_click_timestamp", "adshow_complete_timestamp"}};
    return k;
}

const Kind& promotionKind() {
    static const Kind k{{{"udid", Type::Text},
                         {"adid", Type::Integer},
                         {"total_session", Type::Integer},
                         {"total_ad_show", Type::Integer},
                         {"ad_start", Type::Flag},
                         {"ad_closed", Type::Flag},
                         {"adshow_complete", Type::Flag},
                         {"install_clicked", Type::Flag},
                         {"store_open", Type::Flag},
                         {"game_open", Type::Flag},
                         {"country", Type::Text},
                         {"language", Type::Text},
                         {"os_version", Type::Number},
                         {"appversion", Type::Number},
                         {"user_bucks", Type::Integer},
                         {"user_coins", Type::Integer},
                         {"user_foods", Type::Integer},
                         {"user_level", Type::Integer}},
                        {"ad_start_source", "adshow_complete_source", "0"},
                        {"ad_start_timestamp", "ad_closed_timestamp", "adshow_complete_timestamp",
                         "install_clicked_timestamp"}};
    return k;
}

// Every column of the table after the id, in order.
const std::vector<std::string>& columns() {
    static const std::vector<std::string> c = {"received",
                                               "kind",
                                               "path",
                                               "udid",
                                               "adid",
                                               "total_session",
                                               "total_ad_show",
                                               "request_sent",
                                               "adload_complete",
                                               "adload_failed",
                                               "ad_show",
                                               "ad_cross",
                                               "ad_click",
                                               "adshow_complete",
                                               "ad_start",
                                               "ad_closed",
                                               "install_clicked",
                                               "store_open",
                                               "game_open",
                                               "country",
                                               "language",
                                               "source_key",
                                               "source",
                                               "os_version",
                                               "appversion",
                                               "user_bucks",
                                               "user_coins",
                                               "user_foods",
                                               "user_level",
                                               "time_key",
                                               "session_age",
                                               "c1",
                                               "malformed"};
    return c;
}

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY,
  received REAL NOT NULL,      -- seconds since the epoch, when it arrived
  kind TEXT NOT NULL,          -- rewarded_ad_status, cross_promo_ad_status, or the path's last part
  path TEXT NOT NULL,
  udid TEXT, adid INTEGER, total_session INTEGER, total_ad_show INTEGER,
  request_sent INTEGER, adload_complete INTEGER, adload_failed INTEGER, ad_show INTEGER,
  ad_cross INTEGER, ad_click INTEGER, adshow_complete INTEGER,
  ad_start INTEGER, ad_closed INTEGER, install_clicked INTEGER, store_open INTEGER, game_open INTEGER,
  country TEXT, language TEXT, source_key TEXT, source TEXT,
  os_version TEXT, appversion TEXT,
  user_bucks INTEGER, user_coins INTEGER, user_foods INTEGER, user_level INTEGER,
  time_key TEXT, session_age INTEGER,   -- the report's time key and its value
  c1 INTEGER,
  malformed TEXT               -- what did not parse; NULL when the report is sound
);
-- The report as it came, beside its row (kept apart so that counting reads
-- only the short parsed columns).
CREATE TABLE IF NOT EXISTS report_queries (
  id INTEGER PRIMARY KEY REFERENCES reports(id),
  query TEXT NOT NULL,         -- as received
  params TEXT NOT NULL         -- JSON: [[key, value], ...] decoded, in order
);
CREATE INDEX IF NOT EXISTS reports_received ON reports(received);
CREATE INDEX IF NOT EXISTS reports_udid_session ON reports(udid, total_session);
)";

using Value = std::variant<std::monostate, long long, double, std::string>;

bool parseInteger(const std::string& text, long long& out) {
    if (text.empty() || text.size() > 19) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0;
}

bool parseNumber(const std::string& text, double& out) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

// The report's row, column by column, and what was wrong with it.
struct Row {
    std::map<std::string, Value> values;
    std::vector<std::string> problems;

    void problem(std::string text) {
        if (problems.size() < 8)
            problems.push_back(std::move(text));
        else if (problems.size() == 8)
            problems.push_back("...");
    }
};

std::string shortened(const std::string& s) { return s.size() > 64 ? s.substr(0, 64) + "..." : s; }

void parseValue(Row& row, const std::string& column, const std::string& key, Type type,
                const std::string& value) {
    long long n = 0;
    double d = 0;
    switch (type) {
        case Type::Text:
            row.values[column] = value;
            break;
        case Type::Integer:
            if (parseInteger(value, n))
                row.values[column] = n;
            else
                row.problem(shortened(key) + " is not a number");
            break;
        case Type::Flag:
            if (parseInteger(value, n) && (n == 0 || n == 1))
                row.values[column] = n;
            else
                row.problem(shortened(key) + " is not 0 or 1");
            break;
        case Type::Number:
            if (parseNumber(value, d))
                row.values[column] = value;
            else
                row.problem(shortened(key) + " is not a number");
            break;
    }
}

Row parseReport(const Report& report) {
    Row row;
    row.values["received"] = report.received;
    row.values["kind"] = report.kind;
    row.values["path"] = report.path;
    if (report.truncated) row.problem("truncated (longer than the server reads)");

    const Kind* kind = report.kind == kRewarded    ? &rewardedKind()
                       : report.kind == kPromotion ? &promotionKind()
                                                   : nullptr;
    if (!kind) {
        row.problem("unknown report " + shortened(report.kind));
        for (const auto& [k, v] : report.params) {
            if (k == "udid" && !row.values.count("udid")) row.values["udid"] = v;
            if (k == "adid" && !row.values.count("adid")) parseValue(row, "adid", k, Type::Integer, v);
        }
    } else {
        std::set<std::string> seen;
        bool source = false, time = false;
        for (const auto& [k, v] : report.params) {
            const Key* fixed = nullptr;
            for (const Key& key : kind->fixed)
                if (k == key.name) fixed = &key;
            if (fixed) {
                if (!seen.insert(k).second) {
                    row.problem(k + " given twice");
                    continue;
                }
                parseValue(row, k, k, fixed->type, v);
            } else if (kind->sourceKeys.count(k)) {
                if (source) {
                    row.problem("a second source key " + k);
                    continue;
                }
                source = true;
                row.values["source_key"] = k;
                row.values["source"] = v;
            } else if (kind->timeKeys.count(k)) {
                if (time) {
                    row.problem("a second time key " + k);
                    continue;
                }
                time = true;
                row.values["time_key"] = k;
                parseValue(row, "session_age", k, Type::Integer, v);
            } else {
                row.problem("unknown key " + shortened(k));
            }
        }
        if (!report.truncated) {
            for (const Key& key : kind->fixed)
                if (!seen.count(key.name)) row.problem(std::string("missing ") + key.name);
            if (!source) row.problem("missing the source key");
            if (!time) row.problem("missing the time key");
        }
    }
    if (!row.problems.empty()) {
        std::string text;
        for (const auto& p : row.problems) text += (text.empty() ? "" : "; ") + p;
        row.values["malformed"] = text;
    }
    return row;
}

// A prepared statement, finalized on scope exit.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    ~Statement() { sqlite3_finalize(s); }
};

// The rows a summary counts: its window and device, as SQL over table alias r
// with named parameters (:since, :udid), never the text itself.
struct Filter {
    std::string where;
    double since = 0;
    std::string udid;
    bool hasSince = false, hasUdid = false;

    void bind(sqlite3_stmt* s) const {
        if (hasSince) sqlite3_bind_double(s, sqlite3_bind_parameter_index(s, ":since"), since);
        if (hasUdid)
            sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":udid"), udid.c_str(),
                              static_cast<int>(udid.size()), SQLITE_TRANSIENT);
    }
};

Json columnValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(s, i);
        case SQLITE_FLOAT:
            return sqlite3_column_double(s, i);
        case SQLITE_TEXT:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
        default:
            return nullptr;
    }
}

void forEachRow(sqlite3* db, const std::string& sql, const Filter& filter,
                const std::function<void(sqlite3_stmt*)>& each,
                const std::function<void(sqlite3_stmt*)>& extraBind = {}) {
    Statement st(db, sql);
    if (!st.s) throw std::runtime_error(sqlite3_errmsg(db));
    filter.bind(st.s);
    if (extraBind) extraBind(st.s);
    while (sqlite3_step(st.s) == SQLITE_ROW) each(st.s);
}

long long nice(double seconds) {
    static const long long steps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                      600, 900, 1800, 3600, 7200, 21600, 43200, 86400};
    for (long long s : steps)
        if (s >= seconds) return s;
    return static_cast<long long>(std::ceil(seconds / 86400)) * 86400;
}

const char* kNetworkCase =
    "CASE WHEN c1 BETWEEN 101 AND 200 THEN 1 WHEN c1 BETWEEN 201 AND 300 THEN 2 "
    "WHEN c1 BETWEEN 301 AND 400 THEN 3 WHEN c1 BETWEEN 401 AND 500 THEN 4 ELSE 0 END";

const char* networkName(int n) {
    switch (n) {
        case 1:
            return "1xx Facebook Audience Network rewarded";
        case 2:
            return "2xx AdMob rewarded";
        case 3:
            return "3xx Facebook Audience Network interstitial";
        case 4:
            return "4xx AdMob interstitial";
        default:
            return "other codes (no ad id)";
    }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> out;
    auto decode = [](std::string s) {
        for (char& c : s)
            if (c == '+') c = ' ';
        return percentDecode(s);
    };
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        const std::string piece = query.substr(pos, amp - pos);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            std::string key = decode(piece.substr(0, eq));
            std::string value = eq == std::string::npos ? std::string() : decode(piece.substr(eq + 1));
            if (!key.empty()) out.emplace_back(std::move(key), std::move(value));
        }
        pos = amp + 1;
    }
    return out;
}

bool parseWindow(const std::string& text, double now, Window& out) {
    out = Window();
    if (text.empty() || text == "all") return true;
    if (text == "session") {
        out.kind = Window::Session;
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (!end || *end || !std::isfinite(v) || text.size() > 32) return false;
    out.kind = Window::Since;
    out.since = v < 0 ? now + v : v;
    return true;
}

std::string networkOfCode(long long code) {
    if (code == 0) return "no code yet, or the order exhausted";
    const int n = code >= 101 && code <= 200   ? 1
                  : code >= 201 && code <= 300 ? 2
                  : code >= 301 && code <= 400 ? 3
                  : code >= 401 && code <= 500 ? 4
                                               : 0;
    return networkName(n);
}

ReportStore::~ReportStore() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(insertQuery_);
    if (db_) sqlite3_close(db_);
}

bool ReportStore::open(const std::string& file, std::string& error) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    char* message = nullptr;
    // A write-ahead log: each report is one short transaction, readable by
    // another process (sqlite3 FILE) while the server runs.
    const std::string setup =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;") +
        kSchema;
    if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    std::string names, marks;
    for (const auto& c : columns()) {
        names += (names.empty() ? "" : ",") + c;
        marks += (marks.empty() ? "?" : ",?");
    }
    const std::string sql = "INSERT INTO reports(" + names + ") VALUES(" + marks + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "INSERT INTO report_queries(id, query, params) VALUES(?, ?, ?)", -1,
                           &insertQuery_, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool ReportStore::add(const Report& report, std::string& error) {
    const Row row = parseReport(report);
    Json params = Json::array();
    for (const auto& [k, v] : report.params) params.push_back(Json::array({k, v}));
    const std::string paramsText = params.dump(-1, ' ', false, Json::error_handler_t::replace);

    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    int i = 1;
    for (const auto& c : columns()) {
        auto it = row.values.find(c);
        if (it != row.values.end()) {
            const Value& v = it->second;
            if (auto n = std::get_if<long long>(&v))
                sqlite3_bind_int64(insert_, i, *n);
            else if (auto d = std::get_if<double>(&v))
                sqlite3_bind_double(insert_, i, *d);
            else if (auto s = std::get_if<std::string>(&v))
                sqlite3_bind_text(insert_, i, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        }
        ++i;
    }
    bool ok = sqlite3_step(insert_) == SQLITE_DONE;
    if (ok) {
        sqlite3_reset(insertQuery_);
        sqlite3_bind_int64(insertQuery_, 1, sqlite3_last_insert_rowid(db_));
        sqlite3_bind_text(insertQuery_, 2, report.query.c_str(), static_cast<int>(report.query.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insertQuery_, 3, paramsText.c_str(), static_cast<int>(paramsText.size()),
                          SQLITE_TRANSIENT);
        ok = sqlite3_step(insertQuery_) == SQLITE_DONE;
    }
    if (!ok) error = sqlite3_errmsg(db_);
    sqlite3_reset(insert_);
    sqlite3_reset(insertQuery_);
    sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

Json ReportStore::summary(const Window& window, const std::string& udid, double now) const {
    Filter f;
    f.where = "1";
    if (window.kind == Window::Since) {
        f.where += " AND r.received >= :since";
        f.since = window.since;
        f.hasSince = true;
    } else if (window.kind == Window::Session) {
        f.where +=
            " AND r.total_session = (SELECT MAX(s.total_session) FROM reports s WHERE s.udid IS r.udid)";
    }
    if (!udid.empty()) {
        f.where += " AND r.udid = :udid";
        f.udid = udid;
        f.hasUdid = true;
    }
    const std::string rewarded = " FROM reports r WHERE r.kind = 'rewarded_ad_status' AND " + f.where;
    auto one = [](const char* column) { return std::string("SUM(IFNULL(") + column + ",0)=1)"; };

    Json out;
    out["now"] = now;
    out["window"] = window.kind == Window::All       ? Json("all")
                    : window.kind == Window::Session ? Json("session")
                                                     : Json(window.since);
    out["udid"] = udid;

    Json totals;
    forEachRow(db_,
               "SELECT COUNT(*), SUM(kind='rewarded_ad_status'), SUM(kind='cross_promo_ad_status'), "
               "SUM(malformed IS NOT NULL), MIN(received), MAX(received) FROM reports r WHERE " +
                   f.where,
               f, [&](sqlite3_stmt* s) {
                   totals["reports"] = sqlite3_column_int64(s, 0);
                   totals["rewarded"] = sqlite3_column_int64(s, 1);
                   totals["promotion"] = sqlite3_column_int64(s, 2);
                   totals["other"] =
                       sqlite3_column_int64(s, 0) - sqlite3_column_int64(s, 1) - sqlite3_column_int64(s, 2);
                   totals["malformed"] = sqlite3_column_int64(s, 3);
                   totals["first"] = columnValue(s, 4);
                   totals["last"] = columnValue(s, 5);
               });
    out["totals"] = totals;

    // The rewarded waterfall, codes in the order the reports first name them.
    Json waterfall = Json::array();
    forEachRow(db_,
               "SELECT c1, MIN(id) AS first, " + one("request_sent") + "," + one("adload_complete") + "," +
                   one("adload_failed") + "," + one("ad_show") + "," + one("adshow_complete") + rewarded +
                   " AND r.c1 IS NOT NULL GROUP BY c1 ORDER BY first",
               f, [&](sqlite3_stmt* s) {
                   Json code;
                   code["c1"] = columnValue(s, 0);
                   code["network"] = networkOfCode(sqlite3_column_int64(s, 0));
                   code["request_sent"] = sqlite3_column_int64(s, 2);
                   code["adload_complete"] = sqlite3_column_int64(s, 3);
                   code["adload_failed"] = sqlite3_column_int64(s, 4);
                   code["ad_show"] = sqlite3_column_int64(s, 5);
                   code["adshow_complete"] = sqlite3_column_int64(s, 6);
                   const long long loads = sqlite3_column_int64(s, 3) + sqlite3_column_int64(s, 4);
                   code["fill_rate"] = loads ? Json(static_cast<double>(sqlite3_column_int64(s, 3)) /
                                                    static_cast<double>(loads))
                                             : Json(nullptr);
                   waterfall.push_back(code);
               });
    out["waterfall"] = waterfall;

    // Loads and fills per network over time, in at most about 60 steps.
    double start = window.kind == Window::Since ? window.since : now;
    if (window.kind != Window::Since && totals["first"].is_number()) start = totals["first"].get<double>();
    const double end = std::max(now, totals["last"].is_number() ? totals["last"].get<double>() : now);
    const long long step = nice(std::max(1.0, (end - start) / 60));
    const long long origin = static_cast<long long>(std::floor(start / step)) * step;
    const long long buckets = static_cast<long long>(std::floor((end - origin) / step)) + 1;
    Json times = Json::array();
    for (long long b = 0; b < buckets; ++b) times.push_back(origin + b * step);
    std::map<int, std::pair<std::vector<long long>, std::vector<long long>>> series;
    forEachRow(
        db_,
        std::string("SELECT CAST((received - :origin) / :step AS INTEGER) AS b, ") + kNetworkCase +
            " AS net, " + one("adload_complete") + ", " + one("adload_complete") + " + " +
            one("adload_failed") + rewarded +
            " AND (r.adload_complete = 1 OR r.adload_failed = 1) GROUP BY b, net",
        f,
        [&](sqlite3_stmt* s) {
            const long long b = sqlite3_column_int64(s, 0);
            if (b < 0 || b >= buckets) return;
            auto& [fills, loads] = series[sqlite3_column_int(s, 1)];
            if (fills.empty()) {
                fills.assign(static_cast<std::size_t>(buckets), 0);
                loads.assign(static_cast<std::size_t>(buckets), 0);
            }
            fills[static_cast<std::size_t>(b)] += sqlite3_column_int64(s, 2);
            loads[static_cast<std::size_t>(b)] += sqlite3_column_int64(s, 3);
        },
        [&](sqlite3_stmt* s) {
            sqlite3_bind_double(s, sqlite3_bind_parameter_index(s, ":origin"), static_cast<double>(origin));
            sqlite3_bind_double(s, sqlite3_bind_parameter_index(s, ":step"), static_cast<double>(step));
        });
    Json networks = Json::array();
    for (const auto& [net, fl] : series)
        networks.push_back({{"network", networkName(net)}, {"loads", fl.second}, {"fills", fl.first}});
    out["timeline"] = {{"step", step}, {"times", times}, {"networks", networks}};

    // The offers: shows and completed shows per source of the video.
    Json offers = Json::array();
    forEachRow(db_,
               "SELECT IFNULL(source, ''), " + one("ad_show") + "," + one("adshow_complete") + rewarded +
                   " AND (r.ad_show = 1 OR r.adshow_complete = 1) GROUP BY 1 ORDER BY 1",
               f, [&](sqlite3_stmt* s) {
                   const long long shows = sqlite3_column_int64(s, 1), done = sqlite3_column_int64(s, 2);
                   offers.push_back(
                       {{"source", columnValue(s, 0)},
                        {"ad_show", shows},
                        {"adshow_complete", done},
                        {"completion", shows ? Json(static_cast<double>(done) / static_cast<double>(shows))
                                             : Json(nullptr)}});
               });
    out["offers"] = offers;

    // Promotion per promoted game (its source).
    Json promotion = Json::array();
    forEachRow(db_,
               "SELECT IFNULL(source, ''), COUNT(*), " + one("ad_start") + "," + one("ad_closed") + "," +
                   one("adshow_complete") + "," + one("install_clicked") + "," + one("store_open") + "," +
                   one("game_open") + " FROM reports r WHERE r.kind = 'cross_promo_ad_status' AND " +
                   f.where + " GROUP BY 1 ORDER BY 1",
               f, [&](sqlite3_stmt* s) {
                   promotion.push_back({{"source", columnValue(s, 0)},
                                        {"reports", sqlite3_column_int64(s, 1)},
                                        {"ad_start", sqlite3_column_int64(s, 2)},
                                        {"ad_closed", sqlite3_column_int64(s, 3)},
                                        {"adshow_complete", sqlite3_column_int64(s, 4)},
                                        {"install_clicked", sqlite3_column_int64(s, 5)},
                                        {"store_open", sqlite3_column_int64(s, 6)},
                                        {"game_open", sqlite3_column_int64(s, 7)}});
               });
    out["promotion"] = promotion;

    Json malformed = Json::array();
    forEachRow(db_,
               "SELECT id, received, kind, substr(path, 1, 120), malformed FROM reports r WHERE "
               "r.malformed IS NOT NULL AND " +
                   f.where + " ORDER BY id DESC LIMIT 10",
               f, [&](sqlite3_stmt* s) {
                   malformed.push_back({{"id", sqlite3_column_int64(s, 0)},
                                        {"received", sqlite3_column_double(s, 1)},
                                        {"kind", columnValue(s, 2)},
                                        {"path", columnValue(s, 3)},
                                        {"problems", columnValue(s, 4)}});
               });
    out["malformed"] = malformed;

    // Every device the store knows, whatever the filter (the page's choice).
    Json devices = Json::array();
    forEachRow(db_,
               "SELECT udid, COUNT(*), MAX(received) FROM reports GROUP BY udid ORDER BY 3 DESC LIMIT 100",
               Filter(), [&](sqlite3_stmt* s) {
                   devices.push_back({{"udid", columnValue(s, 0)},
                                      {"reports", sqlite3_column_int64(s, 1)},
                                      {"last", sqlite3_column_double(s, 2)}});
               });
    out["devices"] = devices;
    return out;
}

}  // namespace stats
