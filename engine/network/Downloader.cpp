/*
 * Streams each download's body into a temporary file on the network thread and reports the outcome
 * on the main thread. createDownloadFileTask enters an id in _inFlight and gives the shared worker
 * a DownloadTransfer, which opens the file, appends to it, then either renames it into place or
 * removes it. Reports travel back as functions posted to the main queue. They find the Downloader
 * through a weak pointer and are dropped when it is gone or the id has left _inFlight. The worker
 * side never touches _inFlight itself, so that set needs no lock.
 */
#include "engine/network/Downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/network/HttpClient.h"
#include "engine/network/internal/NetWorker.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

constexpr const char* kTag = "downloader";

}  // namespace

// One download; its hooks run on the worker thread and reach the Downloader
// only through the main queue, after checking that it still exists.
class DownloadTransfer final : public net::Transfer {
public:
    // The limits are copied out of `hints` here, so the transfer never reads the Downloader's own
    // fields from the worker thread.
    DownloadTransfer(uint64_t id, std::shared_ptr<const DownloadTask> task, const DownloaderHints& hints,
                     std::weak_ptr<Downloader*> owner)
        : _id(id), _task(std::move(task)), _owner(std::move(owner)) {
        url = _task->requestURL;
        connectTimeoutSeconds = hints.connectTimeoutSeconds;
        totalTimeoutSeconds = hints.totalTimeoutSeconds;
        stallSeconds = hints.stallTimeoutSeconds;
        maxBytes = hints.maxBytes;
        acceptEncodings = hints.acceptEncodings;
    }

    // Covers a transfer destroyed before finish. After a commit or an earlier discard, _fd is -1
    // and _temp is empty, so this does nothing.
    ~DownloadTransfer() override { discard(); }

    bool begin(std::string& why) override {
        std::filesystem::path target(_task->storagePath);
        std::error_code ec;
        // A failure here is not reported on its own: it does not throw, and the open below then
        // fails with an errno that is.
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
        _temp = FileUtils::partFileFor(_task->storagePath);
        // O_EXCL refuses a name that already exists, so two transfers can never write into the
        // same temporary file.
        _fd = ::open(_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (_fd < 0) {
            _errno = errno;
            why = "cannot write " + _temp + ": " + std::strerror(_errno);
            // Nothing was created by this transfer, so the name is forgotten; otherwise discard
            // would unlink a file that belongs to someone else.
            _temp.clear();
            return false;
        }
        return true;
    }

    bool receive(const char* data, size_t size) override {
        // write may take only part of the data. With 16384 bytes and a write that returns 4096,
        // the loop goes on with the remaining 12288; a signal (EINTR) just repeats the call.
        while (size > 0) {
            ssize_t n = ::write(_fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A return of 0 sets no errno, so EIO stands in: _errno must be non-zero for
                // finish to see a file error.
                _errno = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
            _received += n;
        }
        return true;
    }

    void progress(int64_t received, int64_t expected) override {
        auto now = std::chrono::steady_clock::now();
        // Bytes that come too soon after a report are carried into the next delta. After a report
        // at 5000, a call 50 ms later with 8000 is skipped, and one at 120 ms with 12000 reports a
        // delta of 7000. The last bytes may get no progress report, as finish sends none.
        if (received == _lastReported || now - _lastProgress < std::chrono::milliseconds(100)) return;
        int64_t delta = received - _lastReported;
        _lastReported = received;
        _lastProgress = now;
        post(
            [task = _task, delta, received, expected](Downloader& d) {
                if (d.onTaskProgress) d.onTaskProgress(*task, delta, received, expected);
            },
            false);
    }

    void finish(const net::Outcome& outcome, bool dropped) override {
        // Dropped, or its Downloader is gone: nobody asked for the file any more.
        if (dropped || _owner.expired()) {
            discard();
            return;
        }
        int code = 0, internal = 0;
        std::string text;
        // The file error is tested first because a failed write also stops the transfer, which
        // would otherwise be reported as a network error. commit comes last in the chain, so only
        // a complete 2xx body can replace the target file.
        if (_errno != 0) {
            code = Downloader::kErrorFile, internal = _errno;
            text = outcome.curlCode == -1 ? outcome.error
                                          : "cannot write " + _temp + ": " + std::strerror(_errno);
        } else if (!outcome.transferred) {
            code = Downloader::kErrorNetwork, internal = outcome.curlCode, text = outcome.error;
        } else if (outcome.httpCode < 200 || outcome.httpCode >= 300) {
            code = Downloader::kErrorHttp, internal = static_cast<int>(outcome.httpCode);
            text = "HTTP " + std::to_string(outcome.httpCode);
        } else if (!commit(text)) {
            code = Downloader::kErrorFile, internal = _errno;
        }
        if (code != 0) {
            // Must follow the building of `text`, which may quote _temp; discard clears that name.
            discard();
            log::info(kTag, "%s -> %s failed: %s", _task->requestURL.c_str(), _task->storagePath.c_str(),
                      text.c_str());
            post(
                [task = _task, code, internal, text](Downloader& d) {
                    if (d.onTaskError) d.onTaskError(*task, code, internal, text);
                },
                true);
        } else {
            post(
                [task = _task](Downloader& d) {
                    if (d.onFileTaskSuccess) d.onFileTaskSuccess(*task);
                },
                true);
        }
    }

private:
    // Flushes the temporary file and renames it into place.
    bool commit(std::string& why) {
        // The data is synced before the rename, so that the final name does not come to stand for
        // contents still unwritten after a crash. Each later step records its errno only if the
        // earlier ones succeeded, which keeps the first cause.
        bool ok = ::fsync(_fd) == 0;
        if (!ok) _errno = errno;
        if (::close(_fd) != 0 && ok) ok = false, _errno = errno;
        // The descriptor is given up even when close failed, so the discard that follows cannot
        // close a number that another thread may have reused.
        _fd = -1;
        if (ok && ::rename(_temp.c_str(), _task->storagePath.c_str()) != 0) ok = false, _errno = errno;
        if (!ok) {
            why = "cannot store " + _task->storagePath + ": " + std::strerror(_errno);
            return false;
        }
        // The temporary name no longer exists; clearing it keeps the destructor from trying to
        // unlink it.
        _temp.clear();
        return true;
    }

    // Closes and removes the temporary file, if any.
    void discard() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
        if (!_temp.empty()) ::unlink(_temp.c_str());
        _temp.clear();
    }

    // Runs `fn` on the main thread if the Downloader still exists; `last`
    // marks the task as reported.
    template <class Fn>
    void post(Fn fn, bool last) {
        // Captures copies and not `this`: the transfer may be destroyed before the main queue runs
        // the function.
        MainQueue::instance().post([owner = _owner, id = _id, fn = std::move(fn), last]() {
            std::shared_ptr<Downloader*> alive = owner.lock();
            if (!alive) return;
            // `alive` keeps only the pointer cell alive, not the Downloader. That is enough
            // because the Downloader is destroyed on this same thread.
            Downloader& d = **alive;
            if (last) {
                // The id is erased before the callback, so tasksInFlight no longer counts the task
                // there. A second final report, or progress after the final one, finds no id and
                // is dropped.
                if (!d._inFlight.erase(id)) return;
            } else if (!d._inFlight.count(id)) {
                return;
            }
            fn(d);
        });
    }

    uint64_t _id;
    std::shared_ptr<const DownloadTask> _task;
    std::weak_ptr<Downloader*> _owner;
    // Once begin has returned, non-empty only while there is a temporary file to remove.
    std::string _temp;
    int _fd = -1;
    // First file error of this transfer, 0 while there is none; finish chooses the error kind by
    // it.
    int _errno = 0;
    int64_t _received = 0;
    int64_t _lastReported = 0;
    std::chrono::steady_clock::time_point _lastProgress{};
};

Downloader::Downloader(const DownloaderHints& hints)
    : _hints(hints), _alive(std::make_shared<Downloader*>(this)) {
    net::globalInit();
    _worker = net::Worker::shared();
}

Downloader::~Downloader() {
    // Goes first: from here queued reports do nothing, and a transfer that reaches finish discards
    // its file even if its cancel has not been handled yet.
    _alive.reset();
    for (uint64_t id : _inFlight) _worker->cancel(id);
    _worker.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& url,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier) {
    auto task = std::make_shared<DownloadTask>(DownloadTask{identifier, url, storagePath});
    if (!url.empty() && !storagePath.empty()) HttpClient::noteRequest(url);  // seen like any request
    uint64_t id = _worker->nextId();
    // Entered before either path below queues a report, since a report whose id is not in the set
    // is dropped.
    _inFlight.insert(id);
    if (url.empty() || storagePath.empty()) {
        // Reported like any other failure: later, on the main thread.
        MainQueue::instance().post([owner = std::weak_ptr<Downloader*>(_alive), id, task]() {
            std::shared_ptr<Downloader*> alive = owner.lock();
            if (!alive || !(*alive)->_inFlight.erase(id)) return;
            if ((*alive)->onTaskError)
                (*alive)->onTaskError(*task, kErrorInvalidRequest, 0,
                                      "a download needs a URL and a file path");
        });
        return task;
    }
    _worker->start(id, std::make_unique<DownloadTransfer>(id, task, _hints, _alive));
    return task;
}

}  // namespace engine
