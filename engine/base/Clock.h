#pragma once
// The one clock: frame time, timers and the wall-clock seconds the game asks
// for all come from here. Virtual mode advances only when told to (headless
// runs and tests); real mode follows the steady clock.

#include <cstdint>

namespace engine {

class Clock {
public:
    enum class Mode { Virtual, Real };

    static Clock& instance();
    // Back to a virtual clock at zero with the wall clock at the current time.
    static void reset();

    void setMode(Mode mode);
    Mode mode() const { return _mode; }

    // Wall-clock seconds (Unix epoch) at elapsed time zero.
    void setEpoch(double epochSeconds) { _epoch = epochSeconds; }
    double epoch() const { return _epoch; }

    // Seconds since the clock started (virtual or real).
    double elapsed() const;
    // Wall-clock seconds: epoch + elapsed.
    double wallSeconds() const { return _epoch + elapsed(); }
    // Advances a virtual clock; a real clock ignores it.
    void advance(double seconds);

private:
    Clock();
    Mode _mode = Mode::Virtual;
    double _epoch = 0;
    double _virtual = 0;
    int64_t _realStartNs = 0;
};

}  // namespace engine
