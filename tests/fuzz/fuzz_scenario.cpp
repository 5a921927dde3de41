// libFuzzer target: scenario files of the trihop program (app::parseScenario).
// A file either parses into steps or gives one error line of printable text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app::Scenario scenario;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!app::parseScenario(text, "fuzz.scenario", &scenario, &error)) {
        for (unsigned char c : error)
            if (c < 0x20 || c >= 0x7f) std::abort();  // error lines never carry raw bytes
        if (error.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
