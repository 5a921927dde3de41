// The game's sounds: short synthesised effects and a cheerful looping tune.
#include <cmath>
#include <functional>
#include <string>

#include "assets/src/Canvas.h"
#include "assets/src/Output.h"
#include "assets/src/PromoGames.h"
#include "assets/src/Synth.h"

namespace assetgen {
namespace {

// Builds the game's audio in memory and turns it into MP3 files. Each sound is a function that
// sizes a Track in seconds, mixes tones into it with add and calls master last, because the
// limiter and the scaling must see the finished mix. addSounds pairs these functions with paths
// and bit rates without running them; the job that addSoundJobs pushes renders, encodes and writes
// them in turn. Noise and melody are seeded with constants, not with anything that varies between
// runs.
constexpr int kEffectKbps = 96;
constexpr int kMusicKbps = 128;

// A rising hop: a bright square chirp over a sine body. Each jump of the
// three is pitched higher.
Track jump(int step) {
    // The factor 1.335 is close to five semitones, so steps 0, 1 and 2 start at 330, about 441 and
    // about 588 Hz. Both layers then sweep up one octave.
    const double base = 330 * std::pow(1.335, step);
    // The track is 0.02 s longer than its tones, so their release fades finish before the end.
    Track t(0.2);
    t.add({.length = 0.18,
           .freq = base,
           .freqEnd = base * 2,
           .wave = Wave::Square,
           .gain = 0.25,
           .decay = 0.08,
           .lowpass = 5000});
    t.add(
        {.length = 0.18, .freq = base, .freqEnd = base * 2, .wave = Wave::Sine, .gain = 0.6, .decay = 0.09});
    t.master(0.8);
    return t;
}

// A short thud: a sine dropping from 150 to 55 Hz carries the weight, and a much shorter noise tap
// marks the contact.
Track land() {
    Track t(0.18);
    t.add({.length = 0.16,
           .freq = 150,
           .freqEnd = 55,
           .wave = Wave::Sine,
           .gain = 0.9,
           .attack = 0.002,
           .decay = 0.05});
    // Noise ignores the phase, so freq is not heard here. It only has to be positive, because add
    // takes the logarithm of end over start; without freqEnd the sweep rate is 0. The 7 after the
    // tone seeds the noise.
    t.add({.length = 0.06,
           .freq = 1,
           .wave = Wave::Noise,
           .gain = 0.5,
           .attack = 0.001,
           .decay = 0.015,
           .lowpass = 900},
          7);
    t.master(0.75);
    return t;
}

// The crash: a burst and a falling buzz.
Track pop() {
    // All three layers start at once but die at different speeds: the noise has a time constant of
    // 0.06 s and the buzz 0.16 s, so the falling buzz is what remains after the burst. The low
    // sine puts a thump under the onset.
    Track t(0.45);
    t.add({.length = 0.3,
           .freq = 1,
           .wave = Wave::Noise,
           .gain = 0.8,
           .attack = 0.001,
           .decay = 0.06,
           .lowpass = 2500},
          3);
    t.add({.length = 0.42,
           .freq = 720,
           .freqEnd = 80,
           .wave = Wave::Square,
           .gain = 0.35,
           .attack = 0.002,
           .decay = 0.16,
           .lowpass = 3000});
    t.add({.length = 0.12,
           .freq = 180,
           .freqEnd = 60,
           .wave = Wave::Sine,
           .gain = 0.8,
           .attack = 0.001,
           .decay = 0.05});
    t.master(0.85);
    return t;
}

// A dry tick: after a 1 ms attack the sine falls to about 37% of its level every 12 ms, and the
// noise adds a still shorter edge.
Track click() {
    Track t(0.06);
    t.add({.length = 0.05,
           .freq = 1800,
           .freqEnd = 1500,
           .wave = Wave::Sine,
           .gain = 0.7,
           .attack = 0.001,
           .decay = 0.012});
    // At 0.02 s this layer is too short for the usual 12 ms release, so envelope fades it over 30%
    // of its length, 6 ms.
    t.add({.length = 0.02,
           .freq = 1,
           .wave = Wave::Noise,
           .gain = 0.3,
           .attack = 0.0005,
           .decay = 0.004,
           .lowpass = 6000},
          5);
    t.master(0.7);
    return t;
}

// Notes one after another, each `gap` apart.
Track arpeggio(std::initializer_list<int> notes, double gap, double ring, Wave w, double seconds) {
    Track t(seconds);
    int i = 0;
    for (int n : notes) {
        // With a gap of 0.09 s, four notes start at 0, 0.09, 0.18 and 0.27 s.
        const double at = gap * i++;
        // Capping the length at what is left of the track lets the release end inside it instead
        // of being cut off by add. The last note must start before `seconds`, or its length would
        // not be positive: six notes 0.08 s apart reach 0.40 s, which leaves 0.5 s of a 0.9 s
        // track.
        t.add({.start = at,
               .length = std::min(ring, seconds - at),
               .freq = noteFrequency(n),
               .wave = w,
               .gain = 0.5,
               .decay = ring / 3});
        // A quiet sine 12 semitones, one octave, higher brightens the note. Its shorter decay lets
        // it fade before the main tone.
        t.add({.start = at,
               .length = std::min(ring, seconds - at),
               .freq = noteFrequency(n + 12),
               .wave = Wave::Sine,
               .gain = 0.15,
               .decay = ring / 4});
    }
    t.master(0.75);
    return t;
}

// A bell-like strike made of three sine partials. The decays scale with `seconds`, and the higher
// partials die sooner: for 0.35 s the time constants are about 0.088, 0.058 and 0.035 s.
Track ding(double freq, double seconds) {
    Track t(seconds);
    t.add({.length = seconds,
           .freq = freq,
           .wave = Wave::Sine,
           .gain = 0.6,
           .attack = 0.002,
           .decay = seconds / 4});
    // The ratios 2.01 and 3.02 lie just off the exact harmonics 2 and 3, which gives a slight
    // metallic shimmer; exact multiples would fuse into one steadier tone.
    t.add({.length = seconds,
           .freq = freq * 2.01,
           .wave = Wave::Sine,
           .gain = 0.25,
           .attack = 0.002,
           .decay = seconds / 6});
    t.add({.length = seconds * 0.6,
           .freq = freq * 3.02,
           .wave = Wave::Sine,
           .gain = 0.12,
           .attack = 0.002,
           .decay = seconds / 10});
    t.master(0.75);
    return t;
}

// A soft blip rising from 1250 to 1700 Hz, with a brief noise tick at its onset.
Track shuffleTick() {
    Track t(0.08);
    t.add({.length = 0.07,
           .freq = 1250,
           .freqEnd = 1700,
           .wave = Wave::Triangle,
           .gain = 0.6,
           .attack = 0.001,
           .decay = 0.02});
    t.add({.length = 0.03,
           .freq = 1,
           .wave = Wave::Noise,
           .gain = 0.25,
           .attack = 0.001,
           .decay = 0.008,
           .lowpass = 7000},
          11);
    t.master(0.65);
    return t;
}

// A lid creaks up with a whoosh, then sparkles.
Track boxOpen() {
    Track t(0.6);
    // The slow 0.12 s attack makes the noise swell instead of hit; the decay only begins once the
    // attack is over.
    t.add({.length = 0.3,
           .freq = 1,
           .wave = Wave::Noise,
           .gain = 0.6,
           .attack = 0.12,
           .decay = 0.1,
           .lowpass = 1800},
          13);
    t.add({.length = 0.25,
           .freq = 220,
           .freqEnd = 440,
           .wave = Wave::Saw,
           .gain = 0.2,
           .attack = 0.05,
           .decay = 0.1,
           .lowpass = 1200});
    // Sparkles start 0.06 s apart from 0.25 s on, and i % 3 cycles their pitch in steps of three
    // semitones: notes 88, 91, 94, 88, 91.
    for (int i = 0; i < 5; ++i)
        t.add({.start = 0.25 + 0.06 * i,
               .length = 0.2,
               .freq = noteFrequency(88 + (i % 3) * 3),
               .wave = Wave::Sine,
               .gain = 0.3,
               .decay = 0.05});
    t.master(0.75);
    return t;
}

Track coinJingle() {
    Track t(0.7);
    const int notes[] = {83, 88, 83, 88, 95};
    // Each note rings until the track's end, since start plus length is 0.7 s for every i, so the
    // notes overlap. The bound 5 must match the array.
    for (int i = 0; i < 5; ++i)
        t.add({.start = 0.08 * i,
               .length = 0.7 - 0.08 * i,
               .freq = noteFrequency(notes[i]),
               .wave = Wave::Square,
               .gain = 0.22,
               .decay = 0.09,
               .lowpass = 6000});
    // Joins the fifth note, which starts at 4 * 0.08 = 0.32 s, and ends with it at 0.7 s.
    t.add({.start = 0.32,
           .length = 0.38,
           .freq = noteFrequency(100),
           .wave = Wave::Sine,
           .gain = 0.25,
           .decay = 0.1,
           .vibrato = 0.3});
    t.master(0.75);
    return t;
}

// ---------------------------------------------------------------- music --

// 32 s at 120 beats a minute: 16 bars of C, G, Am, F. Bass, a soft chord
// pad, a bouncy pentatonic melody and light drums. Rendered as a loop, so
// the last notes ring on into the first bar.
Track music() {
    constexpr double beat = 0.5;
    constexpr int bars = 16;
    // The length follows from the constants: 16 * 4 * 0.5 = 32 s. Keep bars a multiple of 4, or
    // the loop would restart in the middle of the chord sequence.
    Track t(bars * 4 * beat, true);
    // Both tables are indexed by bar % 4, so a change of harmony has to be made in each.
    const int roots[4] = {48, 43, 45, 41};  // C3, G2, A2, F2
    const int chords[4][3] = {{60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69}};
    // The melody: one phrase a bar, notes as offsets in eighths and pitches.
    const int scale[] = {72, 74, 76, 79, 81, 84};
    // All phrases draw from this one generator in order, so an added or removed draw changes the
    // notes that follow it.
    Rng rng(20240601);
    std::vector<std::vector<std::pair<int, int>>> phrases(8);
    // The first eighth of a phrase is always a note, and the || skips the chance draw for it. The
    // other seven get one only when the draw is below 6.
    for (auto& phrase : phrases)
        for (int e = 0; e < 8; ++e)
            if (e == 0 || rng.below(10) < 6) phrase.push_back({e, scale[rng.below(6)]});

    // Each snare and hat takes the next seed, so that the hits do not repeat the same noise. A bar
    // uses ten: two snares and eight hats.
    uint64_t seed = 100;
    for (int bar = 0; bar < bars; ++bar) {
        const int c = bar % 4;
        const double at = bar * 4 * beat;
        // Bass: root on one and three, the octave on the off-beats.
        for (int b = 0; b < 4; ++b) {
            // In a C bar this plays 48, 60, 48, 60.
            const int note = roots[c] + (b % 2 ? 12 : 0);
            t.add({.start = at + b * beat,
                   .length = beat * 0.9,
                   .freq = noteFrequency(note),
                   .wave = Wave::Triangle,
                   .gain = 0.45,
                   .attack = 0.004,
                   .decay = 0.3});
        }
        // Pad: the chord, soft and held.
        for (int n : chords[c])
            t.add({.start = at,
                   .length = 4 * beat,
                   .freq = noteFrequency(n),
                   .wave = Wave::Triangle,
                   .gain = 0.07,
                   .attack = 0.08,
                   .decay = 1.6,
                   .vibrato = 0.05});
        // Melody from bar 4 on; the last phrase of each eight bars answers.
        if (bar >= 4) {
            // Bars 7 and 15 take phrase 7, and % 7 keeps the other bars away from it. Bars 4 to 6
            // play phrases 0, 1, 2; bars 8 to 10 play 4, 5, 6; bar 11 gives (3 + 4) % 7 = 0; bars
            // 12 to 14 play 4, 5, 6 again.
            const auto& phrase = phrases[(bar % 8 == 7) ? 7 : (bar % 4 + (bar >= 8 ? 4 : 0)) % 7];
            for (auto [eighth, note] : phrase)
                t.add({.start = at + eighth * beat / 2,
                       .length = beat * 0.45,
                       .freq = noteFrequency(note),
                       .wave = Wave::Square,
                       .gain = 0.12,
                       .attack = 0.004,
                       .decay = 0.12,
                       .lowpass = 3500,
                       .vibrato = 0.08});
        }
        // Drums: kick on one and three, snare on two and four, hats on eighths.
        for (int b = 0; b < 4; ++b) {
            const double bt = at + b * beat;
            if (b % 2 == 0)
                t.add({.start = bt,
                       .length = 0.18,
                       .freq = 140,
                       .freqEnd = 45,
                       .wave = Wave::Sine,
                       .gain = 0.7,
                       .attack = 0.002,
                       .decay = 0.06});
            else
                t.add({.start = bt,
                       .length = 0.16,
                       .freq = 1,
                       .wave = Wave::Noise,
                       .gain = 0.3,
                       .attack = 0.001,
                       .decay = 0.045,
                       .lowpass = 4000},
                      seed++);
            // Two hats a beat, 0.25 s apart, left unfiltered so that they stay bright.
            for (int h = 0; h < 2; ++h)
                t.add({.start = bt + h * beat / 2,
                       .length = 0.04,
                       .freq = 1,
                       .wave = Wave::Noise,
                       .gain = 0.08,
                       .attack = 0.001,
                       .decay = 0.01},
                      seed++);
        }
    }
    t.master(0.8);
    return t;
}

// A recipe, not audio: the samples exist only once make is called, which keeps the list small to
// copy.
struct Sound {
    std::string path;
    std::function<Track()> make;
    int kbps = kEffectKbps;
};

void sound(std::vector<Sound>& sounds, const std::string& path, std::function<Track()> make,
           int kbps = kEffectKbps) {
    sounds.push_back({path, std::move(make), kbps});
}

void addSounds(std::vector<Sound>& sounds) {
    sound(sounds, "background-music.mp3", music, kMusicKbps);
    sound(sounds, "jump.mp3", [] { return jump(0); });
    sound(sounds, "jump2.mp3", [] { return jump(1); });
    sound(sounds, "jump3.mp3", [] { return jump(2); });
    sound(sounds, "land.mp3", land);
    sound(sounds, "pop.mp3", pop);
    sound(sounds, "click.mp3", click);
    sound(sounds, "start.mp3", [] { return arpeggio({72, 76, 79, 84}, 0.09, 0.3, Wave::Triangle, 0.6); });
    // The two market sounds mirror each other: this one rises seven semitones, the next falls
    // seven.
    sound(sounds, "Sound/market-button.mp3", [] {
        return arpeggio({76, 83}, 0.07, 0.14, Wave::Triangle, 0.24);
    });
    sound(sounds, "Sound/market-cross.mp3", [] {
        return arpeggio({81, 74}, 0.07, 0.14, Wave::Triangle, 0.24);
    });
    sound(sounds, "Sound/suffle-dragon.mp3", shuffleTick);
    sound(sounds, "Sound/unlock-random-dragon.mp3", [] {
        return arpeggio({67, 72, 76, 79, 84, 88}, 0.08, 0.5, Wave::Square, 0.9);
    });
    sound(sounds, "Sound/tap-reward.mp3", [] { return ding(1318.5, 0.35); });
    sound(sounds, "Sound/box-open.mp3", boxOpen);
    sound(sounds, "Sound/jump-reward-open.mp3", coinJingle);
    // The promoted games' jingles.
    for (const PromoGame& g : kPromoGames) {
        // The lambda runs after this loop is over, so it captures a copy of the game instead of
        // the loop's reference.
        const PromoGame game = g;
        sound(sounds, std::string("Sound/Ads/") + g.sound, [game] {
            return arpeggio({game.notes[0], game.notes[1], game.notes[2], game.notes[3]}, 0.1, 0.35,
                            Wave::Triangle, 0.8);
        });
    }
}

}  // namespace

// One job makes every sound, one after another: LAME encodes one file at a
// time (encodeMp3), and sounds made in parallel only left a worker waiting
// for it while the others could have drawn pictures.
void addSoundJobs(Jobs& jobs) {
    std::vector<Sound> sounds;
    addSounds(sounds);
    // The list is captured by copy because the local vector is gone once addSoundJobs returns. In
    // the loop, the temporary Track lives until the whole write call ends, so the reference from
    // samples() stays valid while encoding.
    jobs.push_back({"sounds", [sounds](Output& out) {
                        for (const Sound& s : sounds)
                            out.write(s.path, encodeMp3(s.make().samples(), s.kbps));
                    }});
}

}  // namespace assetgen
