// The sounds decoded back: effects are short and audible, the music is a
// loop of the right length whose end runs into its start without a click.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Decodes the generated MP3 files with libmpg123 and measures their length, loudest sample, rough
// pitch and the step from the music's end to its start. decode() turns a path into a Decoded for
// the tests to measure; only the tag check reads the raw file. The fixture calls mpg123_init once,
// before the first decode.
const std::string kResources = TRIHOP_TEST_RESOURCE_DIR;

// A rate of 0 means the file could not be opened, so callers check it before dividing the sample
// count by it to get seconds.
struct Decoded {
    long rate = 0;
    std::vector<float> samples;  // mono
};

Decoded decode(const std::string& path) {
    Decoded out;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return out;
    // Gapless decoding cuts off the padding an MP3 encoder adds at both ends, where the file
    // records it; left in, it would hide the seam the music test measures.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_FORCE_MONO | MPG123_GAPLESS, 0);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        int channels = 0, encoding = 0;
        mpg123_getformat(mh, &out.rate, &channels, &encoding);
        // Clears the accepted formats and then allows one, so the bytes read below can be taken as
        // mono floats at the file's own rate.
        mpg123_format_none(mh);
        mpg123_format(mh, out.rate, MPG123_MONO, MPG123_ENC_FLOAT_32);
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            size_t got = 0;
            const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &got);
            const auto* f = reinterpret_cast<const float*>(buffer.data());
            // The bytes are kept before rc is looked at, because a read can hand over data along
            // with its end code.
            out.samples.insert(out.samples.end(), f, f + got / sizeof(float));
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return out;
}

// The range is half open and cut to the vector's end; an empty one gives 0.
float peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

bool startsWithTag(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    char head[3] = {};
    const bool read = f && std::fread(head, 1, 3, f) == 3;
    if (f) std::fclose(f);
    return read && std::string(head, 3) == "ID3";
}

class Sounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mpg123_init(); }
};

}  // namespace

TEST_F(Sounds, EffectsAreShortAudibleAndUntagged) {
    for (const char* name : {"jump.mp3", "jump2.mp3", "jump3.mp3", "land.mp3", "pop.mp3", "click.mp3",
                             "start.mp3", "Sound/market-button.mp3", "Sound/market-cross.mp3",
                             "Sound/suffle-dragon.mp3", "Sound/unlock-random-dragon.mp3",
                             "Sound/tap-reward.mp3", "Sound/box-open.mp3", "Sound/jump-reward-open.mp3"}) {
        SCOPED_TRACE(name);
        const Decoded d = decode(kResources + "/" + name);
        ASSERT_GT(d.rate, 0);
        const double seconds = double(d.samples.size()) / d.rate;
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 1.0);
        EXPECT_GT(peak(d.samples), 0.2f) << "too quiet";
        EXPECT_LE(peak(d.samples), 1.0f) << "clipped";
        EXPECT_FALSE(startsWithTag(kResources + "/" + name));
    }
}

// The jumps climb: each one's dominant pitch is above the one before.
TEST_F(Sounds, TheThreeJumpsRise) {
    // Counts sign changes per sample, which rise with pitch: a pure 441 Hz tone at 44100 Hz
    // crosses zero 882 times a second, or 0.02 per sample. The result orders pitches only among
    // files of one sample rate.
    auto crossings = [](const std::vector<float>& s) {
        size_t n = 0;
        for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
        return double(n) / s.size();
    };
    const double one = crossings(decode(kResources + "/jump.mp3").samples);
    const double two = crossings(decode(kResources + "/jump2.mp3").samples);
    const double three = crossings(decode(kResources + "/jump3.mp3").samples);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
}

TEST_F(Sounds, MusicLoopsWithoutAClick) {
    const Decoded d = decode(kResources + "/background-music.mp3");
    ASSERT_GT(d.rate, 0);
    const double seconds = double(d.samples.size()) / d.rate;
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 40.0);
    EXPECT_FALSE(startsWithTag(kResources + "/background-music.mp3"));

    // The step across the seam (last sample to first) must be no larger
    // than the steps the music itself makes almost everywhere.
    std::vector<float> steps;
    for (size_t i = 1; i < d.samples.size(); ++i) steps.push_back(std::abs(d.samples[i] - d.samples[i - 1]));
    // Sorts only as far as putting the 99.9th percentile in its place. Twenty seconds at 44100 Hz
    // give 881999 steps and index 881117, so the 881 steps after it may be larger without raising
    // the limit.
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
    const float usual = steps[steps.size() * 999 / 1000];
    const float seam = std::abs(d.samples.front() - d.samples.back());
    EXPECT_LE(seam, usual) << "a click where the loop starts again";

    // Not silent in the middle, not clipped.
    EXPECT_GT(peak(d.samples, d.samples.size() / 3, d.samples.size() / 2), 0.2f);
    EXPECT_LE(peak(d.samples), 1.0f);
}
