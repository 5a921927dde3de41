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
// A refused entry writes nothing; the caller decides whether to go on.
// A file is written under a temporary name and renamed into place once its
// content and checksum are whole, so a broken entry never leaves half a file.
//
// An ArchiveReader is a plain object for one thread at a time.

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
        Written,  // the folder or the file is in place
        Refused,  // the name breaks a rule above; nothing written
        Failed,   // could not create a folder, write the file or read the entry
    };
    // Unpacks the current entry under `folder` (which need not end in "/"),
    // creating missing folders on the way.
    Extract extractCurrent(const std::string& folder);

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

    std::unique_ptr<Impl> _impl;
    uint64_t _count = 0;
    bool _atEnd = false;
};

}  // namespace engine
