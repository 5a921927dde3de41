#include "game/promo/ResourceDownloader.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/network/Downloader.h"
#include "engine/storage/Archive.h"
#include "engine/storage/FileUtils.h"

using namespace engine;

namespace {

constexpr const char* kTag = "promo";

// Downloaders waiting for their outcome (main thread).
std::set<ResourceDownloader*>& live() {
    static std::set<ResourceDownloader*> all;
    return all;
}

size_t lastSeparator(const std::string& url) { return url.find_last_of("/\\"); }

void post(std::function<void()> task) {
    Director::getInstance()->getScheduler()->performFunctionInMainThread(std::move(task));
}

UnpackLimits& limits() {
    static UnpackLimits value;
    return value;
}

}  // namespace

struct ResourceDownloader::Unpacking {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

ResourceDownloader* ResourceDownloader::create(const std::string& url) {
    auto* d = new ResourceDownloader();
    live().insert(d);
    d->initWithUrl(url);
    return d;
}

ResourceDownloader* ResourceDownloader::create(const std::string& folderUrl, const std::string& fileName) {
    auto* d = new ResourceDownloader();
    live().insert(d);
    d->init(folderUrl, fileName);
    return d;
}

void ResourceDownloader::destroyAll(std::chrono::milliseconds wait) {
    auto all = std::move(live());
    live().clear();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (ResourceDownloader* d : all) {
        d->endUnpacking(deadline);
        delete d;
    }
}

void ResourceDownloader::endUnpacking(std::chrono::steady_clock::time_point deadline) {
    if (!_unpacker.joinable()) return;
    _stop->store(true);  // read between chunks of 8 KB
    bool done;
    {
        std::unique_lock<std::mutex> lock(_unpacking->mutex);
        done = _unpacking->ended.wait_until(lock, deadline, [this] { return _unpacking->done; });
    }
    if (done) {
        _unpacker.join();
        return;
    }
    log::warn(kTag, "unpacking %s still runs; it is left to end on its own", fileName.c_str());
    _unpacker.detach();
}

size_t ResourceDownloader::liveCount() { return live().size(); }

ResourceDownloader::~ResourceDownloader() {
    // The unpacking reads the flag between chunks of 8 KB: it ends at once.
    _stop->store(true);
    if (_unpacker.joinable()) _unpacker.join();
    live().erase(this);
}

std::string ResourceDownloader::fileNameFromUrl(const std::string& url) {
    size_t cut = lastSeparator(url);
    return cut == std::string::npos ? url : url.substr(cut + 1);
}

std::string ResourceDownloader::folderFromUrl(const std::string& url) {
    size_t cut = lastSeparator(url);
    return cut == std::string::npos ? std::string() : url.substr(0, cut);
}

bool ResourceDownloader::initWithUrl(const std::string& address) {
    url = address;
    folderUrl = folderFromUrl(address);
    fileName = fileNameFromUrl(address);
    startDownload();
    return true;
}

bool ResourceDownloader::init(const std::string& folder, const std::string& name) {
    url = folder + "/" + name;
    folderUrl = folder;
    fileName = name;
    startDownload();
    return true;
}

void ResourceDownloader::startDownload() {
    const std::string target = FileUtils::getInstance()->getWritablePath() + fileName;
    _downloader = std::make_unique<Downloader>();
    _downloader->onTaskProgress = nullptr;
    _downloader->onFileTaskSuccess = [this, target](const DownloadTask&) {
        if (!isArchiveName(fileName)) {
            finish(true);
            return;
        }
        std::weak_ptr<int> alive = _alive;
        _unpacking = std::make_shared<Unpacking>();
        // The thread may outlive this downloader (destroyAll lets it go) and
        // the engine: it reaches the main thread through the queue alone.
        _unpacker = std::thread([this, target, alive, unpacking = _unpacking, stop = _stop] {
            unZipFile(target, stop.get());
            MainQueue::instance().post([this, alive] {
                if (!alive.expired()) finish(true);
            });
            std::lock_guard<std::mutex> lock(unpacking->mutex);
            unpacking->done = true;
            unpacking->ended.notify_all();
        });
    };
    _downloader->onTaskError = [this](const DownloadTask&, int code, int internal, const std::string& why) {
        log::info(kTag, "download of %s failed (%d/%d): %s", fileName.c_str(), code, internal, why.c_str());
        finish(false);
    };
    // An empty name (an address ending in "/") has nowhere to go, and "." or
    // ".." would name the writable folder or the one above it: the
    // downloader refuses the empty target and the failure comes back later
    // like any other.
    const bool usable = !fileName.empty() && fileName != "." && fileName != "..";
    _downloader->createDownloadFileTask(url, usable ? target : std::string(), "");
}

void ResourceDownloader::finish(bool success) {
    ResourceDownloaderDelegate* to = delegate;
    std::string name = fileName;
    // Deleted on the next pass of the main loop, once the engine's
    // downloader has returned from the callback that got us here.
    std::weak_ptr<int> alive = _alive;
    post([this, alive] {
        if (!alive.expired()) delete this;
    });
    if (to) success ? to->downloadSuccess(name) : to->downloadFailed(name);
}

std::vector<std::string> ResourceDownloader::ownFileNames() {
    return {
        "UserDefault.sqlite*",  // the settings, its -wal, -shm and -journal, its .broken-* copies
        "analytics.jsonl",      // the desktop host's records
        "host-requests.jsonl",
        "online-config.plist",  // the promotion catalogue's download
    };
}

const UnpackLimits& ResourceDownloader::unpackLimits() { return limits(); }

void ResourceDownloader::setUnpackLimits(const UnpackLimits& value) { limits() = value; }

namespace {

using UnzipResult = ResourceDownloader::UnzipResult;

// The archive opened with the unpacking limits, the stop flag, and the names
// no entry may take: the downloader's own files and the archive itself.
std::unique_ptr<ArchiveReader> openArchive(const std::string& archivePath, const std::string& archiveName,
                                           const std::atomic<bool>* stop) {
    auto reader = ArchiveReader::open(archivePath);
    if (!reader) return nullptr;
    reader->setLimits(ResourceDownloader::unpackLimits());
    reader->setStopFlag(stop);
    std::vector<std::string> reserved = ResourceDownloader::ownFileNames();
    reserved.push_back(archiveName);
    reader->setReservedNames(std::move(reserved));
    return reader;
}

// The current entry (number `index`) unpacked into `folder` and counted;
// false where the archive is damaged there.
bool extractEntry(ArchiveReader& reader, const std::string& folder, const std::string& archivePath,
                  uint64_t index, UnzipResult* result) {
    switch (reader.extractCurrent(folder)) {
        case ArchiveReader::Extract::Written:
            ++result->written;
            break;
        case ArchiveReader::Extract::Refused:
            ++result->refused;
            break;
        case ArchiveReader::Extract::Failed:
            log::warn(kTag, "unpacking %s stopped at entry %llu", archivePath.c_str(),
                      static_cast<unsigned long long>(index + 1));
            return false;
        case ArchiveReader::Extract::OverLimit:
            result->overLimit = true;
            break;
        case ArchiveReader::Extract::Stopped:
            result->stopped = true;
            break;
    }
    return true;
}

// Every entry in turn (the macOS metadata folders skipped) until the end,
// damage, a stop or the limit; answers whether damage ended it.
bool extractEntries(ArchiveReader& reader, const std::string& folder, const std::string& archivePath,
                    const std::atomic<bool>* stop, UnzipResult* result) {
    const uint64_t count = reader.entryCount();
    for (uint64_t i = 0; i < count; ++i) {
        if (stop && stop->load()) {
            result->stopped = true;
            return false;
        }
        ArchiveEntry entry;
        if (!reader.currentEntry(&entry)) return true;
        bool damaged = false;
        if ((folder + "/" + entry.name).find("__MACOSX") != std::string::npos)
            ++result->skipped;
        else
            damaged = !extractEntry(reader, folder, archivePath, i, result);
        if (damaged || result->overLimit || result->stopped) return damaged;
        if (i + 1 < count && !reader.nextEntry()) return true;
    }
    return false;
}

// Damage keeps what came before it; a stop or the limit keeps nothing. Only
// an archive unpacked whole, nothing refused, is removed.
void settleArchive(std::unique_ptr<ArchiveReader> reader, bool damaged, const std::string& archivePath,
                   UnzipResult* result) {
    if (result->overLimit || result->stopped) {
        reader->discard();
        log::warn(kTag, "%s: %s; nothing unpacked, the archive is kept", archivePath.c_str(),
                  result->overLimit ? "more than an archive may unpack" : "stopped");
        result->written = 0;
        return;
    }
    const bool placed = reader->commit();
    reader.reset();
    if (damaged || !placed) return;
    if (result->refused > 0) {
        log::warn(kTag, "%s: %d entries refused; the archive is kept", archivePath.c_str(), result->refused);
        return;
    }
    result->complete = true;
    FileUtils::getInstance()->removeFile(archivePath);
}

}  // namespace

ResourceDownloader::UnzipResult ResourceDownloader::unZipFile(const std::string& archivePath,
                                                              const std::atomic<bool>* stop) {
    UnzipResult result;
    size_t cut = lastSeparator(archivePath);
    const std::string folder = cut == std::string::npos ? std::string(".") : archivePath.substr(0, cut);
    auto reader = openArchive(archivePath, archivePath.substr(cut == std::string::npos ? 0 : cut + 1), stop);
    if (!reader) return result;
    result.opened = true;
    const bool damaged = extractEntries(*reader, folder, archivePath, stop, &result);
    settleArchive(std::move(reader), damaged, archivePath, &result);
    return result;
}
