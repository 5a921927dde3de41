/*
 * Turns tone descriptions into samples, and samples into MP3 bytes. Track::add runs an oscillator
 * through a low-pass filter, gain and envelope and sums the result into the track's buffer. master
 * limits and scales the whole mix, so it belongs after the last add. encodeMp3 takes the finished
 * floats, which LAME expects between -1 and 1.
 */
#include "assets/src/Synth.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "assets/src/Canvas.h"

namespace assetgen {

// Note 69 is 440 Hz and 12 semitones double it, so 81 gives 880 Hz.
double noteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

Track::Track(double seconds, bool loop)
    : samples_(size_t(std::lround(seconds * kSampleRate)), 0.0f), loop_(loop) {}

namespace {

double wave(Wave w, double phase, Rng& rng) {
    // Phase counts cycles, not radians, so only its fraction matters.
    const double p = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine:
            return std::sin(2 * M_PI * p);
        case Wave::Triangle:
            return 1 - 4 * std::abs(p - 0.5);
        case Wave::Square:
            return p < 0.5 ? 0.8 : -0.8;
        case Wave::Saw:
            return 2 * p - 1;
        case Wave::Noise:
            return rng.uniform(-1, 1);
    }
    return 0;
}

double envelope(const Tone& t, double time) {
    // The fade to zero at the end avoids a click; a 0.02 s tone gets 6 ms.
    const double release = std::min(0.012, t.length * 0.3);
    double e = time < t.attack ? time / t.attack : 1.0;
    // Decay and release multiply, so a tone still decaying fades out smoothly.
    if (t.decay > 0 && time > t.attack) e *= std::exp(-(time - t.attack) / t.decay);
    if (time > t.length - release) e *= std::max(0.0, (t.length - time) / release);
    return e;
}

}  // namespace

void Track::add(const Tone& t, uint64_t noiseSeed) {
    Rng rng(noiseSeed);
    const size_t n = samples_.size();
    const size_t first = size_t(std::lround(t.start * kSampleRate));
    const size_t count = size_t(std::lround(t.length * kSampleRate));
    const double end = t.freqEnd > 0 ? t.freqEnd : t.freq;
    // Needs a positive freq and length. From 330 to 660 Hz in 0.18 s, the halfway pitch is about
    // 467 Hz.
    const double k = std::log(end / t.freq) / t.length;  // exponential sweep rate
    // One-pole coefficient: 900 Hz gives about 0.12, while 1 passes the wave unchanged.
    const double alpha = t.lowpass > 0 ? 1 - std::exp(-2 * M_PI * t.lowpass / kSampleRate) : 1;
    double phase = 0, filtered = 0;
    for (size_t i = 0; i < count; ++i) {
        const double time = double(i) / kSampleRate;
        // Without a sweep exp(0) is exactly 1: the same frequency, unasked.
        double f = k == 0 ? t.freq : t.freq * std::exp(k * time);
        if (t.vibrato > 0) f *= std::pow(2.0, t.vibrato / 12 * std::sin(2 * M_PI * 5.5 * time));
        // Summing small steps keeps the wave continuous while the pitch moves.
        phase += f / kSampleRate;
        filtered += alpha * (wave(t.wave, phase, rng) - filtered);
        size_t at = first + i;
        if (at >= n) {
            if (!loop_) break;
            // In a 32 s loop, a 1 s tone starting at 31.5 s puts its second half at the start.
            at %= n;
        }
        samples_[at] += float(filtered * t.gain * envelope(t, time));
    }
}

void Track::master(double peak) {
    float loudest = 0;
    for (float& s : samples_) {
        s = float(std::tanh(s));
        loudest = std::max(loudest, std::abs(s));
    }
    // A silent track would divide by zero below.
    if (loudest <= 0) return;
    const float scale = float(peak / loudest);
    for (float& s : samples_) s *= scale;
}

std::vector<uint8_t> encodeMp3(const std::vector<float>& samples, int kbps) {
    // LAME keeps a few process-wide tables; one encoder at a time.
    static std::mutex lameMutex;
    std::lock_guard lock(lameMutex);

    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, kSampleRate);
    lame_set_out_samplerate(gf, kSampleRate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 5);
    // An automatic ID3 tag would come first in the output, where the info tag is copied below.
    lame_set_write_id3tag_automatic(gf, 0);
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("LAME rejected its settings");
    }
    std::vector<uint8_t> out(samples.size() * 5 / 4 + 7200);
    int used = lame_encode_buffer_ieee_float(gf, samples.data(), samples.data(), int(samples.size()),
                                             out.data(), int(out.size()));
    if (used < 0) {
        lame_close(gf);
        throw std::runtime_error("LAME could not encode");
    }
    // Flushing writes out the samples LAME still holds; the info tag needs the final totals, so it
    // is fetched afterwards.
    used += lame_encode_flush(gf, out.data() + used, int(out.size()) - used);
    out.resize(size_t(used));
    // The first frame was reserved for the info tag (delay, padding, length).
    uint8_t tag[2880];
    const size_t tagSize = lame_get_lametag_frame(gf, tag, sizeof tag);
    if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), tag, tagSize);
    lame_close(gf);
    return out;
}

}  // namespace assetgen
