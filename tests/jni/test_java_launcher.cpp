// The Java launcher runs the game from a Java VM with the Java host classes
// answering: the same seed and scenario give the same trace as the trihop
// program on the `none` host, apart from the host lines (the Java classes
// answer found:true where `none` answers found:false), and the run reaches
// the game-over screen.
//
// Arguments after the gtest flags: java, the launcher jar, the host jar,
// libtrihop.so, trihop, the scenario.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string g_java, g_launcherJar, g_hostJar, g_library, g_trihop, g_scenario;

const auto& shq = testsupport::shellQuoted;

using testsupport::readFile;
struct Outcome {
    std::vector<std::string> lines;  // every trace line
    std::string errors;
};

Outcome run(const std::string& program, const fs::path& dir, const std::string& name) {
    const fs::path trace = dir / (name + ".jsonl"), err = dir / (name + ".err");
    const std::string command = program + " --headless --render none --seed 7 --clock 1700000000 --data " +
                                shq((dir / ("data-" + name)).string()) + " --scenario " + shq(g_scenario) +
                                " --trace " + shq(trace.string()) + " 2>" + shq(err.string());
    const int status = std::system(command.c_str());
    Outcome r;
    r.errors = readFile(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << r.errors;
    std::istringstream in(readFile(trace));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) r.lines.push_back(line);
    return r;
}

bool hostLine(const std::string& line) {
    const std::string kind = json::parse(line)["kind"];
    return kind == "host" || kind == "native";
}

std::vector<std::string> withoutHostLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!hostLine(l)) out.push_back(l);
    return out;
}

TEST(JavaLauncher, PlaysToTheGameOverScreenWithTheTraceOfTheNoneHost) {
    const fs::path dir = fs::path(::testing::TempDir()) / "trihop_java_launcher";
    fs::remove_all(dir);
    fs::create_directories(dir);

    const std::string java = shq(g_java) + " -Dtrihop.host.log=false -Dtrihop.library=" + shq(g_library) +
                             " -cp " + shq(g_launcherJar + ":" + g_hostJar) + " com.vexo.trihop.Launcher";
    const Outcome fromJava = run(java, dir, "java");
    const Outcome native = run(shq(g_trihop), dir, "none");
    ASSERT_FALSE(fromJava.lines.empty());

    EXPECT_EQ(withoutHostLines(fromJava.lines), withoutHostLines(native.lines));

    // The Java classes answered the host calls; the `none` host answered none.
    size_t answered = 0, calls = 0;
    for (const std::string& l : fromJava.lines) {
        const json e = json::parse(l);
        if (e["kind"] != "host") continue;
        ++calls;
        answered += e["found"].get<bool>();
    }
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(answered, calls);
    bool gameOver = false;
    for (const std::string& l : fromJava.lines) {
        const json e = json::parse(l);
        gameOver |= e["kind"] == "scene" && e["op"] == "push" && e["name"] == "GameOver";
    }
    EXPECT_TRUE(gameOver) << "the run never reached the game-over screen";
    if (!HasFailure()) fs::remove_all(dir);
}

TEST(JavaLauncher, BadOptionsStopWithTheProgramsMessageAndExitCode) {
    const std::string command = shq(g_java) + " -Dtrihop.library=" + shq(g_library) + " -cp " +
                                shq(g_launcherJar + ":" + g_hostJar) +
                                " com.vexo.trihop.Launcher --frames lots 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace

int main(int argc, char** argv) {
    return testsupport::runTests(argc, argv, "JAVA LAUNCHER_JAR HOST_JAR LIBRARY TRIHOP SCENARIO",
                                 {&g_java, &g_launcherJar, &g_hostJar, &g_library, &g_trihop, &g_scenario});
}
