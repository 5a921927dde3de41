#pragma once
// The attract-mode bot: it plays the game by touch. On the menu, the info
// screen and the game-over screen it waits a moment and taps an empty spot
// (a new run); in a run it looks at what is in flight and taps to clear it.
//
// The run planner: before each frame it predicts the character's flight
// (gravity, the jump kick, the landing) and the drift of every obstacle a
// little over a second ahead, and searches the taps of the coming frames for
// a path that touches no obstacle outline. It taps now only when waiting
// leads to no such path. To keep attract runs short and varied, each run
// has an attention span drawn from the bot's own random source (seeded, so
// runs replay exactly): once the run's score passes it, the bot stops
// tapping and the run ends on the next obstacle.
//
// States found to lead only to a crash stay in a table across the frames of
// a run: obstacles only drift and the horizon only moves forward, so a state
// (world time, height, speed, jumps, tap) that failed once fails again. They
// are keyed on the world's own clock and the exact values, so two states
// never share an entry.
//
// The path found safe in one frame is kept for the next: when the character
// is where it leads and it still clears everything (to the horizon, one
// frame further now), waiting is safe and no search is needed. A check the
// kept path passed with room to spare (kRobustMargin, far more than the
// rounding between two frames' pictures of the same obstacles) is not
// worked out again while the character passes within kFollowSlack of the
// same height, or within the gap to the obstacles below or above it (the
// world's flight keeps a little off the planner's, so the character is
// seldom back at the same height), and the obstacles keep within
// kDriftSlack of their course. Off the kept path, a frame in the air is
// the last plan's flight of it moved up or down by the start's offset
// where that gives the very same floats (see shiftFlight()).
//
// The bot never draws from the game's shared random source, and it touches
// only through the tap it answers, so a run with the bot is an ordinary run.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/base/Math.h"
#include "game/gameplay/GameScene.h"

namespace engine {
class Node;
class PhysicsBody;
class Scene;
}  // namespace engine

class AutoPlayer {
public:
    struct Options {
        // Frames to wait on the menu, the info and the game-over screens
        // before the tap that starts a run.
        int screenPauseFrames = 60;
        // Range of the score after which the bot stops playing a run
        // (0, 0: it plays each run as well as it can).
        int attentionMin = 15;
        int attentionMax = 90;
        // Seed of the bot's own random source.
        uint32_t seed = 1;
        // How far ahead the planner looks, in frames.
        int horizonFrames = 75;
        // Extra clearance kept from obstacle outlines, in design units.
        float margin = 4.0f;
        // Keep failed states from frame to frame (false: each decision
        // starts from an empty table; same choices, more work).
        bool keepFailedStates = true;
        // Reuse worked-out frames: flights kept by their start, a wait on
        // the ground settled from the plan's frames, obstacles passed over
        // when the character is well clear of all their shapes (false:
        // every frame of every path is worked out afresh, shape by shape;
        // same choices, more work).
        bool shortcuts = true;
        // Follow the previous frame's safe path when it still holds from
        // where the character is now, and search only when it does not
        // (false: search every frame; same choices, more work).
        bool reusePath = true;
    };

    static constexpr float kJumpSpeedFallback = 96.6f;

    AutoPlayer();
    explicit AutoPlayer(const Options& options);

    // Before each frame: looks at the running scene and answers where to tap
    // (a touch down and up at that point, in design units), or nothing.
    std::optional<engine::Vec2> beforeFrame();

    // Runs the bot has started and game-over screens it has seen.
    int runsStarted() const { return _runsStarted; }
    int runsEnded() const { return _runsEnded; }
    long taps() const { return _taps; }
    const Options& options() const { return _o; }

    // The planner alone, for one game scene as it stands now: true when the
    // character should be tapped before the next frame.
    bool shouldTap(const GameScene& game);

private:
    friend struct AutoPlayerPeek;  // the bot's tests look at its frames of flight

    // The plan's obstacles, their shapes and the shapes' outlines, in flat
    // lists kept from plan to plan.
    struct Shape {
        size_t firstPoint = 0, pointCount = 0;  // outline in world space at plan time; none for a circle
        engine::Vec2 centre;                    // circle
        float radius = 0;
        engine::Rect box;  // bounds at plan time
    };
    struct Obstacle {
        size_t firstShape = 0, shapeCount = 0;
        engine::Vec2 step;   // drift per frame
        int firstFrame = 0;  // frames in which it can reach the character's column
        int lastFrame = -1;
        float fromFrame = 0, toFrame = -1;  // the same as the checks compare them
        // Bounds of its shapes' boxes at plan time: the lowest corner and
        // the highest corner plus the largest size, so a character clear of
        // them by kBoundsSlack is clear of every shape's box.
        engine::Vec2 low, high;
        // Which body it is, where it was and its course: a position and
        // the world step it held it at, from which it drifts by `step` a
        // frame.
        const void* body = nullptr;
        float rotation = 0, cos = 1,
              sin = 0;  // its node's rotation (degrees), and the turn's cosine and sine
        engine::Vec2 anchor;
        uint64_t anchorStep = 0;
    };
    // A check the kept path passed clear of every obstacle by this much
    // holds for a character within kFollowSlack of the same height and
    // obstacles within kDriftSlack of their course.
    static constexpr float kRobustMargin = 0.25f;
    static constexpr float kFollowSlack = 0.05f;
    static constexpr float kDriftSlack = 0.05f;
    // Far more than the rounding of one box test (positions of a few
    // thousand units round by under a thousandth).
    static constexpr float kBoundsSlack = 1.0f;
    struct Ball {
        float y = 0, vy = 0;
        int jumps = 0;
        // A tap: the jump starts at `speed`, unless all three are used.
        bool jump(float speed) {
            if (jumps >= 3) return false;
            vy = speed;
            ++jumps;
            return true;
        }
        bool same(const Ball& o) const {
            return std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(o.y) &&
                   std::bit_cast<uint32_t>(vy) == std::bit_cast<uint32_t>(o.vy) && jumps == o.jumps;
        }
    };

    // A state known to fail, and the furthest world frame a path from it
    // reached.
    struct FailedKey {
        uint64_t when = 0;    // (world step + 1) << 3 | jumps << 1 | tap; 0: empty slot
        uint64_t motion = 0;  // the bits of y and vy
        bool operator==(const FailedKey&) const = default;
    };
    // Open addressing with linear probing; entries behind the world's clock
    // are dropped when it fills. A slot holds 16 bytes: the key's clock in
    // 32 bits and the furthest step as steps past the key's own.
    class FailedTable {
    public:
        // The furthest frame (world step) reached from the state, or -1.
        int64_t find(const FailedKey& key) const;
        void insert(const FailedKey& key, int64_t reached, uint64_t now);
        void clear();
        // A plan looks this many world steps ahead.
        void setSpan(uint64_t steps);
        size_t size() const { return _count; }
        // Keys whose clock fits a slot (about 2^29 world steps, weeks of
        // one run); the bot keeps no failures past it.
        static bool fits(const FailedKey& key) { return key.when <= UINT32_MAX; }

    private:
        struct Slot {
            uint64_t motion = 0;
            uint32_t when = 0;     // FailedKey::when; 0: empty
            uint32_t further = 0;  // the furthest step reached, less the key's step
        };
        static_assert(sizeof(Slot) == 16);
        static size_t hash(uint64_t when, uint64_t motion);
        // A byte a slot, from the key's hash (0: empty): a probe reads the
        // slots themselves only where the byte matches, so a state not in
        // the table is mostly told from these 1-byte tags, a sixteenth of
        // the slots' size, that stay in the first-level cache.
        static uint8_t tagOf(size_t h) { return static_cast<uint8_t>(0x80u | (h >> 57)); }
        std::vector<uint8_t> _tags;
        static constexpr size_t kSmallest = 1024;  // slots
        void rebuild(uint64_t now);
        std::vector<Slot> _slots;
        std::vector<Slot> _live;  // a rebuild's entries still ahead of the clock
        size_t _count = 0;
        // World steps (+ 1) that have entries, by step modulo the size (a
        // power of two over twice a plan's span of steps, so a step still
        // ahead of the clock never shares its place with another). 0: none.
        std::vector<uint32_t> _marked = std::vector<uint32_t>(4096, 0);
    };

    // One frame of the character's flight from a start (y, vy): where it
    // is at each obstacle check, where it ends, and whether it landed. A
    // frame has at most five checks: every n / 3 of its n sub-steps and the
    // last (n of them when n < 6, else three or four).
    static constexpr int kMaxChecks = 5;
    struct Flight {
        float y0 = 0, vy0 = 0;  // the start
        float checkY[kMaxChecks] = {};
        float y = 0, vy = 0;
        bool landed = false;
        bool valid = false;
        // A binade (the biased exponent of its heights) none of whose
        // half units this flight's steps fall on; 0: not known.
        uint8_t tieFree = 0;
    };
    // Where a frame's flight leaves the character: its height and speed,
    // and its jumps given back when it landed.
    static void settle(Ball* ball, const Flight& fl) {
        ball->y = fl.y;
        ball->vy = fl.vy;
        if (fl.landed) ball->jumps = 0;
    }

    // One frame of a safe path: the character entering it, whether it taps
    // then, and its checks' heights; bit i of `robust`: check i cleared
    // every obstacle by kRobustMargin at that height, and by as much at
    // any height within room[i] of it (the character only moves up and
    // down: beside an obstacle it is clear at any height, below or above
    // one as far as the gap between them).
    // `flight`: the frame's flight from `start` (after its tap), from
    // which the next plan works out a flight from a start a little off it.
    struct PathFrame {
        Ball start;
        bool tap = false;
        uint8_t robust = 0;
        float checkY[kMaxChecks] = {};
        float room[kMaxChecks] = {};
        Flight flight;
    };

    // True when the character survives from frame k to the horizon.
    bool survives(int k, Ball ball, bool tapNow, int* reached);
    // The kept path, a frame on, from `root`: the frames of it that hold
    // (the horizon: all, and it becomes the kept path).
    int followPath(const Ball& root);
    bool narrowChecksHold(int k, const PathFrame& slot) const;
    int nextNarrow(int from, int end) const;
    // Notes whether frame k of the kept path has a check passed narrowly.
    void markNarrow(int k, bool narrow);
    bool reflyFrame(int k, bool joined, Ball* ball, PathFrame* slot);
    int finishPath(const Ball& ball);
    bool mendPath(int verified);
    // Keeps the path the search found from `start` at frame `from` (its
    // taps in _found); the frames before `from` stay as they are.
    void keepFoundPath(const Ball& start, int from = 0);
    // Frame k of a path from `ball` (tapping first when `tap`), written to
    // `out`, frame k of the kept path: its checks worked out; false when it
    // touches an obstacle.
    bool walkFrame(int k, Ball* ball, bool tap, PathFrame* out);
    static constexpr float kAnyHeight = 1e30f;
    float clearByMargin(float f, float y) const;
    bool meetsAt(const Obstacle& ob, float f, engine::Vec2 c, float reach) const;
    bool shapeMeets(const Shape& sh, engine::Vec2 c, float reach, engine::Vec2 shift) const;
    // Advances one frame; false when the character touches an obstacle.
    bool advance(int k, Ball* ball);
    Flight fly(float y, float vy) const;
    void flyInto(float y, float vy, Flight* out) const;
    template <bool kLimited>
    void flySteps(float y, float vy, Flight* out) const;
    bool shiftFlight(Flight* fl, float y, float vy) const;
    bool stepsMissHalfUnits(float vy, uint32_t binade) const;
    const Flight& flight(float y, float vy);
    Flight& flightSlot(float y, float vy);
    static bool startsAt(const Flight& fl, float y, float vy);
    void flightInto(float y, float vy, Flight* out);
    // True when the character at height y meets one of the obstacles in
    // `near` (bit i: obstacle i) at frame f.
    bool touches(float f, float y, uint64_t near) const;
    bool meets(const Obstacle& ob, float f, engine::Vec2 c, float reach) const;
    // The obstacles that can reach the character's column in frame k.
    uint64_t nearAt(int k) const { return _nearAll ? ~uint64_t{0} : _near[static_cast<size_t>(k)]; }
    // At rest on the ground, with the plan's gravity holding it there.
    bool resting(const Ball& ball) const { return ball.y == _restY && ball.vy == 0 && _gravity <= 0; }
    int firstRestingHit(int k);
    bool restOneFrame(bool clear, Ball* ball) const;
    FailedKey key(int k, const Ball& ball, bool tapNow) const;
    // Reads the scene for a plan: the steps below, in this order.
    void planScene(const GameScene& game);
    void readMotion(const GameScene& game);
    void dropStaleState(const GameScene& game);
    void readObstacles(const GameScene& game);
    // Both take the body's position and velocity as readObstacles() read
    // them, once a body.
    bool outOfReach(const engine::PhysicsBody& body, engine::Vec2 at, engine::Vec2 v) const;
    Obstacle readObstacle(const engine::Node& node, const engine::PhysicsBody& body, engine::Vec2 at,
                          engine::Vec2 v, float* minX, float* maxX);
    void placeShapes(const engine::PhysicsBody& body, Obstacle* ob, float* minX, float* maxX);
    bool reachesColumn(Obstacle* ob, float minX, float maxX) const;
    void matchLastObstacles();
    bool onCourse(const Obstacle& ob, const Obstacle& last) const;
    void markNearFrames();
    // The choice of a frame with something to clear: from the kept path
    // when it holds, else from a search.
    bool tapOnKeptPath(const Ball& ball);
    bool searchTap(const Ball& ball);
    void startOfRun();

    Options _o;
    std::mt19937 _random;
    engine::Scene* _scene = nullptr;  // the running scene last seen (identity only)
    // The layer heading it (identity only) and what it is: the game, a
    // screen whose tap starts a run, the game-over screen.
    const engine::Node* _layer = nullptr;
    GameScene* _game = nullptr;
    bool _startsRuns = false, _gameOver = false;
    int _framesOnScene = 0;
    int _runsStarted = 0;
    int _runsEnded = 0;
    long _taps = 0;
    int _attention = 0;  // score after which this run is let go

    // Plan state, rebuilt before each frame of a run; the failed states are
    // kept while the world and the character's motion stay the same.
    std::vector<Obstacle> _obstacles;
    std::vector<Shape> _shapes;
    std::vector<engine::Vec2> _points;  // the first _pointCount are the plan's
    size_t _pointCount = 0;
    std::vector<uint64_t> _near;  // frame k: the obstacles nearAt(k) answers
    bool _nearAll = false;        // too many obstacles for the masks: all are near
    FailedTable _failed;
    const void* _failedWorld = nullptr;
    std::array<float, 10> _failedModel{};  // what the failures were computed with
    uint64_t _originStep = 0;              // the world's step count at frame 0 of the plan
    float _ballX = 0, _radius = 40, _restY = 0, _gravity = 0, _frameTime = 0, _subStep = 0, _limit = 0;
    float _jumpSpeed = kJumpSpeedFallback;
    int _subSteps = 1;
    int _checkEvery = 1;                       // sub-steps between obstacle checks
    std::vector<float> _checkFraction;         // each check's part of its frame
    std::array<int, kMaxChecks> _checkStep{};  // and the sub-step it follows
    int _checkSubSteps = 0;                    // the sub-steps _checkFraction was made for
    uint8_t _everyCheck = 1;                   // a frame's robust bits when it passed every check with room
    // Frames of flight by their start, kept while the motion stays the same
    // (20 kB: small enough to stay in the first-level cache; a larger table
    // misses it on most look-ups and costs more than working a frame out).
    std::vector<Flight> _flights = std::vector<Flight>(512);
    std::array<float, 6> _flightModel{};
    Flight _restFlight;   // a frame at rest on the ground
    Flight _freshFlight;  // without shortcuts: the frame just worked out
    // Frame k of the plan: the first frame from k on in which an obstacle
    // reaches a character resting on the ground (the horizon: none), or -1.
    std::vector<int> _firstRestingHit;
    int _horizon = 0;
    long _budget = 0;

    // The last plan's obstacles (matched by body to keep their courses) and
    // safe path.
    std::vector<Obstacle> _lastObstacles;
    bool _obstaclesKept = false;  // every obstacle of this plan was in the last, on course, or is new
    int _freshFrom = 0;           // the first frame a body new to the plan can reach the character
    // Frame k of the kept path is at _ring[(_pathBase + k) & (size - 1)]; the
    // ring holds a frame more than a plan.
    std::vector<PathFrame> _ring;
    size_t _pathBase = 0;
    PathFrame& pathAt(int k) { return _ring[(_pathBase + static_cast<size_t>(k)) & (_ring.size() - 1)]; }
    // Bit i: the frame at _ring[i] has a check passed narrowly (or is not
    // worked out).
    std::vector<uint64_t> _narrow;
    Ball _pathEnd;
    bool _pathKept = false;
    uint64_t _pathOrigin = 0;
    const void* _pathWorld = nullptr;
    std::array<float, 10> _pathModel{};
    std::vector<uint8_t> _found;  // frame k: the search's path taps then
};
