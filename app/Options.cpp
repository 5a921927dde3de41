/*
 * Turns the command line into Options in two passes. CLI11 first matches names, flags, fixed
 * choices and existing files, writing several values straight into `o`; size, seed, clock, frames
 * and render are collected as text. The number helpers then check the first four, so that a bad
 * value gets a readable message, and render settles the drawing mode last. On Error `o` may
 * already be partly filled, so it is meant for use only after Run.
 */
#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace app {

bool parseSize(const std::string& text, int* width, int* height) {
    // The first x splits the text: 750x1334 gives 750 and 1334, while 750x13x34 leaves 13x34 as
    // the height, which is refused.
    auto x = text.find('x');
    if (x == std::string::npos) return false;
    auto number = [](const std::string& s, int* out) {
        if (s.empty()) return false;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
        // from_chars stops at the first character it cannot use, so the end has to be checked or
        // 750px would pass as 750. A minus sign is read, but the range from 1 to 16384 then
        // refuses the number.
        return ec == std::errc() && end == s.data() + s.size() && *out >= 1 && *out <= 16384;
    };
    int w = 0, h = 0;
    // The results are written only once both halves are good, so a refused text leaves the
    // caller's width and height as they were.
    if (!number(text.substr(0, x), &w) || !number(text.substr(x + 1), &h)) return false;
    *width = w;
    *height = h;
    return true;
}

namespace {

// The latest start time --clock takes (year 2286): later ones overflow the
// calendar arithmetic of the clock.
constexpr double kMaxClockSeconds = 1e10;

// Whole numbers and seconds given as text, checked here so that a bad value
// gets a message a person can read (CLI11's own names the type's range).
template <typename T>
bool wholeNumber(const std::string& text, T max, T* out) {
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // For a uint32_t, 4294967296 already fails in from_chars as out of range; `max` matters for a
    // caller whose limit is below the type's own.
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
    *out = v;
    return true;
}

bool seconds(const std::string& text, double* out) {
    // The sign is refused here because from_chars would read -5 as a double, and the check against
    // the upper limit alone would let it through.
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads the words inf and nan. A nan compares false with the limit, so only
    // isfinite catches it.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v > kMaxClockSeconds)
        return false;
    *out = v;
    return true;
}

// A value as it may go into a message: short, and printable.
std::string shown(const std::string& text) {
    std::string out;
    // This works byte by byte, so a letter that takes two bytes in UTF-8 shows as two question
    // marks.
    for (unsigned char c : text.substr(0, 40)) out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    // Text of exactly 40 bytes is shown whole; from 41 on, the first 40 are followed by dots.
    return text.size() > 40 ? out + "..." : out;
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv, Options* o, std::string* message) {
    CLI::App cli{
        "trihop: a one-touch arcade game. Plays in a window; --headless runs it without one "
        "on a virtual clock (tests, demos, benchmarks).",
        "trihop"};
    cli.get_formatter()->column_width(30);

    std::string render, size, seed, clock, frames;
    // A copy, because the library's own validator is a shared constant and its description cannot
    // be changed in place.
    CLI::Validator existingFile = CLI::ExistingFile;
    existingFile.description("");  // the type name says FILE already
    cli.add_flag("--headless", o->headless, "Run without a window, on the virtual clock (1/60 s frames)");
    cli.add_option("--render", render, "Headless rendering: offscreen (default; screenshots) or none (no GL)")
        ->check(CLI::IsMember({"none", "offscreen"}))
        ->type_name("MODE");
    cli.add_option("--size", size, "Window size in pixels (default 750x1334)")->type_name("WxH");
    cli.add_option("--seed", seed,
                   "Seed of the shared random source, 0 to 4294967295 (default: the system's)")
        ->type_name("N");
    cli.add_option("--clock", clock, "Wall-clock seconds (Unix epoch) at start (default: now)")
        ->type_name("EPOCH");
    cli.add_option("--data", o->dataDir,
                   "Writable folder for stored settings and downloads (default: in a window "
                   "$XDG_DATA_HOME/trihop, else ~/.local/share/trihop; headless: a temporary folder "
                   "removed at exit)")
        ->type_name("DIR");
    cli.add_option("--resources", o->resourcesDir,
                   "Resource folder (default: next to the executable, else the installed one)")
        ->type_name("DIR");
    // The jni host is not a choice on the command line: the Java launcher puts it in place of none
    // after parsing.
    cli.add_option("--host", o->host, "Host the game talks to: none (default) or desktop")
        ->check(CLI::IsMember({"none", "desktop"}))
        ->type_name("HOST");
    cli.add_option("--host-config", o->hostConfig, "JSON file that sets up the desktop host (default: none)")
        ->check(existingFile)
        ->type_name("FILE");
    cli.add_option("--scenario", o->scenario, "Scenario file: steps to play (see docs/PROGRAM.md)")
        ->check(existingFile)
        ->type_name("FILE");
    cli.add_option("--shots", o->shotsDir, "Folder for the scenario's screenshots (default: none taken)")
        ->type_name("DIR");
    cli.add_option("--trace", o->traceFile,
                   "Write a trace (JSON lines) of scenes, sounds, settings, host calls (default: none)")
        ->type_name("FILE");
    cli.add_flag("--autoplay", o->autoplay, "Attract mode: a bot plays, for ever or for --frames");
    cli.add_flag("--demo", o->demo, "Run the engine demo instead of the game (needs no game resources)");
    cli.add_option("--frames", frames, "Stop after N frames (default: no limit)")->type_name("N");

    try {
        // Help is reported as an exception derived from ParseError, so its handler has to come
        // first; otherwise asking for help would end as an error.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        *message = cli.help();
        return ParseOutcome::Exit;
    } catch (const CLI::ParseError& e) {
        *message = e.what();
        return ParseOutcome::Error;
    }

    // Fills the message and answers Error, so each check below can refuse a value in one return.
    auto bad = [message](const char* option, const char* expected, const std::string& got) {
        *message = std::string(option) + ": expected " + expected + ", got '" + shown(got) + "'";
        return ParseOutcome::Error;
    };
    // An option that was not given leaves its text empty and the value already in `o` untouched;
    // the same holds for the three checks after this one.
    if (!size.empty()) {
        if (!parseSize(size, &o->width, &o->height))
            return bad("--size", "WxH in pixels (e.g. 750x1334)", size);
        // Lets later code tell a size that was asked for from an equal default.
        o->sizeGiven = true;
    }
    if (!seed.empty()) {
        uint32_t v = 0;
        if (!wholeNumber<uint32_t>(seed, UINT32_MAX, &v))
            return bad("--seed", "a whole number from 0 to 4294967295", seed);
        o->seed = v;
    }
    if (!clock.empty()) {
        double v = 0;
        if (!seconds(clock, &v))
            return bad("--clock", "seconds since 1970 (0 to 10000000000, e.g. 1700000000)", clock);
        o->clockEpoch = v;
    }
    if (!frames.empty()) {
        uint64_t v = 0;
        if (!wholeNumber<uint64_t>(frames, UINT64_MAX, &v))
            return bad("--frames", "a whole number of frames (0 or more)", frames);
        o->frames = v;
    }
    if (!render.empty()) o->headless = true;  // --render names a headless mode
    if (o->headless) {
        // With --headless alone `render` is empty and counts as offscreen; a word other than none
        // or offscreen was already refused during parsing.
        o->render = render == "none" ? engine::RenderMode::None : engine::RenderMode::Offscreen;
    } else {
        o->render = engine::RenderMode::Window;
    }
    return ParseOutcome::Run;
}

}  // namespace app
