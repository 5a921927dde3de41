/*
 * Drives one shared generator, made on first use, and turns its raw 32-bit draws into bounded
 * integers and fractions. Rejection makes the number of draws behind an integer vary, while unit
 * takes exactly two.
 */
#include "engine/base/Random.h"

#include <memory>

namespace engine {

namespace {
std::unique_ptr<Random> g_random;
bool g_seedGiven = false;
uint32_t g_givenSeed = 0;
}  // namespace

Random::Random() {
    if (g_seedGiven)
        seed(g_givenSeed);
    else
        seedFromDevice();
}

Random& Random::instance() {
    if (!g_random) g_random.reset(new Random());
    return *g_random;
}

void Random::reset() {
    g_random.reset();
    g_seedGiven = false;
}

void Random::seed(uint32_t s) {
    g_seedGiven = true;
    g_givenSeed = s;
    _seed = s;
    _mt.seed(s);
}

void Random::seedFromDevice() {
    std::random_device rd;
    _seed = rd();
    _mt.seed(_seed);
}

uint32_t Random::next32() { return static_cast<uint32_t>(_mt()); }

uint32_t Random::below(uint32_t bound) {
    if (bound == 0) return 0;
    // Reject the top sliver of the 2^32 range that would favour small values.
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % bound + 1) % bound;
    uint32_t r;
    // For bound 10 the limit is 4294967289: the 4294967290 accepted values divide evenly by 10,
    // and the top six are redrawn.
    do {
        r = next32();
    } while (r > limit);
    return r % bound;
}

int32_t Random::between(int32_t lo, int32_t hi) {
    if (lo > hi) std::swap(lo, hi);
    // Widened first, because hi - lo can overflow 32 bits.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // Only the full int32_t range gets here, with a span of 2^32, which below could not take.
    if (span > UINT32_MAX) return static_cast<int32_t>(next32());
    return static_cast<int32_t>(lo + static_cast<int64_t>(below(static_cast<uint32_t>(span))));
}

double Random::unit() {
    // 53 random bits from two draws.
    uint64_t hi = next32() >> 5, lo = next32() >> 6;
    return (static_cast<double>(hi) * 67108864.0 + static_cast<double>(lo)) / 9007199254740992.0;
}

}  // namespace engine
