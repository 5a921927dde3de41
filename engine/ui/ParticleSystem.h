#pragma once
// ParticleSystem: a gravity-mode emitter (explosions, sparks, dust), set up
// in code or from a particle-definition property list.
//
// Each particle starts at the source position (plus a random offset within
// the position variance), flies at `angle` degrees (0 = right, 90 = up) and
// `speed` units per second, falls with `gravity`, and fades its colour and
// size from the start values to the end values over its life. Every
// "variance" spreads a value evenly by up to plus or minus that much, drawn
// from the engine's shared Random, so seeded runs repeat exactly.
//
// The emitter emits `emissionRate` particles per second (at most the total)
// for `duration` seconds (kDurationInfinity: until stopped); once it has
// stopped and the last particle has died it can take itself out of its
// parent (setAutoRemoveOnFinish). It steps in update(dt) every frame while
// it is running in a scene, and draws every particle as one batch of quads.
//
// Particles are tinted quads of the texture (a soft round dot when none is
// given). Colours are premultiplied when drawn; blend functions read from a
// file are taken for straight alpha and adapted.

#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/core/Node.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

class ParticleSystem : public Node {
public:
    static constexpr float kDurationInfinity = -1;
    static constexpr float kStartSizeEqualToEndSize = -1;
    static constexpr float kStartRadiusEqualToEndRadius = -1;

    // Where live particles are when the emitter moves:
    //  Free: they stay where they were emitted in the world;
    //  Relative: they stay relative to the emitter's parent;
    //  Grouped: they move with the emitter.
    enum class PositionType { Free, Relative, Grouped };

    // From a particle-definition property list (an absolute path or a name
    // under the resource root). Null when it cannot be read.
    static RefPtr<ParticleSystem> create(const std::string& plistFile);
    // An empty emitter for `count` particles, to be set up with the setters.
    static RefPtr<ParticleSystem> createWithTotalParticles(int count);
    // The default particle picture: a soft white dot.
    static Texture* defaultTexture();

    ParticleSystem();
    ~ParticleSystem() override;
    bool initWithTotalParticles(int count);
    bool initWithFile(const std::string& plistFile);
    // `directory` is where relative texture names are looked up first.
    bool initWithDictionary(const ValueMap& dictionary, const std::string& directory);

    // ---- life ------------------------------------------------------------
    void stopSystem();   // no more particles; the live ones finish their lives
    void resetSystem();  // starts emitting again from time zero, dropping live particles
    bool isActive() const { return _active; }
    bool isFull() const { return _count >= _totalParticles; }
    int getParticleCount() const { return _count; }
    float getElapsed() const { return _elapsed; }
    void setAutoRemoveOnFinish(bool on) { _autoRemoveOnFinish = on; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }

    // ---- settings --------------------------------------------------------
    void setTotalParticles(int count);
    int getTotalParticles() const { return _totalParticles; }
    void setDuration(float seconds) { _duration = seconds; }
    float getDuration() const { return _duration; }
    void setEmissionRate(float perSecond) { _emissionRate = perSecond; }
    float getEmissionRate() const { return _emissionRate; }
    void setLife(float v) { _life = v; }
    float getLife() const { return _life; }
    void setLifeVar(float v) { _lifeVar = v; }
    float getLifeVar() const { return _lifeVar; }
    void setSpeed(float v) { _speed = v; }
    float getSpeed() const { return _speed; }
    void setSpeedVar(float v) { _speedVar = v; }
    float getSpeedVar() const { return _speedVar; }
    void setAngle(float degrees) { _angle = degrees; }
    float getAngle() const { return _angle; }
    void setAngleVar(float degrees) { _angleVar = degrees; }
    float getAngleVar() const { return _angleVar; }
    void setGravity(Vec2 g) { _gravity = g; }
    Vec2 getGravity() const { return _gravity; }
    void setRadialAccel(float v) { _radialAccel = v; }
    float getRadialAccel() const { return _radialAccel; }
    void setRadialAccelVar(float v) { _radialAccelVar = v; }
    void setTangentialAccel(float v) { _tangentialAccel = v; }
    float getTangentialAccel() const { return _tangentialAccel; }
    void setTangentialAccelVar(float v) { _tangentialAccelVar = v; }
    // Where particles start, in the emitter's space, and the spread around it.
    void setSourcePosition(Vec2 p) { _sourcePosition = p; }
    Vec2 getSourcePosition() const { return _sourcePosition; }
    void setPosVar(Vec2 v) { _posVar = v; }
    Vec2 getPosVar() const { return _posVar; }

    void setStartColor(Color4F c) { _startColor = c; }
    Color4F getStartColor() const { return _startColor; }
    void setStartColorVar(Color4F c) { _startColorVar = c; }
    Color4F getStartColorVar() const { return _startColorVar; }
    void setEndColor(Color4F c) { _endColor = c; }
    Color4F getEndColor() const { return _endColor; }
    void setEndColorVar(Color4F c) { _endColorVar = c; }
    Color4F getEndColorVar() const { return _endColorVar; }

    void setStartSize(float v) { _startSize = v; }
    float getStartSize() const { return _startSize; }
    void setStartSizeVar(float v) { _startSizeVar = v; }
    float getStartSizeVar() const { return _startSizeVar; }
    // kStartSizeEqualToEndSize keeps the start size.
    void setEndSize(float v) { _endSize = v; }
    float getEndSize() const { return _endSize; }
    void setEndSizeVar(float v) { _endSizeVar = v; }
    float getEndSizeVar() const { return _endSizeVar; }
    // Spin in degrees, clockwise.
    void setStartSpin(float v) { _startSpin = v; }
    void setStartSpinVar(float v) { _startSpinVar = v; }
    void setEndSpin(float v) { _endSpin = v; }
    void setEndSpinVar(float v) { _endSpinVar = v; }

    void setPositionType(PositionType t) { _positionType = t; }
    PositionType getPositionType() const { return _positionType; }

    void setTexture(Texture* texture) { _texture = texture; }
    Texture* getTexture() const { return _texture ? _texture.get() : defaultTexture(); }
    // For premultiplied colours (see Renderer.h).
    void setBlendFunc(BlendFunc blend) { _blend = blend; }
    BlendFunc getBlendFunc() const { return _blend; }
    void setBlendAdditive(bool additive);
    bool isBlendAdditive() const { return _blend == BlendFunc::additive(); }

    // ---- frame -----------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

    // One live particle, for tests and tools.
    struct Particle {
        Vec2 pos;    // from the emitter's origin at birth (Free, Relative) or now (Grouped)
        Vec2 start;  // where the emitter was at birth (world for Free, parent space for Relative)
        Vec2 dir;    // velocity
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        float radialAccel = 0, tangentialAccel = 0;
    };
    const std::vector<Particle>& particles() const { return _particles; }

private:
    void addParticle();
    void finishIfDone();

    std::vector<Particle> _particles;  // the first _count are alive
    int _count = 0;
    int _totalParticles = 0;
    bool _active = true;
    bool _autoRemoveOnFinish = false;
    float _elapsed = 0;
    float _emitCounter = 0;

    float _duration = kDurationInfinity;
    float _emissionRate = 0;
    float _life = 1, _lifeVar = 0;
    float _speed = 0, _speedVar = 0;
    float _angle = 90, _angleVar = 0;
    Vec2 _gravity;
    float _radialAccel = 0, _radialAccelVar = 0;
    float _tangentialAccel = 0, _tangentialAccelVar = 0;
    Vec2 _sourcePosition, _posVar;
    Color4F _startColor{1, 1, 1, 1}, _startColorVar{0, 0, 0, 0};
    Color4F _endColor{1, 1, 1, 0}, _endColorVar{0, 0, 0, 0};
    float _startSize = 8, _startSizeVar = 0, _endSize = kStartSizeEqualToEndSize, _endSizeVar = 0;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    PositionType _positionType = PositionType::Free;
    RefPtr<Texture> _texture;
    BlendFunc _blend = BlendFunc::alphaPremultiplied();
    std::vector<Vertex> _quads;  // scratch for drawing
};

}  // namespace engine
