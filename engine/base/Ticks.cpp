#include "engine/base/Ticks.h"

#include <chrono>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace engine::ticks {

namespace {

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool invariantCounter() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000007u) return false;
    if (!__get_cpuid(0x80000007u, &a, &b, &c, &d)) return false;
    return (d & (1u << 8)) != 0;  // the counter's rate does not change with the clock speed
#else
    return false;
#endif
}

uint64_t readRaw(bool counter) {
#if defined(__x86_64__)
    if (counter) return __rdtsc();
#endif
    (void)counter;
    return static_cast<uint64_t>(steadyNs());
}

// The source chosen once, and the moment of the first use in both clocks,
// from which the counter's rate is measured.
struct Origin {
    bool counter = invariantCounter();
    uint64_t ticks = readRaw(counter);
    int64_t ns = steadyNs();
};

const Origin& origin() {
    static const Origin o;
    return o;
}

}  // namespace

bool usesCounter() { return origin().counter; }

uint64_t now() { return readRaw(origin().counter); }

double toSeconds(uint64_t count) {
    const Origin& o = origin();
    if (!o.counter) return static_cast<double>(count) * 1e-9;
    const uint64_t ticks = readRaw(true) - o.ticks;
    const int64_t ns = steadyNs() - o.ns;
    if (ticks == 0 || ns <= 0) return 0;
    return static_cast<double>(count) * (static_cast<double>(ns) * 1e-9 / static_cast<double>(ticks));
}

}  // namespace engine::ticks
