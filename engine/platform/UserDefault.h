#pragma once
// Stored settings shared by the game and the host: bool, int and text values
// by key, with a default on read.
//
// One SQLite file (UserDefault.sqlite in the writable folder unless
// setStoragePath says otherwise), WAL journal, full sync. Every set is one
// committed transaction, so a killed process never loses a value whose set
// returned. Reads go to the file every time. Values keep their type; a getter
// of another type converts: bool <-> int (0 is false, anything else true),
// int and bool -> text ("12", "true"/"false"), text -> int when it is a whole
// number, text -> bool for "true"/"false"/"yes"/"no" and numbers. A value that
// does not convert answers the default.
//
// A file that does not open as a valid settings database is moved aside
// (renamed "<file>.broken-YYYYMMDD-HHMMSS"), a warning with the tag
// "userdefault" says so, and play goes on from defaults with a fresh file.
// When not even a fresh file can be made, values are kept in memory for the
// session. Safe to call from any thread.

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Value.h"

namespace engine {

class UserDefault {
public:
    // Called after every set (Bool, Int or String value) and delete (Null
    // value), on the thread that made the change.
    using WriteObserver = std::function<void(const std::string& key, const Value& value)>;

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

    // Each writes and commits; answers false (and logs) when the write failed.
    bool setBoolForKey(const std::string& key, bool value);
    bool setIntegerForKey(const std::string& key, int value);
    bool setStringForKey(const std::string& key, const std::string& value);
    bool deleteValueForKey(const std::string& key);
    // Every set is already committed; kept for callers that flush by habit.
    void flush() {}

    // The file in use ("" when values are kept in memory).
    std::string filePath() const;

    ~UserDefault();

private:
    explicit UserDefault(std::string file);
    struct Store;
    std::unique_ptr<Store> _store;
};

}  // namespace engine
