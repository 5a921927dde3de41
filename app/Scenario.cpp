/*
 * Turns scenario text into a list of steps and plays them back as touches, keys and commands,
 * frame by frame. loadScenario reads a size-limited file and hands it to parseScenario, which
 * looks up each line's first word in kVerbs; one bad line refuses the whole scenario.
 * ScenarioPlayer then owns the steps: its user reads initialSize before the display opens and
 * calls beforeFrame once ahead of each frame. Between calls, _next marks the first step not yet
 * started and _current the one still spread over frames. Durations become frame counts at parsing,
 * so playback reads no clock.
 */
#include "app/Scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/Options.h"

namespace app {

namespace {

// Matches the 1/60 s frame of the run loops. When a window's frames come slower, a wait lasts
// longer on the clock but still counts the same frames.
constexpr double kFrameRate = 60.0;
// Keeps the frame count within an int: 1e6 s is 60,000,000 frames.
constexpr double kMaxSeconds = 1e6;

// The word must be a number to its last character, so "10px" fails; "inf", "nan" and overflowing
// values such as 1e999 fail the finite test. *out is untouched on failure.
bool number(const std::string& word, double* out) {
    if (word.empty()) return false;
    const char* begin = word.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end != begin + word.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Rounds to the nearest frame: 1.5 gives 90, while 0.005 (0.3 of a frame) gives 0, which is
// accepted.
bool seconds(const std::string& word, int* frames) {
    double s = 0;
    if (!number(word, &s) || s < 0 || s > kMaxSeconds) return false;
    *frames = static_cast<int>(std::llround(s * kFrameRate));
    return true;
}

// Text from a file as it may go into an error line: bytes outside printable
// ASCII as \xNN, and at most `max` bytes of it.
std::string printable(const std::string& text, size_t max = 200) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < max; ++i) {
        // Unsigned, since a negative char would be sign-extended and print as more than two hex
        // digits.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (text.size() > max) out += "...";
    return out;
}

// The name becomes a file name inside the shots folder, so path separators are refused, as are the
// two directory names made of dots.
bool shotName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

}  // namespace

namespace {

using Words = std::vector<std::string>;

// A line's words, its comment (from '#') left out.
Words wordsOf(std::string line) {
    // A '#' cuts the line even in the middle of a word: "shot a#b" is read as "shot a". The stream
    // split below also drops the '\r' of a CRLF line ending.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    Words w;
    for (std::string word; words >> word;) w.push_back(word);
    return w;
}

// One verb of the scenario language: the step it makes, how it reads its
// arguments (w[0] is the verb; false: they do not fit) and what it says
// when they do not.
struct Verb {
    const char* name;
    Step::Kind kind;
    bool (*parse)(const Words& w, Step* step);
    const char* usage;
};

bool noArguments(const Words& w, Step*) { return w.size() == 1; }

bool parseTap(const Words& w, Step* step) {
    double x = 0, y = 0;
    if (w.size() == 1) return true;  // the centre
    if (w.size() != 3 || !number(w[1], &x) || !number(w[2], &y)) return false;
    // Overrides the kind that parseStep set from the table, so that playback uses `from` instead
    // of asking for the centre.
    step->kind = Step::Kind::TapAt;
    step->from = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

bool parseDrag(const Words& w, Step* step) {
    double v[4];
    bool ok = w.size() == 6;
    // `ok` guards the indexing: with a wrong word count the loop never runs, and w[5] below is not
    // read either.
    for (int i = 0; ok && i < 4; ++i) ok = number(w[1 + i], &v[i]);
    if (!ok || !seconds(w[5], &step->frames)) return false;
    // At least one frame, because continueCurrent divides by this count; a drag of 0 seconds moves
    // to its end on the next frame.
    step->frames = std::max(step->frames, 1);
    step->from = {static_cast<float>(v[0]), static_cast<float>(v[1])};
    step->to = {static_cast<float>(v[2]), static_cast<float>(v[3])};
    return true;
}

const Verb kVerbs[] = {
    {"size", Step::Kind::Size,
     [](const Words& w, Step* step) { return w.size() == 2 && parseSize(w[1], &step->width, &step->height); },
     "size takes WxH in pixels (e.g. size 750x1334)"},
    {"wait", Step::Kind::Wait,
     [](const Words& w, Step* step) { return w.size() == 2 && seconds(w[1], &step->frames); },
     "wait takes a number of seconds (e.g. wait 1.5)"},
    {"tap", Step::Kind::Tap, parseTap, "tap takes nothing (the centre) or X Y in design units"},
    {"drag", Step::Kind::Drag, parseDrag, "drag takes X1 Y1 X2 Y2 SECONDS"},
    {"back", Step::Kind::Back, noArguments, "back takes nothing"},
    {"shot", Step::Kind::Shot,
     [](const Words& w, Step* step) {
         if (w.size() != 2 || !shotName(w[1])) return false;
         step->name = w[1];
         return true;
     },
     "shot takes one NAME of letters, digits, '-', '_' or '.'"},
    {"host", Step::Kind::Host,
     [](const Words& w, Step* step) {
         if (w.size() == 1) return false;
         step->words.assign(w.begin() + 1, w.end());
         return true;
     },
     "host takes a command (e.g. host fill on)"},
    {"quit", Step::Kind::Quit, noArguments, "quit takes nothing"},
};

// The step a line's words make; false with `why` set where they make none.
bool parseStep(const Words& w, Step* step, std::string* why) {
    // Needs at least one word; parseScenario skips empty lines before calling.
    const std::string& verb = w[0];
    for (const Verb& v : kVerbs) {
        if (verb != v.name) continue;
        // Set before v.parse runs, because parseTap may replace it.
        step->kind = v.kind;
        if (v.parse(w, step)) return true;
        *why = v.usage;
        return false;
    }
    *why = "unknown step '" + verb + "' (size, wait, tap, drag, back, shot, host, quit)";
    return false;
}

}  // namespace

bool parseScenario(const std::string& text, const std::string& fileName, Scenario* out, std::string* error) {
    Scenario scenario;
    scenario.file = fileName;
    // A UTF-8 byte-order mark, as some editors write, is not part of the first line.
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so that the number in an error or a warning is the
        // line's place in the file.
        ++lineNo;
        const Words w = wordsOf(raw);
        if (w.empty()) continue;
        Step step;
        step.line = lineNo;
        std::string why;
        if (!parseStep(w, &step, &why)) {
            *error = printable(fileName) + ":" + std::to_string(lineNo) + ": " + printable(why);
            return false;
        }
        // Steps gather in a local Scenario and reach *out only once every line has parsed; a
        // failure leaves *out as it was. Text without steps is valid and gives an empty list.
        scenario.steps.push_back(std::move(step));
    }
    *out = std::move(scenario);
    return true;
}

bool loadScenario(const std::string& path, Scenario* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = printable(path) + ": cannot read the scenario";
        return false;
    }
    // Read at most one byte past the limit: an endless file (/dev/zero, a
    // pipe) or a huge one is refused without reading it all.
    std::string text(kMaxScenarioBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxScenarioBytes) {
        *error = printable(path) + ": larger than " + std::to_string(kMaxScenarioBytes / 1024) +
                 " KB, not a scenario";
        return false;
    }
    return parseScenario(text, path, out, error);
}

// ---- playing ----------------------------------------------------------------------

ScenarioPlayer::ScenarioPlayer(Scenario scenario) : _scenario(std::move(scenario)) {
    // Leading size steps are used up here, the last one winning, and are never sent to resize(). A
    // size step after any other step is played as a resize during the run.
    while (_next < _scenario.steps.size() && _scenario.steps[_next].kind == Step::Kind::Size) {
        _initialWidth = _scenario.steps[_next].width;
        _initialHeight = _scenario.steps[_next].height;
        ++_next;
    }
}

bool ScenarioPlayer::initialSize(int* width, int* height) const {
    // No leading size step: the caller's width and height stay as they were. Parsed sizes are at
    // least 1, so zero cannot be a real width.
    if (_initialWidth <= 0) return false;
    *width = _initialWidth;
    *height = _initialHeight;
    return true;
}

ScenarioPlayer::Status ScenarioPlayer::beforeFrame(Controls& target) {
    // Runs steps until one needs a frame. For "back, wait 0, tap" a single call sends the key,
    // passes the empty wait and puts the touch down, then returns Running. A step that ends in
    // this call lets the next one start in the same call.
    for (;;) {
        if (_current && continueCurrent(target)) return Status::Running;
        if (_next >= _scenario.steps.size()) return Status::Finished;
        if (std::optional<Status> status = startStep(_scenario.steps[_next++], target)) return *status;
    }
}

// Advances the step in _current, which must be set. True means it takes the coming frame; false
// means it has ended and _current is cleared.
bool ScenarioPlayer::continueCurrent(Controls& target) {
    const Step& s = *_current;
    switch (s.kind) {
        case Step::Kind::Wait:
            // A wait of n frames returns true n times; the call after that moves on to the next
            // step.
            if (_done < s.frames) {
                ++_done;
                return true;
            }
            break;
        case Step::Kind::Tap:
        case Step::Kind::TapAt:
            target.touchUp(_tapAt);  // one frame after the touch went down
            break;
        case Step::Kind::Drag: {
            ++_done;
            float t = static_cast<float>(_done) / static_cast<float>(s.frames);
            // The last move uses s.to itself, free of interpolation rounding. With 4 frames the
            // moves fall at 1/4, 1/2, 3/4 and the end, and the touch lifts in the same call as the
            // last move.
            engine::Vec2 p = _done >= s.frames ? s.to : engine::Vec2::lerp(s.from, s.to, t);
            target.touchMove(p);
            if (_done < s.frames) return true;
            target.touchUp(s.to);
            break;
        }
        default:
            break;
    }
    _current = nullptr;
    return false;
}

// A status ends beforeFrame; nullopt keeps its loop going within the same frame. _current points
// into _scenario.steps, so that vector must not change while a step is under way.
std::optional<ScenarioPlayer::Status> ScenarioPlayer::startStep(const Step& s, Controls& target) {
    switch (s.kind) {
        case Step::Kind::Size:
            target.resize(s.width, s.height);
            break;
        case Step::Kind::Wait:
            // Returns no status, since a wait may be zero frames long; continueCurrent decides on
            // the loop's next pass.
            _current = &s;
            _done = 0;
            break;
        case Step::Kind::Tap:
        case Step::Kind::TapAt:
            // The point is kept so that the touch lifts exactly where it went down.
            _tapAt = s.kind == Step::Kind::Tap ? target.centre() : s.from;
            target.touchDown(_tapAt);
            _current = &s;
            // The touch stays down for one whole frame, letting the game see it before
            // continueCurrent lifts it.
            return Status::Running;
        case Step::Kind::Drag:
            target.touchDown(s.from);
            _current = &s;
            _done = 0;
            return Status::Running;
        case Step::Kind::Back:
            target.backKey();
            break;
        case Step::Kind::Shot:
            target.shot(s.name, s);
            break;
        case Step::Kind::Host:
            target.host(s);
            break;
        case Step::Kind::Quit:
            return Status::Quit;
    }
    return std::nullopt;
}

}  // namespace app
