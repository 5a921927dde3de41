#pragma once
// The obstacle launcher of the game scene: each fire() puts one new thing in
// play just beyond the right edge, drifting left and slightly down at one
// fixed speed (one of thirteen obstacle shapes, a two-part ring, a coin or a
// key) and answers when the next one is due. The type is drawn from 32-bit
// values with equal chances for 0..15 (14 and 15 both a coin); a key comes
// only when asked for (requestKey), and then the draw is still made. The
// speeds, delays and chances are the same for the whole run.
//
// The scene owns the launcher, runs its timer and stops calling fire() once
// the run is over. Launched nodes are the scene's children; the launcher
// keeps the newest of each type (its slot).

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {
class Node;
class PhysicsBody;
class Sprite;
}  // namespace engine

class ObstacleLauncher {
public:
    static constexpr int kTypeRing = 13;
    static constexpr int kTypeCoin = 14;  // 14 and 15: the coin
    static constexpr int kTypeKey = 16;
    static constexpr int kTypes = 17;

    struct LaunchKind {
        const char* picture;
        const char* body;  // the body's name in the body cache
        int tag;
        int z;
        float div;       // start height h / div (+ the device's height offset)
        float next;      // seconds to the next launch
        bool repeating;  // the next timer repeats (type 0 only)
    };
    // One entry per launch type 0..16 (13: the ring's front half; 14/15: coin);
    // any other type reads as 0.
    static const LaunchKind& launchKind(int type);
    // The ring's back half, launched with the front at the same point.
    static const LaunchKind& ringBackKind();
    // Added to every start height: 83 / 124.36 / 91.14 for device class
    // 0 / 1 / 2 (any other class: class 2's).
    static float heightOffsetForDevice(int device);
    // Every launched body starts at this velocity, in world units per
    // simulated second (the world's speed turns it into screen speed).
    static engine::Vec2 velocity() { return {-36.24f, -10.344f}; }

    // When the next launch is due.
    struct Next {
        float delay = 0;  // seconds
        bool repeating = false;
        bool operator==(const Next&) const = default;
    };
    static Next nextAfter(int type);

    // The source of the 32-bit values the type is drawn from.
    using Draw = std::function<uint32_t()>;
    // The shared twister (engine::Random), as in play.
    static Draw sharedDraw();

    explicit ObstacleLauncher(Draw draw = sharedDraw());

    // Where launches go: `field` (the scene's layer) with its visible size
    // and the device class that sets the start heights. Nothing is launched
    // before this.
    void setField(engine::Node* field, engine::Size visible, int device);

    // Draws the next type (a key when one was asked for) and launches it.
    // Answers when the next launch is due.
    Next fire();
    // Draws a type: 0..15, or 16 (the key) when one was asked for, which
    // clears the request. One or more values are taken from the source in
    // either case.
    int drawType();
    // Builds and adds the launch of `type` (0..16). False, with a log line,
    // when its picture or body is missing: nothing of it stays in the field.
    bool launch(int type);

    // The next launch is a key.
    void requestKey() { _keyRequested = true; }
    bool isKeyRequested() const { return _keyRequested; }
    // The type of the latest launch (0 before the first).
    int lastType() const { return _lastType; }
    // The newest node / body of a launch type (14 and 15 share one slot).
    engine::Node* newestNode(int type) const;
    engine::PhysicsBody* newestBody(int type) const;

    // Takes a launched node out of its parent with its body; a ring's front
    // half takes its back half along. It stays alive to the end of the frame.
    static void remove(engine::Node* node);

    // What is in flight in a field: the launched obstacles, ring halves,
    // coins and keys, with their tag, type and bounding box.
    struct FlightObject {
        engine::Node* node = nullptr;
        int tag = 0;       // 1 obstacle / ring front, 100 ring back, 50 coin, 60 key
        int type = -1;     // launch type 0..16
        engine::Rect box;  // bounding box in the field's space
    };
    // Into a list the caller keeps (it is cleared first).
    static void listInFlight(const engine::Node& field, std::vector<FlightObject>* out);

private:
    bool attachBody(engine::Node* node, const char* bodyName);

    Draw _draw;
    engine::Node* _field = nullptr;  // not owned: the field owns the launcher
    engine::Size _visible;
    float _heightOffset = 0;
    bool _keyRequested = false;
    int _lastType = 0;
    // Held so that a slot never points at a freed node.
    engine::RefPtr<engine::Node> _nodes[kTypes];
    engine::RefPtr<engine::PhysicsBody> _bodies[kTypes];
};
