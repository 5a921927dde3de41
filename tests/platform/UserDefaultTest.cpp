/*
 * Tests the stored settings against a real SQLite file in a scratch folder: typed reads and
 * defaults, persistence across a restart, files of other layouts, damage, an unusable folder and a
 * writer killed in mid-loop. The fixture points the process-wide UserDefault at that file and
 * drops the instance around each test, so settings() makes a new one on first use. Several tests
 * prepare the file behind the class with plain SQLite or file calls; they drop the instance before
 * replacing the file, so the next settings() call meets what they left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>

#include "TestSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"

using engine::FileUtils;
using engine::UserDefault;
using engine::Value;
using testsupport::LogCapture;
using testsupport::ScratchDir;

namespace {

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both singletons outlive a test, so leftovers of an earlier one go first; the path is set
        // while no instance exists.
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        UserDefault::setStoragePath(file);
    }
    void TearDown() override {
        UserDefault::destroyInstance();
        UserDefault::setStoragePath("");
        // An observer may hold references to a finished test's locals, so it must not stay
        // installed.
        UserDefault::setWriteObserver(nullptr);
        FileUtils::destroyInstance();
    }
    UserDefault* settings() { return UserDefault::getInstance(); }
    // Reads after this come from a new instance, so a value they find was stored and not just
    // remembered by the old object.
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
    // Must stay declared after dir, since its initializer calls dir.file() and members are built
    // in declaration order.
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
    // The answer is the 9 passed here: neither the deleted 3 nor the getter's own default of 0.
    EXPECT_EQ(settings()->getIntegerForKey("gone", 9), 9);
}

TEST_F(UserDefaultTest, ValuesKeepTheirTypeAndConvertBetweenGetters) {
    enum Kind { B, I, S };
    // Only the input field that kind selects is written; the other two are fillers. The last three
    // fields are what each getter must answer for that one stored value.
    struct Case {
        Kind kind;
        bool b;
        // The lowest int is spelled -2147483647 - 1 because 2147483648 does not fit an int before
        // the minus is applied.
        int i;
        // The row with an embedded zero byte passes its length, 3 + 1 + 6 = 10; without it the
        // string would end at "nul", and the test could not show that the bytes after the zero
        // survive.
        std::string s;
        bool asBool;  // read with default true
        // -99 marks text that is no int: "banana" has no digits and "99999999999" is out of range,
        // so both answer the default, while " -3 " gives -3 with its spaces kept in the text form.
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
    // Numbers the keys, so no row can read a value stored by the row before it.
    int n = 0;
    for (const Case& c : cases) {
        // Keys that would break string-built SQL.
        std::string key = "key '" + std::to_string(n++) + "\"; DROP TABLE settings; --";
        SCOPED_TRACE(key);
        if (c.kind == B) settings()->setBoolForKey(key, c.b);
        if (c.kind == I) settings()->setIntegerForKey(key, c.i);
        if (c.kind == S) settings()->setStringForKey(key, c.s);
        // The default here is true, so a true answer may be either a conversion or the default;
        // the rows expecting false are the ones that prove a conversion.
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
    // Replaces the fixture's explicit path: the file now belongs in the folder FileUtils names,
    // and the filePath() check below also shows the slash being added.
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
    // From here on the values can only come from disk: coins must be the later 6, and the deleted
    // temp must still be absent.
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
    // The settings() instance stays open meanwhile, so a value cached by the earlier set would
    // show up as a stale 1 below.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE settings SET value = 2 WHERE key = 'sessions'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(settings()->getIntegerForKey("sessions"), 2);
}

TEST_F(UserDefaultTest, WriteObserverSeesEveryChange) {
    std::vector<std::pair<std::string, Value>> seen;
    UserDefault::setWriteObserver([&](const std::string& key, const Value& v) { seen.emplace_back(key, v); });
    settings()->setBoolForKey("a", true);
    settings()->setIntegerForKey("b", 3);
    settings()->setStringForKey("c", "x");
    settings()->deleteValueForKey("c");
    // Changes arrive in call order, one entry each; the deletion is reported as the key with an
    // empty Value, which sets it apart from the "x" stored just before.
    std::vector<std::pair<std::string, Value>> expected = {
        {"a", Value(true)}, {"b", Value(3)}, {"c", Value("x")}, {"c", Value()}};
    EXPECT_EQ(seen, expected);
}

TEST_F(UserDefaultTest, LayoutOfEarlierAndLaterBuildsReads) {
    // The file as this layout (version 1) stores it, plus rows of a type a
    // later build might add; a later layout version must not stop reading.
    for (int version : {1, 5}) {
        SCOPED_TRACE(version);
        // The old instance goes before its file is removed, so no open connection is left on the
        // deleted file.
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

        // Made before the first settings() call of the round, which is when the file is opened and
        // any notice about it logged. Each round has its own capture, so version 1 is not judged
        // by lines of version 5.
        LogCapture log;
        EXPECT_FALSE(settings()->getBoolForKey("music", true));
        EXPECT_EQ(settings()->getIntegerForKey("best"), 77);
        EXPECT_EQ(settings()->getStringForKey("name"), "tri");
        // Type 9 is not one the setters write, so the answer follows the stored SQL value: the
        // real 2.5 reads as 2 for an integer and as "2.5" for text.
        EXPECT_EQ(settings()->getIntegerForKey("ratio"), 2);
        EXPECT_EQ(settings()->getStringForKey("ratio"), "2.5");
        EXPECT_EQ(settings()->getStringForKey("future"), "later");
        EXPECT_EQ(settings()->getIntegerForKey("count"), 12);
        // Version 1 must open without the notice and version 5 with it, yet both are read in
        // place.
        EXPECT_EQ(log.has("userdefault", "newer build"), version > 1);
        EXPECT_FALSE(log.has("userdefault", "moved aside"));
    }
}

TEST_F(UserDefaultTest, BrokenFileIsMovedAsideAndPlayGoesOn) {
    // A real settings file with its table pages overwritten.
    auto damagedDatabase = [&]() {
        // 200 values of 100 bytes are at least 20000 bytes, enough to fill pages well past the
        // first 4096 bytes that the damage below spares.
        for (int i = 0; i < 200; ++i)
            settings()->setStringForKey("k" + std::to_string(i), std::string(100, 'x'));
        // Only the main file is read next, so the instance is dropped first to let SQLite bring in
        // what may still sit in the WAL.
        UserDefault::destroyInstance();
        std::string bytes = testsupport::readFile(file);
        EXPECT_GT(bytes.size(), 8192u);
        // The first 4096 bytes, with the SQLite header, stay intact, so the file still looks like
        // a database and the damage shows only further in. The pattern is fixed: byte 4096 becomes
        // 0, byte 4097 becomes 7.
        for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        return bytes;
    };
    struct Case {
        const char* name;
        // A function and not a ready string, because the damaged case builds its file through
        // settings() and must run after the folder has been emptied.
        std::function<std::string()> bytes;
    } cases[] = {
        {"text", [] { return std::string("these are not the settings you are looking for\n"); }},
        {"torn header", [] { return std::string("SQLite format 3\0\x10\x00\x02\x02", 20); }},
        {"damaged pages", damagedDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefault::destroyInstance();
        // Files moved aside in an earlier case would otherwise be counted by strayFiles() below.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        std::string original = c.bytes();
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << original; }

        LogCapture log;
        // In the damaged case k1 had been stored, yet the default is expected: nothing is salvaged
        // from the broken file.
        EXPECT_EQ(settings()->getIntegerForKey("k1", 5), 5);
        EXPECT_TRUE(log.has("userdefault", "moved aside"));
        std::vector<std::string> aside = strayFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0].rfind("UserDefault.sqlite.broken-", 0), 0u);
        // The old file is kept byte for byte under its new name, so its contents are not lost.
        EXPECT_EQ(testsupport::readFile(dir.file(aside[0])), original);

        EXPECT_TRUE(settings()->setIntegerForKey("best", 10));
        // Proves that the replacement file really stores values and is not rejected in its turn.
        restart();
        EXPECT_EQ(settings()->getIntegerForKey("best"), 10);
    }
}

TEST_F(UserDefaultTest, UnusableFolderKeepsValuesInMemory) {
    // A regular file stands where the path needs a folder, so the database cannot be created
    // there.
    dir.write("plainfile", "x");
    UserDefault::setStoragePath(dir.file("plainfile/UserDefault.sqlite"));
    LogCapture log;
    // A set still answers true although nothing reaches the disk; the log line is what tells of
    // it.
    EXPECT_TRUE(settings()->setIntegerForKey("best", 3));
    EXPECT_EQ(settings()->getIntegerForKey("best"), 3);
    EXPECT_EQ(settings()->filePath(), "");
    EXPECT_TRUE(log.has("userdefault", "kept in memory"));
}

// A child writes in a loop and reports each value after its set returned;
// the parent kills it at random moments. Every reported value must be in the
// file afterwards, and the file must open without being moved aside.
TEST_F(UserDefaultTest, KilledWriterLosesNoFlushedValue) {
    // Sent through the pipe as raw bytes. A write this small is atomic on a pipe, so a killed
    // child leaves whole records and never half of one.
    struct Record {
        int key;
        int value;
    };
    constexpr int kRounds = 60;
    constexpr int kKeys = 4;
    constexpr int kTextKey = kKeys;  // "text" mirrors the latest value as text
    LogCapture log;
    std::mt19937 rng(20240601);
    // Highest reported value for each key, kept over all rounds, so a later kill must not undo
    // what an earlier child stored either.
    std::map<int, int> lastFlushed;
    int reported = 0;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Round 0 counts from 1 and round 1 from 100001, so values keep rising across children
        // while each writes fewer than 100000, and the checks can use "at least".
        const int start = 1 + round * 100000;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // No instance exists at the fork, in round 0 by SetUp and later by the drop that ends
            // each round, so the child opens its own connection and never uses one inherited from
            // the parent.
            UserDefault* ud = UserDefault::getInstance();
            // Bounds the child's life should the parent fail to kill it.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (int v = start; std::chrono::steady_clock::now() < until; ++v) {
                Record r{v % kKeys, v};
                // The set comes before the report. In the other order a kill between the two would
                // report a value that was never stored.
                ud->setIntegerForKey("k" + std::to_string(r.key), v);
                if (::write(fds[1], &r, sizeof r) != sizeof r) break;
                ud->setStringForKey("text", std::to_string(v));
                r.key = kTextKey;
                if (::write(fds[1], &r, sizeof r) != sizeof r) break;
            }
            // Leaves without unwinding: returning would run the rest of the test in the child and
            // remove the scratch folder the parent still uses.
            _exit(0);
        }
        // While the parent held a write end, the draining loop below would never see the end of
        // the pipe and would block.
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
        // Between 0 and just under 12 milliseconds, so kills land at different points of the write
        // loop.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 12000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Confirms that the child died by the signal and did not finish on its own.
        EXPECT_TRUE(WIFSIGNALED(status));
        // Records sent before the kill are still in the pipe after the child is gone, and they
        // count as promises too.
        while (::read(fds[0], &r, sizeof r) == sizeof r) {
            lastFlushed[r.key] = std::max(lastFlushed[r.key], r.value);
            ++reported;
        }
        close(fds[0]);

        SCOPED_TRACE("round " + std::to_string(round));
        // The file may be ahead of the reports, as the kill can fall between a set and its record,
        // hence "at least" and not "equal".
        for (auto [key, value] : lastFlushed) {
            if (key == kTextKey)
                EXPECT_GE(std::stoi(settings()->getStringForKey("text", "-1")), value);
            else
                EXPECT_GE(settings()->getIntegerForKey("k" + std::to_string(key), -1), value);
        }
        UserDefault::destroyInstance();
    }
    EXPECT_GE(reported, kRounds);  // every child got to write
    // A child logs into its own copy of the capture, so this speaks for the parent's opens after
    // each kill.
    EXPECT_FALSE(log.has("userdefault", "moved aside"));
    EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
