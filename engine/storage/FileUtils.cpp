/*
 * Reads, replaces and removes whole files, and turns property lists into value containers. Reading
 * calls run a name through the resource root, open the file once, and pass the bytes on to the
 * caller or to PropertyList::parse. Writing builds a complete file beside its target and renames
 * it over the target. One mutex guards both root paths and the table of found paths; it isn't
 * recursive, so code holding it must not call resolve() or forgetFoundPaths(). Calls that change
 * files empty that table when they finish, and a generation counter stops a slower lookup from
 * refilling it with an outdated path.
 */
#include "engine/storage/FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "engine/base/Log.h"
#include "engine/storage/PropertyList.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "fileutils";
// Whole-file reads larger than this are refused.
constexpr uintmax_t kMaxReadBytes = uintmax_t(512) << 20;

std::unique_ptr<FileUtils> g_instance;
std::mutex g_instanceMutex;

// Leaves an empty string empty, so an unset root doesn't turn into "/", the root of the file
// system.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// An empty HOME counts as unset and falls through to the user database. The result is copied into
// a string because getpwuid answers a pointer to storage that a later call may overwrite.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Reads a whole file into `out` (any contiguous byte container).
template <class Bytes>
bool readWhole(const std::string& path, Bytes& out) {
    // An empty regular file succeeds with `out` empty, so only the return value tells it from a
    // failure. Every path out of this function after the open must close `fd`.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log::warn(kTag, "cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Checking the open descriptor, not the path, ensures that the type and size belong to the
    // file being read, even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log::warn(kTag, "%s is not a regular file", path.c_str());
        ::close(fd);
        return false;
    }
    if (static_cast<uintmax_t>(st.st_size) > kMaxReadBytes) {
        log::warn(kTag, "%s is too large to read (%lld bytes)", path.c_str(),
                  static_cast<long long>(st.st_size));
        ::close(fd);
        return false;
    }
    // The size is fixed here: bytes appended to the file during the read are not picked up.
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(out.data()) + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            log::warn(kTag, "cannot read %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;  // shrank while reading
        done += static_cast<size_t>(n);
    }
    // Cuts the buffer to what arrived: if 100 bytes were expected and the file ended after 60, the
    // 40 zero bytes left by the first resize are dropped.
    out.resize(done);
    ::close(fd);
    return true;
}

// write() may take only part of the data, so the loop advances by what was accepted. An
// interrupted call is repeated; a result of 0 counts as failure, as retrying could loop forever.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Forgets the paths fullPathForFilename found once a change to the files is
// done (also when it failed half-way), so no lookup keeps what was before.
struct ForgetFoundPathsAfter {
    // Declare this before the change and never while `_mutex` is held: the destructor takes that
    // mutex, and it must run after the file operation on each way out.
    const FileUtils* files;
    ~ForgetFoundPathsAfter() { files->forgetFoundPaths(); }
};

}  // namespace

std::string FileUtils::partFileFor(const std::string& path) {
    // One generator per thread, so concurrent callers need no lock.
    static thread_local std::mt19937_64 rng(std::random_device{}());
    // Sixteen hexadecimal digits plus the closing NUL. removeOrphanPartFiles matches exactly this
    // shape, so the two must change together.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return path + ".part-" + buf;
}

size_t FileUtils::removeOrphanPartFiles(const std::string& folder) {
    // Names partFileFor makes: "<name>.part-" and 16 hexadecimal digits.
    auto isPartName = [](const std::string& name) {
        // Takes the last ".part-" and requires exactly 22 characters from there on.
        // "a.txt.part-0123456789abcdef" has 27 characters with the marker at 5, and 27 - 5 = 22,
        // so it matches; a name with nothing before the marker does not.
        size_t at = name.rfind(".part-");
        if (at == std::string::npos || at == 0 || name.size() - at != 6 + 16) return false;
        for (size_t i = at + 6; i < name.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
                std::isupper(static_cast<unsigned char>(name[i])))
                return false;
        return true;
    };
    size_t removed = 0;
    std::error_code ec;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, options, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_regular_file follows links, so links are ruled out first; a link with a matching name
        // stays.
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        if (!isPartName(it->path().filename().string())) continue;
        if (std::filesystem::remove(it->path(), ec)) ++removed;
    }
    if (removed > 0)
        log::info("files", "removed %zu unfinished temporary files under %s", removed, folder.c_str());
    return removed;
}

FileUtils* FileUtils::getInstance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) g_instance.reset(new FileUtils());
    return g_instance.get();
}

// Pointers handed out earlier by getInstance() dangle after this. The next getInstance() builds a
// new object with no roots set and no remembered paths.
void FileUtils::destroyInstance() {
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

std::string FileUtils::findDefaultResourceRoot(const std::string& executablePath) {
    if (executablePath.empty()) return {};
    std::error_code ec;
    fs::path exe = fs::absolute(executablePath, ec);
    if (ec) return {};
    fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "resources", dir / ".." / "resources"}) {
        if (fs::is_directory(candidate, ec)) {
            // Resolves the ".." of the second candidate and any links; if that fails, the path is
            // only tidied as text.
            fs::path canonical = fs::canonical(candidate, ec);
            return withSlash(ec ? candidate.lexically_normal().string() : canonical.string());
        }
    }
    return {};
}

void FileUtils::setResourceRoot(const std::string& dir) {
    std::string root = dir;
    // Made absolute now, so a later change of the working directory doesn't move the root.
    if (!root.empty() && !isAbsolute(root)) {
        std::error_code ec;
        fs::path abs = fs::absolute(root, ec);
        if (!ec) root = abs.lexically_normal().string();
    }
    std::lock_guard lock(_mutex);
    _resourceRoot = withSlash(root);
    // Cleared under the same lock that sets the root, so no caller sees the new root together with
    // paths found under the old one.
    _found.clear();
    ++_foundGeneration;
}

std::string FileUtils::getResourceRoot() const {
    std::lock_guard lock(_mutex);
    return _resourceRoot;
}

std::string FileUtils::getWritablePath() {
    std::lock_guard lock(_mutex);
    // The default is worked out once and kept. Passing "" to setWritablePath makes this branch run
    // again.
    if (_writablePath.empty()) {
        // XDG says a relative XDG_DATA_HOME is to be ignored.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        std::string base;
        if (xdg && isAbsolute(xdg)) {
            base = withSlash(xdg);
        } else if (std::string home = homeFolder(); !home.empty()) {
            base = withSlash(home) + ".local/share/";
        } else {
            base = "/tmp/";
            log::warn(kTag, "no home folder; keeping data under /tmp");
        }
        _writablePath = base + "trihop/";
    }
    std::error_code ec;
    // Checked at each call, so a folder deleted while the program runs is made again. The path is
    // returned even when creating it fails; the error then appears only in the log.
    if (!fs::is_directory(_writablePath, ec)) {
        fs::create_directories(_writablePath, ec);
        if (ec)
            log::error(kTag, "cannot create the data folder %s: %s", _writablePath.c_str(),
                       ec.message().c_str());
    }
    return _writablePath;
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::string path = dir;
    if (!path.empty() && !isAbsolute(path)) {
        std::error_code ec;
        fs::path abs = fs::absolute(path, ec);
        if (!ec) path = abs.lexically_normal().string();
    }
    std::lock_guard lock(_mutex);
    _writablePath = withSlash(path);
}

std::string FileUtils::resolve(const std::string& name) const {
    if (name.empty() || isAbsolute(name)) return name;
    std::lock_guard lock(_mutex);
    return _resourceRoot + name;
}

// A remembered path is answered without looking at the disk. Otherwise the lock is released during
// the file system calls and taken again to store the result. Folders are found as well as files.
std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    uint64_t generation;
    std::string path;
    {
        std::lock_guard lock(_mutex);
        if (auto it = _found.find(name); it != _found.end()) return it->second;
        generation = _foundGeneration;
        path = isAbsolute(name) ? name : _resourceRoot + name;
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    // Still relative when no resource root is set; the name is then taken from the working
    // directory.
    if (!isAbsolute(path)) {
        fs::path abs = fs::absolute(path, ec);
        if (!ec) path = abs.lexically_normal().string();
    }
    std::lock_guard lock(_mutex);
    // Stores the path only if nothing was forgotten meanwhile. If the lookup began at generation 4
    // and another thread's removeFile raised it to 5, the path is still returned but not
    // remembered.
    if (generation == _foundGeneration) _found.emplace(name, path);
    return path;
}

void FileUtils::forgetFoundPaths() const {
    std::lock_guard lock(_mutex);
    _found.clear();
    // Raised even when the table was empty, since a lookup may be between its two locks and about
    // to store.
    ++_foundGeneration;
}

bool FileUtils::isFileExist(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(resolve(path), ec);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_directory(resolve(path), ec);
}

// An unreadable file and an empty one both give "".
std::string FileUtils::getStringFromFile(const std::string& path) const {
    std::string out;
    if (path.empty() || !readWhole(resolve(path), out)) return {};
    return out;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& path) const {
    std::vector<uint8_t> out;
    if (path.empty() || !readWhole(resolve(path), out)) return {};
    return out;
}

bool FileUtils::writeStringToFile(const std::string& content, const std::string& path) const {
    if (path.empty()) return false;
    const ForgetFoundPathsAfter forget{this};
    std::string temp = partFileFor(path);
    // O_EXCL makes the open fail if the temporary name is already taken, so another writer's file
    // is never overwritten.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        log::warn(kTag, "cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // The data is flushed to disk before the rename, so that a crash doesn't leave the final name
    // on a file whose contents were never stored.
    bool ok = writeAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    // Saved at once, because close() and unlink() may change errno before it is logged.
    int err = errno;
    // close() stands first so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        log::warn(kTag, "cannot write %s: %s", path.c_str(), std::strerror(err));
    }
    return ok;
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    // An existing folder returns before the guard is set up, so remembered paths survive a call
    // that changes nothing.
    if (fs::is_directory(path, ec)) return true;
    const ForgetFoundPathsAfter forget{this};
    fs::create_directories(path, ec);
    if (ec) {
        log::warn(kTag, "cannot create folder %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    // symlink_status doesn't follow a final link, so a link to a folder is refused, as is a
    // missing path.
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        log::warn(kTag, "cannot remove %s: not a folder", path.c_str());
        return false;
    }
    const ForgetFoundPathsAfter forget{this};
    fs::remove_all(path, ec);
    if (ec) {
        log::warn(kTag, "cannot remove folder %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeFile(const std::string& path) const {
    if (path.empty()) return false;
    const ForgetFoundPathsAfter forget{this};
    if (::unlink(path.c_str()) != 0) {
        log::warn(kTag, "cannot remove %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// An existing file at `to` is replaced. rename() can't move between file systems; that ends in the
// warning and false.
bool FileUtils::renameFile(const std::string& from, const std::string& to) const {
    if (from.empty() || to.empty()) return false;
    const ForgetFoundPathsAfter forget{this};
    if (::rename(from.c_str(), to.c_str()) != 0) {
        log::warn(kTag, "cannot rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

std::vector<std::string> FileUtils::listFiles(const std::string& dir) const {
    std::vector<std::string> out;
    std::string base = withSlash(resolve(dir));
    std::error_code ec;
    fs::directory_iterator it(base, ec), end;
    if (ec) {
        log::warn(kTag, "cannot list %s: %s", base.c_str(), ec.message().c_str());
        return out;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = base + it->path().filename().string();
        // is_directory follows links, so a link to a folder gets the slash too.
        if (it->is_directory(ec)) name += '/';
        out.push_back(std::move(name));
    }
    // Directory order is unspecified, hence the sort. The added slash takes part: "a.txt" comes
    // before "a/" because "." sorts before "/".
    std::sort(out.begin(), out.end());
    return out;
}

ValueMap FileUtils::getValueMapFromData(const uint8_t* data, size_t size) const {
    Value root = PropertyList::parse(data, size);
    if (root.isNull()) return {};
    if (root.getType() != Value::Type::Map) {
        log::warn(kTag, "property list root is not a dictionary");
        return {};
    }
    return root.asValueMap();
}

ValueMap FileUtils::getValueMapFromFile(const std::string& path) const {
    std::vector<uint8_t> data = getDataFromFile(path);
    if (data.empty()) {
        log::warn(kTag, "no property list at %s", path.c_str());
        return {};
    }
    Value root = PropertyList::parse(data.data(), data.size());
    if (root.getType() != Value::Type::Map) {
        // A null root adds no line here; only a parsed root of another kind does. Callers get an
        // empty map both on failure and for an empty dictionary.
        if (!root.isNull()) log::warn(kTag, "%s: root is not a dictionary", path.c_str());
        return {};
    }
    return root.asValueMap();
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& path) const {
    std::vector<uint8_t> data = getDataFromFile(path);
    if (data.empty()) {
        log::warn(kTag, "no property list at %s", path.c_str());
        return {};
    }
    Value root = PropertyList::parse(data.data(), data.size());
    if (root.getType() != Value::Type::Vector) {
        if (!root.isNull()) log::warn(kTag, "%s: root is not an array", path.c_str());
        return {};
    }
    return root.asValueVector();
}

bool FileUtils::writeValueMapToFile(const ValueMap& map, const std::string& path) const {
    std::string xml = PropertyList::toXml(Value(map));
    // Returns before anything is opened, so a file already at `path` keeps its contents.
    if (xml.empty()) return false;
    return writeStringToFile(xml, path);
}

}  // namespace engine
