/*
 * Emits, moves and draws particles held in one array, with the live ones packed at the front. Each
 * update first creates the particles that are due, then ages and moves the live ones, and last
 * checks whether a finished emitter should leave its parent. Values with a variance are drawn at
 * birth, so changing them later affects new particles only, while gravity, texture and blending
 * are read afresh and affect those already flying. Drawing turns the live entries into quads in a
 * reused buffer and sends them in one call.
 */
#include "engine/ui/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {
// Each call advances the shared generator, so adding, dropping or skipping a draw changes the
// values that follow in a seeded run.
float spread() { return Random::instance().minusOneToOne(); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Clamping must come before the cast: 1.2 would give 306, which wraps to 50 in a byte, instead of
// 255. A value of 0.5 rounds to 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// Particle files name blend factors for straight alpha; our colours are
// premultiplied, so "source alpha" becomes "one" (the colour already carries it).
BlendFunc fromFile(int src, int dst) {
    BlendFunc b{static_cast<uint32_t>(src), static_cast<uint32_t>(dst)};
    // Keeping source alpha would apply alpha twice: white at alpha 0.5 would add 0.25 instead of
    // 0.5.
    if (b.src == blend::SrcAlpha) b.src = blend::One;
    return b;
}

float number(const ValueMap& d, const char* key, float fallback = 0) {
    auto it = d.find(key);
    return it == d.end() ? fallback : it->second.asFloat();
}
}  // namespace

Texture* ParticleSystem::defaultTexture() {
    // Built on the first call and then shared by all emitters that have no texture of their own.
    static RefPtr<Texture> dot = [] {
        constexpr int n = 32;
        std::vector<uint8_t> px(n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Maps pixel centres to the range -1 to 1, so columns 0 and 31 fall at -0.96875
                // and 0.96875 and the dot is symmetric.
                const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                const float r = std::sqrt(dx * dx + dy * dy);
                // A smooth falloff from 1 at the centre to 0 at the rim. Halfway out it gives 0.5,
                // which the 1.5 factor below lifts to 0.75; values above two thirds are cut to
                // full alpha, leaving a solid core.
                const float a = r >= 1 ? 0.0f : (1 - r) * (1 - r) * (3 - 2 * (1 - r)) * 1.0f;
                uint8_t* p = &px[(y * n + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = toByte(std::min(1.0f, a * 1.5f));
            }
        return Texture::createWithPixels(n, n, std::move(px));
    }();
    return dot.get();
}

RefPtr<ParticleSystem> ParticleSystem::create(const std::string& plistFile) {
    RefPtr<ParticleSystem> p(new ParticleSystem());
    if (!p->initWithFile(plistFile)) return nullptr;
    return p;
}

RefPtr<ParticleSystem> ParticleSystem::createWithTotalParticles(int count) {
    RefPtr<ParticleSystem> p(new ParticleSystem());
    if (!p->initWithTotalParticles(count)) return nullptr;
    return p;
}

ParticleSystem::ParticleSystem() { _anchorPoint = Vec2(0.5f, 0.5f); }
ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::initWithTotalParticles(int count) {
    if (count <= 0) {
        log::warn("render", "particles: total of %d", count);
        return false;
    }
    setTotalParticles(count);
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    return true;
}

void ParticleSystem::setTotalParticles(int count) {
    // Keeps _count within the array, which the indexing elsewhere relies on. Shrinking drops the
    // live particles past the new end; growing adds entries that stay dead until _count reaches
    // them.
    _totalParticles = std::max(0, count);
    _particles.resize(static_cast<size_t>(_totalParticles));
    _count = std::min(_count, _totalParticles);
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    FileUtils* fu = FileUtils::getInstance();
    // Absolute paths skip the lookup, and a name that cannot be resolved is tried as it stands.
    std::string full =
        plistFile.empty() || plistFile[0] == '/' ? plistFile : fu->fullPathForFilename(plistFile);
    if (full.empty()) full = plistFile;
    ValueMap dict = fu->getValueMapFromFile(full);
    if (dict.empty()) {
        log::warn("render", "particles: cannot read %s", plistFile.c_str());
        return false;
    }
    const size_t slash = full.rfind('/');
    // The slash stays on the directory, so "fx/spark.plist" gives "fx/" and a texture name can be
    // appended directly.
    return initWithDictionary(dict, slash == std::string::npos ? "" : full.substr(0, slash + 1));
}

bool ParticleSystem::initWithDictionary(const ValueMap& d, const std::string& directory) {
    const int maxParticles = static_cast<int>(number(d, "maxParticles"));
    // Runs before the other settings because the fallback emission rate divides the total by the
    // life. A list without maxParticles yields 0 and is refused here.
    if (!initWithTotalParticles(maxParticles)) return false;

    _duration = number(d, "duration", kDurationInfinity);
    _life = number(d, "particleLifespan", 1);
    _lifeVar = number(d, "particleLifespanVariance");
    _angle = number(d, "angle");
    _angleVar = number(d, "angleVariance");
    _speed = number(d, "speed");
    _speedVar = number(d, "speedVariance");
    _gravity = Vec2(number(d, "gravityx"), number(d, "gravityy"));
    _radialAccel = number(d, "radialAcceleration");
    _radialAccelVar = number(d, "radialAccelVariance");
    _tangentialAccel = number(d, "tangentialAcceleration");
    _tangentialAccelVar = number(d, "tangentialAccelVariance");
    _posVar = Vec2(number(d, "sourcePositionVariancex"), number(d, "sourcePositionVariancey"));
    // Moves the node itself, not _sourcePosition, and only when the list names a position;
    // otherwise the current position stays.
    if (d.count("sourcePositionx") || d.count("sourcePositiony"))
        setPosition(number(d, "sourcePositionx"), number(d, "sourcePositiony"));
    auto color = [&d](const std::string& prefix) {
        return Color4F(number(d, (prefix + "Red").c_str()), number(d, (prefix + "Green").c_str()),
                       number(d, (prefix + "Blue").c_str()), number(d, (prefix + "Alpha").c_str()));
    };
    _startColor = color("startColor");
    _startColorVar = color("startColorVariance");
    _endColor = color("finishColor");
    _endColorVar = color("finishColorVariance");
    _startSize = number(d, "startParticleSize");
    _startSizeVar = number(d, "startParticleSizeVariance");
    _endSize = number(d, "finishParticleSize", kStartSizeEqualToEndSize);
    _endSizeVar = number(d, "finishParticleSizeVariance");
    _startSpin = number(d, "rotationStart");
    _startSpinVar = number(d, "rotationStartVariance");
    _endSpin = number(d, "rotationEnd");
    _endSpinVar = number(d, "rotationEndVariance");
    const int positionType = static_cast<int>(number(d, "positionType"));
    // Unknown position types are treated as Free.
    _positionType = positionType == 1   ? PositionType::Relative
                    : positionType == 2 ? PositionType::Grouped
                                        : PositionType::Free;
    const int emitterType = static_cast<int>(number(d, "emitterType"));
    if (emitterType != 0) log::warn("render", "particles: emitter type %d drawn as gravity (0)", emitterType);

    // Files give a lifespan, not a rate: enough to keep the total alive.
    _emissionRate = d.count("emissionRate")
                        ? number(d, "emissionRate")
                        : (_life > 0 ? _totalParticles / _life : static_cast<float>(_totalParticles));

    _blend = fromFile(static_cast<int>(number(d, "blendFuncSource", blend::One)),
                      static_cast<int>(number(d, "blendFuncDestination", blend::OneMinusSrcAlpha)));

    auto it = d.find("textureFileName");
    const std::string textureName = it == d.end() ? "" : it->second.asString();
    if (!textureName.empty()) {
        RefPtr<Texture> t;
        // A relative name is tried beside the definition file first, then as given. A texture that
        // cannot be loaded does not fail the setup.
        if (textureName[0] != '/' && !directory.empty() &&
            FileUtils::getInstance()->isFileExist(directory + textureName))
            t = TextureCache::getInstance()->addImage(directory + textureName);
        if (!t) t = TextureCache::getInstance()->addImage(textureName);
        if (t)
            _texture = t;
        else
            log::warn("render", "particles: texture %s not found, using the default dot",
                      textureName.c_str());
    }
    return true;
}

void ParticleSystem::setBlendAdditive(bool additive) {
    _blend = additive ? BlendFunc::additive() : BlendFunc::alphaPremultiplied();
}

// Only emission stops; update keeps moving and ageing the live particles whether or not the
// emitter is active.
void ParticleSystem::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    // Zeroing the count is enough to drop the particles, since addParticle overwrites each entry
    // it reuses.
    _count = 0;
}

void ParticleSystem::onEnter() {
    scheduleUpdate();
    Node::onEnter();
}

void ParticleSystem::onExit() { Node::onExit(); }

void ParticleSystem::addParticle() {
    if (_count >= _totalParticles) return;
    // The entry may hold a dead particle's values, so each field has to be written below; a new
    // field needs a line here too.
    Particle& p = _particles[static_cast<size_t>(_count++)];
    p.timeToLive = std::max(0.0f, _life + _lifeVar * spread());
    p.pos = Vec2(_sourcePosition.x + _posVar.x * spread(), _sourcePosition.y + _posVar.y * spread());

    Color4F start(clamp01(_startColor.r + _startColorVar.r * spread()),
                  clamp01(_startColor.g + _startColorVar.g * spread()),
                  clamp01(_startColor.b + _startColorVar.b * spread()),
                  clamp01(_startColor.a + _startColorVar.a * spread()));
    Color4F end(
        clamp01(_endColor.r + _endColorVar.r * spread()), clamp01(_endColor.g + _endColorVar.g * spread()),
        clamp01(_endColor.b + _endColorVar.b * spread()), clamp01(_endColor.a + _endColorVar.a * spread()));
    p.color = start;
    // A zero life would divide by zero, so 1 stands in; that particle dies in the same update
    // anyway. The rates are per second: alpha going from 1 to 0 over 2 seconds changes by -0.5.
    const float life = p.timeToLive > 0 ? p.timeToLive : 1;
    p.deltaColor = Color4F((end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life,
                           (end.a - start.a) / life);

    const float startSize = std::max(0.0f, _startSize + _startSizeVar * spread());
    p.size = startSize;
    // The marker is compared before the variance is added, and this branch makes no random draw.
    if (_endSize == kStartSizeEqualToEndSize) {
        p.deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, _endSize + _endSizeVar * spread());
        p.deltaSize = (endSize - startSize) / life;
    }

    const float startSpin = _startSpin + _startSpinVar * spread();
    const float endSpin = _endSpin + _endSpinVar * spread();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / life;

    // Only the emitter's place at birth depends on the type; p.pos stays an offset from it, which
    // the radial and tangential directions in update rely on.
    switch (_positionType) {
        case PositionType::Free:
            p.start = convertToWorldSpace(Vec2());
            break;
        case PositionType::Relative:
            p.start = _position;
            break;
        case PositionType::Grouped:
            p.start = Vec2();
            break;
    }

    const float a = degreesToRadians(_angle + _angleVar * spread());
    const float speed = _speed + _speedVar * spread();
    // An angle of 90 with speed 100 gives about (0, 100), straight up.
    p.dir = Vec2(std::cos(a), std::sin(a)) * speed;
    p.radialAccel = _radialAccel + _radialAccelVar * spread();
    p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * spread();
}

void ParticleSystem::update(float dt) {
    if (_active && _emissionRate > 0) {
        // Despite its name this is the time between births: 50 per second gives 0.02.
        const float rate = 1.0f / _emissionRate;
        // The counter stands still while the array is full, so waiting time does not pile up and
        // burst out once places come free.
        if (_count < _totalParticles) _emitCounter += dt;
        // The remainder carries over to the next frame. With 0.02 between births and 0.05 on the
        // counter, two particles appear and 0.01 is left.
        while (_count < _totalParticles && _emitCounter > rate) {
            addParticle();
            _emitCounter -= rate;
        }
        _elapsed += dt;
        if (_duration != kDurationInfinity && _duration < _elapsed) stopSystem();
    } else if (_active) {
        // Time also runs when nothing is emitted, so a limited duration still ends and automatic
        // removal can follow.
        _elapsed += dt;
        if (_duration != kDurationInfinity && _duration < _elapsed) stopSystem();
    }

    // Without radial and tangential acceleration a particle's acceleration
    // is the gravity, exactly: the two products are zeros of either sign,
    // and a zero added to a gravity component that is not -0 leaves it as it
    // is. (The direction from the origin is finite while the position is.)
    const bool gravityAlone =
        !(_gravity.x == 0 && std::signbit(_gravity.x)) && !(_gravity.y == 0 && std::signbit(_gravity.y));
    // The index advances only past survivors, because a death puts a particle not yet stepped at
    // the same index. If entry 1 of 5 dies, entry 4 moves there, the count becomes 4 and entry 1
    // is looked at again. The array, and with it the drawing order, is therefore not in order of
    // birth.
    for (int i = 0; i < _count;) {
        Particle& p = _particles[static_cast<size_t>(i)];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // Dead: the last live particle takes its place.
            if (i != _count - 1) p = _particles[static_cast<size_t>(_count - 1)];
            --_count;
            continue;
        }
        Vec2 accel = _gravity;
        if (!gravityAlone || p.radialAccel != 0 || p.tangentialAccel != 0 || std::isinf(p.pos.x) ||
            std::isinf(p.pos.y)) {
            Vec2 radial;
            // A particle exactly at the origin has no direction, so the radial and tangential
            // parts stay zero and gravity alone acts.
            if (p.pos.x != 0 || p.pos.y != 0) radial = p.pos.normalized();
            // The radial direction turned a quarter turn anticlockwise: (1, 0) becomes (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
        }
        // Velocity changes before position, and swapping the two would alter the paths. From rest
        // with gravity -100 and a step of 0.1, the speed becomes -10 and the particle moves by -1
        // in that same step.
        p.dir += accel * dt;
        p.pos += p.dir * dt;
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    // Comes last because it may detach the emitter from its parent.
    finishIfDone();
}

void ParticleSystem::finishIfDone() {
    if (_active || _count > 0 || !_autoRemoveOnFinish || !_parent) return;
    // Cleared first so that removal happens once; resetSystem does not set it again, so an emitter
    // used again needs it turned back on.
    _autoRemoveOnFinish = false;
    unscheduleUpdate();
    // Keep this object alive until the frame ends: we are inside our own update.
    if (Director* d = Director::peek()) d->releaseLater(this);
    removeFromParentAndCleanup(true);
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || _count == 0 || _displayedOpacity == 0) return;
    // Where the emitter's birth places are now, in node space.
    AffineTransform worldToNode;
    // The renderer is given nodeToWorld for the whole batch, so birth places stored in world space
    // must first be taken back into node space. For an unscaled emitter that moved from x 100 to
    // 130, a start of 100 becomes -30 and is drawn at 100 again.
    if (_positionType == PositionType::Free) worldToNode = nodeToWorld.inverse();
    const float fade = _displayedOpacity / 255.0f;
    const float tr = _displayedColor.r / 255.0f, tg = _displayedColor.g / 255.0f,
                tb = _displayedColor.b / 255.0f;
    // The buffer is a member so that its storage can be reused between frames.
    _quads.resize(static_cast<size_t>(_count) * 4);
    for (int i = 0; i < _count; ++i) {
        const Particle& p = _particles[static_cast<size_t>(i)];
        Vec2 at = p.pos;
        switch (_positionType) {
            case PositionType::Free:
                at += worldToNode.apply(p.start);
                break;
            case PositionType::Relative:
                // The same correction in the parent's space: the distance the emitter has moved
                // since the birth is taken off.
                at += p.start - _position;
                break;
            case PositionType::Grouped:
                break;
        }
        const float a = clamp01(p.color.a) * fade;
        // Colour is multiplied by the tint and by alpha, as premultiplied blending needs. Full red
        // at alpha 0.5 with node opacity 128 gives 64 for both red and alpha.
        const Color4B c(toByte(p.color.r * tr * a), toByte(p.color.g * tg * a), toByte(p.color.b * tb * a),
                        toByte(a));
        const float h = p.size * 0.5f;
        Vertex* q = &_quads[static_cast<size_t>(i) * 4];
        // Corners run bottom left, bottom right, top left, top right. The texture coordinates
        // below follow the same order, with v at 1 along the bottom, so the two lists must change
        // together.
        const Vec2 corners[4] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
        const Vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        float s = 0, co = 1;
        if (p.rotation != 0) {
            // The rotation formula below turns anticlockwise, hence the minus sign. At 90 degrees
            // the top right corner (h, h) lands on (h, -h), the bottom right.
            const float r = -degreesToRadians(p.rotation);  // clockwise
            s = std::sin(r);
            co = std::cos(r);
        }
        for (int k = 0; k < 4; ++k) {
            const Vec2 v = corners[k];
            q[k] = Vertex{at.x + v.x * co - v.y * s, at.y + v.x * s + v.y * co, c, uv[k].x, uv[k].y};
        }
    }
    // The count passed is in quads, not vertices.
    renderer->drawQuads(nodeToWorld, _quads.data(), static_cast<size_t>(_count), getTexture(), nullptr,
                        _blend);
}

}  // namespace engine
