// Generation is repeatable: two runs of the generator, one on a single
// thread and one on several, write byte-identical trees, and both equal the
// tree the build made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> readTree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), root).generic_string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

fs::path generate(const std::string& name, int jobs) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("trihop-assets-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    const std::string command = std::string("\"") + TRIHOP_TEST_ASSETGEN + "\" --out \"" + dir.string() +
                                "\" --jobs " + std::to_string(jobs);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

void expectSameTree(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b,
                    const std::string& what) {
    for (const auto& [path, bytes] : a) {
        auto other = b.find(path);
        if (other == b.end()) {
            ADD_FAILURE() << what << ": " << path << " missing";
            continue;
        }
        EXPECT_TRUE(bytes == other->second) << what << ": " << path << " differs";
    }
    for (const auto& [path, bytes] : b) EXPECT_TRUE(a.count(path)) << what << ": " << path << " extra";
}

}  // namespace

TEST(Generation, RepeatsByteForByte) {
    const fs::path single = generate("single", 1);
    const fs::path parallel = generate("parallel", 4);
    const auto first = readTree(single), second = readTree(parallel);
    ASSERT_GT(first.size(), 130u);
    expectSameTree(first, second, "one thread against four");

    // The build's own tree may hold files made by others; every generated
    // file in it must match.
    const auto built = readTree(TRIHOP_TEST_RESOURCE_DIR);
    for (const auto& [path, bytes] : first) {
        auto b = built.find(path);
        ASSERT_NE(b, built.end()) << path << " not in the build's tree";
        EXPECT_TRUE(bytes == b->second) << path << " differs from the build's tree";
    }
    fs::remove_all(single);
    fs::remove_all(parallel);
}

TEST(Generation, RefusesToRunWithoutAnOutputFolder) {
    const std::string command = std::string("\"") + TRIHOP_TEST_ASSETGEN + "\" >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
}
