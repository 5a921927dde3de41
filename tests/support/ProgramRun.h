// Small helpers for tests that run the trihop program as a separate process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace testsupport {

// The whole file, or "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `s` as one word for /bin/sh, whatever it holds.
inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The main() of such a test program: after gtest's flags, its command line
// names what it works with (`names`, e.g. "TRIHOP SCENARIO_DIR"), one word
// into each of `into`, in order; 2 and the usage line when some are missing.
inline int runTests(int argc, char** argv, const char* names, std::initializer_list<std::string*> into) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 1 + static_cast<int>(into.size())) {
        std::fprintf(stderr, "usage: %s [gtest flags] %s\n", argv[0], names);
        return 2;
    }
    int i = 1;
    for (std::string* value : into) *value = argv[i++];
    return RUN_ALL_TESTS();
}

}  // namespace testsupport
