#include "engine/platform/UserDefault.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

constexpr const char* kTag = "userdefault";
constexpr const char* kFileName = "UserDefault.sqlite";
// Layout version kept in PRAGMA user_version. Version 1: one row per key,
// settings(key TEXT PRIMARY KEY, type INTEGER, value) with type 1 = bool
// (integer 0/1), 2 = int (integer), 3 = text. Later versions may add types
// or tables; rows of types this build does not know are read by their
// SQLite storage class.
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
Rows readAllRows(const std::string& file, bool& readable) {
    Rows rows;
    readable = false;
    for (int attempt = 0; attempt < 2 && !readable; ++attempt) {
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

}  // namespace

// The open database, its prepared statements, and the values the file has
// not taken.
struct UserDefault::Store {
    std::mutex mutex;
    std::string path;    // the settings file ("" when no file is in use)
    std::string wanted;  // the file asked for, retried while not in use
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::unique_ptr<Syncer> syncer;
    // Changes the file has not taken yet (nullopt = deleted); they answer
    // reads and go to the file with the next write that gets through.
    std::map<std::string, std::optional<Row>> pending;
    // The file's rows as read when it could not be opened for writing.
    Rows snapshot;
    std::chrono::steady_clock::time_point nextReopen;
    bool writeFailureLogged = false;
    bool reopenFailureLogged = false;
    std::set<std::string> mismatchLogged;

    ~Store() { close(); }

    void close() {
        syncer.reset();
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        select = upsert = remove = nullptr;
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
        if (mode != "wal")
            log::warn(kTag, "%s keeps journal mode \"%s\" (no WAL here); commits stay durable", file.c_str(),
                      mode.c_str());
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
            "value)",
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
            !prepare("DELETE FROM settings WHERE key = ?1", &remove))
            return failed("prepare");
        path = file;
        if (mode == "wal") syncer = std::make_unique<Syncer>(file);
        return true;
    }

    // Renames a damaged file (with its log) out of the way.
    static std::string moveAside(const std::string& file) {
        std::string base = file + ".broken-" + timestamp();
        std::string aside = base;
        for (int n = 2; fileExists(aside); ++n) aside = base + "-" + std::to_string(n);
        if (::rename(file.c_str(), aside.c_str()) != 0) return {};
        std::string wal = file + "-wal";
        struct stat st {};
        if (::lstat(wal.c_str(), &st) == 0 && st.st_size > 0)
            ::rename(wal.c_str(), (aside + "-wal").c_str());
        else
            ::unlink(wal.c_str());
        ::unlink((file + "-shm").c_str());
        return aside;
    }

    // No file in use: reads come from what was read of it, writes stay in
    // memory, and opening is tried again at a later write.
    void keepInMemory(const std::string& file, Rows rows) {
        close();
        wanted = file;
        snapshot = std::move(rows);
        nextReopen = std::chrono::steady_clock::now() + kReopenInterval;
    }

    // Opens the settings file. A damaged file has its readable rows copied
    // into a fresh one and is moved aside; on a passing error the file is
    // kept and the values read from it are held in memory.
    void openOrRecover(const std::string& file) {
        int rc = SQLITE_OK;
        std::string why;
        if (open(file, rc, why)) return;
        bool readable = false;
        Rows rows = isRegularFile(file) ? readAllRows(file, readable) : Rows{};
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
        std::string aside = moveAside(file);
        if (aside.empty()) {
            log::error(kTag, "%s is damaged (%s) and cannot be moved aside; settings are kept in memory",
                       file.c_str(), why.c_str());
            keepInMemory(file, std::move(rows));
            return;
        }
        log::warn(kTag, "%s is damaged (%s); moved aside to %s, %zu values recovered from it", file.c_str(),
                  why.c_str(), aside.c_str(), rows.size());
        if (!open(file, rc, why)) {
            log::error(kTag, "cannot make a fresh %s (%s); settings are kept in memory", file.c_str(),
                       why.c_str());
            keepInMemory(file, std::move(rows));
            return;
        }
        for (auto& [key, row] : rows) pending.emplace(key, row);
        if (!commitPending())
            log::error(kTag, "cannot store the recovered values in %s: %s", file.c_str(),
                       lastError().c_str());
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
        if (!exec("BEGIN IMMEDIATE", rc)) return false;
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
        if (rc == SQLITE_OK) exec("COMMIT", rc);
        if (rc != SQLITE_OK) {
            lastFailure = lastError();
            lastFailureCode = rc;
            int ignored = 0;
            if (!sqlite3_get_autocommit(db)) exec("ROLLBACK", ignored);
            return false;
        }
        pending.clear();
        if (syncer) syncer->poke();
        return true;
    }
    std::string lastFailure;
    int lastFailureCode = SQLITE_OK;

    // Records one change and writes everything pending.
    bool write(const std::string& key, std::optional<Row> row) {
        pending[key] = std::move(row);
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
                       key.c_str(), lastFailure.c_str());
        writeFailureLogged = true;
        return false;
    }

    bool read(const std::string& key, Row& row) {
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
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rc = sqlite3_step(select);
        bool found = rc == SQLITE_ROW;
        if (found)
            row = Row::of(select, 0);
        else if (rc != SQLITE_DONE)
            log::error(kTag, "cannot read \"%s\": %s", key.c_str(), sqlite3_errmsg(db));
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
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
    bool ok;
    {
        std::lock_guard lock(store.mutex);
        ok = store.write(key, std::move(row));
    }
    notify(key, value, ok);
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

}  // namespace engine
