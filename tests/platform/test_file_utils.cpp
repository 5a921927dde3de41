/*
 * Drives the FileUtils singleton against real files in scratch folders: how paths are resolved,
 * how found and missed paths are remembered, reading, writing, renaming and removing, and the
 * sweep of leftover part files. The fixture destroys the singleton before and after each of its
 * tests, because a resource root or writable path set in one would otherwise carry over into the
 * next. Expected failures run with the log captured, so that the messages can be checked as well
 * as the return values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "TestSupport.h"
#include "engine/storage/FileUtils.h"

using engine::FileUtils;
using testsupport::LogCapture;
using testsupport::ScratchDir;

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvOverride {
public:
    // An empty optional removes the variable, while an empty string sets it to nothing; the path
    // test treats the two as separate cases.
    EnvOverride(const char* name, std::optional<std::string> value) : _name(name) {
        // The old value is copied, since setenv may overwrite the storage getenv points into.
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        // A variable that was absent at construction is removed again, not left behind empty.
        if (_old)
            setenv(_name, _old->c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    // Pointer only: the name must outlive the object, as string literals do.
    const char* _name;
    std::optional<std::string> _old;
};

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { FileUtils::destroyInstance(); }
    void TearDown() override { FileUtils::destroyInstance(); }
    FileUtils* files() { return FileUtils::getInstance(); }
    // Destroyed after TearDown, so the singleton goes while its folders still exist.
    ScratchDir dir;
};

TEST_F(FileUtilsTest, WritablePathFollowsXdgThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME gets "trihop/" appended with a single slash between, whether or
    // not it ended in one. A relative, empty or unset value falls back to ".local/share/trihop/"
    // under HOME.
    const Case cases[] = {
        {dir.path() + "xdg", dir.path() + "xdg/trihop/"},
        {dir.path() + "xdg/", dir.path() + "xdg/trihop/"},
        {std::string("relative/ignored"), dir.path() + "home/.local/share/trihop/"},
        {std::string(""), dir.path() + "home/.local/share/trihop/"},
        {std::nullopt, dir.path() + "home/.local/share/trihop/"},
    };
    EnvOverride home("HOME", dir.path() + "home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        // Restored at the end of each pass; HOME, declared outside the loop, stays in force for
        // all of them.
        EnvOverride xdg("XDG_DATA_HOME", c.xdg);
        // A new instance has to work the path out from the environment just set, not repeat the
        // previous case's answer.
        FileUtils::destroyInstance();
        EXPECT_EQ(files()->getWritablePath(), c.expected);
        // The test does not create this folder, so asking for the path must have. Cases that share
        // a folder prove it once, on the first of them.
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
    // A path set by hand gets the same treatment: the slash is added and the missing parent "data"
    // is created along with "run1".
    files()->setWritablePath(dir.path() + "data/run1");
    EXPECT_EQ(files()->getWritablePath(), dir.path() + "data/run1/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "data/run1"));
}

TEST_F(FileUtilsTest, FindsResourcesNextToTheExecutableOrInTheBuildTree) {
    namespace fs = std::filesystem;
    // Three layouts: resources beside the executable, resources one level above its folder, and
    // none in either place.
    fs::create_directories(dir.file("bundle/resources"));
    dir.write("bundle/trihop", "");
    fs::create_directories(dir.file("build/app"));
    fs::create_directories(dir.file("build/resources"));
    dir.write("build/app/trihop", "");
    fs::create_directories(dir.file("bare"));

    EXPECT_EQ(FileUtils::findDefaultResourceRoot(dir.file("bundle/trihop")), dir.file("bundle/resources/"));
    EXPECT_EQ(FileUtils::findDefaultResourceRoot(dir.file("build/app/trihop")), dir.file("build/resources/"));
    // Neither "bare" nor the scratch folder above it holds "resources".
    EXPECT_EQ(FileUtils::findDefaultResourceRoot(dir.file("bare/trihop")), "");
    EXPECT_EQ(FileUtils::findDefaultResourceRoot(""), "");
}

TEST_F(FileUtilsTest, FoundPathsFollowEveryChangeOfTheFiles) {
    // A path found is remembered: after each change the next lookup must
    // still answer what is on disk. "a/x.png" is found first, "a/new.png"
    // missed first.
    struct Case {
        const char* name;
        // Held back as a function, so that it runs after the two lookups that fill the memory.
        std::function<void()> change;
        const char* lookup;
        std::string expected;  // relative to the scratch folder; "" for none
    };
    const std::vector<Case> cases = {
        {"another resource root", [&] { files()->setResourceRoot(dir.path() + "other"); }, "a/x.png",
         "other/a/x.png"},
        {"a root without the file", [&] { files()->setResourceRoot(dir.path() + "empty"); }, "a/x.png", ""},
        {"removed", [&] { files()->removeFile(dir.file("res/a/x.png")); }, "a/x.png", ""},
        {"renamed away", [&] { files()->renameFile(dir.file("res/a/x.png"), dir.file("res/a/y.png")); },
         "a/x.png", ""},
        {"its folder removed", [&] { files()->removeDirectory(dir.file("res/a")); }, "a/x.png", ""},
        {"written over", [&] { files()->writeStringToFile("PNG2", dir.file("res/a/x.png")); }, "a/x.png",
         "res/a/x.png"},
        {"a missed file written", [&] { files()->writeStringToFile("PNG", dir.file("res/a/new.png")); },
         "a/new.png", "res/a/new.png"},
        {"a missed file landing by other means", [&] { dir.write("res/a/new.png", "PNG"); }, "a/new.png",
         "res/a/new.png"},
        {"a missed file renamed in",
         [&] { files()->renameFile(dir.file("res/a/x.png"), dir.file("res/a/new.png")); }, "a/new.png",
         "res/a/new.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileUtils::destroyInstance();
        // "res" alone is rebuilt from nothing: the changes write, rename and delete there, while
        // "other" and "empty" stay as they were.
        std::filesystem::remove_all(dir.file("res"));
        std::filesystem::create_directories(dir.file("res/a"));
        std::filesystem::create_directories(dir.file("other/a"));
        std::filesystem::create_directories(dir.file("empty"));
        dir.write("res/a/x.png", "PNG");
        dir.write("other/a/x.png", "PNG");
        files()->setResourceRoot(dir.path() + "res");
        // One hit and one miss are put in memory here; without them the change would have nothing
        // stale to expose.
        ASSERT_EQ(files()->fullPathForFilename("a/x.png"), dir.file("res/a/x.png"));
        ASSERT_EQ(files()->fullPathForFilename("a/new.png"), "");
        c.change();
        // An empty expectation means no path, so it is not joined to the scratch folder.
        const std::string expected = c.expected.empty() ? "" : dir.file(c.expected);
        EXPECT_EQ(files()->fullPathForFilename(c.lookup), expected);
        // Asked twice, because the first lookup may itself renew what is remembered.
        EXPECT_EQ(files()->fullPathForFilename(c.lookup), expected);
    }
}

TEST_F(FileUtilsTest, ReadsResolveRelativeNamesAgainstTheResourceRoot) {
    std::filesystem::create_directories(dir.file("res/sounds"));
    dir.write("res/sounds/jump.mp3", "ID3");
    // The explicit length keeps the bytes after the zero; a plain literal would stop at "a".
    dir.write("res/text.txt", std::string("a\0b", 3));
    files()->setResourceRoot(dir.path() + "res");
    EXPECT_EQ(files()->getResourceRoot(), dir.path() + "res/");

    EXPECT_EQ(files()->fullPathForFilename("sounds/jump.mp3"), dir.file("res/sounds/jump.mp3"));
    // An absolute name is answered as it stands, without the root in front.
    EXPECT_EQ(files()->fullPathForFilename(dir.file("res/text.txt")), dir.file("res/text.txt"));
    EXPECT_EQ(files()->fullPathForFilename("sounds/missing.mp3"), "");
    EXPECT_TRUE(files()->isFileExist("sounds/jump.mp3"));
    EXPECT_TRUE(files()->isFileExist(dir.file("res/text.txt")));
    // The two checks exclude each other: a folder is not a file, nor a file a folder.
    EXPECT_FALSE(files()->isFileExist("sounds"));
    EXPECT_TRUE(files()->isDirectoryExist("sounds"));
    EXPECT_FALSE(files()->isDirectoryExist("sounds/jump.mp3"));

    EXPECT_EQ(files()->getStringFromFile("text.txt"), std::string("a\0b", 3));
    EXPECT_EQ(files()->getDataFromFile("sounds/jump.mp3"), (std::vector<uint8_t>{'I', 'D', '3'}));

    LogCapture log;
    EXPECT_EQ(files()->getStringFromFile("nothing.txt"), "");
    // A folder cannot be read as a file: like a missing name, it yields empty data.
    EXPECT_TRUE(files()->getDataFromFile("sounds").empty());
    EXPECT_TRUE(log.has("fileutils", "nothing.txt"));
}

TEST_F(FileUtilsTest, WritesListsRenamesAndRemoves) {
    const std::string deep = dir.file("a/b/c");
    ASSERT_TRUE(files()->createDirectory(deep));
    ASSERT_TRUE(files()->createDirectory(deep));  // already there is fine
    ASSERT_TRUE(files()->writeStringToFile("first", deep + "/note.txt"));
    // Writing to an existing name replaces the whole content.
    ASSERT_TRUE(files()->writeStringToFile("second", deep + "/note.txt"));
    EXPECT_EQ(testsupport::readFile(deep + "/note.txt"), "second");
    ASSERT_TRUE(files()->createDirectory(deep + "/sub"));
    // No temporary file is left beside the written one.
    EXPECT_EQ(files()->listFiles(deep), (std::vector<std::string>{deep + "/note.txt", deep + "/sub/"}));

    ASSERT_TRUE(files()->renameFile(deep + "/note.txt", deep + "/renamed.txt"));
    EXPECT_FALSE(files()->isFileExist(deep + "/note.txt"));
    EXPECT_TRUE(files()->isFileExist(deep + "/renamed.txt"));
    ASSERT_TRUE(files()->removeFile(deep + "/renamed.txt"));
    EXPECT_FALSE(files()->isFileExist(deep + "/renamed.txt"));

    // The folder still contains "b/c/sub", so the removal has to be recursive.
    ASSERT_TRUE(files()->removeDirectory(dir.file("a")));
    EXPECT_FALSE(files()->isDirectoryExist(dir.file("a")));

    // Five failing calls follow, each telling of the failure by its return value; the last check
    // expects no fewer than five log lines between them.
    LogCapture log;
    EXPECT_FALSE(files()->removeFile(deep + "/renamed.txt"));
    EXPECT_FALSE(files()->removeDirectory(dir.file("a")));
    EXPECT_FALSE(files()->renameFile(dir.file("none"), dir.file("other")));
    // Writing does not create missing parent folders, unlike createDirectory.
    EXPECT_FALSE(files()->writeStringToFile("x", dir.file("no/such/folder/file")));
    EXPECT_TRUE(files()->listFiles(dir.file("none")).empty());
    EXPECT_GE(log.lines().size(), 5u);
}

TEST(FileUtilsPartFiles, OrphansOfAKilledWriteAreSweptAndNothingElse) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("promo/deep"));
    // A leftover has a non-empty name, then ".part-" and sixteen lowercase hex digits up to the
    // end.
    const std::string orphans[] = {"a.bin.part-0123456789abcdef",
                                   "promo/deep/online-config.plist.part-fedcba9876543210"};
    // Near misses of that form: too few digits, capitals, text after the digits, nothing before
    // ".part-". The first and last are ordinary names.
    const std::string kept[] = {"keep.bin",
                                "notes.part-1",
                                "x.part-0123456789ABCDEF",
                                "y.part-0123456789abcdef.txt",
                                ".part-0123456789abcdef",
                                "promo/deep/file.zip"};
    for (auto& n : orphans) dir.write(n, "half");
    for (auto& n : kept) dir.write(n, "whole");
    // The sweep descends into subfolders and returns how many files it deleted; one orphan lies
    // two levels down.
    EXPECT_EQ(FileUtils::removeOrphanPartFiles(dir.path()), 2u);
    for (auto& n : orphans) EXPECT_FALSE(std::filesystem::exists(dir.file(n))) << n;
    for (auto& n : kept) EXPECT_TRUE(std::filesystem::exists(dir.file(n))) << n;
    // A missing folder counts as nothing to sweep.
    EXPECT_EQ(FileUtils::removeOrphanPartFiles(dir.file("no-such-folder")), 0u);
}

}  // namespace
