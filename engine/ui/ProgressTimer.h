#pragma once
// ProgressTimer: shows part of a sprite's picture.
//  - Radial: a pie from 12 o'clock, clockwise (anticlockwise when reversed),
//    covering `percentage` of the turn around the midpoint.
//  - Bar: a rectangle that grows from the midpoint along the axes whose
//    change rate is 1 (default: from the left, horizontally).
// The sprite is not a child; its picture, texture rectangle, flips, colour
// and opacity are used (the timer's own colour and opacity multiply them).

#include "engine/action/Action.h"
#include "engine/ui/Sprite.h"

namespace engine {

class ProgressTimer : public Node {
public:
    enum class Type { Radial, Bar };

    // Null when `sprite` is null.
    static RefPtr<ProgressTimer> create(Sprite* sprite);
    ProgressTimer();
    bool initWithSprite(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite.get(); }
    void setType(Type type) { _type = type; }
    Type getType() const { return _type; }
    void setReverseDirection(bool reverse) { _reverse = reverse; }
    bool isReverseDirection() const { return _reverse; }
    // Clamped to 0..100.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    // Radial: the pie's centre; Bar: where the bar grows from (0..1 of the size).
    void setMidpoint(Vec2 midpoint);
    Vec2 getMidpoint() const { return _midpoint; }
    // Bar: 1 on an axis grows along it, 0 keeps it whole.
    void setBarChangeRate(Vec2 rate);
    Vec2 getBarChangeRate() const { return _barChangeRate; }

    // The shape in node space: a fan (centre first) for Radial, 4 corners for Bar.
    std::vector<Vec2> outline() const;

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

private:
    RefPtr<Sprite> _sprite;
    Type _type = Type::Radial;
    bool _reverse = false;
    float _percentage = 0;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 0};
};

// Moves a ProgressTimer's percentage from one value to another.
class ProgressFromTo : public ActionInterval {
public:
    static RefPtr<ProgressFromTo> create(float duration, float fromPercentage, float toPercentage);
    void update(float t) override;

protected:
    float _from = 0, _to = 100;
};

// Moves a ProgressTimer's percentage from where it is to `toPercentage`.
class ProgressTo : public ProgressFromTo {
public:
    static RefPtr<ProgressTo> create(float duration, float toPercentage);
    void startWithTarget(Node* target) override;
};

}  // namespace engine
