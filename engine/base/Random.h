#pragma once
// The shared random source: one MT19937, seeded once from the system's random
// source unless a seed is given. Uniform integers are drawn by rejection, so
// every value below a bound is equally likely.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    static Random& instance();
    // Drops the shared source; the next use seeds afresh (or from setSeed).
    static void reset();

    void seed(uint32_t s);
    void seedFromDevice();
    uint32_t seedUsed() const { return _seed; }

    // A raw 32-bit draw.
    uint32_t next32();
    // Uniform in [0, bound); bound 0 answers 0.
    uint32_t below(uint32_t bound);
    // Uniform in [lo, hi] (inclusive); swapped bounds are put in order.
    int32_t between(int32_t lo, int32_t hi);
    // Uniform in [0, 1).
    double unit();
    // Uniform in [lo, hi).
    float range(float lo, float hi) { return lo + static_cast<float>(unit()) * (hi - lo); }
    // Uniform in [-1, 1).
    float minusOneToOne() { return range(-1.0f, 1.0f); }

    std::mt19937& engine() { return _mt; }

private:
    Random();
    std::mt19937 _mt;
    uint32_t _seed = 0;
};

}  // namespace engine
