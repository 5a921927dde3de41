#pragma once
// Downloads to files, on the one network thread that HttpClient uses.
//
// A file is written under a temporary name in its target folder
// ("<path>.part-<random>") and renamed into place only when the whole body
// arrived with an HTTP 2xx code; otherwise the temporary file is removed, so
// a broken transfer never leaves half a file under the final name (an older
// file there stays as it was). Missing folders are created.
//
// Each download that starts is told to HttpClient's request observer.
//
// A Downloader is a plain object: own it however suits (std::make_shared,
// std::unique_ptr, a member). Create, use and destroy it on the main thread;
// its callbacks run there too. Destroying it cancels its tasks in flight:
// their temporary files are removed and their callbacks never run, and a
// transfer that completes after that is not renamed into place.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace engine {

namespace net {
class Worker;
}

struct DownloadTask {
    std::string identifier;
    std::string requestURL;
    std::string storagePath;
};

struct DownloaderHints {
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 600;
    // Give up when nothing arrives for this long.
    long stallTimeoutSeconds = 30;
    // A longer file fails (kErrorNetwork, internal 63) and leaves nothing.
    int64_t maxBytes = 64 << 20;
    // Let the server compress the transfer (the file is stored decoded).
    bool acceptEncodings = false;
};

class Downloader {
public:
    // Values of onTaskError's errorCode; errorCodeInternal then holds the
    // libcurl code, the HTTP status or the errno.
    enum Error : int {
        kErrorInvalidRequest = -1,  // empty URL or path
        kErrorNetwork = -2,         // internal: CURLcode
        kErrorHttp = -3,            // internal: HTTP status (not 2xx)
        kErrorFile = -4,            // internal: errno
    };

    explicit Downloader(const DownloaderHints& hints = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                       const std::string& errorStr)>
        onTaskError;
    // At most every 100 ms while a task receives data; may be left unset.
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;

    // Starts a download; the outcome comes through the callbacks.
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& url,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");

    // Tasks started and not yet reported.
    size_t tasksInFlight() const { return _inFlight.size(); }

private:
    friend class DownloadTransfer;

    DownloaderHints _hints;
    std::shared_ptr<net::Worker> _worker;
    std::set<uint64_t> _inFlight;         // main thread only
    std::shared_ptr<Downloader*> _alive;  // the worker's replies hold it weakly
};

}  // namespace engine
