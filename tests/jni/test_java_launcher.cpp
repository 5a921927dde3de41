// The Java launcher runs the game from a Java VM with the Java host classes
// answering: the same seed and scenario give the same trace as the trihop
// program on the `none` host, apart from the host lines (the Java classes
// answer found:true where `none` answers found:false), and the run reaches
// the game-over screen. Launched twice in one VM with the same options, the
// game plays the same twice. The VM runs with -Xcheck:jni, and a JNI warning
// it prints fails the test.
//
// Arguments after the gtest flags: java, the launcher jar, the host jar, the
// JNI tests' jar, libtrihop.so, trihop, the scenario.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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

std::string g_java, g_launcherJar, g_hostJar, g_testJar, g_library, g_trihop, g_scenario;

const auto& shq = testsupport::shellQuoted;

using testsupport::readFile;
struct Outcome {
    std::vector<std::string> lines;  // every trace line
    std::string errors;
};

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The options of every run here but the data folder (`data`: "" for the
// program's own fresh one) and the trace file.
std::string runOptions(const fs::path& trace, const fs::path& data) {
    return " --headless --render none --seed 7 --clock 1700000000" +
           (data.empty() ? std::string() : " --data " + shq(data.string())) + " --scenario " +
           shq(g_scenario) + " --trace " + shq(trace.string());
}

// `java` with the checked JNI, the library and the class path, ready for a main class.
std::string javaWith(const std::string& classPath) {
    return shq(g_java) + " -Xcheck:jni -Dtrihop.host.log=false -Dtrihop.library=" + shq(g_library) + " -cp " +
           shq(classPath);
}

void expectNoJniWarning(const std::string& errors) {
    EXPECT_EQ(errors.find("WARNING"), std::string::npos) << "the VM warned:\n" << errors;
}

Outcome run(const std::string& program, const fs::path& dir, const std::string& name) {
    const fs::path trace = dir / (name + ".jsonl"), err = dir / (name + ".err");
    const std::string command =
        program + runOptions(trace, dir / ("data-" + name)) + " 2>" + shq(err.string());
    const int status = std::system(command.c_str());
    Outcome r;
    r.errors = readFile(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << r.errors;
    r.lines = linesOf(trace);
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

    const std::string java = javaWith(g_launcherJar + ":" + g_hostJar) + " com.vexo.trihop.Launcher";
    const Outcome fromJava = run(java, dir, "java");
    const Outcome native = run(shq(g_trihop), dir, "none");
    ASSERT_FALSE(fromJava.lines.empty());
    expectNoJniWarning(fromJava.errors);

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

// A phone's process outlives its activity: the second start in the same VM
// plays as the first, from the clock's start, with the ad set-up and the
// same calls to the host, byte for byte. Without --data each run has a fresh
// data folder of its own, so the options are the same word for word.
TEST(JavaLauncher, TwoLaunchesInOneVmWriteTheSameTrace) {
    const fs::path dir = fs::path(::testing::TempDir()) / "trihop_java_launcher_twice";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path trace = dir / "t.jsonl", err = dir / "twice.err";
    const std::string command = javaWith(g_launcherJar + ":" + g_hostJar + ":" + g_testJar) +
                                " com.vexo.trihop.test.LaunchTwice" + runOptions(trace, "") + " 2>" +
                                shq(err.string());
    const int status = std::system(command.c_str());
    const std::string errors = readFile(err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << errors;
    expectNoJniWarning(errors);
    const std::string first = readFile(dir / "t.jsonl.1"), second = readFile(dir / "t.jsonl.2");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // The second run's trace starts at the clock's start, with the ad set-up.
    const std::vector<std::string> lines = linesOf(dir / "t.jsonl.2");
    EXPECT_EQ(json::parse(lines.front())["t"], 0.0);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return json::parse(l).value("method", "") == "initAdmob";
    }));
    if (!HasFailure()) fs::remove_all(dir);
}

TEST(JavaLauncher, BadOptionsStopWithTheProgramsMessageAndExitCode) {
    const fs::path err = fs::path(::testing::TempDir()) / "trihop_java_launcher_bad.err";
    const std::string command = javaWith(g_launcherJar + ":" + g_hostJar) +
                                " com.vexo.trihop.Launcher --frames lots 2>" + shq(err.string());
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    expectNoJniWarning(readFile(err));
    std::error_code ec;
    fs::remove(err, ec);
}

}  // namespace

int main(int argc, char** argv) {
    return testsupport::runTests(
        argc, argv, "JAVA LAUNCHER_JAR HOST_JAR TEST_JAR LIBRARY TRIHOP SCENARIO",
        {&g_java, &g_launcherJar, &g_hostJar, &g_testJar, &g_library, &g_trihop, &g_scenario});
}
