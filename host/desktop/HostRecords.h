#pragma once
// What the desktop host writes down: the analytics events the game sends
// (`analytics.jsonl`) and the requests a phone would act on outside the game
// (store pages, app starts, shares, notifications: `host-requests.jsonl`),
// one JSON line each in the writable folder. Each file is opened at its first
// line and kept open for the host's life, flushed after every line. Main thread.

#include <cstdio>
#include <string>
#include <vector>

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace host::desktop {

// A file of lines, appended to: opened on the first line, kept open, each line
// flushed. A file that cannot be opened is logged and tried again at the next line.
class LineFile {
public:
    explicit LineFile(std::string path) : _path(std::move(path)) {}
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    void write(const std::string& line);

private:
    std::string _path;
    std::FILE* _file = nullptr;
};

class HostRecords {
public:
    // `folder` ends with "/".
    explicit HostRecords(const std::string& folder);

    // The analytics calls and the requests: written down with the time
    // `now`, true; false for any other row.
    bool answer(const contract::HostCall& row, const std::vector<Arg>& args, double now);
    // The requests so far, as their JSON lines.
    const std::vector<std::string>& requests() const { return _requests; }

private:
    LineFile _analytics, _requestFile;
    std::vector<std::string> _requests;
};

}  // namespace host::desktop
