#pragma once
// Scenarios: a text file of steps, one a line, `#` starts a comment.
//
//   size WxH                 window size (before start-up when it leads the
//                            file; later: the window is resized)
//   wait SECONDS             let time pass, in whole 1/60 s frames
//   tap                      touch down and up at the centre of the visible area
//   tap X Y                  ... at design coordinates
//   drag X1 Y1 X2 Y2 SECONDS press, move a step each frame, release
//   back                     the back key (pressed, then released)
//   shot NAME                screenshot to <shots>/NAME.png
//   host WORDS...            a command for the host
//   quit                     ends the run (so does the end of the file)
//
// Timing: steps run before the next frame; `wait` lets frames pass; a tap is
// down, one frame, up; a drag of n frames is down, then n times (one frame,
// one move), with the release right after the last move.

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace app {

struct Step {
    enum class Kind { Size, Wait, Tap, TapAt, Drag, Back, Shot, Host, Quit };
    Kind kind = Kind::Quit;
    int line = 0;
    int width = 0, height = 0;       // Size
    int frames = 0;                  // Wait, Drag (at least 1 for a drag)
    engine::Vec2 from, to;           // TapAt (from), Drag
    std::string name;                // Shot
    std::vector<std::string> words;  // Host
};

struct Scenario {
    std::string file;  // as named on the command line, for messages
    std::vector<Step> steps;
};

// One line, "FILE:LINE: what is wrong", on failure.
bool parseScenario(const std::string& text, const std::string& fileName, Scenario* out, std::string* error);
// Scenario files are small; a larger file is refused before it is read whole.
constexpr size_t kMaxScenarioBytes = 1u << 20;
bool loadScenario(const std::string& path, Scenario* out, std::string* error);

// What scenario steps and the autoplay bot act on; the runner provides it.
// Touches are in design units and go to the event dispatcher exactly as the
// window's would.
class Controls {
public:
    virtual ~Controls() = default;
    virtual void touchDown(engine::Vec2 design) = 0;
    virtual void touchMove(engine::Vec2 design) = 0;
    virtual void touchUp(engine::Vec2 design) = 0;
    virtual void backKey() = 0;
    // The centre of the visible area, in design units.
    virtual engine::Vec2 centre() const = 0;
    virtual void resize(int width, int height) = 0;
    virtual void shot(const std::string& name, const Step& step) = 0;
    virtual void host(const Step& step) = 0;
};

// Plays the steps, frame by frame.
class ScenarioPlayer {
public:
    enum class Status { Running, Finished, Quit };

    // Leading `size` steps are taken out: they are the size before start-up.
    explicit ScenarioPlayer(Scenario scenario);
    // The window size the scenario asks for before start-up, when it does.
    bool initialSize(int* width, int* height) const;

    // Runs every step due before the next frame. Running: step one frame and
    // call again. Finished / Quit: the run ends here (no further frame).
    Status beforeFrame(Controls& target);
    const std::string& file() const { return _scenario.file; }

private:
    // The step in progress, one frame on: true while it holds this frame.
    bool continueCurrent(Controls& target);
    // The next step begun: the frame's status where it ends the frame.
    std::optional<Status> startStep(const Step& s, Controls& target);

    Scenario _scenario;
    size_t _next = 0;
    int _initialWidth = 0, _initialHeight = 0;
    // The step in progress (a wait, tap or drag that spans frames).
    const Step* _current = nullptr;
    int _done = 0;  // frames of the current step already run
    engine::Vec2 _tapAt;
};

}  // namespace app
