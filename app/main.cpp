// trihop: plays the game in a window, or runs it headless for tests, demos
// and benchmarks. See docs/PROGRAM.md.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/Options.h"
#include "app/Runner.h"

namespace {

// Follows the kernel's link to the running binary, so the answer does not depend on the working
// directory or on how the program was called. The error_code form reports a failed read instead of
// throwing; argv[0] is then used, or the plain name when that is null.
std::string executablePath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    return argv0 ? argv0 : "trihop";
}

// Keeps a message with line breaks on a single stderr line: "a\nb\n" becomes "a b".
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    app::Options options;
    std::string message;
    switch (app::parseOptions(argc, argv, &options, &message)) {
        case app::ParseOutcome::Exit:
            std::fputs(message.c_str(), stdout);
            return 0;
        case app::ParseOutcome::Error:
            std::fprintf(stderr, "trihop: %s (see trihop --help)\n", oneLine(message).c_str());
            return 2;
        case app::ParseOutcome::Run:
            break;
    }
    try {
        // With argc at 0 there is no program name to pass, hence the null that executablePath()
        // accepts.
        return app::runProgram(options, executablePath(argc > 0 ? argv[0] : nullptr));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trihop: stopped by an unexpected error: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
}
