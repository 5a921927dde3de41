#include "engine/storage/UserDefault.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

constexpr const char* kTag = "userdefault";
constexpr const char* kFileName = "UserDefault.sqlite";
// Layout version kept in PRAGMA user_version. Version 1: one row per key,
// settings(key TEXT PRIMARY KEY, type INTEGER, value) with type 1 = bool
// (integer 0/1), 2 = int (integer), 3 = text. Later versions may add types
// or tables; rows of types this build does not know are read by their
// SQLite storage class.
// The table wal_identity (one row, id 1) names the write-ahead log that
// belongs to the file: its checkpoint sequence and salts (seq -1: none yet),
// and how many logs were started; builds that do not know it ignore it.
constexpr int kSchemaVersion = 1;
enum StoredType : int { kBool = 1, kInt = 2, kText = 3 };
// A file that could not be opened is tried again at a write after this long.
constexpr auto kReopenInterval = std::chrono::seconds(1);
// Writes are checkpointed (and so synced) this long after the last one.
constexpr auto kSyncDelay = std::chrono::milliseconds(250);

std::mutex g_mutex;  // guards the statics below
std::unique_ptr<UserDefault> g_instance;
std::string g_storagePath;
UserDefault::WriteObserver g_observer;
std::atomic<UserDefault::StepHook> g_stepHook{nullptr};

// Tells the kill tests' hook which durable step comes next.
void step(const char* name) {
    if (UserDefault::StepHook hook = g_stepHook.load()) hook(name);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool parseInteger(const std::string& text, int64_t& out) {
    std::string t = trim(text);
    if (t.empty()) return false;
    const char* b = t.data();
    const char* e = b + t.size();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

// "true"/"yes" and "false"/"no" (any case), or a whole number.
bool parseBool(const std::string& text, bool& out) {
    std::string t = trim(text);
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true" || t == "yes") return out = true, true;
    if (t == "false" || t == "no") return out = false, true;
    int64_t n = 0;
    if (parseInteger(t, n)) return out = n != 0, true;
    return false;
}

void notify(const std::string& key, const Value& value, bool stored) {
    UserDefault::WriteObserver observer;
    {
        std::lock_guard lock(g_mutex);
        observer = g_observer;
    }
    if (observer) observer(key, value, stored);
}

// "file:" URI of a path, for opening with URI parameters.
std::string fileUri(const std::string& path) {
    std::string out = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }
bool isDamage(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

// One stored row as read back.
struct Row {
    int type = 0;
    int storage = SQLITE_NULL;  // SQLite storage class of the value
    int64_t integer = 0;
    double real = 0;
    std::string text;

    static Row of(sqlite3_stmt* st, int typeColumn) {
        Row row;
        row.type = sqlite3_column_int(st, typeColumn);
        row.storage = sqlite3_column_type(st, typeColumn + 1);
        row.integer = sqlite3_column_int64(st, typeColumn + 1);
        row.real = sqlite3_column_double(st, typeColumn + 1);
        const unsigned char* t = sqlite3_column_text(st, typeColumn + 1);
        row.text.assign(t ? reinterpret_cast<const char*>(t) : "",
                        static_cast<size_t>(sqlite3_column_bytes(st, typeColumn + 1)));
        return row;
    }
    static Row boolean(bool v) { return Row{kBool, SQLITE_INTEGER, v ? 1 : 0, 0, {}}; }
    static Row integerRow(int v) { return Row{kInt, SQLITE_INTEGER, v, 0, {}}; }
    static Row textRow(const std::string& v) { return Row{kText, SQLITE_TEXT, 0, 0, v}; }
};

using Rows = std::map<std::string, Row>;

// Every row of the settings table that can still be read, by a table scan
// (no index), later rows winning over earlier rows of the same key. Opens
// the file read-only; when even that fails (no shared-memory file can be
// made), reads the main file alone.
Rows readAllRows(const std::string& file, bool& readable, bool mainFileAlone = false) {
    Rows rows;
    readable = false;
    for (int attempt = mainFileAlone ? 1 : 0; attempt < 2 && !readable; ++attempt) {
        sqlite3* db = nullptr;
        std::string name = attempt == 0 ? file : fileUri(file) + "?immutable=1";
        int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (attempt == 0 ? 0 : SQLITE_OPEN_URI);
        if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings NOT INDEXED", -1, &st,
                                   nullptr) == SQLITE_OK) {
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    const unsigned char* k = sqlite3_column_text(st, 0);
                    if (!k) continue;
                    rows[std::string(reinterpret_cast<const char*>(k),
                                     static_cast<size_t>(sqlite3_column_bytes(st, 0)))] = Row::of(st, 1);
                }
                readable = rc == SQLITE_DONE || !rows.empty();
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
    }
    return rows;
}

// ---- files -------------------------------------------------------------------------------------

std::string folderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : file.substr(0, slash);
}

// fsync of a file or folder by name; answers whether it worked.
bool syncPath(const std::string& path, bool folder) {
    step("sync");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

off_t fileSize(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Copies a file to a new name (which must not exist) and syncs the copy.
bool copyFile(const std::string& from, const std::string& to) {
    step("copy");
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buf[16384];
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    if (ok) {
        step("sync");
        ok = ::fsync(out) == 0;
    }
    if (out >= 0) ::close(out);
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// "<file><suffix>-YYYYMMDD-HHMMSS", with "-2", "-3"... when taken.
std::string freeName(const std::string& file, const char* suffix) {
    std::string base = file + suffix + timestamp();
    std::string name = base;
    for (int n = 2; fileExists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// ---- the write-ahead log -------------------------------------------------------------------------

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// The log's running checksum over n bytes (a multiple of 8), in the byte
// order its magic number names.
void walChecksum(bool bigEndian, const unsigned char* p, size_t n, uint32_t sum[2]) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint32_t x0 = bigEndian ? be32(p + i) : le32(p + i);
        uint32_t x1 = bigEndian ? be32(p + i + 4) : le32(p + i + 4);
        sum[0] += x0 + sum[1];
        sum[1] += x1 + sum[0];
    }
}

struct WalInfo {
    // None: no log, or too short for a header (SQLite starts it anew).
    // Broken: not a log SQLite can read (magic, version, page size, header
    // checksum). Uncommitted: a good header and no committed frame.
    // Committed: at least one committed frame that SQLite would replay.
    enum State { None, Broken, Uncommitted, Committed } state = None;
    uint32_t pageSize = 0, seq = 0, salt1 = 0, salt2 = 0;
    std::string why;
};

// Reads a log's header and, unless headerOnly, walks its frames as SQLite
// does at recovery: a frame counts while its salts are the header's and the
// running checksum holds.
WalInfo inspectWal(const std::string& path, bool headerOnly) {
    WalInfo w;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return w;
    unsigned char h[32];
    if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
        ::close(fd);
        return w;
    }
    w.state = WalInfo::Broken;
    const uint32_t magic = be32(h);
    const bool big = magic == 0x377f0683;
    w.pageSize = be32(h + 8);
    w.seq = be32(h + 12);
    w.salt1 = be32(h + 16);
    w.salt2 = be32(h + 20);
    uint32_t sum[2] = {0, 0};
    walChecksum(big, h, 24, sum);
    if (magic != 0x377f0682 && magic != 0x377f0683)
        w.why = "no log header";
    else if (be32(h + 4) != 3007000)
        w.why = "log format " + std::to_string(be32(h + 4));
    else if (w.pageSize < 512 || w.pageSize > 65536 || (w.pageSize & (w.pageSize - 1)) != 0)
        w.why = "page size " + std::to_string(w.pageSize);
    else if (sum[0] != be32(h + 24) || sum[1] != be32(h + 28))
        w.why = "header checksum";
    else
        w.state = WalInfo::Uncommitted;
    if (w.state == WalInfo::Broken || headerOnly) {
        ::close(fd);
        return w;
    }
    std::vector<unsigned char> frame(24 + w.pageSize);
    for (off_t at = 32;; at += static_cast<off_t>(frame.size())) {
        if (::pread(fd, frame.data(), frame.size(), at) != static_cast<ssize_t>(frame.size())) break;
        const unsigned char* f = frame.data();
        if (be32(f) == 0 || be32(f + 8) != w.salt1 || be32(f + 12) != w.salt2) break;
        walChecksum(big, f, 8, sum);
        walChecksum(big, f + 24, w.pageSize, sum);
        if (sum[0] != be32(f + 16) || sum[1] != be32(f + 20)) break;
        if (be32(f + 4) != 0) w.state = WalInfo::Committed;
    }
    ::close(fd);
    return w;
}

// The page size in a database file's header (0: not a database, or none).
uint32_t databasePageSize(const std::string& file) {
    unsigned char h[100];
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n = ::pread(fd, h, sizeof h, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof h) || std::memcmp(h, "SQLite format 3", 16) != 0) return 0;
    const uint32_t size = uint32_t(h[16]) << 8 | h[17];
    return size == 1 ? 65536 : size;
}

struct WalIdentity {
    int64_t seq = -1, salt1 = 0, salt2 = 0;
};

// The log identity kept in the main file alone (nullopt: none kept, as in
// files of earlier builds).
std::optional<WalIdentity> storedIdentity(const std::string& file) {
    std::optional<WalIdentity> out;
    sqlite3* db = nullptr;
    std::string name = fileUri(file) + "?immutable=1";
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT seq, salt1, salt2 FROM wal_identity WHERE id = 1", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = WalIdentity{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                              sqlite3_column_int64(st, 2)};
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

// Whether a log with this header may belong to a file that names `id`:
// the same log, or one SQLite started after it (each start adds one to the
// sequence and to salt-1; a start may race the naming, so up to three).
bool identityMatches(const WalInfo& w, const WalIdentity& id) {
    if (id.seq < 0) return false;
    if (w.seq == id.seq && w.salt1 == id.salt1 && w.salt2 == id.salt2) return true;
    for (uint32_t d = 1; d <= 3; ++d)
        if (w.seq == static_cast<uint32_t>(id.seq) + d && w.salt1 == static_cast<uint32_t>(id.salt1) + d)
            return true;
    return false;
}

// Checks the log beside `file` before SQLite sees it. Answers false when a
// stranger could not be moved away (the file must then not be opened).
bool checkJournal(const std::string& file) {
    const std::string wal = file + "-wal";
    WalInfo w = inspectWal(wal, false);
    if (w.state == WalInfo::None || w.state == WalInfo::Uncommitted) return true;
    std::string why = w.why;
    if (w.state == WalInfo::Committed) {
        const off_t size = fileSize(file);
        const uint32_t pageSize = size > 0 ? databasePageSize(file) : 0;
        if (size <= 0) {
            why = "no settings file beside it";
        } else if (pageSize != 0 && pageSize != w.pageSize) {
            why = "page size " + std::to_string(w.pageSize) + ", the file's is " + std::to_string(pageSize);
        } else if (pageSize != 0) {
            std::optional<WalIdentity> id = storedIdentity(file);
            if (id && !identityMatches(w, *id))
                why = "its sequence " + std::to_string(w.seq) + " and salts are not the file's";
        }
        if (why.empty()) return true;
    }
    std::string aside = freeName(wal, ".stranger-");
    step("rename");
    if (::rename(wal.c_str(), aside.c_str()) != 0) {
        log::error(kTag, "%s is not this file's journal (%s) and cannot be moved aside: %s", wal.c_str(),
                   why.c_str(), std::strerror(errno));
        return false;
    }
    ::unlink((file + "-shm").c_str());
    syncPath(folderOf(file), true);
    log::warn(kTag, "%s is not this file's journal (%s); moved aside to %s, the file's values are kept",
              wal.c_str(), why.c_str(), aside.c_str());
    return true;
}

// Writes `rows` into a fresh settings file `tmp` (rollback journal, full
// sync, no log identity yet) and syncs it and its folder. Answers "" or why
// it failed.
std::string writeRecoveredFile(const std::string& tmp, const Rows& rows) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((tmp + suffix).c_str());
    sqlite3* db = nullptr;
    std::string why;
    auto fail = [&](const char* what) {
        why = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : std::strerror(errno));
        sqlite3_close_v2(db);
        ::unlink(tmp.c_str());
        ::unlink((tmp + "-journal").c_str());
        return why;
    };
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return fail("open");
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
                     "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
                     "CREATE TABLE wal_identity(id INTEGER PRIMARY KEY, seq INTEGER NOT NULL, salt1 INTEGER "
                     "NOT NULL, salt2 INTEGER NOT NULL, started INTEGER NOT NULL DEFAULT 0);"
                     "INSERT INTO wal_identity(id, seq, salt1, salt2) VALUES(1, -1, 0, 0);"
                     "PRAGMA user_version = 1;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("schema");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3)", -1, &st,
                           nullptr) != SQLITE_OK)
        return fail("prepare");
    for (const auto& [key, row] : rows) {
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 2, row.type);
        if (row.storage == SQLITE_TEXT)
            sqlite3_bind_text(st, 3, row.text.data(), static_cast<int>(row.text.size()), SQLITE_STATIC);
        else if (row.storage == SQLITE_INTEGER)
            sqlite3_bind_int64(st, 3, row.integer);
        else if (row.storage == SQLITE_FLOAT)
            sqlite3_bind_double(st, 3, row.real);
        else
            sqlite3_bind_null(st, 3);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            return fail("insert");
        }
    }
    sqlite3_finalize(st);
    step("commit");
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    if (sqlite3_close_v2(db) != SQLITE_OK) {
        db = nullptr;
        return fail("close");
    }
    db = nullptr;
    if (!syncPath(tmp, false) || !syncPath(folderOf(tmp), true)) return fail("sync");
    return {};
}

// Checkpoints the log of one file into it on a thread of its own, a short
// while after each write, so that committed values are synced off the
// caller's thread. Uses a connection of its own.
class Syncer {
public:
    explicit Syncer(std::string file) : _file(std::move(file)), _thread([this] { run(); }) {}
    ~Syncer() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    void poke() {
        {
            std::lock_guard lock(_mutex);
            if (!_due) _due = std::chrono::steady_clock::now() + kSyncDelay;
        }
        _wake.notify_all();
    }

private:
    void run() {
        sqlite3* db = nullptr;
        std::unique_lock lock(_mutex);
        while (!_stop) {
            if (!_due) {
                _wake.wait(lock);
                continue;
            }
            if (_wake.wait_until(lock, *_due, [this] { return _stop; })) break;
            _due.reset();
            lock.unlock();
            if (!db) {
                // A connection learns that the file is in WAL mode at its
                // first read; until then a checkpoint does nothing.
                if (sqlite3_open_v2(_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                    nullptr) != SQLITE_OK ||
                    sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) !=
                        SQLITE_OK) {
                    sqlite3_close_v2(db);
                    db = nullptr;
                }
                int persist = 1;  // the log outlives this connection too
                if (db) sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            }
            if (db) {
                sqlite3_busy_timeout(db, 200);
                int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                if (rc != SQLITE_OK && !isBusy(rc) && !_logged) {
                    log::warn(kTag, "cannot checkpoint %s: %s (retried after the next write)", _file.c_str(),
                              sqlite3_errmsg(db));
                    _logged = true;
                }
                if (rc == SQLITE_OK) _logged = false;
            }
            lock.lock();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    std::string _file;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<std::chrono::steady_clock::time_point> _due;
    bool _stop = false;
    bool _logged = false;
    std::thread _thread;  // last: starts once the members above exist
};

// Watches the header of a file's write-ahead log index ("<file>-shm"),
// which every connection, in this process or another, rewrites when it
// commits: while the header is the one seen before, no transaction has been
// committed since, and rows read from the file then are still its rows.
// SQLite keeps the index mapped at a fixed place for as long as a
// connection to the file is open, so the mapping stays the live index while
// the store's own connection lives.
class LogIndexWatch {
public:
    // The two copies of the index header (48 bytes each) at its start.
    static constexpr size_t kHeaderBytes = 96;
    using Header = std::array<unsigned char, kHeaderBytes>;

    LogIndexWatch() = default;
    LogIndexWatch(const LogIndexWatch&) = delete;
    LogIndexWatch& operator=(const LogIndexWatch&) = delete;
    ~LogIndexWatch() { stop(); }

    // Maps the index of an open file in WAL mode; false when there is none
    // to watch (reads then go to the file).
    bool start(const std::string& file) {
        stop();
        int fd = ::open((file + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        // SQLite maps the index in 32 KiB regions: a shorter one is not in use.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 32768) {
            void* at = ::mmap(nullptr, kHeaderBytes, PROT_READ, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) _header = static_cast<const unsigned char*>(at);
        }
        ::close(fd);
        return _header != nullptr;
    }

    void stop() {
        if (_header) ::munmap(const_cast<unsigned char*>(_header), kHeaderBytes);
        _header = nullptr;
    }

    bool watching() const { return _header != nullptr; }

    // The header as it is now.
    Header now() const {
        Header h;
        std::memcpy(h.data(), _header, kHeaderBytes);
        std::atomic_thread_fence(std::memory_order_acquire);
        return h;
    }

private:
    const unsigned char* _header = nullptr;
};

}  // namespace

// The open database, its prepared statements, and the values the file has
// not taken.
struct UserDefault::Store {
    // Recursive: a Batch holds it while the sets inside it take it again.
    std::recursive_mutex mutex;
    std::string path;    // the settings file ("" when no file is in use)
    std::string wanted;  // the file asked for, retried while not in use
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* nameJournal = nullptr;   // stores the log's identity
    sqlite3_stmt* startJournal = nullptr;  // a change that makes SQLite start a log
    // The store's own transactions, prepared once.
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* dataVersion = nullptr;  // changes when another connection commits
    bool walMode = false;
    bool journalRefused = false;  // a stranger log could not be moved away
    WalIdentity named;            // the identity last stored
    std::unique_ptr<Syncer> syncer;
    // An open batch: its depth, its changes and the notes owed for them.
    int batchDepth = 0;
    std::map<std::string, std::optional<Row>> batch;
    std::vector<std::pair<std::string, Value>> batchNotes;
    // Changes the file has not taken yet (nullopt = deleted); they answer
    // reads and go to the file with the next write that gets through.
    std::map<std::string, std::optional<Row>> pending;
    // The file's rows as read when it could not be opened for writing.
    Rows snapshot;
    std::chrono::steady_clock::time_point nextReopen;
    bool writeFailureLogged = false;
    bool reopenFailureLogged = false;
    std::set<std::string> mismatchLogged;
    // Rows read from the open file by key (nullopt: the file has none),
    // answering reads while the log index header is `seen`, the header as it
    // was before they were read. Without an index to watch, reads go to the
    // file.
    LogIndexWatch watch;
    LogIndexWatch::Header seen{};
    std::unordered_map<std::string, std::optional<Row>> cache;

    ~Store() { close(); }

    // Whether cached rows may answer: drops them when a transaction was
    // committed since they were read, by this connection or any other.
    bool cacheUsable() {
        if (!watch.watching()) return false;
        const LogIndexWatch::Header now = watch.now();
        if (now != seen) {
            cache.clear();
            seen = now;
        }
        return true;
    }

    void close() {
        watch.stop();
        cache.clear();
        syncer.reset();
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_finalize(nameJournal);
        sqlite3_finalize(startJournal);
        for (sqlite3_stmt* st : {begin, commit, rollback, dataVersion}) sqlite3_finalize(st);
        select = upsert = remove = nameJournal = startJournal = nullptr;
        begin = commit = rollback = dataVersion = nullptr;
        walMode = false;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        path.clear();
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    bool exec(const char* sql, int& rc) {
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK;
    }

    // Runs a query and joins the first column of its rows with newlines.
    bool queryText(const char* sql, std::string& out, int& rc) {
        sqlite3_stmt* st = nullptr;
        out.clear();
        rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK) return false;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            if (!out.empty()) out += "\n";
            out += t ? reinterpret_cast<const char*>(t) : "";
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        sqlite3_finalize(st);
        return rc == SQLITE_OK;
    }

    // Opens `file`, checks it and prepares the statements. On failure `rc`
    // and `why` tell what went wrong; a failed integrity check answers
    // SQLITE_CORRUPT.
    bool open(const std::string& file, int& rc, std::string& why) {
        close();
        journalRefused = !checkJournal(file);
        if (journalRefused) {
            rc = SQLITE_CANTOPEN;
            why = "a journal that is not this file's cannot be moved aside";
            return false;
        }
        rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        auto failed = [&](const char* step) {
            why = std::string(step) + ": " + lastError();
            close();
            return false;
        };
        if (rc != SQLITE_OK) return failed("open");
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
        std::string mode;
        if (!queryText("PRAGMA journal_mode=WAL", mode, rc)) return failed("journal");
        if (mode == "wal") {
            // The log stays when the file closes, so that the next log SQLite
            // starts follows it (the identity chain below goes on).
            int persist = 1;
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        } else {
            log::warn(kTag, "%s keeps journal mode \"%s\" (no WAL here); commits stay durable", file.c_str(),
                      mode.c_str());
        }
        // In WAL mode a commit survives the death of the process; the sync
        // for power cuts happens at checkpoints, off the caller's thread.
        if (!exec(mode == "wal" ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL", rc))
            return failed("synchronous");
        // The full check: it also compares every index with its table.
        std::string check;
        if (!queryText("PRAGMA integrity_check(20)", check, rc)) return failed("check");
        if (check != "ok") {
            rc = SQLITE_CORRUPT;
            for (char& c : check)
                if (c == '\n') c = ';';
            why = "integrity check: " + check;
            close();
            return false;
        }
        std::string versionText;
        if (!queryText("PRAGMA user_version", versionText, rc)) return failed("version");
        int version = std::atoi(versionText.c_str());
        if (!exec("BEGIN IMMEDIATE", rc)) return failed("begin");
        bool ok = exec(
            "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
            "value);"
            "CREATE TABLE IF NOT EXISTS wal_identity(id INTEGER PRIMARY KEY, seq INTEGER NOT NULL, salt1 "
            "INTEGER NOT NULL, salt2 INTEGER NOT NULL, started INTEGER NOT NULL DEFAULT 0)",
            rc);
        if (ok && version == 0) ok = exec("PRAGMA user_version = 1", rc);
        if (ok) ok = exec("COMMIT", rc);
        if (!ok) {
            std::string message = lastError();
            int ignored = 0;
            exec("ROLLBACK", ignored);
            why = "schema: " + message;
            close();
            return false;
        }
        if (version > kSchemaVersion)
            log::info(kTag, "%s was written by a newer build (layout %d); reading what this build knows",
                      file.c_str(), version);
        auto prepare = [&](const char* sql, sqlite3_stmt** st) {
            rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr);
            return rc == SQLITE_OK;
        };
        if (!prepare("SELECT type, value FROM settings WHERE key = ?1", &select) ||
            !prepare("INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                     &upsert) ||
            !prepare("DELETE FROM settings WHERE key = ?1", &remove) ||
            !prepare("INSERT INTO wal_identity(id, seq, salt1, salt2) VALUES(1, ?1, ?2, ?3) "
                     "ON CONFLICT(id) DO UPDATE SET seq = excluded.seq, salt1 = excluded.salt1, "
                     "salt2 = excluded.salt2",
                     &nameJournal) ||
            !prepare("INSERT INTO wal_identity(id, seq, salt1, salt2, started) VALUES(1, -1, 0, 0, 1) "
                     "ON CONFLICT(id) DO UPDATE SET started = started + 1",
                     &startJournal) ||
            !prepare("BEGIN IMMEDIATE", &begin) || !prepare("COMMIT", &commit) ||
            !prepare("ROLLBACK", &rollback) || !prepare("PRAGMA data_version", &dataVersion))
            return failed("prepare");
        path = file;
        walMode = mode == "wal";
        if (walMode) {
            sqlite3_stmt* st = nullptr;
            named = WalIdentity{};
            if (sqlite3_prepare_v2(db, "SELECT seq, salt1, salt2 FROM wal_identity WHERE id = 1", -1, &st,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                named = WalIdentity{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                                    sqlite3_column_int64(st, 2)};
            sqlite3_finalize(st);
            // The log is named before any value goes into it: a kill after a
            // set finds a log the file knows.
            nameTheJournal();
            syncer = std::make_unique<Syncer>(file);
            if (!watch.start(file))
                log::info(kTag, "%s: no log index to watch; every read goes to the file", file.c_str());
        }
        return true;
    }

    // Runs a prepared statement that answers no rows.
    bool run(sqlite3_stmt* st, int& rc) {
        rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        return rc == SQLITE_OK;
    }

    // PRAGMA data_version: the same as long as no other connection commits.
    int64_t readDataVersion() {
        int64_t v = -1;
        if (sqlite3_step(dataVersion) == SQLITE_ROW) v = sqlite3_column_int64(dataVersion, 0);
        sqlite3_reset(dataVersion);
        return v;
    }

    // The store's own transactions keep the cached rows: one begins with the
    // rows dropped if another connection committed since they were read, and
    // notes the data version while it holds the write lock; once it has
    // committed, the rows it wrote join the cache and the header it left is
    // the one seen, unless the data version says that another connection
    // committed meanwhile (then the cache starts again empty).
    int64_t ownStart = -1;
    bool beginOwn(int& rc) {
        if (!run(begin, rc)) return false;
        ownStart = cacheUsable() ? readDataVersion() : -1;
        return true;
    }
    void committedOwn(const std::map<std::string, std::optional<Row>>* rows) {
        if (ownStart >= 0) {
            const LogIndexWatch::Header after = watch.now();
            if (readDataVersion() == ownStart) {
                seen = after;
                if (rows)
                    for (const auto& [key, row] : *rows) cache.insert_or_assign(key, row);
                return;
            }
        }
        cache.clear();
    }

    // Runs one statement of the log identity as a transaction of its own.
    bool runIdentity(sqlite3_stmt* st) {
        int rc = SQLITE_OK;
        if (!beginOwn(rc)) return false;
        rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc == SQLITE_DONE) {
            step("commit");
            if (run(commit, rc)) {
                committedOwn(nullptr);
                return true;
            }
        }
        int ignored = 0;
        if (!sqlite3_get_autocommit(db)) run(rollback, ignored);
        return false;
    }

    // Whether the log in use is the one named, as the log index tells: its
    // header keeps the log's salts as the log's own header has them, and each
    // log SQLite starts has salt-1 one more than the log before. A header
    // being rewritten (its two copies differ) tells nothing.
    bool logIsNamed() const {
        if (!watch.watching() || named.seq < 0) return false;
        const LogIndexWatch::Header h = watch.now();
        constexpr size_t kCopy = LogIndexWatch::kHeaderBytes / 2, kSalts = 32;
        return std::memcmp(h.data(), h.data() + kCopy, kCopy) == 0 &&
               be32(h.data() + kSalts) == static_cast<uint32_t>(named.salt1) &&
               be32(h.data() + kSalts + 4) == static_cast<uint32_t>(named.salt2);
    }

    // Stores the identity of the log in use when it is not the one stored
    // (SQLite started a new log at this commit). The log SQLite starts after
    // a checkpoint follows the one before (sequence and salt-1 one more), so
    // a log found at start is either the one the file names or one of its
    // followers. When there is no log yet (a new or recovered file, or a
    // stranger was moved away), SQLite is made to start one, and a
    // checkpoint puts its name into the main file before any value goes in.
    void nameTheJournal() {
        if (!walMode || !db) return;
        if (logIsNamed()) return;
        bool started = false;
        for (int round = 0; round < 3; ++round) {
            WalInfo w = inspectWal(path + "-wal", true);
            if (w.state == WalInfo::None || w.state == WalInfo::Broken) {
                if (round > 0 || !runIdentity(startJournal)) return;
                started = true;
                continue;
            }
            if (w.seq == named.seq && w.salt1 == named.salt1 && w.salt2 == named.salt2) break;
            sqlite3_bind_int64(nameJournal, 1, w.seq);
            sqlite3_bind_int64(nameJournal, 2, w.salt1);
            sqlite3_bind_int64(nameJournal, 3, w.salt2);
            if (!runIdentity(nameJournal)) return;
            named = WalIdentity{w.seq, w.salt1, w.salt2};
        }
        if (started) {
            step("checkpoint");
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
    }

    // Copies a damaged file (with its log) aside, synced; answers its new
    // name, or "" when it could not be copied.
    static std::string keepAside(const std::string& file) {
        std::string aside = freeName(file, ".broken-");
        if (!copyFile(file, aside)) return {};
        const std::string wal = file + "-wal";
        if (fileSize(wal) > 0 && !copyFile(wal, aside + "-wal"))
            log::warn(kTag, "cannot copy the journal of %s aside", file.c_str());
        syncPath(folderOf(file), true);
        return aside;
    }

    // Puts a fresh file holding `rows` in the place of `file` (closed): the
    // fresh file is written and synced under a temporary name first, then
    // renamed over the old one, so the settings file is at every moment
    // either the old one or the whole new one. The old file's log and index
    // go with it. Answers "" or why it failed.
    static std::string replaceWith(const std::string& file, const Rows& rows) {
        const std::string tmp = file + ".recovering";
        std::string why = writeRecoveredFile(tmp, rows);
        if (!why.empty()) return why;
        step("rename");
        if (::rename(tmp.c_str(), file.c_str()) != 0) {
            why = std::string("rename: ") + std::strerror(errno);
            ::unlink(tmp.c_str());
            return why;
        }
        // A kill before these leaves the old log beside a file that names no
        // log: it is found a stranger at the next start.
        ::unlink((file + "-wal").c_str());
        ::unlink((file + "-shm").c_str());
        syncPath(folderOf(file), true);
        return {};
    }

    // No file in use: reads come from what was read of it, writes stay in
    // memory, and opening is tried again at a later write.
    void keepInMemory(const std::string& file, Rows rows) {
        close();
        wanted = file;
        snapshot = std::move(rows);
        nextReopen = std::chrono::steady_clock::now() + kReopenInterval;
    }

    bool settingsEmpty() {
        std::string any;
        int rc = SQLITE_OK;
        return queryText("SELECT 1 FROM settings LIMIT 1", any, rc) && any.empty();
    }

    // The newest "<file>.broken-*" file (by time of change), or "".
    static std::string newestBroken(const std::string& file) {
        const std::string folder = folderOf(file);
        const std::string prefix = file.substr(file.rfind('/') + 1) + ".broken-";
        std::string best;
        struct timespec bestTime {};
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return {};
        while (struct dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name.rfind(prefix, 0) != 0 || name.ends_with("-wal") || name.ends_with("-shm") ||
                name.ends_with("-journal"))
                continue;
            std::string full = folder + "/" + name;
            struct stat st {};
            if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
            if (best.empty() || st.st_mtim.tv_sec > bestTime.tv_sec ||
                (st.st_mtim.tv_sec == bestTime.tv_sec &&
                 (st.st_mtim.tv_nsec > bestTime.tv_nsec ||
                  (st.st_mtim.tv_nsec == bestTime.tv_nsec && full > best)))) {
                best = full;
                bestTime = st.st_mtim;
            }
        }
        ::closedir(dir);
        return best;
    }

    // A settings file without a value beside a damaged one set aside (what
    // a recovery killed half-way by an earlier build leaves): the values are
    // taken from the newest of those.
    void recoverFromBroken(const std::string& file) {
        if (!settingsEmpty()) return;
        std::string broken = newestBroken(file);
        if (broken.empty()) return;
        bool readable = false;
        Rows rows = readAllRows(broken, readable);
        if (rows.empty()) return;
        close();
        std::string why = replaceWith(file, rows);
        if (!why.empty()) {
            log::error(kTag, "%s is empty and cannot take the %zu values of %s (%s); they are kept in memory",
                       file.c_str(), rows.size(), broken.c_str(), why.c_str());
            keepInMemory(file, std::move(rows));
            return;
        }
        log::warn(kTag, "%s was empty beside %s; %zu values recovered from it", file.c_str(), broken.c_str(),
                  rows.size());
        int rc = SQLITE_OK;
        if (!open(file, rc, why)) {
            log::error(kTag, "cannot open the recovered %s (%s); settings are kept in memory", file.c_str(),
                       why.c_str());
            keepInMemory(file, std::move(rows));
        }
    }

    // Opens the settings file. A damaged file is replaced by a fresh one
    // holding its readable rows (written first, then swapped in) and kept
    // aside; on a passing error the file is kept and the values read from it
    // are held in memory.
    void openOrRecover(const std::string& file) {
        int rc = SQLITE_OK;
        std::string why;
        if (open(file, rc, why)) {
            recoverFromBroken(file);
            return;
        }
        bool readable = false;
        // A stranger that stays beside the file is not read: the main file alone is.
        Rows rows = isRegularFile(file) ? readAllRows(file, readable, journalRefused) : Rows{};
        if (!isDamage(rc) || !isRegularFile(file)) {
            log::warn(
                kTag,
                "cannot write %s (%s); playing on with the %zu values read from it, changes are kept in "
                "memory and the file is tried again later",
                file.c_str(), why.c_str(), rows.size());
            reopenFailureLogged = true;
            keepInMemory(file, std::move(rows));
            return;
        }
        std::string aside = keepAside(file);
        if (aside.empty()) {
            log::error(kTag, "%s is damaged (%s) and cannot be kept aside; settings are kept in memory",
                       file.c_str(), why.c_str());
            keepInMemory(file, std::move(rows));
            return;
        }
        std::string failure = replaceWith(file, rows);
        if (!failure.empty()) {
            log::error(kTag, "%s is damaged (%s) and cannot be replaced (%s); settings are kept in memory",
                       file.c_str(), why.c_str(), failure.c_str());
            keepInMemory(file, std::move(rows));
            return;
        }
        log::warn(kTag, "%s is damaged (%s); moved aside to %s, %zu values recovered from it", file.c_str(),
                  why.c_str(), aside.c_str(), rows.size());
        if (!open(file, rc, why)) {
            log::error(kTag, "cannot open the recovered %s (%s); settings are kept in memory", file.c_str(),
                       why.c_str());
            keepInMemory(file, std::move(rows));
        }
    }

    // Called when a statement reports the file damaged while in use.
    void recoverAfter(int rc) {
        if (!isDamage(rc) || path.empty()) return;
        std::string file = path;
        close();
        openOrRecover(file);
    }

    // Tries a file that could not be used again, when it is time to.
    void reopenIfDue() {
        if (db || wanted.empty() || std::chrono::steady_clock::now() < nextReopen) return;
        std::string file = wanted;
        int rc = SQLITE_OK;
        std::string why;
        if (!open(file, rc, why)) {
            nextReopen = std::chrono::steady_clock::now() + kReopenInterval;
            if (isDamage(rc)) {
                Rows rows = std::move(snapshot);
                openOrRecover(file);
                for (auto& [key, row] : rows) pending.try_emplace(key, row);
            }
            return;
        }
        // The file is back: it holds the truth again, plus what is pending.
        log::info(kTag, "%s is writable again; storing the %zu changes held in memory", file.c_str(),
                  pending.size());
        wanted.clear();
        snapshot.clear();
        reopenFailureLogged = false;
    }

    // Writes every pending change in one transaction.
    bool commitPending() {
        if (!db) return false;
        int rc = SQLITE_OK;
        if (!beginOwn(rc)) return false;
        for (auto& [key, row] : pending) {
            sqlite3_stmt* st = row ? upsert : remove;
            sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (row) {
                sqlite3_bind_int(st, 2, row->type);
                if (row->storage == SQLITE_TEXT)
                    sqlite3_bind_text(st, 3, row->text.data(), static_cast<int>(row->text.size()),
                                      SQLITE_STATIC);
                else if (row->storage == SQLITE_INTEGER)
                    sqlite3_bind_int64(st, 3, row->integer);
                else if (row->storage == SQLITE_FLOAT)
                    sqlite3_bind_double(st, 3, row->real);
                else
                    sqlite3_bind_null(st, 3);
            }
            rc = sqlite3_step(st);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc != SQLITE_DONE) break;
            rc = SQLITE_OK;
        }
        if (rc == SQLITE_OK) {
            step("commit");
            run(commit, rc);
        }
        if (rc != SQLITE_OK) {
            lastFailure = lastError();
            lastFailureCode = rc;
            int ignored = 0;
            if (!sqlite3_get_autocommit(db)) run(rollback, ignored);
            return false;
        }
        committedOwn(&pending);
        pending.clear();
        nameTheJournal();
        if (syncer) syncer->poke();
        return true;
    }
    std::string lastFailure;
    int lastFailureCode = SQLITE_OK;

    // Records one change and writes everything pending; inside a batch the
    // change waits for the batch's end.
    bool write(const std::string& key, std::optional<Row> row) {
        if (batchDepth > 0) {
            batch[key] = std::move(row);
            return true;
        }
        pending[key] = std::move(row);
        return writePending(key);
    }

    // Keeps the note owed for a change inside a batch: one per key, its last value.
    void note(const std::string& key, const Value& value) {
        for (auto& [k, v] : batchNotes)
            if (k == key) {
                v = value;
                return;
            }
        batchNotes.emplace_back(key, value);
    }

    // Writes everything pending, recovering a file found damaged on the way.
    bool writePending(const std::string& key) {
        reopenIfDue();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!db) return false;
            if (commitPending()) {
                if (writeFailureLogged) log::info(kTag, "%s takes writes again", path.c_str());
                writeFailureLogged = false;
                return true;
            }
            if (!isDamage(lastFailureCode)) break;
            recoverAfter(lastFailureCode);
        }
        if (!writeFailureLogged)
            log::error(kTag,
                       "cannot store \"%s\" (%s); keeping it in memory and trying again at the next write",
                       key.empty() ? "a batch of changes" : key.c_str(), lastFailure.c_str());
        writeFailureLogged = true;
        return false;
    }

    bool read(const std::string& key, Row& row) {
        if (auto it = batch.find(key); it != batch.end()) {
            if (!it->second) return false;
            row = *it->second;
            return true;
        }
        if (auto it = pending.find(key); it != pending.end()) {
            if (!it->second) return false;
            row = *it->second;
            return true;
        }
        if (!select) {
            auto it = snapshot.find(key);
            if (it == snapshot.end()) return false;
            row = it->second;
            return true;
        }
        const bool cached = cacheUsable();
        if (cached) {
            if (auto it = cache.find(key); it != cache.end()) {
                if (!it->second) return false;
                row = *it->second;
                return true;
            }
        }
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rc = sqlite3_step(select);
        bool found = rc == SQLITE_ROW;
        if (found)
            row = Row::of(select, 0);
        else if (rc != SQLITE_DONE)
            log::error(kTag, "cannot read \"%s\": %s", key.c_str(), sqlite3_errmsg(db));
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
        if (cached && (rc == SQLITE_ROW || rc == SQLITE_DONE))
            cache.emplace(key, found ? std::optional<Row>(row) : std::nullopt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) recoverAfter(rc);
        return found;
    }

    // A row whose value does not match its type answers the default; said
    // once per key.
    void mismatch(const std::string& key, const Row& row) {
        if (!mismatchLogged.insert(key).second) return;
        static const char* const kinds[] = {"nothing", "a whole number", "a real number",
                                            "text",    "bytes",          "NULL"};
        const char* held = row.storage >= 1 && row.storage <= 5 ? kinds[row.storage] : kinds[0];
        log::warn(kTag, "\"%s\" holds %s where a %s was stored; reading its default", key.c_str(), held,
                  row.type == kBool  ? "bool"
                  : row.type == kInt ? "whole number"
                                     : "text");
    }
};

UserDefault::UserDefault(std::string file) : _store(std::make_unique<Store>()) {
    if (file.empty()) file = FileUtils::getInstance()->getWritablePath() + kFileName;
    _store->openOrRecover(file);
}

UserDefault::~UserDefault() {
    if (!_store->pending.empty() && _store->db) _store->commitPending();
    if (!_store->pending.empty())
        log::error(kTag, "%zu changes never reached %s and are lost", _store->pending.size(),
                   (_store->path.empty() ? _store->wanted : _store->path).c_str());
}

UserDefault* UserDefault::getInstance() {
    std::lock_guard lock(g_mutex);
    if (!g_instance) g_instance.reset(new UserDefault(g_storagePath));
    return g_instance.get();
}

void UserDefault::destroyInstance() {
    std::unique_ptr<UserDefault> old;
    {
        std::lock_guard lock(g_mutex);
        old = std::move(g_instance);
    }
}

void UserDefault::setStoragePath(const std::string& file) {
    std::lock_guard lock(g_mutex);
    g_storagePath = file;
}

std::string UserDefault::getStoragePath() {
    std::lock_guard lock(g_mutex);
    return g_storagePath;
}

void UserDefault::setWriteObserver(WriteObserver observer) {
    std::lock_guard lock(g_mutex);
    g_observer = std::move(observer);
}

std::string UserDefault::filePath() const {
    std::lock_guard lock(_store->mutex);
    return _store->path;
}

void UserDefault::sync() {
    std::lock_guard lock(_store->mutex);
    Store& s = *_store;
    s.reopenIfDue();
    if (!s.pending.empty()) s.commitPending();
    if (!s.db) return;
    // The worker may be checkpointing right now: wait for it, boundedly.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (isBusy(sqlite3_wal_checkpoint_v2(s.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool UserDefault::getBoolForKey(const std::string& key, bool def) {
    Row row;
    std::lock_guard lock(_store->mutex);
    if (!_store->read(key, row)) return def;
    bool out = def;
    switch (row.type) {
        case kBool:
        case kInt:
            if (row.storage == SQLITE_INTEGER) return row.integer != 0;
            break;
        case kText:
            if (row.storage == SQLITE_TEXT) return parseBool(row.text, out) ? out : def;
            break;
        default:
            if (row.storage == SQLITE_INTEGER) return row.integer != 0;
            if (row.storage == SQLITE_FLOAT) return row.real != 0;
            if (row.storage == SQLITE_TEXT) return parseBool(row.text, out) ? out : def;
            break;
    }
    _store->mismatch(key, row);
    return def;
}

int UserDefault::getIntegerForKey(const std::string& key, int def) {
    Row row;
    std::lock_guard lock(_store->mutex);
    if (!_store->read(key, row)) return def;
    int64_t n = 0;
    bool ok = false, matches = true;
    switch (row.type) {
        case kBool:
        case kInt:
            matches = row.storage == SQLITE_INTEGER;
            n = row.integer, ok = matches;
            break;
        case kText: {
            matches = row.storage == SQLITE_TEXT;
            bool b = false;
            if (!matches)
                ok = false;
            else if (parseInteger(row.text, n))
                ok = true;
            else if (parseBool(row.text, b))
                n = b ? 1 : 0, ok = true;
            break;
        }
        default:
            if (row.storage == SQLITE_INTEGER)
                n = row.integer, ok = true;
            else if (row.storage == SQLITE_FLOAT && row.real >= INT_MIN && row.real <= INT_MAX)
                n = static_cast<int64_t>(row.real), ok = true;
            else if (row.storage == SQLITE_TEXT)
                ok = parseInteger(row.text, n);
            else
                matches = row.storage == SQLITE_FLOAT;
            break;
    }
    if (!matches) _store->mismatch(key, row);
    if (!ok || n < INT_MIN || n > INT_MAX) return def;
    return static_cast<int>(n);
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& def) {
    Row row;
    std::lock_guard lock(_store->mutex);
    if (!_store->read(key, row)) return def;
    switch (row.type) {
        case kBool:
            if (row.storage == SQLITE_INTEGER) return row.integer != 0 ? "true" : "false";
            break;
        case kInt:
            if (row.storage == SQLITE_INTEGER) return std::to_string(row.integer);
            break;
        case kText:
            if (row.storage == SQLITE_TEXT) return row.text;
            break;
        default:
            if (row.storage == SQLITE_INTEGER) return std::to_string(row.integer);
            if (row.storage == SQLITE_FLOAT || row.storage == SQLITE_TEXT) return row.text;
            break;
    }
    _store->mismatch(key, row);
    return def;
}

namespace {

template <class Store, class RowT>
bool change(Store& store, const std::string& key, std::optional<RowT> row, const Value& value) {
    bool ok, later;
    {
        std::lock_guard lock(store.mutex);
        ok = store.write(key, std::move(row));
        later = store.batchDepth > 0;
        if (later) store.note(key, value);
    }
    if (!later) notify(key, value, ok);
    return ok;
}

}  // namespace

bool UserDefault::setBoolForKey(const std::string& key, bool value) {
    return change(*_store, key, std::optional<Row>(Row::boolean(value)), Value(value));
}

bool UserDefault::setIntegerForKey(const std::string& key, int value) {
    return change(*_store, key, std::optional<Row>(Row::integerRow(value)), Value(value));
}

bool UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    return change(*_store, key, std::optional<Row>(Row::textRow(value)), Value(value));
}

bool UserDefault::deleteValueForKey(const std::string& key) {
    return change(*_store, key, std::optional<Row>(), Value());
}

int UserDefault::incrementIntegerForKey(const std::string& key, int by, int def) {
    int next = 0;
    bool ok, later;
    {
        std::lock_guard lock(_store->mutex);
        const int held = getIntegerForKey(key, def);
        if (__builtin_add_overflow(held, by, &next)) next = by > 0 ? INT_MAX : INT_MIN;
        ok = _store->write(key, std::optional<Row>(Row::integerRow(next)));
        later = _store->batchDepth > 0;
        if (later) _store->note(key, Value(next));
    }
    if (!later) notify(key, Value(next), ok);
    return next;
}

UserDefault::Batch::Batch() : _owner(UserDefault::getInstance()) {
    _owner->_store->mutex.lock();
    ++_owner->_store->batchDepth;
}

UserDefault::Batch::~Batch() { commit(); }

bool UserDefault::Batch::commit() {
    if (!_open) return true;
    _open = false;
    Store& s = *_owner->_store;
    bool ok = true;
    std::vector<std::pair<std::string, Value>> notes;
    if (--s.batchDepth == 0) {
        if (!s.batch.empty()) {
            for (auto& [key, row] : s.batch) s.pending[key] = std::move(row);
            s.batch.clear();
            ok = s.writePending("");
        }
        notes = std::move(s.batchNotes);
        s.batchNotes.clear();
    }
    s.mutex.unlock();
    for (const auto& [key, value] : notes) notify(key, value, ok);
    return ok;
}

void UserDefault::setStepHook(StepHook hook) { g_stepHook = hook; }

}  // namespace engine
