#pragma once
// Zip archives, read entry by entry in archive order (over minizip's unzip
// interface), and unpacked with the checks that keep every entry inside its
// target folder.
//
// Reading: open() (a file) or openMemory() (bytes, for fuzzing), then
// currentEntry() / readCurrent() / nextEntry() until nextEntry() answers
// false. Content comes in chunks of at most kChunkBytes into a fixed buffer:
// the sizes an archive declares are only reported, never used to allocate.
//
// Unpacking one entry (extractCurrent) refuses, with a log line (tag
// "archive"), a name that
//   - is empty, starts with "/", holds a backslash, a NUL or a drive prefix
//     ("C:"), or has a ".." segment;
//   - has kMaxNameBytes bytes or more (it would not fit the name buffer);
//   - would land outside the target folder through a link that already exists
//     there (a linked folder on the way, or a link at the target itself).
//   - would replace one of the reserved names (setReservedNames): files
//     directly in the folder that belong to someone else, matched without
//     regard to case and after links and "." segments are resolved.
// A refused entry writes nothing; the caller decides whether to go on.
//
// Unpacking is staged: each file is written under a temporary name beside
// its target, and only commit() renames the staged files into place, in
// archive order. discard() (and the destructor, when nothing was committed)
// removes them with the folders made for them, so an archive given up
// half-way leaves nothing behind. The bytes unpacked from one archive are
// capped (UnpackLimits): in total, and against the archive's own size once
// past a small allowance; going over stops the entry with OverLimit.
// A stop flag (setStopFlag), read between chunks, ends an entry with
// Stopped, so another thread can end a long unpacking at once.
//
// An ArchiveReader is a plain object for one thread at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct ArchiveEntry {
    std::string name;           // as stored ("dir/" for a folder)
    uint64_t declaredSize = 0;  // what the archive claims; not trusted
    bool isDirectory = false;   // the name ends in "/"
    bool nameTooLong = false;   // kMaxNameBytes or more: `name` is cut, extractCurrent refuses it
};

struct UnpackLimits {
    uint64_t maxTotalBytes = 64u << 20;  // unpacked from one archive, all entries together
    uint64_t maxRatio = 100;             // unpacked bytes per byte of the archive...
    uint64_t ratioFreeBytes = 1u << 20;  // ...once the total is past this
};

class ArchiveReader {
public:
    static constexpr size_t kMaxNameBytes = 512;
    static constexpr size_t kChunkBytes = 8192;

    // Null (and a log line) when the file is missing or not a zip archive.
    static std::unique_ptr<ArchiveReader> open(const std::string& path);
    static std::unique_ptr<ArchiveReader> openMemory(std::vector<uint8_t> bytes);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The entry count from the archive's directory.
    uint64_t entryCount() const { return _count; }

    // The entry the reader stands on (the first after opening). False on a
    // damaged directory record or when there are no entries.
    bool currentEntry(ArchiveEntry* out);
    // Moves to the next entry; false at the end or on damage (see atEnd()).
    bool nextEntry();
    // True when the last nextEntry() ran off the end normally.
    bool atEnd() const { return _atEnd; }

    // The current entry's content in chunks; `sink` may answer false to stop
    // early (then this answers false too). False on damage, a bad checksum or
    // an entry that cannot be opened (encrypted, unknown method).
    bool readCurrent(const std::function<bool(const uint8_t* data, size_t size)>& sink);

    enum class Extract {
        Written,    // the folder is made or the file staged (in place at commit())
        Refused,    // the name breaks a rule above; nothing written
        Failed,     // could not create a folder, write the file or read the entry
        OverLimit,  // the archive unpacks to more than its limits allow
        Stopped,    // the stop flag was raised
    };
    // Unpacks the current entry under `folder` (which need not end in "/"),
    // creating missing folders on the way. Only a Written entry is kept for
    // commit(); the others leave nothing of their own.
    Extract extractCurrent(const std::string& folder);
    // Renames the staged files into place, in archive order. False when one
    // of them could not be (the others are still put in place).
    bool commit();
    // Removes the staged files and the folders made for them (when empty).
    void discard();

    void setLimits(const UnpackLimits& limits) { _limits = limits; }
    // Names, relative to the folder given to extractCurrent, that no entry
    // may replace; a name ending in "*" covers every name it starts.
    void setReservedNames(std::vector<std::string> names) { _reserved = std::move(names); }
    // Read between chunks; may be null.
    void setStopFlag(const std::atomic<bool>* stop) { _stop = stop; }
    // The archive's size in bytes (the base of the ratio limit).
    uint64_t archiveBytes() const { return _archiveBytes; }
    // Bytes unpacked so far (staged or committed).
    uint64_t unpackedBytes() const { return _unpacked; }
    // Whether `name` (after links and "." segments) names one of `reserved`
    // directly under `folder`.
    static bool isReserved(const std::string& folder, const std::string& name,
                           const std::vector<std::string>& reserved);

    // The checks of names alone (no file system): "" when acceptable,
    // otherwise the reason.
    static std::string checkEntryName(const std::string& name);
    // The full target path of `name` under `folder`, or "" (with `reason`)
    // when the name is refused or a link on the way leads out of `folder`.
    static std::string targetPath(const std::string& folder, const std::string& name, std::string* reason);

private:
    struct Impl;
    explicit ArchiveReader(std::unique_ptr<Impl> impl);
    static std::unique_ptr<ArchiveReader> finishOpen(std::unique_ptr<Impl> impl, const std::string& what);

    bool overLimit(uint64_t total) const;

    std::unique_ptr<Impl> _impl;
    uint64_t _count = 0;
    bool _atEnd = false;
    uint64_t _archiveBytes = 0;
    uint64_t _unpacked = 0;
    UnpackLimits _limits;
    std::vector<std::string> _reserved;
    const std::atomic<bool>* _stop = nullptr;
    struct Staged {
        std::string temp, target;
    };
    std::vector<Staged> _staged;         // files written, not yet in place
    std::vector<std::string> _madeDirs;  // folders made, in the order made
};

}  // namespace engine
