#pragma once
// The trihop command line.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/display/Display.h"

namespace app {

struct Options {
    bool headless = false;
    // Window mode unless headless; headless runs are offscreen unless told `none`.
    engine::RenderMode render = engine::RenderMode::Window;
    int width = 750, height = 1334;  // window pixels
    bool sizeGiven = false;
    std::optional<uint32_t> seed;
    std::optional<double> clockEpoch;  // wall-clock seconds at start; default: now
    std::string dataDir;               // writable folder; "" = the usual place
    std::string resourcesDir;          // "" = found next to the executable
    std::string host = "none";         // none | desktop
    std::string hostConfig;
    std::string scenario;
    std::string shotsDir;
    std::string traceFile;
    bool autoplay = false;
    bool demo = false;               // the engine demo instead of the game
    std::optional<uint64_t> frames;  // cap on the frames run
};

enum class ParseOutcome {
    Run,    // options are good: go on
    Exit,   // --help or --version printed: exit 0
    Error,  // bad options: the message says why; exit 2
};

// Parses argv. On Exit, `message` holds the text to print (help); on Error,
// one line naming the problem.
ParseOutcome parseOptions(int argc, char** argv, Options* options, std::string* message);

// "750x1334" -> 750, 1334; false unless both are whole numbers in 1..16384.
bool parseSize(const std::string& text, int* width, int* height);

}  // namespace app
