#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <charconv>

namespace app {

bool parseSize(const std::string& text, int* width, int* height) {
    auto x = text.find('x');
    if (x == std::string::npos) return false;
    auto number = [](const std::string& s, int* out) {
        if (s.empty()) return false;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
        return ec == std::errc() && end == s.data() + s.size() && *out >= 1 && *out <= 16384;
    };
    int w = 0, h = 0;
    if (!number(text.substr(0, x), &w) || !number(text.substr(x + 1), &h)) return false;
    *width = w;
    *height = h;
    return true;
}

ParseOutcome parseOptions(int argc, char** argv, Options* o, std::string* message) {
    CLI::App cli{
        "trihop: a one-touch arcade game. Plays in a window; --headless runs it without one "
        "on a virtual clock (tests, demos, benchmarks).",
        "trihop"};
    cli.get_formatter()->column_width(30);

    std::string render, size;
    uint32_t seed = 0;
    double clock = 0;
    uint64_t frames = 0;
    cli.add_flag("--headless", o->headless, "Run without a window, on the virtual clock (1/60 s frames)");
    cli.add_option("--render", render, "Headless rendering: offscreen (default; screenshots) or none (no GL)")
        ->check(CLI::IsMember({"none", "offscreen"}));
    cli.add_option("--size", size, "Window size in pixels, WxH (default 750x1334)");
    auto* seedOpt = cli.add_option("--seed", seed, "Seed of the shared random source (default: the system's)")
                        ->check(CLI::Range(uint64_t{0}, uint64_t{UINT32_MAX}));
    auto* clockOpt =
        cli.add_option("--clock", clock, "Wall-clock seconds (Unix epoch) at start (default: now)")
            ->check(CLI::NonNegativeNumber);
    cli.add_option("--data", o->dataDir, "Writable folder for stored settings and downloads");
    cli.add_option("--resources", o->resourcesDir,
                   "Resource folder (default: next to the executable, else the build's)");
    cli.add_option("--host", o->host, "Host the game talks to: none (default) or desktop")
        ->check(CLI::IsMember({"none", "desktop"}));
    cli.add_option("--host-config", o->hostConfig, "JSON file that sets up the desktop host")
        ->check(CLI::ExistingFile);
    cli.add_option("--scenario", o->scenario, "Scenario file: steps to play (see docs/PROGRAM.md)")
        ->check(CLI::ExistingFile);
    cli.add_option("--shots", o->shotsDir, "Folder for the scenario's screenshots");
    cli.add_option("--trace", o->traceFile,
                   "Write a trace (JSON lines) of scenes, sounds, settings, host calls");
    cli.add_flag("--autoplay", o->autoplay, "Attract mode: a bot plays, for ever or for --frames");
    auto* framesOpt =
        cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::NonNegativeNumber);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        *message = cli.help();
        return ParseOutcome::Exit;
    } catch (const CLI::ParseError& e) {
        *message = e.what();
        return ParseOutcome::Error;
    }

    if (!size.empty()) {
        if (!parseSize(size, &o->width, &o->height)) {
            *message = "--size: expected WxH in pixels (e.g. 750x1334), got '" + size + "'";
            return ParseOutcome::Error;
        }
        o->sizeGiven = true;
    }
    if (*seedOpt) o->seed = seed;
    if (*clockOpt) o->clockEpoch = clock;
    if (*framesOpt) o->frames = frames;
    if (!render.empty()) o->headless = true;  // --render names a headless mode
    if (o->headless) {
        o->render = render == "none" ? engine::RenderMode::None : engine::RenderMode::Offscreen;
    } else {
        o->render = engine::RenderMode::Window;
    }
    return ParseOutcome::Run;
}

}  // namespace app
