// The game itself drawn both ways: the program plays partial_redraw.scenario
// (menu, info screen, shop pages scrolling, a run to its game over) offscreen
// with partial redraw and again with TRIHOP_FULL_REDRAW=1, and every
// screenshot is the same file byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "RenderFixture.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(PartialRedrawGameTest, TheScenariosScreenshotsAreTheFullRedrawsByteForByte) {
    if (!fs::exists(fs::path(TRIHOP_TEST_RESOURCES) / "Images"))
        GTEST_SKIP() << "no game resources in " << TRIHOP_TEST_RESOURCES;
    render_test::TempDir tmp;
    auto play = [&](const std::string& name, const char* env) {
        const std::string command =
            std::string(env) + " " + quoted(TRIHOP_TEST_PROGRAM) +
            " --headless --render offscreen --seed 2 --clock 1700000000 --resources " +
            quoted(TRIHOP_TEST_RESOURCES) + " --data " + quoted(tmp.file(name + "-data")) + " --scenario " +
            quoted(std::string(TRIHOP_TEST_SOURCE_DIR) + "/partial_redraw.scenario") + " --shots " +
            quoted(tmp.file(name)) + " 2>" + quoted(tmp.file(name + ".err"));
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(tmp.file(name + ".err"));
    };
    play("partial", "env -u TRIHOP_FULL_REDRAW");
    play("full", "env TRIHOP_FULL_REDRAW=1");
    size_t shots = 0;
    std::set<std::string> distinct;
    for (const auto& e : fs::directory_iterator(tmp.file("full"))) {
        SCOPED_TRACE(e.path().filename().string());
        const fs::path other = fs::path(tmp.file("partial")) / e.path().filename();
        ASSERT_TRUE(fs::exists(other));
        const std::string bytes = readFile(e.path());
        EXPECT_TRUE(bytes == readFile(other));
        distinct.insert(bytes);
        ++shots;
    }
    EXPECT_EQ(shots, 49u);
    EXPECT_GT(distinct.size(), 30u);  // the screens move
}

}  // namespace
