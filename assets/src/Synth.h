// A tiny synthesiser for the game's sounds: oscillators with pitch sweeps,
// simple envelopes, noise with a one-pole filter, and an MP3 writer.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

enum class Wave { Sine, Triangle, Square, Saw, Noise };

struct Tone {
    double start = 0;     // seconds
    double length = 0.2;  // seconds, release included
    double freq = 440;    // Hz at the start...
    double freqEnd = 0;   // ...and at the end (0: constant); the sweep is exponential
    Wave wave = Wave::Sine;
    double gain = 0.5;
    double attack = 0.005;  // seconds
    double decay = 0;       // time constant of the exponential decay; 0: held
    double lowpass = 0;     // cutoff in Hz for noise and harsh waves; 0: none
    double vibrato = 0;     // depth in semitones at 5.5 Hz
};

class Track {
public:
    explicit Track(double seconds, bool loop = false);
    // Adds a tone; on a looping track whatever rings past the end comes back
    // in at the start, so the loop runs seamlessly.
    void add(const Tone& t, uint64_t noiseSeed = 1);
    // Soft limiter, then scale so that the loudest sample is `peak`.
    void master(double peak);
    const std::vector<float>& samples() const { return samples_; }

private:
    std::vector<float> samples_;
    bool loop_;
};

// Encodes mono 44.1 kHz samples as constant-bit-rate MP3 without ID3 tags;
// the first frame carries the encoder delay and padding so that players can
// play (and loop) the sound without a gap.
std::vector<uint8_t> encodeMp3(const std::vector<float>& samples, int kbps);

double noteFrequency(int midi);

}  // namespace assetgen
