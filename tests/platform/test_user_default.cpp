#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "TestSupport.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "support/ShimVfs.h"

using engine::FileUtils;
using engine::UserDefault;
using engine::Value;
using testsupport::LogCapture;
using testsupport::ScratchDir;

namespace {

// A VFS over the default one that fails like a full disk when asked: every
// write fails, and with `Full` a fresh shared-memory index cannot be made.
namespace faulty {
enum class Mode { None, Writes, Full };
std::atomic<Mode> mode{Mode::None};

// Makes the faulty VFS the default for the life of the object.
struct Installed {
    testsupport::ShimVfs shim{
        "faulty",
        {.write = [] { return mode != Mode::None ? SQLITE_FULL : SQLITE_OK; },
         .shmMap = [] { return mode == Mode::Full ? SQLITE_IOERR_SHMSIZE : SQLITE_OK; }}};
    ~Installed() { mode = Mode::None; }
};
}  // namespace faulty

// Runs `body` in a child process that cannot write files of this one's
// user: as "nobody" when the tests run as root (the caller makes the files
// readable to others), as this user otherwise (the caller takes the write
// bits away). Answers what the body answered, or "child failed".
std::string inOtherProcess(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0) {
            struct passwd* nobody = getpwnam("nobody");
            uid_t uid = nobody ? nobody->pw_uid : 65534;
            gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
        }
        std::string out = body();
        ssize_t n = ::write(fds[1], out.data(), out.size());
        _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 4);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed";
}

// Runs SQL on a file with a connection of its own.
void sql(const std::string& file, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Answers the first column of the first row of a query ("" without rows).
std::string sqlValue(const std::string& file, const std::string& text) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// A settings file as this build writes it, in rollback mode so that it is
// whole in one file: page 2 holds the table, page 3 its key index.
void writeSettingsFile(const std::string& file, const std::string& rows) {
    std::remove(file.c_str());
    sql(file,
        "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE;"
        "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
        "PRAGMA user_version=1; INSERT INTO settings VALUES " +
            rows + ";");
}

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        UserDefault::setStoragePath(file);
    }
    void TearDown() override {
        UserDefault::destroyInstance();
        UserDefault::setStoragePath("");
        UserDefault::setWriteObserver(nullptr);
        FileUtils::destroyInstance();
    }
    UserDefault* settings() { return UserDefault::getInstance(); }
    void restart() {
        UserDefault::destroyInstance();
        UserDefault::getInstance();
    }
    // Names in the folder that are neither the settings file nor its WAL/SHM.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> out;
        for (auto& n : dir.names())
            if (n != "UserDefault.sqlite" && n != "UserDefault.sqlite-wal" && n != "UserDefault.sqlite-shm")
                out.push_back(n);
        return out;
    }

    ScratchDir dir;
    std::string file = dir.file("UserDefault.sqlite");
};

TEST_F(UserDefaultTest, AbsentKeysAnswerTheDefault) {
    EXPECT_FALSE(settings()->getBoolForKey("none"));
    EXPECT_TRUE(settings()->getBoolForKey("none", true));
    EXPECT_EQ(settings()->getIntegerForKey("none"), 0);
    EXPECT_EQ(settings()->getIntegerForKey("none", -5), -5);
    EXPECT_EQ(settings()->getStringForKey("none"), "");
    EXPECT_EQ(settings()->getStringForKey("none", "fallback"), "fallback");
    // A deleted key is absent again.
    settings()->setIntegerForKey("gone", 3);
    EXPECT_TRUE(settings()->deleteValueForKey("gone"));
    EXPECT_EQ(settings()->getIntegerForKey("gone", 9), 9);
}

TEST_F(UserDefaultTest, ValuesKeepTheirTypeAndConvertBetweenGetters) {
    enum Kind { B, I, S };
    struct Case {
        Kind kind;
        bool b;
        int i;
        std::string s;
        bool asBool;  // read with default true
        int asInt;    // read with default -99
        std::string asText;
    } cases[] = {
        {B, true, 0, "", true, 1, "true"},
        {B, false, 0, "", false, 0, "false"},
        {I, false, 42, "", true, 42, "42"},
        {I, false, 0, "", false, 0, "0"},
        {I, false, -2147483647 - 1, "", true, -2147483647 - 1, "-2147483648"},
        {S, false, 0, "12", true, 12, "12"},
        {S, false, 0, " -3 ", true, -3, " -3 "},
        {S, false, 0, "false", false, 0, "false"},
        {S, false, 0, "YES", true, 1, "YES"},
        {S, false, 0, "banana", true, -99, "banana"},
        {S, false, 0, "99999999999", true, -99, "99999999999"},
        {S, false, 0, "", true, -99, ""},
        {S, false, 0, std::string("nul\0inside", 10), true, -99, std::string("nul\0inside", 10)},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Keys that would break string-built SQL.
        std::string key = "key '" + std::to_string(n++) + "\"; DROP TABLE settings; --";
        SCOPED_TRACE(key);
        if (c.kind == B) settings()->setBoolForKey(key, c.b);
        if (c.kind == I) settings()->setIntegerForKey(key, c.i);
        if (c.kind == S) settings()->setStringForKey(key, c.s);
        EXPECT_EQ(settings()->getBoolForKey(key, true), c.asBool);
        EXPECT_EQ(settings()->getIntegerForKey(key, -99), c.asInt);
        EXPECT_EQ(settings()->getStringForKey(key, "def"), c.asText);
    }
    // Overwriting with another type takes the new type.
    settings()->setStringForKey("k", "abc");
    settings()->setIntegerForKey("k", 7);
    EXPECT_EQ(settings()->getStringForKey("k"), "7");
}

TEST_F(UserDefaultTest, ValuesSurviveARestartInTheWritableFolder) {
    UserDefault::setStoragePath("");
    FileUtils::getInstance()->setWritablePath(dir.path() + "data");
    settings()->setBoolForKey("sound", true);
    settings()->setIntegerForKey("best", 1234);
    settings()->setStringForKey("name", "ball");
    settings()->setIntegerForKey("coins", 5);
    settings()->setIntegerForKey("coins", 6);
    settings()->setIntegerForKey("temp", 1);
    settings()->deleteValueForKey("temp");
    settings()->flush();
    EXPECT_EQ(settings()->filePath(), dir.path() + "data/UserDefault.sqlite");
    restart();
    EXPECT_TRUE(settings()->getBoolForKey("sound"));
    EXPECT_EQ(settings()->getIntegerForKey("best"), 1234);
    EXPECT_EQ(settings()->getStringForKey("name"), "ball");
    EXPECT_EQ(settings()->getIntegerForKey("coins"), 6);
    EXPECT_EQ(settings()->getIntegerForKey("temp", -1), -1);
}

TEST_F(UserDefaultTest, ReadsSeeWritesFromAnotherConnection) {
    // The host (or another process) writes the same file: no cache may hide it.
    settings()->setIntegerForKey("sessions", 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE settings SET value = 2 WHERE key = 'sessions'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(settings()->getIntegerForKey("sessions"), 2);
}

TEST_F(UserDefaultTest, EveryWayAValueChangesIsSeenByTheNextRead) {
    // Reads are answered from memory once a key has been read: each change
    // below comes after "k" (1, or absent) and "other" were read, and the
    // next read must give what the file holds.
    struct Case {
        const char* name;
        bool present;  // "k" holds 1 before the change (else it is absent)
        std::function<void()> change;
        int expected;  // -1: absent
    };
    auto s = [&] { return settings(); };
    const std::vector<Case> cases = {
        {"set", true, [&] { s()->setIntegerForKey("k", 2); }, 2},
        {"set of another type", true, [&] { s()->setStringForKey("k", "7"); }, 7},
        {"set of an absent key", false, [&] { s()->setIntegerForKey("k", 3); }, 3},
        {"delete", true, [&] { s()->deleteValueForKey("k"); }, -1},
        {"increment", true, [&] { s()->incrementIntegerForKey("k", 5); }, 6},
        {"batch", true,
         [&] {
             UserDefault::Batch batch;
             s()->setIntegerForKey("k", 4);
             EXPECT_EQ(s()->getIntegerForKey("k", -1), 4);
         },
         4},
        {"set then sync", true,
         [&] {
             s()->setIntegerForKey("k", 5);
             s()->sync();
         },
         5},
        {"held while the file refuses writes, then stored", true,
         [&] {
             faulty::mode = faulty::Mode::Writes;
             EXPECT_FALSE(s()->setIntegerForKey("k", 12));
             EXPECT_EQ(s()->getIntegerForKey("k", -1), 12);
             faulty::mode = faulty::Mode::None;
             EXPECT_TRUE(s()->setIntegerForKey("other", 2));
         },
         12},
        {"another connection updates", true,
         [&] { sql(file, "UPDATE settings SET value = 9 WHERE key = 'k'"); }, 9},
        {"another connection inserts", false, [&] { sql(file, "INSERT INTO settings VALUES('k', 2, 10)"); },
         10},
        {"another connection deletes", true, [&] { sql(file, "DELETE FROM settings WHERE key = 'k'"); }, -1},
        {"another connection right after this store", true,
         [&] {
             s()->setIntegerForKey("other", 3);
             EXPECT_EQ(s()->getIntegerForKey("k", -1), 1);
             sql(file, "UPDATE settings SET value = 11 WHERE key = 'k'");
         },
         11},
        {"another connection, then this store writing another key", true,
         [&] {
             sql(file, "UPDATE settings SET value = 14 WHERE key = 'k'");
             s()->setIntegerForKey("other", 4);
             EXPECT_EQ(s()->getIntegerForKey("other", -1), 4);
         },
         14},
        {"another connection while closed, then reopened", true,
         [&] {
             UserDefault::destroyInstance();
             sql(file, "UPDATE settings SET value = 13 WHERE key = 'k'");
         },
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
        faulty::Installed vfs;  // fails writes only when asked
        s()->setIntegerForKey("other", 1);
        if (c.present) s()->setIntegerForKey("k", 1);
        EXPECT_EQ(s()->getIntegerForKey("k", -1), c.present ? 1 : -1);
        EXPECT_EQ(s()->getIntegerForKey("other", -1), 1);
        c.change();
        EXPECT_EQ(s()->getIntegerForKey("k", -1), c.expected);
        EXPECT_EQ(s()->getIntegerForKey("k", -1), c.expected);  // and again, from memory
        UserDefault::destroyInstance();                         // before the VFS goes
        EXPECT_EQ(s()->getIntegerForKey("k", -1), c.expected);  // what the file holds
        UserDefault::destroyInstance();
    }
}

TEST_F(UserDefaultTest, WriteObserverSeesEveryChange) {
    std::vector<std::pair<std::string, Value>> seen;
    UserDefault::setWriteObserver([&](const std::string& key, const Value& v, bool stored) {
        EXPECT_TRUE(stored);
        seen.emplace_back(key, v);
    });
    settings()->setBoolForKey("a", true);
    settings()->setIntegerForKey("b", 3);
    settings()->setStringForKey("c", "x");
    settings()->deleteValueForKey("c");
    std::vector<std::pair<std::string, Value>> expected = {
        {"a", Value(true)}, {"b", Value(3)}, {"c", Value("x")}, {"c", Value()}};
    EXPECT_EQ(seen, expected);
}

TEST_F(UserDefaultTest, LayoutOfEarlierAndLaterBuildsReads) {
    // The file as this layout (version 1) stores it, plus rows of a type a
    // later build might add; a later layout version must not stop reading.
    for (int version : {1, 5}) {
        SCOPED_TRACE(version);
        UserDefault::destroyInstance();
        std::remove(file.c_str());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::string sql =
            "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
            "INSERT INTO settings VALUES('music', 1, 0), ('best', 2, 77), ('name', 3, 'tri'),"
            "('ratio', 9, 2.5), ('future', 9, 'later'), ('count', 9, 12);"
            "PRAGMA user_version = " +
            std::to_string(version) + ";";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        LogCapture log;
        EXPECT_FALSE(settings()->getBoolForKey("music", true));
        EXPECT_EQ(settings()->getIntegerForKey("best"), 77);
        EXPECT_EQ(settings()->getStringForKey("name"), "tri");
        EXPECT_EQ(settings()->getIntegerForKey("ratio"), 2);
        EXPECT_EQ(settings()->getStringForKey("ratio"), "2.5");
        EXPECT_EQ(settings()->getStringForKey("future"), "later");
        EXPECT_EQ(settings()->getIntegerForKey("count"), 12);
        EXPECT_EQ(log.has("userdefault", "newer build"), version > 1);
        EXPECT_FALSE(log.has("userdefault", "moved aside"));
    }
}

TEST_F(UserDefaultTest, BrokenFileIsMovedAsideAndPlayGoesOn) {
    // A real settings file with its table pages overwritten.
    auto damagedDatabase = [&]() {
        for (int i = 0; i < 200; ++i)
            settings()->setStringForKey("k" + std::to_string(i), std::string(100, 'x'));
        UserDefault::destroyInstance();
        // The log stays after a close, all of it already in the file: without
        // it the damage below is the file's own.
        std::remove((file + "-wal").c_str());
        std::remove((file + "-shm").c_str());
        std::string bytes = testsupport::readFile(file);
        EXPECT_GT(bytes.size(), 8192u);
        for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        return bytes;
    };
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    } cases[] = {
        {"text", [] { return std::string("these are not the settings you are looking for\n"); }},
        {"torn header", [] { return std::string("SQLite format 3\0\x10\x00\x02\x02", 20); }},
        {"damaged pages", damagedDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        std::string original = c.bytes();
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << original; }

        LogCapture log;
        EXPECT_EQ(settings()->getIntegerForKey("k1", 5), 5);
        EXPECT_TRUE(log.has("userdefault", "moved aside"));
        std::vector<std::string> aside = strayFiles();
        ASSERT_EQ(aside.size(), 1u) << testing::PrintToString(aside);
        EXPECT_EQ(aside[0].rfind("UserDefault.sqlite.broken-", 0), 0u);
        EXPECT_EQ(testsupport::readFile(dir.file(aside[0])), original);

        EXPECT_TRUE(settings()->setIntegerForKey("best", 10));
        restart();
        EXPECT_EQ(settings()->getIntegerForKey("best"), 10);
    }
}

TEST_F(UserDefaultTest, UnusableFolderKeepsValuesInMemory) {
    dir.write("plainfile", "x");
    UserDefault::setStoragePath(dir.file("plainfile/UserDefault.sqlite"));
    LogCapture log;
    EXPECT_FALSE(settings()->setIntegerForKey("best", 3));  // not stored, but held
    EXPECT_EQ(settings()->getIntegerForKey("best"), 3);
    EXPECT_EQ(settings()->filePath(), "");
    EXPECT_TRUE(log.has("userdefault", "kept in memory"));
}

TEST_F(UserDefaultTest, ValueNotMatchingItsStoredTypeReadsAsTheDefault) {
    // What another writer (the host, an older build, a hand edit) may leave.
    writeSettingsFile(file,
                      "('coins', 2, NULL), ('price', 2, 'abc'), ('twelve', 2, '12'), ('sound', 1, 'yes?'),"
                      "('music', 1, NULL), ('name', 3, NULL), ('ratio', 2, 2.5), ('blob', 3, x'00ff')");
    LogCapture log;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 50);
        EXPECT_EQ(settings()->getIntegerForKey("price", 100), 100);
        EXPECT_EQ(settings()->getIntegerForKey("twelve", 7), 7);
        EXPECT_EQ(settings()->getIntegerForKey("ratio", 7), 7);
        EXPECT_TRUE(settings()->getBoolForKey("sound", true));
        EXPECT_TRUE(settings()->getBoolForKey("music", true));
        EXPECT_EQ(settings()->getStringForKey("coins", "def"), "def");
        EXPECT_EQ(settings()->getStringForKey("name", "def"), "def");
        EXPECT_EQ(settings()->getStringForKey("blob", "def"), "def");
    }
    // One line per key, however often it is read.
    int lines = 0;
    for (auto& l : log.lines()) lines += l.message.find("reading its default") != std::string::npos;
    EXPECT_EQ(lines, 8);
    EXPECT_TRUE(log.has("userdefault", "\"coins\" holds NULL"));
    // A set repairs the row.
    settings()->setIntegerForKey("coins", 60);
    EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 60);
}

TEST_F(UserDefaultTest, DamagedIndexIsFoundAndItsRowsAreKept) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;  // applied to the file's bytes
    } cases[] = {
        {"index lacks a row",
         [&](std::string& bytes) {
             // The index page of the same file written without "lost".
             std::string other = dir.file("other.sqlite");
             writeSettingsFile(other, "('coins', 2, 12), ('name', 3, 'tri')");
             std::string page = testsupport::readFile(other).substr(8192, 4096);
             std::remove(other.c_str());
             bytes.replace(8192, 4096, page);
         }},
        {"index page overwritten",
         [](std::string& bytes) { bytes.replace(8192, 4096, std::string(4096, '\x5a')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        writeSettingsFile(file, "('coins', 2, 12), ('name', 3, 'tri'), ('lost', 2, 7)");
        std::string bytes = testsupport::readFile(file);
        ASSERT_EQ(bytes.size(), 3u * 4096);
        c.damage(bytes);
        dir.write("UserDefault.sqlite", bytes);
        ASSERT_NE(sqlValue(file, "PRAGMA integrity_check"), "ok");

        LogCapture log;
        EXPECT_EQ(settings()->getIntegerForKey("lost", -1), 7);
        EXPECT_EQ(settings()->getIntegerForKey("coins", -1), 12);
        EXPECT_EQ(settings()->getStringForKey("name"), "tri");
        EXPECT_TRUE(log.has("userdefault", "3 values recovered"));
        EXPECT_TRUE(settings()->setIntegerForKey("lost", 8));
        UserDefault::destroyInstance();
        EXPECT_EQ(sqlValue(file, "SELECT count(*) FROM settings NOT INDEXED WHERE key = 'lost'"), "1");
        EXPECT_EQ(sqlValue(file, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(settings()->getIntegerForKey("lost", -1), 8);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
    }
}

// Passing errors at start keep a good file: the values read from it are
// played with, and the file is used again once the error has passed.
TEST_F(UserDefaultTest, FullDiskAtStartKeepsTheFile) {
    faulty::Installed vfs;
    settings()->setIntegerForKey("coins", 12);
    settings()->setStringForKey("name", "tri");
    UserDefault::destroyInstance();

    faulty::mode = faulty::Mode::Full;
    LogCapture log;
    EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 12);
    EXPECT_EQ(settings()->getStringForKey("name"), "tri");
    EXPECT_FALSE(settings()->setIntegerForKey("coins", 13));
    EXPECT_FALSE(settings()->setIntegerForKey("best", 40));
    EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 13);
    EXPECT_FALSE(log.has("userdefault", "moved aside"));
    EXPECT_TRUE(log.has("userdefault", "tried again later"));
    EXPECT_TRUE(strayFiles().empty());

    // Space is freed: the next write a second later stores everything held.
    faulty::mode = faulty::Mode::None;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(settings()->setIntegerForKey("games", 3));
    restart();
    EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 13);
    EXPECT_EQ(settings()->getIntegerForKey("best"), 40);
    EXPECT_EQ(settings()->getIntegerForKey("games"), 3);
    EXPECT_EQ(settings()->getStringForKey("name"), "tri");
}

TEST_F(UserDefaultTest, FolderOrLogTheProcessCannotWriteKeepsTheFile) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> lock, unlock;
    } cases[] = {
        {"read-only folder",
         [&] {
             chmod(file.c_str(), root ? 0644 : 0444);
             chmod(dir.path().c_str(), root ? 0755 : 0555);
         },
         [&] {
             chmod(dir.path().c_str(), 0700);
             chmod(file.c_str(), 0644);
         }},
        {"log owned by another user",
         [&] {
             dir.write("UserDefault.sqlite-wal", "");
             chmod(dir.file("UserDefault.sqlite-wal").c_str(), 0444);
             if (root) chmod(file.c_str(), 0666), chmod(dir.path().c_str(), 0777);
         },
         [&] {
             chmod(dir.path().c_str(), 0700);
             std::remove(dir.file("UserDefault.sqlite-wal").c_str());
             std::remove(dir.file("UserDefault.sqlite-shm").c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings()->setIntegerForKey("coins", 12);
        UserDefault::destroyInstance();
        c.lock();
        std::string seen = inOtherProcess([] {
            LogCapture log;
            UserDefault* ud = UserDefault::getInstance();
            std::string out = std::to_string(ud->getIntegerForKey("coins", 50));
            out += ud->setIntegerForKey("coins", 13) ? " stored" : " held";
            out += " " + std::to_string(ud->getIntegerForKey("coins", 50));
            if (log.has("userdefault", "moved aside")) out += " moved";
            return out;
        });
        c.unlock();
        EXPECT_EQ(seen, "12 held 13");
        EXPECT_TRUE(strayFiles().empty());
        EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 12);
        UserDefault::destroyInstance();
    }
}

TEST_F(UserDefaultTest, FailedWriteIsHeldRetriedAndReportedAsFailed) {
    faulty::Installed vfs;
    std::vector<std::string> seen;
    UserDefault::setWriteObserver([&](const std::string& key, const Value& v, bool stored) {
        seen.push_back(key + "=" + v.asString() + (stored ? "" : " (held)"));
    });
    settings()->setIntegerForKey("coins", 12);
    LogCapture log;
    faulty::mode = faulty::Mode::Writes;
    EXPECT_FALSE(settings()->setIntegerForKey("coins", 13));
    EXPECT_FALSE(settings()->setIntegerForKey("best", 40));
    EXPECT_FALSE(settings()->deleteValueForKey("name"));
    EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 13);  // progress does not go back
    EXPECT_EQ(settings()->getIntegerForKey("best"), 40);
    int lines = 0;
    for (auto& l : log.lines()) lines += l.message.find("cannot store") != std::string::npos;
    EXPECT_EQ(lines, 1);

    faulty::mode = faulty::Mode::None;
    EXPECT_TRUE(settings()->setIntegerForKey("games", 3));
    restart();
    EXPECT_EQ(settings()->getIntegerForKey("coins", 50), 13);
    EXPECT_EQ(settings()->getIntegerForKey("best"), 40);
    EXPECT_EQ(settings()->getIntegerForKey("games"), 3);
    std::vector<std::string> expected = {"coins=12", "coins=13 (held)", "best=40 (held)", "name= (held)",
                                         "games=3"};
    EXPECT_EQ(seen, expected);
}

TEST_F(UserDefaultTest, CommitsReachTheMainFileByThemselvesAndAtSync) {
    // The main file alone, as after a power cut that lost the log.
    auto mainFileHas = [&](const std::string& key) {
        return sqlValue("file:" + file + "?immutable=1",
                        "SELECT value FROM settings WHERE key = '" + key + "'");
    };
    // The worker moves the set into the file on its own, with no sync asked
    // for: a quarter of a second after it when the machine is idle, later on
    // a loaded one, so the wait is only bounded against a hang.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    settings()->setIntegerForKey("coins", 12);
    while (mainFileHas("coins") != "12" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mainFileHas("coins"), "12");
    settings()->setIntegerForKey("coins", 13);
    settings()->sync();
    EXPECT_EQ(mainFileHas("coins"), "13");
}

TEST_F(UserDefaultTest, ABatchIsOneWriteWithOneNotePerKey) {
    std::vector<std::string> seen;
    UserDefault::setWriteObserver([&](const std::string& key, const Value& v, bool stored) {
        seen.push_back(key + "=" + v.asString() + (stored ? "" : " (held)"));
    });
    settings()->setIntegerForKey("coins", 150);
    seen.clear();
    {
        UserDefault::Batch batch;
        EXPECT_TRUE(settings()->setIntegerForKey("selected", 7817));
        settings()->setIntegerForKey("coins", 100);
        settings()->setIntegerForKey("coins", 50);
        settings()->setBoolForKey("SHOP_COLOR_108", true);
        EXPECT_EQ(settings()->getIntegerForKey("coins"), 50);  // the batch's own values
        EXPECT_TRUE(seen.empty());                             // nothing told before the commit
        // The file has none of it yet.
        EXPECT_EQ(sqlValue(file, "SELECT value FROM settings WHERE key = 'coins'"), "150");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"selected=7817", "coins=50", "SHOP_COLOR_108=true"}));
    restart();
    EXPECT_EQ(settings()->getIntegerForKey("coins"), 50);
    EXPECT_EQ(settings()->getIntegerForKey("selected"), 7817);

    // A batch the file refuses is held whole and stored whole later.
    faulty::Installed vfs;
    restart();
    seen.clear();
    faulty::mode = faulty::Mode::Writes;
    {
        UserDefault::Batch batch;
        settings()->setIntegerForKey("coins", 0);
        settings()->setIntegerForKey("selected", 7818);
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"coins=0 (held)", "selected=7818 (held)"}));
    EXPECT_EQ(settings()->getIntegerForKey("coins"), 0);
    faulty::mode = faulty::Mode::None;
    EXPECT_TRUE(settings()->setIntegerForKey("games", 1));
    restart();
    EXPECT_EQ(settings()->getIntegerForKey("coins", -1), 0);
    EXPECT_EQ(settings()->getIntegerForKey("selected"), 7818);
}

TEST_F(UserDefaultTest, IncrementStopsAtTheIntLimits) {
    struct Case {
        int held, by, expected;
    } cases[] = {
        {0, 1, 1},  {41, 1, 42}, {INT_MAX - 1, 1, INT_MAX}, {INT_MAX, 1, INT_MAX}, {INT_MIN, -1, INT_MIN},
        {-5, 3, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        settings()->setIntegerForKey("sessions", c.held);
        EXPECT_EQ(settings()->incrementIntegerForKey("sessions", c.by), c.expected);
        EXPECT_EQ(settings()->getIntegerForKey("sessions"), c.expected);
    }
    EXPECT_EQ(settings()->incrementIntegerForKey("absent", 1, 9), 10);
}

// Another database's log, one of another page size and one that is not a
// log at all, each put beside a good save: the save keeps every value, and
// the stranger is moved aside with one line.
TEST_F(UserDefaultTest, ForeignJournalIsMovedAsideAndTheSaveKept) {
    // The log of another SQLite database while its writer still runs.
    auto foreignLog = [&](int pageSize, const std::string& rows) {
        std::string other = dir.file("other.sqlite");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        std::string text =
            "PRAGMA page_size=" + std::to_string(pageSize) +
            "; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
            "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
            "PRAGMA user_version=1; INSERT INTO settings VALUES " +
            rows + ";";
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        std::string bytes = testsupport::readFile(other + "-wal");
        int persist = 1;  // leave the log where it is at close, too
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_close(db);
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((other + suffix).c_str());
        EXPECT_GT(bytes.size(), 32u);
        return bytes;
    };
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        const char* why;
    } cases[] = {
        {"another trihop save",
         [&] { return foreignLog(4096, "('COIN_COUNT', 2, 5), ('GAMESPLAYED', 2, 1)"); },
         "salts are not the file's"},
        {"a fresh database", [&] { return foreignLog(4096, "('x', 2, 0)"); }, "salts are not the file's"},
        {"another page size", [&] { return foreignLog(1024, "('COIN_COUNT', 2, 5)"); }, "page size 1024"},
        {"not a log", [] { return std::string(8192, 'x'); }, "no log header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        settings()->setIntegerForKey("COIN_COUNT", 777);
        settings()->setIntegerForKey("HIGHSCORE", 999);
        settings()->setIntegerForKey("GAMESPLAYED", 55);
        UserDefault::destroyInstance();
        const std::string stranger = c.bytes();
        dir.write("UserDefault.sqlite-wal", stranger);
        std::remove((file + "-shm").c_str());

        LogCapture log;
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(settings()->getIntegerForKey("COIN_COUNT"), 777);
            EXPECT_EQ(settings()->getIntegerForKey("HIGHSCORE"), 999);
            EXPECT_EQ(settings()->getIntegerForKey("GAMESPLAYED"), 55);
            restart();
        }
        int lines = 0;
        for (auto& l : log.lines()) lines += l.tag == "userdefault";
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(log.has("userdefault", c.why));
        EXPECT_TRUE(log.has("userdefault", "the file's values are kept"));
        std::vector<std::string> aside = strayFiles();
        ASSERT_EQ(aside.size(), 1u) << testing::PrintToString(aside);
        EXPECT_EQ(aside[0].rfind("UserDefault.sqlite-wal.stranger-", 0), 0u);
        EXPECT_EQ(testsupport::readFile(dir.file(aside[0])), stranger);
    }
}

// An earlier build moved the damaged file aside before it wrote the new one,
// so a kill in between left a missing or empty file beside the ".broken-*"
// one: the newest of those gives the values back.
TEST_F(UserDefaultTest, MissingOrEmptyFileBesideABrokenOneIsRecoveredFromTheNewest) {
    struct Case {
        const char* name;
        std::function<void()> leave;  // what the kill left at the settings file's name
    } cases[] = {
        {"missing", [] {}},
        {"zero bytes", [&] { dir.write("UserDefault.sqlite", ""); }},
        {"no rows",
         [&] {
             writeSettingsFile(file, "('x', 2, 1)");
             sql(file, "DELETE FROM settings");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        writeSettingsFile(dir.file("UserDefault.sqlite.broken-20240101-100000"), "('COIN_COUNT', 2, 12)");
        writeSettingsFile(dir.file("UserDefault.sqlite.broken-20240301-100000"),
                          "('COIN_COUNT', 2, 777), ('HIGHSCORE', 2, 999)");
        // The older one by name is the newer one by time: time decides.
        std::filesystem::last_write_time(
            dir.file("UserDefault.sqlite.broken-20240101-100000"),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
        c.leave();
        LogCapture log;
        EXPECT_EQ(settings()->getIntegerForKey("COIN_COUNT"), 777);
        EXPECT_EQ(settings()->getIntegerForKey("HIGHSCORE"), 999);
        EXPECT_TRUE(log.has("userdefault", "2 values recovered"));
        restart();
        EXPECT_EQ(settings()->getIntegerForKey("COIN_COUNT"), 777);
        // Both broken files stay as they were.
        EXPECT_EQ(strayFiles().size(), 2u) << testing::PrintToString(strayFiles());
    }
}

// Values set while the file could not be opened are held in memory; when
// the file turns out damaged at the later reopen, the recovered (older)
// file values do not overwrite them.
TEST_F(UserDefaultTest, HeldValuesWinOverTheFileWhenALaterReopenRecoversIt) {
    faulty::Installed vfs;
    writeSettingsFile(file, "('coins', 2, 12), ('name', 3, 'tri'), ('best', 2, 5)");
    faulty::mode = faulty::Mode::Full;
    EXPECT_EQ(settings()->getIntegerForKey("coins"), 12);
    EXPECT_FALSE(settings()->setIntegerForKey("coins", 13));
    EXPECT_FALSE(settings()->setIntegerForKey("best", 40));
    // Meanwhile the file's index is damaged (the table still reads).
    std::string bytes = testsupport::readFile(file);
    ASSERT_EQ(bytes.size(), 3u * 4096);
    bytes.replace(8192, 4096, std::string(4096, '\x5a'));
    dir.write("UserDefault.sqlite", bytes);

    faulty::mode = faulty::Mode::None;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    LogCapture log;
    EXPECT_TRUE(settings()->setIntegerForKey("games", 3));
    EXPECT_TRUE(log.has("userdefault", "values recovered"));
    restart();
    EXPECT_EQ(settings()->getIntegerForKey("coins"), 13);
    EXPECT_EQ(settings()->getIntegerForKey("best"), 40);
    EXPECT_EQ(settings()->getStringForKey("name"), "tri");
    EXPECT_EQ(settings()->getIntegerForKey("games"), 3);
}

// A child writes in a loop and reports each value after its set returned;
// the parent kills it at random moments. Every reported value must be in the
// file afterwards, and the file must open without being moved aside.
TEST_F(UserDefaultTest, KilledWriterLosesNoFlushedValue) {
    struct Record {
        int key;
        int value;
    };
    constexpr int kRounds = 60;
    constexpr int kKeys = 4;
    constexpr int kTextKey = kKeys;  // "text" mirrors the latest value as text
    LogCapture log;
    std::mt19937 rng(20240601);
    std::map<int, int> lastFlushed;
    int reported = 0;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int start = 1 + round * 100000;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            UserDefault* ud = UserDefault::getInstance();
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (int v = start; std::chrono::steady_clock::now() < until; ++v) {
                Record r{v % kKeys, v};
                ud->setIntegerForKey("k" + std::to_string(r.key), v);
                if (::write(fds[1], &r, sizeof r) != sizeof r) break;
                ud->setStringForKey("text", std::to_string(v));
                r.key = kTextKey;
                if (::write(fds[1], &r, sizeof r) != sizeof r) break;
            }
            _exit(0);
        }
        close(fds[1]);
        // Wait for the child's first flushed write (on a loaded machine the
        // child may take a while to start), then kill it at a random moment.
        Record r;
        bool started = ::read(fds[0], &r, sizeof r) == sizeof r;
        EXPECT_TRUE(started);
        if (started) {
            lastFlushed[r.key] = std::max(lastFlushed[r.key], r.value);
            ++reported;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 12000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        while (::read(fds[0], &r, sizeof r) == sizeof r) {
            lastFlushed[r.key] = std::max(lastFlushed[r.key], r.value);
            ++reported;
        }
        close(fds[0]);

        SCOPED_TRACE("round " + std::to_string(round));
        for (auto [key, value] : lastFlushed) {
            if (key == kTextKey)
                EXPECT_GE(std::stoi(settings()->getStringForKey("text", "-1")), value);
            else
                EXPECT_GE(settings()->getIntegerForKey("k" + std::to_string(key), -1), value);
        }
        UserDefault::destroyInstance();
    }
    EXPECT_GE(reported, kRounds);  // every child got to write
    EXPECT_FALSE(log.has("userdefault", "moved aside"));
    EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
