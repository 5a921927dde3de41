// The player's save under kills at every seam: a purchase, a box opening and
// the recovery of a damaged file each run in a child process that is killed
// (SIGKILL) just before its Nth durable step, for every N: each write, sync
// and truncation SQLite makes on the main thread, and each copy, sync, rename
// and commit the settings store makes itself. After each kill the save is
// opened again and must hold all of the change or none of it, and never
// lose what it held before.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/UserDefault.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/shell/Universal.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
#include "support/ShimVfs.h"
#include "test_shop_support.h"

using namespace engine;

namespace {

// ---- the seams -----------------------------------------------------------------------------------

namespace seam {
std::atomic<int> count{0};
int killAt = 0;  // 0: count only
bool armed = false;
std::thread::id mainThread;

void hit() {
    // Only the main thread's steps: the checkpointing thread runs on its
    // own clock and would make the numbering vary from run to run.
    if (!armed || std::this_thread::get_id() != mainThread) return;
    if (++count == killAt) raise(SIGKILL);
}
void storeStep(const char*) { hit(); }

// In the child only, before the store opens: a VFS over the default one
// that counts writes, syncs and truncations (kept for the child's life).
void install() {
    static auto* shim = new testsupport::ShimVfs("seams", {.write = [] { return hit(), SQLITE_OK; },
                                                           .truncate = [] { return hit(), SQLITE_OK; },
                                                           .sync = [] { return hit(), SQLITE_OK; }});
    (void)shim;
    mainThread = std::this_thread::get_id();
    UserDefault::setStepHook(storeStep);
}
// Every later step counts.
void arm(int at) {
    count = 0;
    killAt = at;
    armed = true;
}
}  // namespace seam

using Values = std::map<std::string, std::string>;

class SaveKillTest : public shop_test::ShopTest {
protected:
    // The folder's files, to put back before each run.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dataDir))
            if (e.is_regular_file()) {
                std::ifstream f(e.path(), std::ios::binary);
                std::stringstream s;
                s << f.rdbuf();
                out[e.path().filename().string()] = s.str();
            }
        return out;
    }
    void restore(const std::map<std::string, std::string>& files) const {
        for (const auto& e : std::filesystem::directory_iterator(dataDir))
            if (e.is_regular_file()) std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : files) std::ofstream(dataDir + name, std::ios::binary) << bytes;
    }

    // What the save holds of `keys` ("-" for absent), opened afresh.
    Values read(const std::vector<std::string>& keys) {
        UserDefault::destroyInstance();
        Values out;
        for (const std::string& k : keys) out[k] = store()->getStringForKey(k, "-");
        UserDefault::destroyInstance();
        return out;
    }

    // Runs `prepare` then `change` in a child, killed just before step
    // `killAt` of the change, or after its end when it has fewer steps (0:
    // not killed, the child exits); answers the number of steps the change
    // took (when not killed) and whether the child ended as expected.
    int runChild(int killAt, const std::function<void()>& prepare, const std::function<void()>& change,
                 bool& asExpected) {
        UserDefault::destroyInstance();
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            alarm(60);  // a child that hangs does not hang the test
            seam::install();
            prepare();
            seam::arm(killAt);
            change();
            if (killAt > 0) raise(SIGKILL);  // the last seam: after the change, before a clean exit
            int steps = seam::count;
            _exit(::write(fds[1], &steps, sizeof steps) == sizeof steps ? 0 : 3);
        }
        close(fds[1]);
        int steps = 0;
        bool told = ::read(fds[0], &steps, sizeof steps) == sizeof steps;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        asExpected = killAt == 0 ? told && WIFEXITED(status) && WEXITSTATUS(status) == 0
                                 : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        return steps;
    }

    // The keys on which `found` is neither as before nor as after.
    static std::string differences(const Values& found, const Values& before, const Values& after) {
        std::string out;
        for (const auto& [k, v] : found)
            if (v != before.at(k) || v != after.at(k))
                out += " " + k + "=" + v + " (before " + before.at(k) + ", after " + after.at(k) + ")";
        return out;
    }

    // The table over the seams: answers how many restarts found the change
    // whole and how many found none of it.
    struct Table {
        int seams = 0, all = 0, none = 0;
    };
    Table killAtEverySeam(const std::vector<std::string>& keys, const std::function<void()>& prepare,
                          const std::function<void()>& change) {
        Table t;
        bool ok = false;
        // What the screens store when they open is part of the start.
        runChild(
            0, prepare, [] {}, ok);
        EXPECT_TRUE(ok);
        const auto files = snapshot();
        const Values before = read(keys);
        restore(files);
        t.seams = runChild(0, prepare, change, ok);
        EXPECT_TRUE(ok) << "the change did not run to its end";
        const Values after = read(keys);
        EXPECT_NE(before, after);
        for (int n = 1; n <= t.seams + 1; ++n) {
            SCOPED_TRACE("killed before step " + std::to_string(n) + " of " + std::to_string(t.seams));
            restore(files);
            runChild(n, prepare, change, ok);
            EXPECT_TRUE(ok) << "the child was not killed";
            const Values found = read(keys);
            if (found == before)
                ++t.none;
            else if (found == after)
                ++t.all;
            else
                ADD_FAILURE() << "half a change:" << differences(found, before, after);
        }
        restore(files);
        return t;
    }

    void openShop() {
        runEmptyScene();
        director->pushScene(BallShope::createScene().get());
        frames(1);
    }
    BallShope* shop() const { return HelloWorldScene::layerOf<BallShope>(director->getRunningScene()); }
    PGBoard* board() const { return HelloWorldScene::layerOf<PGBoard>(director->getRunningScene()); }
};

std::vector<std::string> shopKeys() {
    std::vector<std::string> keys = {"COIN_COUNT",       "purchasePrice",
                                     "vipPurchasePrice", "selectedBallCharacterId",
                                     "GAMESPLAYED",      "HIGHSCORE"};
    for (int slot = 100; slot < 130; ++slot) keys.push_back(Universal::shopColorKey(slot));
    return keys;
}

TEST_F(SaveKillTest, APurchaseIsStoredWholeOrNotAtAll) {
    store()->setIntegerForKey("COIN_COUNT", 150);
    store()->setIntegerForKey("GAMESPLAYED", 7);
    store()->setIntegerForKey("HIGHSCORE", 31);
    Table t = killAtEverySeam(
        shopKeys(), [&] { openShop(); },
        [&] {
            tapNode(shop()->getUnlockButton());
            frames(60 * 4);
        });
    EXPECT_GT(t.seams, 2);
    EXPECT_GT(t.none, 0);
    EXPECT_GT(t.all, 0);
    std::printf("purchase: %d seams + the end, %d restarts found it whole, %d found none of it\n", t.seams,
                t.all, t.none);
}

TEST_F(SaveKillTest, ABoxPaysItsKeyOnce) {
    store()->setIntegerForKey("COIN_COUNT", 50);
    store()->setIntegerForKey("GAMESPLAYED", 7);
    PGBoard::setUnlockedKeysAmount(1);
    Table t = killAtEverySeam(
        {"COIN_COUNT", "puzzleGameUnlockedKeysAmount", "GAMESPLAYED"},
        [&] {
            openShop();
            director->pushScene(PGBoard::createScene().get());
            frames(1);
        },
        [&] {
            tapNode(board()->getItem(4));
            frames(60 * 3);
        });
    EXPECT_GT(t.seams, 2);
    EXPECT_GT(t.none, 0);
    EXPECT_GT(t.all, 0);
    std::printf("box: %d seams + the end, %d restarts found it whole, %d found none of it\n", t.seams, t.all,
                t.none);
}

// A file whose key index lost its rows: the table still reads, so every
// value can be recovered.
void writeDamagedSave(const std::string& file) {
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE;"
                     "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
                     "PRAGMA user_version=1; INSERT INTO settings VALUES ('COIN_COUNT', 2, 777),"
                     "('HIGHSCORE', 2, 999), ('GAMESPLAYED', 2, 55), ('SHOP_COLOR_101', 1, 1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(8192);
    f << std::string(4096, '\x5a');
}

TEST_F(SaveKillTest, ARecoveryNeverEmptiesTheSave) {
    UserDefault::destroyInstance();
    writeDamagedSave(dataDir + "UserDefault.sqlite");
    const std::vector<std::string> keys = {"COIN_COUNT", "HIGHSCORE", "GAMESPLAYED", "SHOP_COLOR_101"};
    const Values whole = {
        {"COIN_COUNT", "777"}, {"HIGHSCORE", "999"}, {"GAMESPLAYED", "55"}, {"SHOP_COLOR_101", "true"}};
    const auto files = snapshot();
    bool ok = false;
    const int seams = runChild(
        0, [] {}, [&] { store()->getIntegerForKey("COIN_COUNT"); }, ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(seams, 5);
    for (int n = 1; n <= seams + 1; ++n) {
        SCOPED_TRACE("killed before step " + std::to_string(n) + " of " + std::to_string(seams));
        restore(files);
        runChild(
            n, [] {}, [&] { store()->getIntegerForKey("COIN_COUNT"); }, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(read(keys), whole);
        // And the file left behind is whole and stays so.
        EXPECT_EQ(read(keys), whole);
    }
    std::printf("recovery: %d seams, %d restarts, every one found all 4 values\n", seams, seams + 1);
}

}  // namespace
