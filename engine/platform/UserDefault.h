#pragma once
// Stored settings shared by the game and the host: bool, int and text values
// by key, with a default on read.
//
// One SQLite file (UserDefault.sqlite in the writable folder unless
// setStoragePath says otherwise), WAL journal with synchronous=NORMAL. Every
// set is one committed transaction, so a killed process never loses a value
// whose set returned; a worker thread checkpoints the log into the file
// (which syncs it) within a second of a write, and sync() does it at once
// (going to the background; closing does it too). Reads go to the file every
// time. Values keep their type; a getter of another type converts: bool <->
// int (0 is false, anything else true), int and bool -> text ("12",
// "true"/"false"), text -> int when it is a whole number, text -> bool for
// "true"/"false"/"yes"/"no" and numbers. A value that does not convert, or a
// row whose value does not match its stored type (an int holding NULL or
// text), answers the default; the latter is logged once per key.
//
// Only a file shown to be damaged (not a database, or failing the integrity
// check) is moved aside (renamed "<file>.broken-YYYYMMDD-HHMMSS"), after the
// rows that can still be read are copied into a fresh file; a warning with
// the tag "userdefault" says so. A passing error (full disk, permissions, a
// log file owned by someone else, busy) keeps the file: the values read so
// far are held in memory, writes are kept in memory too, and opening is
// retried at a later write (at most once a second). A write that fails after
// a good open keeps its value in memory for reads and is retried with the
// next write; the failure is logged once until a write succeeds again. Safe
// to call from any thread.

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
    // Every set is already committed; kept for callers that flush by habit.
    void flush() {}
    // Makes every committed value safe from a power cut now (a checkpoint,
    // which syncs); for going to the background. Retries held writes first.
    void sync();

    // The file in use ("" when values are kept in memory).
    std::string filePath() const;

    ~UserDefault();

private:
    explicit UserDefault(std::string file);
    struct Store;
    std::unique_ptr<Store> _store;
};

}  // namespace engine
