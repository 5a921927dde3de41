#pragma once
// Files: the resource root (read-only game data), the writable folder
// (settings, downloads) and property lists.
//
// Paths: reading calls (fullPathForFilename, isFileExist, getStringFromFile,
// getDataFromFile, getValueMapFromFile, getValueVectorFromFile, listFiles)
// resolve a relative name against the resource root; absolute paths are used
// as they are. Writing and removing calls take their paths as given: build
// them from getWritablePath().
//
// Failures answer false, "" or an empty container and log a line with the
// tag "fileutils". Property lists: see PropertyList.h for how types map and
// what input is refused. Safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Value.h"

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    // Looks for a "resources" folder next to the executable, then in the
    // build tree (<exe dir>/../resources). Answers its absolute path ending in
    // "/", or "" when there is none.
    static std::string findDefaultResourceRoot(const std::string& executablePath);

    // The resource root; stored with a trailing "/" ("" until set).
    void setResourceRoot(const std::string& dir);
    std::string getResourceRoot() const;

    // $XDG_DATA_HOME/trihop/, else ~/.local/share/trihop/, unless overridden
    // by setWritablePath. Created when missing; always ends in "/".
    std::string getWritablePath();
    void setWritablePath(const std::string& dir);

    // Absolute path of a resource, or "" when it does not exist. A path
    // found is remembered until the resource root changes or a file or
    // folder is written, removed or renamed through this class (or
    // forgetFoundPaths is called); one that is not found is looked for again
    // at every call, so files that land later (downloads) are found.
    std::string fullPathForFilename(const std::string& name) const;
    // Forgets the remembered paths; for code that changes the files of the
    // resource tree by other means (unpacking an archive).
    void forgetFoundPaths() const;
    bool isFileExist(const std::string& path) const;
    bool isDirectoryExist(const std::string& path) const;

    std::string getStringFromFile(const std::string& path) const;
    std::vector<uint8_t> getDataFromFile(const std::string& path) const;
    // Writes through a temporary file renamed into place, so readers never
    // see half a file.
    bool writeStringToFile(const std::string& content, const std::string& path) const;
    // A fresh temporary name beside `path` ("<path>.part-<random>") for files
    // written whole and then renamed into place.
    static std::string partFileFor(const std::string& path);
    // Removes the temporary files of partFileFor left under `folder` (and its
    // subfolders) by a process that was killed mid-write; call at start,
    // before any download or write runs. Answers how many went.
    static size_t removeOrphanPartFiles(const std::string& folder);

    bool createDirectory(const std::string& path) const;  // with missing parents
    bool removeDirectory(const std::string& path) const;  // with its contents
    bool removeFile(const std::string& path) const;
    bool renameFile(const std::string& from, const std::string& to) const;
    // Full paths of the entries of a folder, sorted; folders end in "/".
    std::vector<std::string> listFiles(const std::string& dir) const;

    // Property lists (XML or binary). A missing, malformed or refused file,
    // or one whose root is of the other kind, answers an empty container.
    ValueMap getValueMapFromFile(const std::string& path) const;
    ValueVector getValueVectorFromFile(const std::string& path) const;
    ValueMap getValueMapFromData(const uint8_t* data, size_t size) const;
    // Writes an XML property list.
    bool writeValueMapToFile(const ValueMap& map, const std::string& path) const;

private:
    FileUtils() = default;
    // A relative name under the resource root; absolute paths as they are.
    std::string resolve(const std::string& name) const;

    mutable std::mutex _mutex;
    std::string _resourceRoot;
    std::string _writablePath;
    // Paths fullPathForFilename found, by the name asked for; the generation
    // counts the times they were forgotten, so that a lookup that raced a
    // change does not put back what it found before it.
    mutable std::unordered_map<std::string, std::string> _found;
    mutable uint64_t _foundGeneration = 0;
};

}  // namespace engine
