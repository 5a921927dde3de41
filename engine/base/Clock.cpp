/*
 * Keeps one shared clock, made on first use, that either adds up the steps given to advance or
 * measures the steady clock from a stored start. The system clock is read only at construction, so
 * later changes to it do not move wall time.
 */
#include "engine/base/Clock.h"

#include <chrono>
#include <memory>

namespace engine {

namespace {
std::unique_ptr<Clock> g_clock;

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

Clock::Clock() : _epoch(systemSeconds()), _realStartNs(steadyNs()) {}

Clock& Clock::instance() {
    if (!g_clock) g_clock.reset(new Clock());
    return *g_clock;
}

void Clock::reset() { g_clock.reset(new Clock()); }

void Clock::setMode(Mode mode) {
    double now = elapsed();
    _mode = mode;
    // Keep elapsed continuous across a switch.
    _virtual = now;
    // Back-dates the start so real time carries on from now: at 2.5 seconds it lies 2,500,000,000
    // ns in the past.
    _realStartNs = steadyNs() - static_cast<int64_t>(now * 1e9);
}

double Clock::elapsed() const {
    if (_mode == Mode::Virtual) return _virtual;
    return static_cast<double>(steadyNs() - _realStartNs) / 1e9;
}

void Clock::advance(double seconds) {
    if (_mode == Mode::Virtual && seconds > 0) _virtual += seconds;
}

}  // namespace engine
