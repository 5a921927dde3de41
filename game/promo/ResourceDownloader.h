#pragma once
// Fetches one file from the promotion file server into the writable folder
// and, when its name holds "zip" (anywhere, case-sensitive), unpacks it
// there. The outcome goes to the delegate on the main thread, always after
// the factory has returned: downloadSuccess (also when unpacking stopped
// early) or downloadFailed.
//
// Unpacking writes every entry beside the archive, skipping "__MACOSX"
// entries and creating missing folders. Entries that would leave the folder
// (see engine/storage/Archive.h) or replace one of the game's own files
// there (ownFileNames()) are refused and the rest of the archive is still
// unpacked. Damage stops the unpacking: the entries written so far stay and
// the archive is kept. An archive that unpacks to more than unpackLimits()
// allow writes nothing at all and is kept. The archive is deleted only when
// every entry was written (or skipped as "__MACOSX").
//
// Unpacking runs on a thread of its own, so a large archive does not hold
// the frames; downloadSuccess is posted back to the main thread when it is
// done, so the delegate sees the same order as if it had run there.
//
// A downloader owns itself: it lives until its delegate has been told, then
// deletes itself. destroyAll() (the reset list) drops those still waiting,
// without telling their delegates: their transfers are cancelled, and their
// unpacking threads are told to stop (they look between chunks and leave
// nothing of themselves) and get `wait` in all to end; one still running
// then is left to end on its own (one log line), its outcome dropped. Such
// a thread reaches the main thread only through the main-thread queue,
// never the director.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/Archive.h"

namespace engine {
class Downloader;
}

class ResourceDownloaderDelegate {
public:
    virtual ~ResourceDownloaderDelegate() = default;
    virtual void downloadSuccess(std::string fileName) { (void)fileName; }
    virtual void downloadFailed(std::string fileName) { (void)fileName; }
};

class ResourceDownloader {
public:
    // Starts at once; never null. The creator sets `delegate` right after.
    static ResourceDownloader* create(const std::string& url);
    static ResourceDownloader* create(const std::string& folderUrl, const std::string& fileName);
    static constexpr std::chrono::milliseconds kStopWait{150};
    static void destroyAll(std::chrono::milliseconds wait = kStopWait);
    static size_t liveCount();

    virtual ~ResourceDownloader();
    virtual bool init(const std::string& folderUrl, const std::string& fileName);
    bool initWithUrl(const std::string& url);

    // The text after the last "/" or backslash (all of it without either).
    static std::string fileNameFromUrl(const std::string& url);
    // The text before the last "/" or backslash ("" without either).
    static std::string folderFromUrl(const std::string& url);
    // Whether a downloaded file of this name is unpacked.
    static bool isArchiveName(const std::string& fileName) {
        return fileName.find("zip") != std::string::npos;
    }

    void startDownload();

    struct UnzipResult {
        bool opened = false;     // the archive could be read at all
        bool complete = false;   // every entry was written or skipped; the archive is deleted
        bool overLimit = false;  // too much to unpack: nothing written
        bool stopped = false;    // `stop` was raised: nothing written
        int written = 0, skipped = 0, refused = 0;
    };
    // Unpacks next to the archive (any thread); `stop` may be null.
    static UnzipResult unZipFile(const std::string& archivePath, const std::atomic<bool>* stop = nullptr);

    // Files in the writable folder that the game writes itself: the settings
    // file with its journals and set-aside copies, the host's records, the
    // promotion catalogue. No archive entry may replace them.
    static std::vector<std::string> ownFileNames();
    // What one archive may unpack.
    static const engine::UnpackLimits& unpackLimits();
    static void setUnpackLimits(const engine::UnpackLimits& limits);

    std::string url;
    std::string folderUrl;
    std::string fileName;
    ResourceDownloaderDelegate* delegate = nullptr;

protected:
    ResourceDownloader() = default;

private:
    void finish(bool success);
    // Joins the unpacking thread if it ends by `deadline`, else lets it go.
    void endUnpacking(std::chrono::steady_clock::time_point deadline);

    struct Unpacking;

    std::unique_ptr<engine::Downloader> _downloader;
    std::thread _unpacker;
    std::shared_ptr<Unpacking> _unpacking;  // shared with the thread: its end
    std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<int> _alive = std::make_shared<int>(0);  // tasks posted hold it weakly
};
