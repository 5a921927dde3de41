#pragma once
// Stored settings shared by the game and the host: bool, int and text values
// by key, with a default on read.
//
// One SQLite file (UserDefault.sqlite in the writable folder unless
// setStoragePath says otherwise), WAL journal with synchronous=NORMAL. Every
// set is one committed transaction, so a killed process never loses a value
// whose set returned; a worker thread checkpoints the log into the file
// (which syncs it) within a second of a write, and sync() does it at once
// (going to the background; closing does it too). Reads are answered from
// memory: a row read from the file is kept until a transaction is committed
// to the file, by this store or by any other connection or process (the
// header of the log's index, which every commit rewrites, is compared at
// each read), so a read always gives what the file holds. Values keep their type; a getter of another type
// converts: bool <-> int (0 is false, anything else true), int and bool -> text ("12", "true"/"false"), text
// -> int when it is a whole number, text -> bool for "true"/"false"/"yes"/"no" and numbers. A value that does
// not convert, or a row whose value does not match its stored type (an int holding NULL or text), answers the
// default; the latter is logged once per key.
//
// Several changes that belong together (a purchase: the coins, the owned
// flag, the chosen character and the next price) are made inside a Batch:
// they are written in one transaction, so a killed process leaves all of
// them or none. The observer hears of each changed key once, with its last
// value, after the commit.
//
// Only a file shown to be damaged (not a database, or failing the integrity
// check) is replaced: the rows that can still be read are written into a
// fresh file under a temporary name ("<file>.recovering") and synced, the
// damaged file (with its log) is copied aside as
// "<file>.broken-YYYYMMDD-HHMMSS", and only then the fresh file takes the
// settings file's name (a rename, which replaces it in one step); a warning
// with the tag "userdefault" says so. A kill at any moment of this leaves
// either the damaged file (recovered again at the next start) or the
// recovered one. A missing or empty settings file beside a ".broken-*" one
// (what an interrupted recovery of an earlier build left) is recovered from
// the newest ".broken-*" file.
//
// A write-ahead log ("<file>-wal") is replayed only when it is this file's
// own: the store keeps the identity of its log (the checkpoint sequence and
// salts of the log's header) in the file, and before SQLite opens the file a
// log with committed frames is checked against it: the same log, or the one
// SQLite starts after it (sequence + 1, salt-1 + 1). A log of another page
// size, with a broken header, or not matching the identity is a stranger:
// it is renamed "<file>-wal.stranger-YYYYMMDD-HHMMSS" with one warning and
// the file's values are kept. A log without a committed frame replays
// nothing and is left to SQLite, which resets it.
//
// A passing error (full disk, permissions, a log file owned by someone else,
// busy) keeps the file: the values read so far are held in memory, writes
// are kept in memory too, and opening is retried at a later write (at most
// once a second). A write that fails after a good open keeps its value in
// memory for reads and is retried with the next write; the failure is
// logged once until a write succeeds again. Safe to call from any thread.

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Value.h"

namespace engine {

class UserDefault {
public:
    // Called after every set (Bool, Int or String value) and delete (Null
    // value), on the thread that made the change; `stored` is false when the
    // change is held in memory only because the file refused it.
    using WriteObserver = std::function<void(const std::string& key, const Value& value, bool stored)>;

    static UserDefault* getInstance();
    // Closes the file; the next getInstance opens it again.
    static void destroyInstance();

    // The settings file for the next getInstance ("" = the default place).
    static void setStoragePath(const std::string& file);
    static std::string getStoragePath();
    static void setWriteObserver(WriteObserver observer);

    bool getBoolForKey(const std::string& key, bool def = false);
    int getIntegerForKey(const std::string& key, int def = 0);
    std::string getStringForKey(const std::string& key, const std::string& def = "");

    // Each writes and commits; answers false (and logs) when the file did not
    // take the write (the value is then held in memory and retried).
    bool setBoolForKey(const std::string& key, bool value);
    bool setIntegerForKey(const std::string& key, int value);
    bool setStringForKey(const std::string& key, const std::string& value);
    bool deleteValueForKey(const std::string& key);
    // The stored whole number plus `by`, held at the int limits (a counter
    // stops at INT_MAX instead of wrapping); stores and answers the result.
    // The read and the write are one step for every thread.
    int incrementIntegerForKey(const std::string& key, int by = 1, int def = 0);
    // Every set is already committed; kept for callers that flush by habit.
    void flush() {}
    // Makes every committed value safe from a power cut now (a checkpoint,
    // which syncs); for going to the background. Retries held writes first.
    void sync();

    // The file in use ("" when values are kept in memory).
    std::string filePath() const;

    // Changes made on this thread while a Batch lives are written together
    // when the outermost one ends (or at commit()): one transaction, all or
    // nothing. Inside a batch a set answers true and reads see the batch's
    // values; other threads wait until it ends. Keep a batch to the few
    // lines that change the stored values.
    class Batch {
    public:
        Batch();
        ~Batch();
        // Writes the batch now; answers false when the file did not take it
        // (the values are then held in memory and retried, as for a set).
        bool commit();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefault* _owner;
        bool _open = true;
    };

    // Kill tests: called with the name of each step the store takes to make
    // a change durable or to swap files ("commit", "sync", "rename",
    // "copy"), just before it; nullptr for none.
    using StepHook = void (*)(const char* step);
    static void setStepHook(StepHook hook);

    ~UserDefault();

private:
    explicit UserDefault(std::string file);
    struct Store;
    std::unique_ptr<Store> _store;
};

}  // namespace engine
