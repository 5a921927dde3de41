// The trihop program run as a whole: scenarios headless in `none` and
// `offscreen` mode, screenshots, traces, and the exit codes of bad input.
//
// The program's first scene comes from its content seam: with a resource
// folder that lacks the game's files it plays the built-in demo, which most
// tests here use (their small resource folder has only the demo's sounds; the
// demo-specific expectations are in expectedDemoTrace). With the build's own
// resource tree it plays the game, and the checks are content-neutral.
//
// Usage: test_scenarios [gtest flags] TRIHOP SCENARIO_DIR BUILD_RESOURCE_DIR

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

std::string g_trihop, g_scenarios, g_buildResources;

using testsupport::readFile;
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// A trace's scene lines, as "op name" ("push GameScene").
std::vector<std::string> sceneSteps(const std::string& trace) {
    std::vector<std::string> scenes;
    for (const auto& line : lines(trace)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j["kind"] == "scene")
            scenes.push_back(j["op"].get<std::string>() + " " + j["name"].get<std::string>());
    }
    return scenes;
}

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs `program` with `args`; `withoutDisplay` drops DISPLAY and WAYLAND_DISPLAY;
// `extraEnv` ("NAME=value") is added to the environment.
Result runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                  bool withoutDisplay = false, std::vector<std::string> extraEnv = {}) {
    fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> argStore = {program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Variables given in `extraEnv` replace the inherited ones.
    auto overridden = [&extraEnv](const char* entry) {
        for (const auto& e : extraEnv) {
            size_t name = e.find('=') + 1;
            if (std::strncmp(entry, e.c_str(), name) == 0) return true;
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        if (withoutDisplay &&
            (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0))
            continue;
        if (overridden(*e)) continue;
        envp.push_back(*e);
    }
    for (auto& e : extraEnv) envp.push_back(e.data());
    envp.push_back(nullptr);

    Result r;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    return r;
}

Result runTrihop(const std::vector<std::string>& args, const fs::path& dir, bool withoutDisplay = false) {
    return runProgram(g_trihop, args, dir, withoutDisplay);
}

// The full path of a program on PATH, or "".
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');) {
        fs::path candidate = fs::path(d) / name;
        if (!d.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// A PNG's pixel size from its header; false when it is not a PNG.
bool pngSize(const fs::path& p, uint32_t* w, uint32_t* h) {
    std::string data = readFile(p);
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    *w = be32(16);
    *h = be32(20);
    return true;
}

// A fresh folder per test, with a small resource folder of its own: the
// demo's sounds as empty files (the null audio backend only needs them to
// exist), and no pictures (the demo falls back to colours).
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id too: the same test may run at the same time from
        // another build tree on the machine.
        dir = fs::path(::testing::TempDir()) / ("trihop_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "resources");
        for (const char* sound : {"background-music.mp3", "jump.mp3", "click.mp3"})
            writeFile(dir / "resources" / sound, "");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string scenario(const std::string& name) const { return (fs::path(g_scenarios) / name).string(); }

    fs::path dir;
};

// ---- the demo scenario, headless ------------------------------------------------------

class ScenarioRun : public ProgramTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The demo scenario with a fixed seed and clock; `run` names the data,
    // shots and trace of this run.
    Result play(const std::string& run, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--headless",  "--render",
                                         GetParam(),    "--seed",
                                         "7",           "--clock",
                                         "1700000000",  "--demo",
                                         "--resources", path("resources"),
                                         "--data",      path(run + "-data"),
                                         "--scenario",  scenario("demo.scenario"),
                                         "--shots",     path(run + "-shots"),
                                         "--trace",     path(run + ".jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTrihop(args, dir);
    }
};

// What the demo scenario gives: the scene stack, the sounds, the stored tap count.
const std::vector<std::string> expectedDemoTrace = {
    R"({"t":0.0,"kind":"sound","file":"background-music.mp3","music":true})",
    R"({"t":0.0,"kind":"volume","music":0.6})",
    R"({"t":0.0,"kind":"scene","op":"run","name":"DemoMenuLayer","depth":1})",
    R"({"t":0.5167,"kind":"sound","file":"jump.mp3","music":false})",
    R"({"t":0.5167,"kind":"store","key":"demoTapCount","value":1})",
    R"({"t":0.5333,"kind":"sound","file":"click.mp3","music":false})",
    R"({"t":0.5333,"kind":"scene","op":"push","name":"DemoDetailLayer","depth":2})",
    R"({"t":0.8333,"kind":"scene","op":"pop","name":"DemoDetailLayer","depth":1})",
    R"({"t":1.2833,"kind":"sound","file":"jump.mp3","music":false})",
    R"({"t":1.2833,"kind":"store","key":"demoTapCount","value":2})",
};

TEST_P(ScenarioRun, PlaysTheScenarioAndTracesWhatHappened) {
    Result r = play("a");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> trace = lines(readFile(path("a.jsonl")));

    // Every line is an object with the time first and the kind second, in time order.
    double last = 0;
    for (const auto& line : trace) {
        auto j = nlohmann::ordered_json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        ASSERT_GE(j.size(), 2u) << line;
        EXPECT_EQ(j.begin().key(), "t") << line;
        EXPECT_EQ(std::next(j.begin()).key(), "kind") << line;
        EXPECT_GE(j["t"].get<double>(), last) << line;
        last = j["t"].get<double>();
    }
    EXPECT_EQ(trace, expectedDemoTrace);

    if (GetParam() == "offscreen") {
        // The window's pixel size, from the scenario's leading size step.
        for (const char* shot : {"menu", "detail"}) {
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(pngSize(dir / "a-shots" / (std::string(shot) + ".png"), &w, &h)) << shot;
            EXPECT_EQ(w, 600u);
            EXPECT_EQ(h, 1000u);
        }
    } else {
        EXPECT_FALSE(fs::exists(dir / "a-shots" / "menu.png"));
        EXPECT_NE(r.err.find("demo.scenario:7: shot menu skipped"), std::string::npos) << r.err;
    }
}

TEST_P(ScenarioRun, SameInputsGiveTheSameTraceByteForByte) {
    ASSERT_EQ(play("a").code, 0);
    ASSERT_EQ(play("b").code, 0);
    std::string a = readFile(path("a.jsonl")), b = readFile(path("b.jsonl"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST_P(ScenarioRun, FramesCapTheRun) {
    // 30 frames: the wait runs, the first tap never lands.
    Result r = play("a", {"--frames", "30"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto trace = lines(readFile(path("a.jsonl")));
    EXPECT_EQ(trace, std::vector<std::string>(expectedDemoTrace.begin(), expectedDemoTrace.begin() + 3));
}

TEST_P(ScenarioRun, SizeStepLaterInTheScenarioResizesTheWindow) {
    writeFile(dir / "resize.scenario", "size 500x800\nwait 0.1\nshot small\nsize 900x1200\nshot large\n");
    Result r =
        runTrihop({"--headless", "--render", GetParam(), "--demo", "--resources", path("resources"), "--data",
                   path("data"), "--scenario", path("resize.scenario"), "--shots", path("shots")},
                  dir);
    ASSERT_EQ(r.code, 0) << r.err;
    if (GetParam() != "offscreen") return;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(dir / "shots" / "small.png", &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(500u, 800u));
    ASSERT_TRUE(pngSize(dir / "shots" / "large.png", &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(900u, 1200u));
}

INSTANTIATE_TEST_SUITE_P(Render, ScenarioRun, ::testing::Values("none", "offscreen"),
                         [](const auto& info) { return info.param; });

// ---- where the stored settings go -------------------------------------------------------

// Without --data a headless run writes into a fresh temporary folder that is
// gone when it ends; the player's own folder (XDG) is never created.
class ProgramDataFolder : public ProgramTest {};

TEST_F(ProgramDataFolder, HeadlessWithoutDataUsesATemporaryFolderRemovedAtExit) {
    fs::create_directories(dir / "tmp");
    Result r = runProgram(g_trihop,
                          {"--headless", "--render", "none", "--demo", "--resources", path("resources"),
                           "--scenario", scenario("demo.scenario"), "--trace", path("t.jsonl")},
                          dir, false, {"XDG_DATA_HOME=" + path("xdg"), "TMPDIR=" + path("tmp")});
    ASSERT_EQ(r.code, 0) << r.err;
    // The taps were stored...
    EXPECT_NE(readFile(path("t.jsonl")).find(R"("kind":"store","key":"demoTapCount","value":2)"),
              std::string::npos);
    // ... somewhere that is gone now, and not in the player's folder.
    EXPECT_FALSE(fs::exists(dir / "xdg" / "trihop"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// ---- bad input ------------------------------------------------------------------------------

class ProgramErrors : public ProgramTest {};

TEST_F(ProgramErrors, ABadScenarioLineStopsWithTheFileAndLine) {
    const char* bad[] = {
        "jump",      "wait",         "wait -1",        "wait soon",   "tap 10",
        "tap 1 2 3", "drag 1 2 3 4", "drag 1 2 3 4 x", "size 10",     "size 0x100",
        "shot",      "shot ../up",   "back now",       "quit please", "host",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        writeFile(dir / "bad.scenario", std::string("# fine so far\nwait 0.1\n") + line + "\ntap\n");
        Result r =
            runTrihop({"--headless", "--render", "none", "--demo", "--resources", path("resources"), "--data",
                       path("data"), "--scenario", path("bad.scenario"), "--trace", path("t.jsonl")},
                      dir);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("trihop: " + path("bad.scenario") + ":3: ", 0), 0u) << r.err;
        // Nothing ran: not even the first scene.
        EXPECT_EQ(readFile(path("t.jsonl")), "");
    }
}

// Each step's error names how that step is written.
TEST_F(ProgramErrors, ABadStepSaysHowThatStepIsWritten) {
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"size 10", "size takes WxH in pixels (e.g. size 750x1334)"},
        {"wait 1 2", "wait takes a number of seconds (e.g. wait 1.5)"},
        {"tap 1", "tap takes nothing (the centre) or X Y in design units"},
        {"drag 1 2 3 4 5 6", "drag takes X1 Y1 X2 Y2 SECONDS"},
        {"back 1", "back takes nothing"},
        {"shot a/b", "shot takes one NAME of letters, digits, '-', '_' or '.'"},
        {"host", "host takes a command (e.g. host fill on)"},
        {"quit 1", "quit takes nothing"},
        {"Tap", "unknown step 'Tap' (size, wait, tap, drag, back, shot, host, quit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile(dir / "bad.scenario", std::string(c.line) + "\n");
        Result r = runTrihop({"--headless", "--render", "none", "--demo", "--resources", path("resources"),
                              "--data", path("data"), "--scenario", path("bad.scenario")},
                             dir);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "trihop: " + path("bad.scenario") + ":1: " + c.says + "\n");
    }
}

// Endless, huge or binary scenario files: one readable line, nothing run.
// A byte-order mark at the start is part of no step.
TEST_F(ProgramErrors, EndlessHugeOrBinaryScenariosAreRefusedWithOneLine) {
    writeFile(dir / "huge.scenario", std::string(3u << 20, '#'));
    writeFile(dir / "binary.scenario", std::string("wait 0.1\n\x01\xff\x80\x1b[2J tap\n", 19));
    writeFile(dir / "bom.scenario", "\xEF\xBB\xBFwait 0.1\nquit\n");
    struct Case {
        std::string file;
        int code;
        std::string says;
    } cases[] = {
        {"/dev/zero", 2, "larger than"},
        {path("huge.scenario"), 2, "larger than"},
        {path("binary.scenario"), 2, ":2: unknown step"},
        {path("bom.scenario"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = runTrihop({"--headless", "--render", "none", "--demo", "--resources", path("resources"),
                              "--data", path("data"), "--scenario", c.file},
                             dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 0) continue;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        for (unsigned char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << int(ch);
    }
}

TEST_F(ProgramErrors, BadOptionsStopWithOneLineAndCode2) {
    writeFile(dir / "broken.json", "{\"admob\": ");
    writeFile(dir / "typo.json", "{\"admob\": {\"fil\": true}}");
    writeFile(dir / "wrong.json", "{\"videoSeconds\": \"five\"}");
    // Valid JSON one byte past the 1 MiB a host config may have.
    writeFile(dir / "big.json", "{}" + std::string((1u << 20) - 1, ' '));
    std::vector<std::vector<std::string>> bad = {
        {"--no-such-option"},
        {"--size", "750"},
        {"--size", "0x100"},
        {"--size", "axb"},
        {"--render", "window"},
        {"--seed", "minus"},
        {"--seed", "-3"},
        {"--frames", "-1"},
        {"--frames", "abc"},
        {"--frames", "1.5"},
        {"--clock", "-5"},
        {"--clock", "soon"},
        {"--clock", "nan"},
        {"--clock", "1e300"},
        {"--frames", "99999999999999999999999"},
        {"--host", "phone"},
        {"--scenario", path("missing.scenario")},
        {"--host-config", path("missing.json")},
        {"--headless", "--render", "none", "--resources", path("no-such-folder")},
        {"--headless", "--render", "none", "--host", "desktop", "--host-config", path("broken.json")},
        {"--headless", "--render", "none", "--host", "desktop", "--host-config", path("typo.json")},
        {"--headless", "--render", "none", "--host", "desktop", "--host-config", path("wrong.json")},
        {"--headless", "--render", "none", "--host", "desktop", "--host-config", "/dev/zero"},
        {"--headless", "--render", "none", "--host", "desktop", "--host-config", path("big.json")},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        Result r = runTrihop(args, dir);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("trihop: ", 0), 0u) << r.err;
        // A line a person reads: the option and what was given, not a
        // number type's range written out in full.
        EXPECT_NE(r.err.find(args.back()), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 200u) << r.err;
    }
}

// A resource folder without the game's files stops the program with one line
// instead of quietly playing something else; the demo runs only when asked.
TEST_F(ProgramErrors, ResourcesWithoutTheGameStopWithOneLine) {
    Result r =
        runTrihop({"--headless", "--render", "none", "--resources", path("resources"), "--frames", "5"}, dir);
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("trihop: the game's resources are not in ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--demo"), std::string::npos) << r.err;
    EXPECT_EQ(runTrihop({"--headless", "--render", "none", "--demo", "--resources", path("resources"),
                         "--frames", "5"},
                        dir)
                  .code,
              0);
}

TEST_F(ProgramErrors, WindowModeWithoutADisplaySaysSoAndStops) {
    Result r = runTrihop({"--demo", "--resources", path("resources"), "--data", path("data")}, dir, true);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

TEST_F(ProgramErrors, HelpListsEveryOption) {
    Result r = runTrihop({"--help"}, dir);
    EXPECT_EQ(r.code, 0);
    for (const char* option :
         {"--headless", "--render", "--size", "--seed", "--clock", "--data", "--resources", "--host",
          "--host-config", "--scenario", "--shots", "--trace", "--autoplay", "--demo", "--frames"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // The defaults that matter to a user are named.
    EXPECT_NE(r.out.find("headless: a temporary folder removed at exit"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("default 750x1334"), std::string::npos) << r.out;
}

// ---- in a window, on a virtual X display -------------------------------------------------

class ProgramInAWindow : public ProgramTest {};

TEST_F(ProgramInAWindow, PlaysTheScenarioInRealTime) {
    std::string xvfb = findOnPath("xvfb-run");
    if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
    Result r = runProgram(xvfb,
                          {"-a", "-s", "-screen 0 1280x1100x24", g_trihop, "--demo", "--resources",
                           path("resources"), "--data", path("data"), "--scenario", scenario("demo.scenario"),
                           "--shots", path("shots"), "--trace", path("t.jsonl")},
                          dir, false,
                          {"LSAN_OPTIONS=suppressions=" + (fs::path(g_scenarios) / "lsan.supp").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Real time: the moments vary, what happens does not.
    const std::vector<std::string> scenes = sceneSteps(readFile(path("t.jsonl")));
    EXPECT_EQ(scenes,
              (std::vector<std::string>{"run DemoMenuLayer", "push DemoDetailLayer", "pop DemoDetailLayer"}));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(dir / "shots" / "detail.png", &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(600u, 1000u));
    // One line says how frames are paced; a machine without a sound card
    // says so in the audio line only, not in the sound library's own lines.
    EXPECT_NE(r.err.find("frames paced at 0.01667 s"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// A window is the player's game: without --data it keeps the XDG folder.
TEST_F(ProgramInAWindow, KeepsTheStoredSettingsInThePlayersFolder) {
    std::string xvfb = findOnPath("xvfb-run");
    if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
    writeFile(dir / "tap.scenario", "size 300x500\ntap\nwait 0.1\n");
    Result r = runProgram(xvfb,
                          {"-a", "-s", "-screen 0 1280x1100x24", g_trihop, "--demo", "--resources",
                           path("resources"), "--scenario", path("tap.scenario")},
                          dir, false,
                          {"XDG_DATA_HOME=" + path("xdg"),
                           "LSAN_OPTIONS=suppressions=" + (fs::path(g_scenarios) / "lsan.supp").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "xdg" / "trihop" / "UserDefault.sqlite"));
}

// ---- with the build's own resource tree -------------------------------------------------------

class ProgramWithBuildResources : public ProgramTest {};

// With the real resource tree the program plays what it plays (the game),
// not the demo: these checks hold for any content.
TEST_F(ProgramWithBuildResources, RunsRepeatablyOnTheRealResources) {
    if (!fs::is_directory(g_buildResources)) GTEST_SKIP() << "no resource tree at " << g_buildResources;
    auto play = [&](const std::string& run) {
        return runTrihop(
            {"--headless", "--seed", "11", "--clock", "1700000000", "--resources", g_buildResources, "--data",
             path(run + "-data"), "--scenario", scenario("startup.scenario"), "--shots", path(run + "-shots"),
             "--trace", path(run + ".jsonl")},
            dir);
    };
    Result a = play("a");
    ASSERT_EQ(a.code, 0) << a.err;
    // A run was played (physics and all), and nothing but the program's
    // own lines reached the terminal: no physics library banner.
    EXPECT_EQ(a.out, "");
    ASSERT_EQ(play("b").code, 0);
    std::string trace = readFile(path("a.jsonl"));
    EXPECT_EQ(trace, readFile(path("b.jsonl")));

    // The first scene-stack line is the first scene being run.
    bool sawScene = false;
    for (const auto& line : lines(trace)) {
        auto j = nlohmann::ordered_json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        EXPECT_EQ(j.begin().key(), "t") << line;
        if (!sawScene && j["kind"] == "scene") {
            sawScene = true;
            EXPECT_EQ(j["op"], "run") << line;
            EXPECT_EQ(j["depth"], 1) << line;
        }
    }
    EXPECT_TRUE(sawScene);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(dir / "a-shots" / "playing.png", &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(600u, 1000u));
}

// The README's example scenario plays what it says: the menu, a run, the
// game-over screen.
TEST_F(ProgramWithBuildResources, TheReadmeExampleRunEndsOnTheGameOverScreen) {
    if (!fs::is_directory(g_buildResources)) GTEST_SKIP() << "no resource tree at " << g_buildResources;
    Result r = runTrihop({"--headless", "--render", "none", "--resources", g_buildResources, "--scenario",
                          scenario("example_run.scenario"), "--trace", path("t.jsonl")},
                         dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> scenes = sceneSteps(readFile(path("t.jsonl")));
    EXPECT_EQ(scenes, (std::vector<std::string>{"run HelloWorldScene", "push GameScene", "push GameOver"}));
}

}  // namespace

int main(int argc, char** argv) {
    return testsupport::runTests(argc, argv, "TRIHOP SCENARIO_DIR BUILD_RESOURCE_DIR",
                                 {&g_trihop, &g_scenarios, &g_buildResources});
}
