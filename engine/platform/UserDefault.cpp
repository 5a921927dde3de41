#include "engine/platform/UserDefault.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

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

void notify(const std::string& key, const Value& value) {
    UserDefault::WriteObserver observer;
    {
        std::lock_guard lock(g_mutex);
        observer = g_observer;
    }
    if (observer) observer(key, value);
}

}  // namespace

// The open database and its prepared statements.
struct UserDefault::Store {
    std::mutex mutex;
    std::string path;  // "" when in memory
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;

    // One stored row as read back.
    struct Row {
        int type = 0;
        int storage = SQLITE_NULL;  // SQLite storage class of the value
        int64_t integer = 0;
        double real = 0;
        std::string text;
    };

    ~Store() { close(); }

    void close() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        select = upsert = remove = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    bool exec(const char* sql, int& rc) {
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK;
    }

    // Runs a one-row, one-column query into `out`.
    bool queryText(const char* sql, std::string& out, int& rc) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK) return false;
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out.clear();
            rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        return rc == SQLITE_OK;
    }

    // Opens `file` (or memory when empty), checks it and prepares the
    // statements. On failure `rc` and `why` tell what went wrong.
    bool open(const std::string& file, int& rc, std::string& why) {
        close();
        path = file;
        rc = sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &db,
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
        if (!file.empty() && mode != "wal")
            log::warn(kTag, "%s keeps journal mode \"%s\" (no WAL here); commits stay durable", file.c_str(),
                      mode.c_str());
        if (!exec("PRAGMA synchronous=FULL", rc)) return failed("synchronous");
        std::string check;
        if (!queryText("PRAGMA quick_check", check, rc)) return failed("check");
        if (check != "ok") {
            rc = SQLITE_CORRUPT;
            why = "check: " + check;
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
        return true;
    }

    // Renames a file that will not open (with its WAL) out of the way.
    static std::string moveAside(const std::string& file) {
        std::string base = file + ".broken-" + timestamp();
        std::string aside = base;
        for (int n = 2; fileExists(aside); ++n) aside = base + "-" + std::to_string(n);
        if (::rename(file.c_str(), aside.c_str()) != 0) return {};
        std::string wal = file + "-wal";
        if (fileExists(wal)) ::rename(wal.c_str(), (aside + "-wal").c_str());
        ::unlink((file + "-shm").c_str());
        return aside;
    }

    static bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }
    static bool isBroken(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

    // Opens the settings file, moving a broken one aside; falls back to memory.
    void openOrRecover(const std::string& file) {
        int rc = SQLITE_OK;
        std::string why;
        if (open(file, rc, why)) return;
        if (!isBusy(rc) && isRegularFile(file)) {
            std::string aside = moveAside(file);
            if (!aside.empty()) {
                log::warn(
                    kTag,
                    "%s is not a usable settings database (%s); moved aside to %s, starting from defaults",
                    file.c_str(), why.c_str(), aside.c_str());
                if (open(file, rc, why)) return;
            } else {
                log::error(kTag, "%s will not open (%s) and cannot be moved aside", file.c_str(),
                           why.c_str());
            }
        }
        log::error(kTag, "cannot use %s (%s); settings are kept in memory for this session", file.c_str(),
                   why.c_str());
        if (!open("", rc, why)) log::error(kTag, "no settings store at all: %s", why.c_str());
    }

    // Called when a statement reports the file broken while in use.
    void recoverAfter(int rc) {
        if (!isBroken(rc) || path.empty()) return;
        std::string file = path;
        close();
        openOrRecover(file);
    }

    bool read(const std::string& key, Row& row) {
        if (!select) return false;
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rc = sqlite3_step(select);
        bool found = rc == SQLITE_ROW;
        if (found) {
            row.type = sqlite3_column_int(select, 0);
            row.storage = sqlite3_column_type(select, 1);
            row.integer = sqlite3_column_int64(select, 1);
            row.real = sqlite3_column_double(select, 1);
            const unsigned char* t = sqlite3_column_text(select, 1);
            row.text.assign(t ? reinterpret_cast<const char*>(t) : "",
                            static_cast<size_t>(sqlite3_column_bytes(select, 1)));
        } else if (rc != SQLITE_DONE) {
            log::error(kTag, "cannot read \"%s\": %s", key.c_str(), sqlite3_errmsg(db));
        }
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) recoverAfter(rc);
        return found;
    }

    // Binds and runs one write; retries once on a fresh file when the file
    // turned out broken.
    template <class Bind>
    bool write(sqlite3_stmt* Store::*which, const std::string& key, Bind bind) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            sqlite3_stmt* st = this->*which;
            if (!st) return false;
            sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            bind(st);
            int rc = sqlite3_step(st);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc == SQLITE_DONE) return true;
            log::error(kTag, "cannot store \"%s\": %s", key.c_str(), sqlite3_errmsg(db));
            if (!isBroken(rc)) return false;
            recoverAfter(rc);
        }
        return false;
    }
};

UserDefault::UserDefault(std::string file) : _store(std::make_unique<Store>()) {
    if (file.empty()) file = FileUtils::getInstance()->getWritablePath() + kFileName;
    _store->openOrRecover(file);
}

UserDefault::~UserDefault() = default;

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

bool UserDefault::getBoolForKey(const std::string& key, bool def) {
    Store::Row row;
    {
        std::lock_guard lock(_store->mutex);
        if (!_store->read(key, row)) return def;
    }
    bool out = def;
    switch (row.type) {
        case kBool:
        case kInt:
            return row.integer != 0;
        case kText:
            return parseBool(row.text, out) ? out : def;
        default:
            if (row.storage == SQLITE_INTEGER) return row.integer != 0;
            if (row.storage == SQLITE_FLOAT) return row.real != 0;
            if (row.storage == SQLITE_TEXT) return parseBool(row.text, out) ? out : def;
            return def;
    }
}

int UserDefault::getIntegerForKey(const std::string& key, int def) {
    Store::Row row;
    {
        std::lock_guard lock(_store->mutex);
        if (!_store->read(key, row)) return def;
    }
    int64_t n = 0;
    bool ok = false;
    switch (row.type) {
        case kBool:
        case kInt:
            n = row.integer, ok = true;
            break;
        case kText: {
            bool b = false;
            if (parseInteger(row.text, n))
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
            break;
    }
    if (!ok || n < INT_MIN || n > INT_MAX) return def;
    return static_cast<int>(n);
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& def) {
    Store::Row row;
    {
        std::lock_guard lock(_store->mutex);
        if (!_store->read(key, row)) return def;
    }
    switch (row.type) {
        case kBool:
            return row.integer != 0 ? "true" : "false";
        case kInt:
            return std::to_string(row.integer);
        case kText:
            return row.text;
        default:
            if (row.storage == SQLITE_INTEGER) return std::to_string(row.integer);
            if (row.storage == SQLITE_FLOAT || row.storage == SQLITE_TEXT) return row.text;
            return def;
    }
}

bool UserDefault::setBoolForKey(const std::string& key, bool value) {
    bool ok;
    {
        std::lock_guard lock(_store->mutex);
        ok = _store->write(&Store::upsert, key, [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 2, kBool);
            sqlite3_bind_int(st, 3, value ? 1 : 0);
        });
    }
    notify(key, Value(value));
    return ok;
}

bool UserDefault::setIntegerForKey(const std::string& key, int value) {
    bool ok;
    {
        std::lock_guard lock(_store->mutex);
        ok = _store->write(&Store::upsert, key, [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 2, kInt);
            sqlite3_bind_int64(st, 3, value);
        });
    }
    notify(key, Value(value));
    return ok;
}

bool UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    bool ok;
    {
        std::lock_guard lock(_store->mutex);
        ok = _store->write(&Store::upsert, key, [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 2, kText);
            sqlite3_bind_text(st, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        });
    }
    notify(key, Value(value));
    return ok;
}

bool UserDefault::deleteValueForKey(const std::string& key) {
    bool ok;
    {
        std::lock_guard lock(_store->mutex);
        ok = _store->write(&Store::remove, key, [](sqlite3_stmt*) {});
    }
    notify(key, Value());
    return ok;
}

}  // namespace engine
