#pragma once
// The contact rules of the game scene: what happens when two bodies first
// touch, decided by the tags of the nodes that own them. In order: the
// landing (character on the ground); the crash (character on an obstacle,
// unless the character is invulnerable, which also ends the contact there);
// then the first of: an obstacle at the wall leaves, a coin on the character
// is collected, a coin at the wall leaves, a key on the character is
// collected, a key at the wall leaves. Pick-ups count only while the run is
// on. Everything else (obstacle on the ground, obstacles on each other, the
// ring's back half) changes nothing.
//
// The rules own the scoring of a pick-up (sound, balances, analytics); the
// scene does the rest through ContactRules::Field.

namespace engine {
class Node;
}  // namespace engine

// The node tags of the game scene: each carries a contact role. The bodies
// of the ground, the wall, the character, obstacles, coins and keys carry
// the same numbers as their body tags.
namespace scenetag {
constexpr int kGround = 0;
constexpr int kObstacle = 1;  // every obstacle shape, and the ring's front half
constexpr int kWall = 3;      // far off the left edge
constexpr int kCharacter = 20;
constexpr int kCoin = 50;
constexpr int kKey = 60;
constexpr int kRingBack = 100;  // the ring's back half: no rule
}  // namespace scenetag

class ContactRules {
public:
    // What the rules read from and ask of the scene they run in.
    class Field {
    public:
        virtual ~Field() = default;
        virtual bool isRunOver() const = 0;
        virtual bool isInvulnerable() const = 0;
        // The character touched the ground.
        virtual void land() = 0;
        // The character hit an obstacle while the run was on.
        virtual void crash() = 0;
        // Takes a launched node (with its body, and what it carries) out of the scene.
        virtual void removeLaunched(engine::Node* node) = 0;
        // The number of keys held changed.
        virtual void keysChanged() = 0;
    };

    explicit ContactRules(Field& field) : _field(field) {}

    // Applies the rules to the nodes that own two bodies that began to
    // touch; a missing node (a body without one) makes it a no-op. Answers
    // true: no contact is refused, the collision masks decide what pushes.
    bool apply(engine::Node* a, engine::Node* b);

private:
    void collectCoin(engine::Node* coin);
    void collectKey(engine::Node* key);

    Field& _field;
};
