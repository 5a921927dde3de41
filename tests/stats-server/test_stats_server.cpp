// trihop-stats-server run as a process on a free loopback port: the game's
// reports from a headless session against it, bad reports, the bounds of
// its HTTP loop (idle connections, endless headers, trickled heads), ten
// thousand reports, and its page in headless Chromium.
//
// Usage: test_stats_server [gtest flags] SERVER TRIHOP SCENARIO_DIR

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramRun.h"

// Starts the statistics server as a child process for each test, talks to it over plain sockets
// and compares its HTTP answers, its output lines and the rows of its SQLite file with what was
// sent. Server owns the process, its port and its directory, and the socket helpers carry one
// request and one response at a time. For a real session, playSession() runs the game against that
// server and returns the reports found in the game's trace, which then serve as the expected
// values for the summary, the store and the page in Chromium. The program paths must be set before
// any test starts a process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// main() hands the addresses of these to the test runner; Server and playSession() read them when
// they start a process.
std::string g_server, g_trihop, g_scenarios;

// Measured on the steady clock, so a change of the system time cannot stretch or cut a time-out.
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

fs::path freshDir(const std::string& name) {
    // The process id keeps two runs at the same time apart, and the name keeps the tests of one
    // run apart.
    const fs::path dir =
        fs::temp_directory_path() / ("trihop-stats-" + name + "-" + std::to_string(getpid()));
    // A directory left by an earlier process with the same id would bring its old database along,
    // and the counts would start above zero.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Starts `program` with its output in files; the caller waits for it.
pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
            const std::vector<std::string>& extraEnv = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child only, as its descriptors 1 and 2; the test's own output
    // stays where it was.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The argument array needs writable char pointers, so the strings are copied and the pointers
    // lead into the copies, which live until the call is over.
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    // Passing an environment replaces the inherited one, so the current variables are copied first
    // and the extra ones added to them.
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) envStore.push_back(e);
    // The pointers are gathered only once envStore is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn() returns an error number and leaves pid unspecified on failure, hence the reset
    // to -1, which callers test for. It does not search PATH, so the first argument must be a
    // path; findOnPath() supplies one for Chromium.
    if (posix_spawn(&pid, store[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` at most `seconds`, then kills it; its exit code, or -1 when
// it had to be killed.
int waitFor(pid_t pid, double seconds) {
    const auto start = Clock::now();
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs and its id once it has ended,
    // which also reaps it.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (secondsSince(start) > seconds) {
            kill(pid, SIGKILL);
            // The killed child still has to be reaped, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by signal becomes 128 plus its number, as in a shell: SIGTERM, 15, gives 143, so it
    // can't be mistaken for a clean exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Room for many sockets in this process.
rlim_t raiseFileLimit() {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // A process may raise its soft limit up to the hard one without privileges.
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    // Read again because setrlimit() may have failed; the caller must plan with the limit that is
    // really in force.
    getrlimit(RLIMIT_NOFILE, &lim);
    return lim.rlim_cur;
}

int connectTo(int port, bool blocking = true) {
    const int fd = socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect normally reports EINPROGRESS; that counts as success here, and the
    // socket is returned with the handshake perhaps still under way.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    if (blocking) {
        // After 10 s without progress recv() and send() fail, so a server that stops answering
        // gives a failed reply and not a hanging test.
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
        // send() may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a connection closed by the server into an error; otherwise SIGPIPE
        // would end the whole test program.
        const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// The default value also stands for failure: get() returns it unchanged when it cannot connect or
// send.
struct Reply {
    int status = 0;  // 0: no answer
    std::string body;
};

// Reads one response (by its Content-Length) from `fd`; `pending` keeps bytes
// read past it.
Reply readReply(int fd, std::string& pending) {
    Reply r;
    char buf[64 * 1024];
    std::size_t headEnd;
    // recv() may stop anywhere, even inside the blank line, so the search runs over all bytes
    // gathered so far and not over the last piece.
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return r;
        pending.append(buf, static_cast<std::size_t>(n));
    }
    const std::string head = pending.substr(0, headEnd);
    // The status follows the nine characters of "HTTP/1.1 ": "HTTP/1.1 200 OK" gives 200.
    r.status = std::atoi(head.c_str() + 9);
    std::size_t length = 0;
    const auto cl = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: ". Without that header the length stays 0: the body is
    // empty and whatever follows the head stays in pending.
    if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 16, nullptr, 10);
    // The 4 is the blank line after the head. With a head of 100 bytes and a length of 50, reading
    // goes on until 154 bytes are there.
    while (pending.size() < headEnd + 4 + length) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            // A body cut short counts as no answer, although the status line was read.
            r.status = 0;
            return r;
        }
        pending.append(buf, static_cast<std::size_t>(n));
    }
    r.body = pending.substr(headEnd + 4, length);
    // Only this response is removed. Bytes of the next one stay for the next call, so a caller
    // that keeps its connection open must pass the same string again.
    pending.erase(0, headEnd + 4 + length);
    return r;
}

// Opens a connection of its own for each request and asks the server to close it afterwards, so
// pending can be dropped with it.
Reply get(int port, const std::string& target) {
    const int fd = connectTo(port);
    if (fd < 0) return {};
    std::string pending;
    Reply r;
    if (sendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        r = readReply(fd, pending);
    close(fd);
    return r;
}

// The query goes into the URL as it is, so a caller must percent-encode it.
json summary(int port, const std::string& query = "") {
    const Reply r = get(port, "/api/summary" + (query.empty() ? "" : "?" + query));
    EXPECT_EQ(r.status, 200) << r.body;
    // With exceptions off, a body that is not JSON gives a discarded value and the parser does not
    // throw.
    return json::parse(r.body, nullptr, false);
}

// The server on a free port, stopped (by its id) at the end.
struct Server {
    pid_t pid = -1;
    int port = 0;
    fs::path dir, db;

    // Port 0 asks for any free port, so the number is only known from the address the server
    // prints. The constructor polls the output file for it; if none appears within 20 s, port
    // stays 0, which is why each test checks it first.
    explicit Server(const std::string& name, std::vector<std::string> extra = {}) {
        dir = freshDir(name);
        db = dir / "reports.db";
        std::vector<std::string> args = {g_server, "--port", "0", "--db", db.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = spawn(args, dir / "server.out", dir / "server.err");
        const auto start = Clock::now();
        while (pid > 0 && port == 0 && secondsSince(start) < 20) {
            const std::string out = testsupport::readFile(dir / "server.out");
            const auto at = out.find("127.0.0.1:");
            // The newline shows that the line is complete; without that check a port of 48123
            // could be read as 48 from a half-written line.
            if (at != std::string::npos && out.find('\n') != std::string::npos)
                port = std::atoi(out.c_str() + at + 10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Stops the server before its directory goes, since the database in it is open until then.
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Only exit code 0 passes: a server ended by the signal itself would give 143, and one
            // that needs more than 10 s is killed and gives -1.
            if (waitFor(pid, 10) != 0) ADD_FAILURE() << "the server did not stop cleanly on SIGTERM";
        }
        fs::remove_all(dir);
    }
    // Asks waitpid() because an ended child that has not been reaped still has its process id, so
    // looking for the id alone would call it running.
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string out() const { return testsupport::readFile(dir / "server.out"); }
    std::string err() const { return testsupport::readFile(dir / "server.err"); }
    // Takes the resident memory from the process's status in /proc, where the kernel gives it in
    // KiB; -1 when the line is absent.
    long rssKiB() const {
        std::istringstream in(testsupport::readFile("/proc/" + std::to_string(pid) + "/status"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }
};

// Rows of the store, read back by SQL.
std::vector<std::map<std::string, std::string>> rows(const fs::path& db, const std::string& sql) {
    std::vector<std::map<std::string, std::string>> out;
    sqlite3* h = nullptr;
    // Opened read-only, since the server still has the database open while the tests look into it.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db;
        // SQLite usually hands out a handle even when opening fails, and that one has to be closed
        // too.
        sqlite3_close(h);
        return out;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(h);
    // After a failed prepare s is null, so the loop is skipped and the result is empty besides the
    // reported failure.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        std::map<std::string, std::string> row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const unsigned char* t = sqlite3_column_text(s, i);
            // An SQL NULL becomes the text "NULL", which the tests compare with; a column really
            // holding that text would look the same.
            row[sqlite3_column_name(s, i)] = t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        out.push_back(row);
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

// A rewarded report as the game builds it; `flag` is the one set to 1.
std::string rewardedQuery(const std::string& udid, const std::string& flag, int c1,
                          const std::string& source = "0") {
    static const char* flags[] = {"request_sent", "adload_complete", "adload_failed",  "ad_show",
                                  "ad_cross",     "ad_click",        "adshow_complete"};
    // All seven flags are written out, the chosen one as 1 and the others as 0: for "ad_show" the
    // query has ad_show=1 and ad_click=0.
    std::string q = "udid=" + udid + "&adid=1&total_session=1&total_ad_show=1";
    for (const char* f : flags) q += std::string("&") + f + "=" + (flag == f ? "1" : "0");
    // The key that carries the source depends on the event. Only requests and shows have a named
    // one here; for any other flag the key is literally "0".
    const std::string sourceKey = flag == "request_sent" ? "adrequest_source"
                                  : flag == "ad_show"    ? "adshow_source"
                                                         : "0";
    // A failed load uses the timestamp key of a completed one; other events use their own name, as
    // in ad_show_timestamp.
    const std::string timeKey = flag == "adload_failed" ? "adload_complete_timestamp" : flag + "_timestamp";
    q += "&country=0&" + sourceKey + "=" + source +
         "&os_version=1.25&appversion=1.25&user_bucks=0&user_coins=0&user_foods=0&user_level=0&" + timeKey +
         "=12&c1=" + std::to_string(c1);
    return q;
}

// The reports in a trace, as (path, query) from its http lines to the
// statistics server (the promotion catalogue's download is an http line too).
struct Sent {
    // The last part of the URL's path, such as rewarded_ad_status; the server stores the same word
    // in its kind column.
    std::string kind;
    std::map<std::string, std::string> params;
};

std::vector<Sent> sentReports(const fs::path& trace) {
    std::vector<Sent> out;
    std::istringstream in(testsupport::readFile(trace));
    for (std::string line; std::getline(in, line);) {
        // The trace is also read while the game is still writing it. A half-written last line does
        // not parse, gives a value that is no object and is skipped; the next read finds it whole.
        const json j = json::parse(line, nullptr, false);
        if (!j.is_object() || j.value("kind", "") != "http") continue;
        const std::string url = j["url"];
        const auto q = url.find('?');
        const std::string report = url.substr(0, q);
        // Matched by the end of the path, so the server's address and the prefix before the
        // report's name do not matter.
        if (!report.ends_with("/rewarded_ad_status") && !report.ends_with("/cross_promo_ad_status")) continue;
        Sent s;
        const std::string path = url.substr(0, q);
        s.kind = path.substr(path.rfind('/') + 1);
        std::istringstream parts(url.substr(q + 1));
        for (std::string p; std::getline(parts, p, '&');) {
            // Split at the first '=', so a later one stays in the value. Nothing is
            // percent-decoded.
            const auto eq = p.find('=');
            s.params[p.substr(0, eq)] = p.substr(eq + 1);
        }
        out.push_back(s);
    }
    return out;
}

// Whether the reports hold the promoted game's opening: the scenario's last
// report (what follows it, No on the quit panel, reports nothing).
bool hasGameOpen(const std::vector<Sent>& sent) {
    return std::any_of(sent.begin(), sent.end(), [](const Sent& s) {
        // count() comes before at(), which throws when the key is missing.
        return s.kind == "cross_promo_ad_status" && s.params.count("game_open") &&
               s.params.at("game_open") == "1";
    });
}

// Plays the dashboard's scenario against the server; the reports it sent.
// The scenario quits one second of the game's clock after its last report,
// which headless is a few milliseconds, and quitting drops the transfers
// still in flight: on a loaded machine the last report never left. So the
// game plays a copy that idles where the scenario quits, and is stopped (by
// its id) once the server holds every report the trace shows started.
std::vector<Sent> playSession(const Server& server) {
    const fs::path trace = server.dir / "trace.jsonl";
    std::string steps = testsupport::readFile(fs::path(g_scenarios) / "stats_dashboard.scenario");
    // The last line that starts with quit is the one to replace; everything from there to the end
    // of the text goes.
    const auto quit = steps.rfind("\nquit");
    EXPECT_NE(quit, std::string::npos) << "the scenario no longer ends by quitting";
    if (quit != std::string::npos) steps.replace(quit, std::string::npos, "\nwait 3600\n");
    const fs::path scenario = server.dir / "session.scenario";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the game is started on it.
    std::ofstream(scenario) << steps;
    const pid_t pid =
        spawn({g_trihop, "--headless", "--render", "none", "--host", "desktop", "--seed", "1", "--data",
               (server.dir / "data").string(), "--scenario", scenario.string(), "--trace", trace.string()},
              server.dir / "game.out", server.dir / "game.err",
              {"TRIHOP_STATS_BASE_URL=http://127.0.0.1:" + std::to_string(server.port) + "/trihop/"});
    // EXPECT and a return take the place of ASSERT here, since a fatal assertion can only be used
    // in a function that returns void.
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};
    // The bound only guards against a hang: the loop ends as soon as the
    // reports are in.
    std::vector<Sent> sent;
    const auto start = Clock::now();
    bool arrived = false;
    int status = 0;
    while (!arrived && secondsSince(start) < 120) {
        // If the game has ended by itself, this call has already reaped it, so the function
        // returns without reaching the kill below.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ADD_FAILURE() << "the game stopped before its reports were in (status " << status
                          << "): " << testsupport::readFile(server.dir / "game.err");
            return sentReports(trace);
        }
        sent = sentReports(trace);
        // Both conditions are needed. Equal counts alone could hold halfway through, with three
        // reports started and three stored; only the last report in the trace shows that no more
        // are to come.
        arrived = hasGameOpen(sent) && summary(server.port)["totals"]["reports"] == sent.size();
        if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The game is idling in its long wait, so it is killed outright and its exit status is not
    // checked.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(arrived) << "the server holds " << summary(server.port)["totals"]["reports"] << " of the "
                         << sent.size() << " reports started";
    // Read once more now that nobody writes the trace: a report started after the last pass would
    // be missing from the list that the tests take as their expected values.
    EXPECT_EQ(sentReports(trace).size(), sent.size()) << "a report started while the game idled";
    return sent;
}

// Counts the reports of one kind whose flag is "1"; a report without that flag is passed over.
// With a key given, its value must match too: "c1" and "201" leave only the reports for code 201.
int count(const std::vector<Sent>& sent, const std::string& kind, const std::string& flag,
          const std::string& key = "", const std::string& value = "") {
    int n = 0;
    for (const auto& s : sent) {
        if (s.kind != kind || !s.params.count(flag) || s.params.at(flag) != "1") continue;
        if (!key.empty() && (!s.params.count(key) || s.params.at(key) != value)) continue;
        ++n;
    }
    return n;
}

// The value of each report's source key (whichever key it is).
std::string sourceOf(const Sent& s) {
    // The first key present wins, and "0" is tried last. A report with none of them gives an empty
    // string.
    for (const char* k :
         {"adrequest_source", "adshow_source", "ad_start_source", "adshow_complete_source", "0"})
        if (s.params.count(k)) return s.params.at(k);
    return "";
}

TEST(StatsServerSession, SummaryMatchesTheReportsTheGameSent) {
    Server server("session");
    ASSERT_GT(server.port, 0) << server.err();
    const std::vector<Sent> sent = playSession(server);
    ASSERT_FALSE(sent.empty()) << "the scenario sent no reports";

    // There is one device and one session, so the filtered summary must still hold all reports
    // sent.
    const json s = summary(server.port, "udid=desktop-0001&since=session");
    const int rewarded = static_cast<int>(std::count_if(
        sent.begin(), sent.end(), [](const Sent& x) { return x.kind == "rewarded_ad_status"; }));
    EXPECT_EQ(s["totals"]["reports"], sent.size());
    EXPECT_EQ(s["totals"]["rewarded"], rewarded);
    EXPECT_EQ(s["totals"]["promotion"], sent.size() - rewarded);
    EXPECT_EQ(s["totals"]["malformed"], 0) << s["malformed"].dump();

    // The waterfall: every code, every event, as counted from the trace.
    std::vector<std::string> order;
    // Collects the codes in the order of their first use, which is also the order expected of the
    // summary's rows: row i has to carry order[i].
    for (const auto& x : sent)
        if (x.kind == "rewarded_ad_status" &&
            std::find(order.begin(), order.end(), x.params.at("c1")) == order.end())
            order.push_back(x.params.at("c1"));
    ASSERT_EQ(s["waterfall"].size(), order.size()) << s["waterfall"].dump();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const json& row = s["waterfall"][i];
        // The summary gives the code as a number and the trace as text, so the number is turned
        // into text for the comparison.
        EXPECT_EQ(std::to_string(row["c1"].get<long long>()), order[i]);
        for (const char* f :
             {"request_sent", "adload_complete", "adload_failed", "ad_show", "adshow_complete"})
            EXPECT_EQ(row[f], count(sent, "rewarded_ad_status", f, "c1", order[i])) << order[i] << " " << f;
    }
    // The session: the revive watched, then the board's video.
    std::map<std::string, std::pair<int, int>> offers;
    for (const auto& x : sent) {
        if (x.kind != "rewarded_ad_status") continue;
        // An entry is made only by a show (first) or a completion (second). A source that merely
        // appears in requests gets none and is not expected among the summary's offers.
        if (x.params.at("ad_show") == "1") offers[sourceOf(x)].first++;
        if (x.params.at("adshow_complete") == "1") offers[sourceOf(x)].second++;
    }
    EXPECT_EQ(offers.count("Revive"), 1u);
    EXPECT_EQ(offers.count("PGBoard"), 1u);
    ASSERT_EQ(s["offers"].size(), offers.size()) << s["offers"].dump();
    for (const json& o : s["offers"]) {
        EXPECT_EQ(o["ad_show"], offers[o["source"]].first) << o.dump();
        EXPECT_EQ(o["adshow_complete"], offers[o["source"]].second) << o.dump();
    }
    // The promoted game opened from the quit panel.
    EXPECT_EQ(count(sent, "cross_promo_ad_status", "game_open"), 1);
    ASSERT_EQ(s["promotion"].size(), 1u) << s["promotion"].dump();
    for (const char* f : {"ad_start", "install_clicked", "store_open", "game_open"})
        EXPECT_EQ(s["promotion"][0][f], count(sent, "cross_promo_ad_status", f)) << f;

    // One row per report, each parameter in its column; one JSON line each.
    const auto stored = rows(server.db, "SELECT * FROM reports ORDER BY id");
    ASSERT_EQ(stored.size(), sent.size());
    std::vector<json> lines;
    std::istringstream out(server.out());
    // The server's other output, such as the line with its address, has no "report" key and is
    // left out.
    for (std::string line; std::getline(out, line);)
        if (line.find("\"report\"") != std::string::npos) lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), sent.size());
    // Reports go out on several connections at once, so they arrive in an
    // order of their own: each line is paired with the report the game sent.
    std::vector<Sent> arrived;
    // Two reports can be equal in all their parameters. Marking each one as used lets it match a
    // single line, so a report printed twice is not taken for two that were sent.
    std::vector<bool> used(sent.size(), false);
    for (const json& l : lines) {
        std::map<std::string, std::string> params;
        for (const auto& [k, v] : l["params"].items()) params[k] = v.get<std::string>();
        std::size_t j = 0;
        while (j < sent.size() && (used[j] || sent[j].kind != l["report"] || sent[j].params != params)) ++j;
        // Reaching the end of the list means that no unused report has the same kind and exactly
        // the same parameters.
        ASSERT_LT(j, sent.size()) << "a report the game did not send: " << l.dump();
        used[j] = true;
        arrived.push_back(sent[j]);
    }
    // Row i, line i and arrived[i] are compared by position, so the server has to print its
    // reports in the order in which it stores them.
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        EXPECT_EQ(stored[i].at("kind"), arrived[i].kind);
        EXPECT_EQ(stored[i].at("udid"), arrived[i].params.at("udid"));
        EXPECT_EQ(stored[i].at("adid"), arrived[i].params.at("adid"));
        EXPECT_EQ(stored[i].at("source"), sourceOf(arrived[i]));
        // No report of the game may be marked: the server must know every key that the game sends.
        EXPECT_EQ(stored[i].at("malformed"), "NULL");
        if (arrived[i].kind == "rewarded_ad_status") {
            EXPECT_EQ(stored[i].at("c1"), arrived[i].params.at("c1"));
        }
        EXPECT_EQ(lines[i]["report"], arrived[i].kind);
        EXPECT_EQ(lines[i]["params"].size(), arrived[i].params.size());
        // A key missing from the line gives "?" and fails the comparison with the key's name,
        // where at() would throw.
        for (const auto& [k, v] : arrived[i].params) EXPECT_EQ(lines[i]["params"].value(k, "?"), v) << k;
    }
}

TEST(StatsServerReports, BadReportsAreStoredAsFarAsTheyParseAndCounted) {
    Server server("bad");
    ASSERT_GT(server.port, 0) << server.err();
    const std::string good = rewardedQuery("phone-a", "adload_complete", 201);
    std::string missingFlag = good;
    // 11 is the length of "&ad_cross=0", so the whole parameter goes, its separator included.
    missingFlag.erase(missingFlag.find("&ad_cross=0"), 11);
    // 200 KiB of padding at the end: the parameters before it are complete, which the checks on
    // row 8 rely on.
    const std::string huge = good + "&pad=" + std::string(200 * 1024, 'x');
    // Each case is the good query with one thing wrong; problem is the text to be found in the
    // row's malformed column. All but the oversized request are answered with 200, since the
    // server takes them in and marks them.
    struct Case {
        const char* name;
        std::string target;
        int status;
        const char* problem;
    } cases[] = {
        {"unknown key", "/trihop/rewarded_ad_status?" + good + "&extra=1", 200, "unknown key extra"},
        {"missing flag", "/trihop/rewarded_ad_status?" + missingFlag, 200, "missing ad_cross"},
        {"not a number",
         "/trihop/rewarded_ad_status?" + std::regex_replace(good, std::regex("adid=1"), "adid=one"), 200,
         "adid is not a number"},
        {"flag of 2",
         "/trihop/rewarded_ad_status?" + std::regex_replace(good, std::regex("ad_show=0"), "ad_show=2"), 200,
         "ad_show is not 0 or 1"},
        {"version nan",
         "/trihop/rewarded_ad_status?" +
             std::regex_replace(good, std::regex("appversion=1.25"), "appversion=nan"),
         200, "appversion is not a number"},
        {"twice", "/trihop/rewarded_ad_status?" + good + "&c1=202", 200, "c1 given twice"},
        {"no query", "/trihop/cross_promo_ad_status", 200, "missing udid"},
        {"unknown report", "/trihop/send_paid_user_current_status?udid=phone-a&adid=4", 200,
         "unknown report"},
        {"huge query", "/trihop/rewarded_ad_status?" + huge, 414, "truncated"},
    };
    // Sent one after another, each waiting for its answer, so that row i of the store belongs to
    // case i. Further down the rows are picked by these positions, so a case put in the middle
    // would shift them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get(server.port, c.target).status, c.status);
    }
    // Two good reports follow the nine bad ones, from two devices, which makes eleven rows.
    EXPECT_EQ(get(server.port, "/trihop/rewarded_ad_status?" + good).status, 200);
    EXPECT_EQ(get(server.port, "/trihop/rewarded_ad_status?" + rewardedQuery("phone-b", "adload_failed", 101))
                  .status,
              200);
    // Checked before the store is read, so a crash is reported as one and not as missing rows.
    ASSERT_TRUE(server.running()) << server.err();

    const auto stored = rows(server.db, "SELECT * FROM reports ORDER BY id");
    ASSERT_EQ(stored.size(), std::size(cases) + 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NE(stored[i].at("malformed").find(cases[i].problem), std::string::npos)
            << stored[i].at("malformed");
    }
    // As far as it parses: the rest of a bad report is in its columns.
    EXPECT_EQ(stored[2].at("adid"), "NULL");
    EXPECT_EQ(stored[2].at("c1"), "201");
    EXPECT_EQ(stored[2].at("udid"), "phone-a");
    EXPECT_EQ(stored[7].at("kind"), "send_paid_user_current_status");
    EXPECT_EQ(stored[7].at("adid"), "4");
    // The request was refused with 414 and yet leaves a row.
    EXPECT_EQ(stored[8].at("udid"), "phone-a");  // the head of the huge query
    EXPECT_EQ(stored[8].at("c1"), "201");
    EXPECT_EQ(stored[std::size(cases)].at("malformed"), "NULL");

    const json all = summary(server.port);
    EXPECT_EQ(all["totals"]["reports"], std::size(cases) + 2);
    EXPECT_EQ(all["totals"]["malformed"], std::size(cases));
    // The one report of a kind the server does not know is counted under other.
    EXPECT_EQ(all["totals"]["other"], 1);
    // Devices kept apart.
    const json b = summary(server.port, "udid=phone-b");
    EXPECT_EQ(b["totals"]["reports"], 1);
    ASSERT_EQ(b["waterfall"].size(), 1u);
    EXPECT_EQ(b["waterfall"][0]["c1"], 101);
    EXPECT_EQ(b["waterfall"][0]["adload_failed"], 1);
    // One failed load and no completed one make a fill rate of zero.
    EXPECT_EQ(b["waterfall"][0]["fill_rate"], 0.0);
    EXPECT_EQ(all["devices"].size(), 3u);  // phone-a, phone-b, and the report without a udid
    // Windows: the last 5 minutes hold everything, a future start nothing.
    EXPECT_EQ(summary(server.port, "since=-300")["totals"]["reports"], std::size(cases) + 2);
    // Read as seconds since 1970 this lies far in the future, whereas a negative value counts back
    // from now.
    EXPECT_EQ(summary(server.port, "since=9999999999")["totals"]["reports"], 0);
    // Neither a number nor the word session, so the request is refused and not answered for some
    // default window.
    EXPECT_EQ(get(server.port, "/api/summary?since=yesterday").status, 400);
    // Decoded, the value is a quote followed by SQL. It has to be compared as a device name, and
    // as no device is called that, nothing is found.
    EXPECT_EQ(summary(server.port, "udid=%27%20OR%201=1--")["totals"]["reports"], 0);
}

TEST(StatsServerReports, WithoutChartJsThePageStillComesWithItsTables) {
    Server server("nochart", {"--chart-js", "/nonexistent/chart.min.js"});
    ASSERT_GT(server.port, 0) << server.err();
    EXPECT_NE(server.err().find("no Chart.js at /nonexistent/chart.min.js (install libjs-chart.js)"),
              std::string::npos)
        << server.err();
    // Only the script is missing; the page itself, asked for next, must still come with 200.
    EXPECT_EQ(get(server.port, "/chart.js").status, 404);
    const Reply page = get(server.port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<table id=\"waterfall\">"), std::string::npos);
    EXPECT_EQ(summary(server.port)["totals"]["reports"], 0);  // neither request was a report
}

TEST(StatsServerLimits, TenThousandIdleConnectionsDoNotStallARequest) {
    // Raised before the server is started, because a child inherits the limit and needs as many
    // descriptors as this process.
    const rlim_t limit = raiseFileLimit();
    Server server("idle", {"--idle-timeout", "8"});
    ASSERT_GT(server.port, 0) << server.err();
    // Keeps 100 descriptors back for other files: a limit of 1024 gives 924 connections. The test
    // against 200 also prevents the unsigned subtraction from wrapping at a very small limit.
    const int wanted = static_cast<int>(std::min<rlim_t>(10000, limit > 200 ? limit - 100 : 0));
    if (wanted < 10000)
        std::printf("only %d connections: this process may open %lu files\n", wanted, (unsigned long)limit);
    std::vector<int> idle;
    idle.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        // Non-blocking, so that opening thousands of connections does not wait for each handshake
        // in turn.
        const int fd = connectTo(server.port, false);
        if (fd < 0) break;
        idle.push_back(fd);
    }
    EXPECT_EQ(static_cast<int>(idle.size()), wanted);
    // Wait until the server holds them all (each is one open file of its own).
    const auto opened = Clock::now();
    std::size_t held = 0;
    // The 6 s are shorter than the 8 s idle time-out, so the wait is not stretched to the point
    // where the server clears the connections away by design.
    while (held < idle.size() && secondsSince(opened) < 6) {
        held = 0;
        // The directory has one entry for each open descriptor. The server's own files are among
        // them, so the count may exceed the number of connections.
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(server.pid) + "/fd")) {
            (void)e;
            ++held;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(held, idle.size()) << "the server holds only " << held << " files";
    const auto start = Clock::now();
    const Reply r = get(server.port, "/api/summary");
    const double took = secondsSince(start);
    std::printf("a request beside %zu idle connections: %.1f ms\n", idle.size(), took * 1000);
    EXPECT_EQ(r.status, 200);
    // The connections opened above are still idle here; a loop that gets stuck on one of them
    // would miss this bound.
    EXPECT_LT(took, 5.0);

    // The idle ones are closed after the idle time-out.
    std::size_t closed = 0;
    const auto waitStart = Clock::now();
    // Fifty connections stand for all of them, which keeps each pass of the loop short.
    std::vector<int> sample(idle.begin(), idle.begin() + std::min<std::size_t>(idle.size(), 50));
    while (closed < sample.size() && secondsSince(waitStart) < 30) {
        // Counted anew in each pass; adding up over the passes would count the same socket again
        // and again.
        closed = 0;
        for (int fd : sample) {
            char c;
            pollfd p{fd, POLLIN, 0};
            // A closed connection polls as readable, then recv() gives 0 for an orderly end or -1
            // for a reset. MSG_PEEK takes no bytes out, so asking again in the next pass gives the
            // same answer.
            if (poll(&p, 1, 0) == 1 && recv(fd, &c, 1, MSG_PEEK) <= 0) ++closed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("idle connections closed by the server after %.1f s\n", secondsSince(waitStart) + took);
    EXPECT_EQ(closed, sample.size());
    for (int fd : idle) close(fd);
    EXPECT_TRUE(server.running());
}

TEST(StatsServerLimits, EndlessHeadersAndTrickledHeadsAreCut) {
    Server server("headers", {"--idle-timeout", "1"});
    ASSERT_GT(server.port, 0) << server.err();
    // start is sent once and repeat over and over, and none of the three ever reaches the blank
    // line that would end the head.
    struct Case {
        const char* name;
        std::string start, repeat;
    } cases[] = {
        {"endless header lines", "GET / HTTP/1.1\r\n", "X-Padding: " + std::string(100, 'a') + "\r\n"},
        {"one endless header line", "GET / HTTP/1.1\r\nX-Padding: ", std::string(4096, 'a')},
        {"endless request line", "GET /trihop/rewarded_ad_status?", "a=1&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectTo(server.port);
        ASSERT_GE(fd, 0);
        // Replaces the 10 s of connectTo(): once the server stops reading and the buffers are
        // full, send() gives up after 200 ms, and the loop can look at its own limit of 30 s.
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const auto start = Clock::now();
        std::size_t sent = 0;
        bool cut = !sendAll(fd, c.start);
        std::string block;
        while (block.size() < 64 * 1024) block += c.repeat;
        // At most 256 MiB; the server must have stopped reading long before.
        while (!cut && sent < 256u * 1024 * 1024) {
            // After a partial send the next one starts at the beginning of the block again, as
            // only the amount sent matters and not the exact text.
            const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (!(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) || secondsSince(start) > 30)
                cut = true;  // closed by the server (or, after 30 s, taken as never read)
        }
        EXPECT_TRUE(cut) << "sent " << sent << " bytes";
        // Bytes count as sent once the kernel has taken them, so the figure includes what lies in
        // the socket buffers; the bound leaves ample room for that.
        EXPECT_LT(sent, 32u * 1024 * 1024);
        std::string pending;
        const Reply r = readReply(fd, pending);
        // Closing a connection with unread input may reset it and discard the answer on its way,
        // so no answer (0) is accepted beside the two error statuses.
        EXPECT_TRUE(r.status == 431 || r.status == 414 || r.status == 0) << r.status;
        close(fd);
        std::printf("%s: cut after %zu bytes (answer %d), server at %ld KiB\n", c.name, sent, r.status,
                    server.rssKiB());
        // 100 MiB, written in KiB: the flood must not pile up in the server's memory.
        EXPECT_LT(server.rssKiB(), 100 * 1024);
    }
    // A head trickled a byte at a time is closed at the head time-out.
    const int fd = connectTo(server.port);
    // 1024 bytes in all and no blank line at the end. At one byte every 50 ms it would take over
    // 51 s, so the server has to end this long before the text runs out.
    const std::string head = "GET / HTTP/1.1\r\nX-Slow: " + std::string(1000, 'a');
    const auto start = Clock::now();
    std::size_t i = 0;
    // Each byte counts as activity, so a time-out that starts over with every byte would never
    // fire. The 10 s bound ends the loop if the server keeps the connection, and the check below
    // then fails.
    while (i < head.size() && send(fd, &head[i], 1, MSG_NOSIGNAL) == 1 && secondsSince(start) < 10) {
        ++i;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pollfd p{fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 0) == 1 && recv(fd, &c, 1, MSG_PEEK) <= 0) break;
    }
    const double took = secondsSince(start);
    close(fd);
    EXPECT_LT(took, 6.0) << "a trickled head was kept open";
    // After all these connections an ordinary request must still get its answer.
    EXPECT_EQ(get(server.port, "/api/summary").status, 200);
}

TEST(StatsServerLoad, TenThousandReportsAreStoredAndThePageStillAnswers) {
    Server server("load");
    ASSERT_GT(server.port, 0) << server.err();
    static const char* flags[] = {"request_sent", "adload_complete", "adload_failed", "ad_show",
                                  "adshow_complete"};
    static const int codes[] = {201, 101, 203, 102, 205, 402, 207, 302};
    // All ten thousand requests share this connection, so the server has to keep it open between
    // them; pending carries over whatever was read beyond a response.
    const int fd = connectTo(server.port);
    ASSERT_GE(fd, 0);
    std::string pending;
    const auto start = Clock::now();
    int ok = 0;
    for (int i = 0; i < 10000; ++i) {
        // The cycles of 3 devices, 5 events, 8 codes and 2 sources have no common factor except
        // between codes and sources, so the reports are well mixed. Report 7 is from load-1 and
        // has adload_failed, code 302 and the source Revive.
        const std::string q = rewardedQuery("load-" + std::to_string(i % 3), flags[i % 5], codes[i % 8],
                                            i % 2 ? "Revive" : "PGBoard");
        if (!sendAll(fd, "GET /trihop/rewarded_ad_status?" + q + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
            break;
        if (readReply(fd, pending).status == 200) ++ok;
    }
    const double storeTime = secondsSince(start);
    close(fd);
    EXPECT_EQ(ok, 10000);
    // Counted in the file itself, so an answer of 200 without a stored row would show.
    EXPECT_EQ(rows(server.db, "SELECT COUNT(*) AS n FROM reports")[0]["n"], "10000");
    EXPECT_EQ(summary(server.port)["totals"]["reports"], 10000);

    // The middle of five sorted times, so one or two slow answers do not decide the result.
    auto median = [&](const std::string& target) {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i) {
            const auto s = Clock::now();
            EXPECT_EQ(get(server.port, target).status, 200);
            t.push_back(secondsSince(s) * 1000);
        }
        std::sort(t.begin(), t.end());
        return t[2];
    };
    const double page = median("/"), all = median("/api/summary"),
                 session = median("/api/summary?since=session"),
                 device = median("/api/summary?since=-300&udid=load-1");
    std::printf(
        "10000 reports stored in %.2f s; / %.1f ms; /api/summary %.1f ms (session %.1f ms, 5 min + device "
        "%.1f ms), medians of 5\n",
        storeTime, page, all, session, device);
    // Generous on a loaded machine; the figures above are the measurement.
    EXPECT_LT(std::max({page, all, session, device}), 1000.0);
}

// The full path of a program on PATH, or "".
std::string findOnPath(const std::string& name) {
    // An unset PATH is treated as an empty one: the loop finds nothing and the result is "".
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');) {
        const fs::path candidate = fs::path(d) / name;
        // Empty entries are skipped; by tradition they mean the current directory, which is not
        // searched here.
        if (!d.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

std::vector<std::string> chromiumArgs(const std::string& chromium, const fs::path& profile) {
    // A profile directory of its own keeps the run apart from the user's browser. The virtual time
    // budget, in milliseconds, lets the page's scripts and timers run on before the page is dumped
    // or pictured.
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string(),
                                     "--window-size=1400,1200",
                                     "--virtual-time-budget=6000"};
    // Chromium refuses to start as root with its sandbox on, as happens in containers.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    return args;
}

// The cells of one table of the dumped page: rows of field -> text.
std::vector<std::map<std::string, std::string>> tableRows(const std::string& dom, const std::string& id) {
    std::vector<std::map<std::string, std::string>> out;
    // An unknown id gives no rows, and the size checks in the caller then report the difference.
    const auto at = dom.find("id=\"" + id + "\"");
    if (at == std::string::npos) return out;
    const std::string table = dom.substr(at, dom.find("</table>", at) - at);
    // Starts at the table's body, so the heading row is not taken for data. Without a body find()
    // gives npos, and the minimum turns that into an empty text and not an exception.
    const std::string body = table.substr(std::min(table.size(), table.find("<tbody>")));
    // The lazy match ends a row at its nearest closing tag. The dot does not match a line break,
    // so a row has to stand on one line; a cell may hold plain text only, no nested tags.
    static const std::regex row("<tr>(.*?)</tr>"), cell("<td data-field=\"([a-z_0-9]+)\"[^>]*>([^<]*)</td>");
    for (auto r = std::sregex_iterator(body.begin(), body.end(), row); r != std::sregex_iterator(); ++r) {
        std::map<std::string, std::string> fields;
        const std::string cells = (*r)[1];
        for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator();
             ++c)
            fields[(*c)[1]] = (*c)[2];
        out.push_back(fields);
    }
    return out;
}

// Gives a summary value as the page shows it: null as "?", a string without the quotes that dump()
// would add, and anything else in its JSON form.
std::string text(const json& v) {
    return v.is_null() ? "?" : v.is_string() ? v.get<std::string>() : v.dump();
}

TEST(StatsServerPage, ChartsRenderAndTablesMatchTheSummaryInChromium) {
    const std::string chromium = findOnPath("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps test): page not checked";
    Server server("page");
    ASSERT_GT(server.port, 0) << server.err();
    // Real reports must be stored first, for charts without data would have little to paint.
    ASSERT_FALSE(playSession(server).empty());
    get(server.port, "/trihop/rewarded_ad_status?udid=desktop-0001&adid=x");  // one malformed
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/";

    std::vector<std::string> args = chromiumArgs(chromium, server.dir / "profile");
    args.push_back("--dump-dom");
    args.push_back(url);
    const pid_t pid = spawn(args, server.dir / "dom.html", server.dir / "chromium.err");
    ASSERT_EQ(waitFor(pid, 120), 0) << testsupport::readFile(server.dir / "chromium.err");
    const std::string dom = testsupport::readFile(server.dir / "dom.html");
    // Read after the page was dumped; no report comes in between, so both show the same data.
    const json s = summary(server.port);

    std::smatch m;
    // The page writes the findings of its own scripts into this element as JSON, since a dump of
    // the DOM holds no pixels of the canvases.
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("<pre id=\"selfcheck\">([^<]*)</pre>")))
        << dom.substr(0, 2000);
    const json check = json::parse(m[1].str(), nullptr, false);
    ASSERT_TRUE(check.is_object()) << m[1];
    EXPECT_TRUE(check["chartjs"].get<bool>()) << "Chart.js was not served";
    for (const char* id : {"waterfallChart", "timelineChart", "offersChart", "promotionChart"}) {
        SCOPED_TRACE(id);
        EXPECT_GT(check["canvases"][id]["width"], 0);
        // A canvas can have its size and still be blank, so the amount painted is checked as well
        // as the width.
        EXPECT_GT(check["canvases"][id]["painted"], 500) << check.dump();
    }
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("id=\"malformedCount\"[^>]*data-count=\"([0-9]+)\"")));
    EXPECT_EQ(m[1], text(s["totals"]["malformed"]));
    // Exactly the one bad report sent above: those of the session are all well formed.
    EXPECT_EQ(m[1], "1");

    auto waterfall = tableRows(dom, "waterfall");
    // Fatal on purpose: the loop below uses the same index for both lists.
    ASSERT_EQ(waterfall.size(), s["waterfall"].size());
    for (std::size_t i = 0; i < waterfall.size(); ++i)
        for (const char* f :
             {"c1", "request_sent", "adload_complete", "adload_failed", "ad_show", "adshow_complete"})
            EXPECT_EQ(waterfall[i][f], text(s["waterfall"][i][f])) << i << " " << f;
    auto offers = tableRows(dom, "offers");
    ASSERT_EQ(offers.size(), s["offers"].size());
    // A cell missing from the page reads as an empty string and fails the comparison, as
    // operator[] adds the field.
    for (std::size_t i = 0; i < offers.size(); ++i)
        for (const char* f : {"source", "ad_show", "adshow_complete"})
            EXPECT_EQ(offers[i][f], text(s["offers"][i][f]));
    auto promotion = tableRows(dom, "promotion");
    ASSERT_EQ(promotion.size(), s["promotion"].size());
    for (std::size_t i = 0; i < promotion.size(); ++i)
        for (const char* f : {"source", "ad_start", "install_clicked", "store_open", "game_open"})
            EXPECT_EQ(promotion[i][f], text(s["promotion"][i][f]));

    // TRIHOP_STATS_SCREENSHOT=FILE: a picture of the page (docs/screenshots).
    if (const char* shot = std::getenv("TRIHOP_STATS_SCREENSHOT")) {
        // A second profile, so this run shares no state with the one that dumped the page.
        std::vector<std::string> shotArgs = chromiumArgs(chromium, server.dir / "profile2");
        shotArgs.push_back(std::string("--screenshot=") + shot);
        shotArgs.push_back(url);
        const pid_t p = spawn(shotArgs, server.dir / "shot.out", server.dir / "shot.err");
        EXPECT_EQ(waitFor(p, 120), 0) << testsupport::readFile(server.dir / "shot.err");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The addresses stand in the order of the names in the usage text, so the two lists must be
    // changed together.
    return testsupport::runTests(argc, argv, "SERVER TRIHOP SCENARIO_DIR",
                                 {&g_server, &g_trihop, &g_scenarios});
}
