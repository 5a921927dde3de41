/*
 * Opens zip archives from a file or from memory through minizip, walks their entries and unpacks
 * them without touching the final files until the end. extractCurrent() checks an entry's name and
 * where existing links lead it, writes the data to a temporary file under size limits and stages
 * that file. commit() renames the staged files into place; discard(), which the destructor also
 * runs, deletes them and the folders made for them. The byte count, the staged files and the made
 * folders belong to the reader and add up over the entries it extracts.
 */
#include "engine/storage/Archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

constexpr const char* kTag = "archive";

// A name fit for a log line: printable, at most 80 bytes.
std::string printable(const std::string& name) {
    std::string out;
    for (char c : name) {
        // Tested before each byte is added, so a name of exactly 80 bytes gets no dots.
        if (out.size() >= 80) {
            out += "...";
            break;
        }
        // Bytes from 0x80 up pass through, which keeps UTF-8 names readable; control bytes, line
        // breaks among them, become question marks.
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return out;
}

// The root folder "/" keeps its slash, since an empty string would no longer name it.
std::string withoutSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The real path of an existing file or folder, or "".
std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    // Fails for a link whose target is missing too, so callers see "" for a dangling link.
    if (!::realpath(path.c_str(), buf)) return {};
    return buf;
}

// Both arguments have to be real paths, without links or "..". The added slash stops a mere prefix
// from matching: "/data/mods2/a" is not inside "/data/mods".
bool isInside(const std::string& realFolder, const std::string& real) {
    if (real == realFolder) return true;
    std::string base = realFolder == "/" ? realFolder : realFolder + "/";
    return real.compare(0, base.size(), base) == 0;
}

// ---- bytes in memory as a minizip stream -----------------------------------

struct MemoryStream {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

// The stream handed back is the MemoryStream passed as opaque, so the file name plays no part and
// memClose() has nothing to free.
voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* m = static_cast<MemoryStream*>(stream);
    // At the end this returns 0, and near it fewer bytes than asked for, as a file would.
    if (m->pos >= m->bytes.size()) return 0;
    uint64_t n = std::min<uint64_t>(size, m->bytes.size() - m->pos);
    std::memcpy(buf, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->pos; }

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* m = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = m->pos;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = m->bytes.size();
            break;
        default:
            return -1;
    }
    // Checked by subtraction so that a huge offset cannot wrap around; the first test keeps the
    // difference from going below zero. The end itself is a valid position: with 100 bytes, END
    // plus 0 succeeds and END plus 1 fails.
    if (offset > m->bytes.size() || base > m->bytes.size() - offset) return -1;
    m->pos = base + offset;
    return 0;
}

// minizip cannot open an archive whose end record sits at offset 0, which is
// exactly what an archive without entries is: the 22-byte end record
// ("PK\5\6", zero counts) and at most a comment.
bool isEmptyArchive(const uint8_t* b, size_t size) {
    if (size < 22 || size > 22 + 65535) return false;
    if (std::memcmp(b, "PK\x05\x06", 4) != 0) return false;
    // Bytes 4 to 19 hold the disk numbers, the entry counts and the directory's size and offset,
    // which are all zero when there are no entries.
    for (int i = 4; i < 20; ++i)
        if (b[i] != 0) return false;
    // Bytes 20 and 21 are the comment length, low byte first, and the comment must fill the rest
    // exactly. A 300-byte comment is stored as 0x2C 0x01, so the size has to be 22 + 44 + 256 =
    // 322.
    return size == 22u + (b[20] | (b[21] << 8));
}

bool isEmptyArchiveFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than the largest empty archive, so a longer file can fill 65558 bytes and then
    // fail the size check, where a full buffer of 65557 could look like a whole file.
    uint8_t buf[22 + 65535 + 1];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 && isEmptyArchive(buf, static_cast<size_t>(n));
}

int ZCALLBACK memClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memError(voidpf, voidpf) { return 0; }

}  // namespace

struct ArchiveReader::Impl {
    unzFile file = nullptr;
    std::unique_ptr<MemoryStream> memory;  // openMemory only; outlives `file`
    bool empty = false;                    // an archive without entries (no minizip handle)
    // The handle is closed in the body, before the members are destroyed, because unzClose still
    // calls back into the memory stream.
    ~Impl() {
        if (file) unzClose(file);
    }
};

ArchiveReader::ArchiveReader(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

// Whatever was staged and not committed is removed with the reader.
ArchiveReader::~ArchiveReader() { discard(); }

// Shared end of open() and openMemory(). An archive without entries becomes a reader that is at
// its end from the start; as the other methods test _atEnd first, minizip is not called with the
// null handle.
std::unique_ptr<ArchiveReader> ArchiveReader::finishOpen(std::unique_ptr<Impl> impl,
                                                         const std::string& what) {
    if (!impl->file && impl->empty) {
        std::unique_ptr<ArchiveReader> reader(new ArchiveReader(std::move(impl)));
        reader->_atEnd = true;
        return reader;
    }
    if (!impl->file) {
        log::warn(kTag, "%s is not a zip archive", what.c_str());
        return nullptr;
    }
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(impl->file, &info) != UNZ_OK) {
        log::warn(kTag, "%s: cannot read the archive's directory", what.c_str());
        return nullptr;
    }
    std::unique_ptr<ArchiveReader> reader(new ArchiveReader(std::move(impl)));
    reader->_count = info.number_entry;
    // With zero entries there is no current one to ask minizip about.
    reader->_atEnd = info.number_entry == 0;
    return reader;
}

std::unique_ptr<ArchiveReader> ArchiveReader::open(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    if (!path.empty()) impl->file = unzOpen64(path.c_str());
    // Tried only after minizip has refused the file, as it does for an archive without entries.
    if (!impl->file && !path.empty()) impl->empty = isEmptyArchiveFile(path);
    auto reader = finishOpen(std::move(impl), path.empty() ? std::string("(no path)") : path);
    struct stat st {};
    // The size on disk is what overLimit() multiplies by the allowed ratio.
    if (reader && ::stat(path.c_str(), &st) == 0) reader->_archiveBytes = static_cast<uint64_t>(st.st_size);
    return reader;
}

std::unique_ptr<ArchiveReader> ArchiveReader::openMemory(std::vector<uint8_t> bytes) {
    auto impl = std::make_unique<Impl>();
    impl->memory = std::make_unique<MemoryStream>();
    impl->memory->bytes = std::move(bytes);
    zlib_filefunc64_def io{};
    io.zopen64_file = memOpen;
    io.zread_file = memRead;
    io.zwrite_file = memWrite;
    io.ztell64_file = memTell;
    io.zseek64_file = memSeek;
    io.zclose_file = memClose;
    io.zerror_file = memError;
    // The stream lives on the heap, so this raw pointer stays valid while impl is moved into the
    // reader.
    io.opaque = impl->memory.get();
    impl->file = unzOpen2_64("memory", &io);
    if (!impl->file) impl->empty = isEmptyArchive(impl->memory->bytes.data(), impl->memory->bytes.size());
    // Taken now, because impl is moved away by the next call.
    const uint64_t size = impl->memory->bytes.size();
    auto reader = finishOpen(std::move(impl), "archive in memory");
    if (reader) reader->_archiveBytes = size;
    return reader;
}

bool ArchiveReader::currentEntry(ArchiveEntry* out) {
    if (_atEnd) return false;
    unz_file_info64 info{};
    char name[kMaxNameBytes];
    // The buffer can hold kMaxNameBytes. A longer name arrives cut short and is flagged by
    // nameTooLong, so extractCurrent() refuses it and does not use the shortened form.
    if (unzGetCurrentFileInfo64(_impl->file, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
        log::warn(kTag, "damaged entry record");
        return false;
    }
    ArchiveEntry entry;
    entry.nameTooLong = info.size_filename >= kMaxNameBytes;
    // The length comes from the entry's record and not from a terminator, so a NUL inside the name
    // survives for checkEntryName() to find.
    entry.name.assign(name, std::min<size_t>(info.size_filename, sizeof name - 1));
    entry.declaredSize = info.uncompressed_size;
    // A trailing slash is how zip marks a folder. The declared size above is only the archive's
    // word; extractCurrent() counts the bytes it really gets.
    entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
    *out = std::move(entry);
    return true;
}

bool ArchiveReader::nextEntry() {
    if (_atEnd) return false;
    int rc = unzGoToNextFile(_impl->file);
    // Only the regular end sets _atEnd. A damaged directory also returns false but leaves it
    // clear.
    if (rc == UNZ_END_OF_LIST_OF_FILE) {
        _atEnd = true;
        return false;
    }
    if (rc != UNZ_OK) {
        log::warn(kTag, "cannot move to the next entry (damaged archive)");
        return false;
    }
    return true;
}

// Feeds the entry to sink in pieces of at most kChunkBytes, and stops when sink returns false. The
// checksum is known only after the last piece, so what sink received counts as good only once this
// returns true. An entry without data succeeds with no call to sink.
bool ArchiveReader::readCurrent(const std::function<bool(const uint8_t*, size_t)>& sink) {
    if (_atEnd) return false;
    if (unzOpenCurrentFile(_impl->file) != UNZ_OK) {
        log::warn(kTag, "cannot open the entry for reading");
        return false;
    }
    uint8_t buf[kChunkBytes];
    bool ok = true, stopped = false;
    for (;;) {
        int n = unzReadCurrentFile(_impl->file, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            log::warn(kTag, "the entry's data is damaged (%d)", n);
            ok = false;
            break;
        }
        if (!sink(buf, static_cast<size_t>(n))) {
            stopped = true;
            break;
        }
    }
    // Closed on every way out of the loop, since the entry was opened above. minizip reports a
    // checksum error here, and only when the entry was read to its end.
    int rc = unzCloseCurrentFile(_impl->file);
    if (ok && !stopped && rc == UNZ_CRCERROR) {
        log::warn(kTag, "the entry's checksum does not match");
        ok = false;
    }
    return ok && !stopped;
}

// Returns the reason for refusing a name, or "" for one that may be used. It looks at the text
// alone; links on disk are the business of targetPath().
std::string ArchiveReader::checkEntryName(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.size() >= kMaxNameBytes) return "name too long";
    // System calls take C strings and would cut the name at the NUL, so the name checked would
    // differ from the one used.
    if (name.find('\0') != std::string::npos) return "NUL in the name";
    if (name[0] == '/') return "absolute name";
    if (name.find('\\') != std::string::npos) return "backslash in the name";
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "drive prefix";
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a whole part counts: "a/../b" is refused, while "a..b" and "..." pass.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return "\"..\" in the name";
        start = end + 1;
    }
    return {};
}

// Gives the path to write to, or "" with the reason. For folder "/data/mods" and name "maps/a.txt"
// it returns "/data/mods/maps/a.txt"; if "maps" is a link to "/etc", the name is refused. The
// trailing slash of a folder entry is kept.
std::string ArchiveReader::targetPath(const std::string& folder, const std::string& name,
                                      std::string* reason) {
    std::string why = checkEntryName(name);
    std::string base = withoutSlash(folder);
    std::string realFolder;
    if (why.empty()) {
        realFolder = realPath(base);
        if (realFolder.empty()) why = "the target folder does not exist";
    }
    // Every part of the name that already exists must stay inside the
    // folder once its links are followed.
    std::string path = base;
    size_t start = 0;
    while (why.empty() && start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end > start) {
            path += "/" + name.substr(start, end - start);
            struct stat st {};
            // lstat looks at the link itself, so a dangling link is found here and refused below,
            // where stat would take it for a missing file and let a write go through it.
            if (::lstat(path.c_str(), &st) != 0) break;  // the rest is new
            if (S_ISLNK(st.st_mode)) {
                std::string real = realPath(path);
                if (real.empty() || !isInside(realFolder, real)) why = "a link leads out of the folder";
            }
        }
        start = end + 1;
    }
    if (!why.empty()) {
        if (reason) *reason = why;
        return {};
    }
    return base + "/" + name;
}

// Tells whether the name would land directly in the folder under a reserved name. The comparison
// ignores case, and a reserved name ending in "*" matches by prefix: "save*" catches "Save1.dat".
// Deeper names such as "sub/save1.dat" are not caught, unless links lead them back to the folder
// itself.
bool ArchiveReader::isReserved(const std::string& folder, const std::string& name,
                               const std::vector<std::string>& reserved) {
    if (reserved.empty()) return false;
    const std::string realFolder = realPath(withoutSlash(folder));
    if (realFolder.empty()) return false;
    // Where the name lands: the parts that exist with their links followed,
    // the rest as written, "." and empty parts dropped.
    std::string path = realFolder;
    bool existing = true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        // Dropped so that "./save.dat" and "save.dat" compare alike.
        if (part.empty() || part == ".") continue;
        std::string next = (path == "/" ? path : path + "/") + part;
        struct stat st {};
        if (existing && ::lstat(next.c_str(), &st) == 0) {
            std::string real = realPath(next);
            path = real.empty() ? next : real;
        } else {
            // Below a missing part nothing can exist, so the remaining parts are only appended.
            existing = false;
            path = next;
        }
    }
    const size_t cut = path.rfind('/');
    // The parent of the landing place has to be the folder itself. When the only slash is the
    // first character the parent is "/", not an empty string.
    if (cut == std::string::npos || path.substr(0, cut == 0 ? 1 : cut) != realFolder) return false;
    std::string base = path.substr(cut + 1);
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    base = lower(base);
    for (const std::string& r : reserved) {
        if (r.empty()) continue;
        const std::string want = lower(r);
        if (want.back() == '*' ? base.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0
                               : base == want)
            return true;
    }
    return false;
}

// The total limit holds in any case; the ratio counts only above ratioFreeBytes, so small archives
// that pack very well are let through. With a 1000-byte archive and a ratio of 100, the cap is
// 100000 bytes.
bool ArchiveReader::overLimit(uint64_t total) const {
    if (total > _limits.maxTotalBytes) return true;
    if (total <= _limits.ratioFreeBytes) return false;
    // The division finds out beforehand whether the product would overflow, and then the cap is
    // the largest value. The max() avoids dividing by a ratio of 0.
    const uint64_t cap = _archiveBytes > UINT64_MAX / std::max<uint64_t>(_limits.maxRatio, 1)
                             ? UINT64_MAX
                             : _archiveBytes * _limits.maxRatio;
    return total > cap;
}

namespace {

// Creates `path` and the folders above it that are missing; `made` gets
// each folder created, outermost first.
bool makeFolders(const std::string& path, std::vector<std::string>* made) {
    size_t at = 0;
    while (at != std::string::npos) {
        // The search starts after the previous slash, so a leading one is passed over: "/a/b"
        // tries "/a" and then "/a/b". On the last round at is npos and the prefix is the whole
        // path.
        at = path.find('/', at + 1);
        const std::string prefix = path.substr(0, at);
        if (prefix.empty()) continue;
        if (::mkdir(prefix.c_str(), 0755) == 0) {
            // Folders that already existed are not recorded, so discard() does not try to remove
            // them.
            made->push_back(prefix);
            continue;
        }
        struct stat st {};
        // An existing folder is fine, also when reached through a link, since stat follows it. A
        // plain file of that name is an error.
        if (errno != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            log::warn(kTag, "cannot create folder %s: %s", prefix.c_str(),
                      std::strerror(errno == EEXIST ? ENOTDIR : errno));
            return false;
        }
    }
    return true;
}

}  // namespace

// Checks the name, makes the missing folders, writes to a temporary file and stages it; an
// existing target stays as it is until commit(). Folder entries are made at once and recorded for
// discard(). Refused concerns the name, while Failed covers damaged data and disk errors.
ArchiveReader::Extract ArchiveReader::extractCurrent(const std::string& folder) {
    ArchiveEntry entry;
    if (!currentEntry(&entry)) return Extract::Failed;
    std::string reason = entry.nameTooLong ? "name too long" : "";
    std::string target = reason.empty() ? targetPath(folder, entry.name, &reason) : "";
    if (!target.empty() && isReserved(folder, entry.name, _reserved)) {
        target.clear();
        reason = "the name is kept for the game's own files";
    }
    if (target.empty()) {
        log::warn(kTag, "refused entry \"%s\": %s", printable(entry.name).c_str(), reason.c_str());
        return Extract::Refused;
    }
    // Relaxed order is enough: the flag carries no other data with it.
    if (_stop && _stop->load(std::memory_order_relaxed)) return Extract::Stopped;
    if (entry.isDirectory)
        return makeFolders(withoutSlash(target), &_madeDirs) ? Extract::Written : Extract::Failed;

    const size_t slash = target.rfind('/');
    if (!makeFolders(target.substr(0, slash), &_madeDirs)) return Extract::Failed;
    std::string temp = FileUtils::partFileFor(target);
    // O_EXCL makes this fail if anything, even a link, already has the temporary name, so nothing
    // existing is overwritten.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        log::warn(kTag, "cannot write %s: %s", target.c_str(), std::strerror(errno));
        return Extract::Failed;
    }
    Extract outcome = Extract::Written;
    bool read = readCurrent([&](const uint8_t* data, size_t size) {
        if (_stop && _stop->load(std::memory_order_relaxed)) {
            outcome = Extract::Stopped;
            return false;
        }
        // Asked before the piece is written, so bytes over the limit do not reach the disk.
        // _unpacked counts over all entries, which also stops an archive of many modest files.
        if (overLimit(_unpacked + size)) {
            outcome = Extract::OverLimit;
            return false;
        }
        _unpacked += size;
        while (size > 0) {
            // write() may take only part of the data or be interrupted by a signal, so the loop
            // goes on with what is left.
            ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                log::warn(kTag, "cannot write %s: %s", target.c_str(), std::strerror(errno));
                outcome = Extract::Failed;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    });
    // Some write errors show up only at close, and such a file must not be staged. An earlier
    // reason for failing is kept.
    if (::close(fd) != 0 && outcome == Extract::Written) outcome = Extract::Failed;
    // The sink accepted everything but readCurrent() still returned false, which means damaged
    // data or a wrong checksum.
    if (outcome == Extract::Written && !read) outcome = Extract::Failed;
    if (outcome != Extract::Written) {
        ::unlink(temp.c_str());
        if (outcome == Extract::OverLimit)
            log::warn(kTag,
                      "\"%s\": a %llu-byte archive unpacks to more than its limit (%llu bytes, or %llu "
                      "times its size)",
                      printable(entry.name).c_str(), static_cast<unsigned long long>(_archiveBytes),
                      static_cast<unsigned long long>(_limits.maxTotalBytes),
                      static_cast<unsigned long long>(_limits.maxRatio));
        return outcome;
    }
    _staged.push_back({std::move(temp), std::move(target)});
    return Extract::Written;
}

// A failed rename does not stop the others, and files already in place stay there, so false can
// mean that only part of the archive arrived. Each rename replaces an existing target in one step.
bool ArchiveReader::commit() {
    bool ok = true;
    for (const Staged& s : _staged) {
        if (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
            log::warn(kTag, "cannot rename into %s: %s", s.target.c_str(), std::strerror(errno));
            ::unlink(s.temp.c_str());
            ok = false;
        }
    }
    _staged.clear();
    _madeDirs.clear();  // they hold what was put in place
    FileUtils::getInstance()->forgetFoundPaths();
    return ok;
}

void ArchiveReader::discard() {
    for (const Staged& s : _staged) ::unlink(s.temp.c_str());
    _staged.clear();
    // Innermost first, because rmdir removes only empty folders: "a/b" has to go before "a". A
    // folder that holds other files by now stays.
    for (auto it = _madeDirs.rbegin(); it != _madeDirs.rend(); ++it) ::rmdir(it->c_str());
    _madeDirs.clear();
    FileUtils::getInstance()->forgetFoundPaths();
}

}  // namespace engine
