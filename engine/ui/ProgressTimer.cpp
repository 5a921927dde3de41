/*
 * Draws a chosen fraction of a sprite's picture as a pie or a bar, and supplies the timed actions
 * that change that fraction. outline() turns the stored percentage, midpoint and change rate into
 * points in node space; draw() gives each point its texture coordinate and submits indexed
 * triangles with the sprite's texture and blend function. The two share a point order, so changing
 * it in outline() means changing the index lists in draw(). The actions only call setPercentage(),
 * which clamps whatever they compute.
 */
#include "engine/ui/ProgressTimer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace engine {

RefPtr<ProgressTimer> ProgressTimer::create(Sprite* sprite) {
    RefPtr<ProgressTimer> p(new ProgressTimer());
    if (!p->initWithSprite(sprite)) return nullptr;
    return p;
}

ProgressTimer::ProgressTimer() { _anchorPoint = Vec2(0.5f, 0.5f); }

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!sprite) {
        log::warn("render", "progress timer: no sprite");
        return false;
    }
    setSprite(sprite);
    return true;
}

// The size is copied here, so a sprite that changes size later needs another call. Null gives a
// zero size, for which outline() returns no points.
void ProgressTimer::setSprite(Sprite* sprite) {
    _sprite = sprite;
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float p) { _percentage = std::clamp(p, 0.0f, 100.0f); }

void ProgressTimer::setMidpoint(Vec2 m) {
    _midpoint = Vec2(std::clamp(m.x, 0.0f, 1.0f), std::clamp(m.y, 0.0f, 1.0f));
}

void ProgressTimer::setBarChangeRate(Vec2 r) {
    _barChangeRate = Vec2(std::clamp(r.x, 0.0f, 1.0f), std::clamp(r.y, 0.0f, 1.0f));
}

std::vector<Vec2> ProgressTimer::outline() const {
    std::vector<Vec2> pts;
    const float w = _contentSize.width, h = _contentSize.height;
    if (w <= 0 || h <= 0 || _percentage <= 0) return pts;
    const float alpha = _percentage / 100.0f;
    if (_type == Type::Bar) {
        // A rate of 0 makes the factor 1 (full extent); a rate of 1 makes it alpha. With width
        // 100, midpoint x 0.5, rate x 1 and 50 percent, fx is 0.5 and the bar spans x 25 to 75.
        const float fx = (1 - _barChangeRate.x) + _barChangeRate.x * alpha;
        const float fy = (1 - _barChangeRate.y) + _barChangeRate.y * alpha;
        const float x0 = (_midpoint.x - fx * _midpoint.x) * w,
                    x1 = (_midpoint.x + fx * (1 - _midpoint.x)) * w;
        const float y0 = (_midpoint.y - fy * _midpoint.y) * h,
                    y1 = (_midpoint.y + fy * (1 - _midpoint.y)) * h;
        return {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    }
    // Radial. Angles run from 12 o'clock in the direction of the sweep.
    const Vec2 c(_midpoint.x * w, _midpoint.y * h);
    const float side = _reverse ? -1.0f : 1.0f;
    const float sweep = alpha * 2 * kPi;
    auto dirOf = [side](float a) { return Vec2(side * std::sin(a), std::cos(a)); };
    // Where the ray from the centre at angle a leaves the box.
    auto edge = [&](float a) {
        Vec2 d = dirOf(a);
        // Takes the nearest box side lying in the ray's direction. Near-zero components are
        // skipped because dividing by them would blow up.
        float t = 1e30f;
        if (d.x > 1e-6f) t = std::min(t, (w - c.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
        if (d.y > 1e-6f) t = std::min(t, (h - c.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
        if (t > 1e29f) t = 0;
        return c + d * t;
    };
    auto angleOf = [&](Vec2 p) {
        float a = std::atan2(side * (p.x - c.x), p.y - c.y);
        if (a < 0) a += 2 * kPi;
        return a;
    };
    std::vector<std::pair<float, Vec2>> corners;
    for (Vec2 k : {Vec2(0, 0), Vec2(w, 0), Vec2(0, h), Vec2(w, h)}) {
        // A corner on the centre has no direction, so its angle would be meaningless.
        if (k.fuzzyEquals(c)) continue;
        float a = angleOf(k);
        // A corner straight above the centre starts the sweep rather than ending it.
        if (a > 2 * kPi - 1e-5f) a = 0;
        if (a > 1e-6f && a < sweep) corners.emplace_back(a, k);
    }
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pts.push_back(c);
    // In a 100 x 100 box with a central midpoint, 25 percent clockwise gives (50,50), (50,100),
    // (100,100), (100,50): the centre, the start, the one corner passed and the end. The corners
    // must be in angle order or the fan would fold over itself.
    pts.push_back(edge(0));
    for (const auto& k : corners) pts.push_back(k.second);
    pts.push_back(edge(sweep));
    return pts;
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || !_sprite || _displayedOpacity == 0) return;
    const std::vector<Vec2> pts = outline();
    // An empty outline also means a zero width or height, so this return keeps the divisions below
    // from dividing by zero.
    if (pts.size() < 3) return;
    const float w = _contentSize.width, h = _contentSize.height;
    const QuadUV uv = _sprite->textureCoords();
    const Color3B sc = _sprite->getDisplayedColor();
    const Color3B tint(static_cast<uint8_t>(sc.r * _displayedColor.r / 255),
                       static_cast<uint8_t>(sc.g * _displayedColor.g / 255),
                       static_cast<uint8_t>(sc.b * _displayedColor.b / 255));
    const uint8_t opacity = static_cast<uint8_t>(_sprite->getDisplayedOpacity() * _displayedOpacity / 255);
    const Color4B color = Renderer::premultiply(tint, opacity);
    std::vector<Vertex> verts;
    verts.reserve(pts.size());
    for (Vec2 p : pts) {
        const float sx = p.x / w, sy = p.y / h;
        const Vec2 bottom = Vec2::lerp(uv.bottomLeft, uv.bottomRight, sx);
        const Vec2 top = Vec2::lerp(uv.topLeft, uv.topRight, sx);
        const Vec2 t = Vec2::lerp(bottom, top, sy);
        verts.push_back(Vertex{p.x, p.y, color, t.x, t.y});
    }
    std::vector<uint16_t> idx;
    if (_type == Type::Bar) {
        idx = {0, 1, 2, 2, 1, 3};
    } else {
        // Each triangle joins the centre to two neighbouring rim points, so n points give n - 2
        // triangles.
        for (size_t i = 1; i + 1 < verts.size(); ++i) {
            idx.push_back(0);
            idx.push_back(static_cast<uint16_t>(i));
            idx.push_back(static_cast<uint16_t>(i + 1));
        }
    }
    renderer->drawTriangles(nodeToWorld, verts.data(), verts.size(), idx.data(), idx.size(),
                            _sprite->getTexture(), _sprite->getGLProgramState(), _sprite->getBlendFunc());
}

// ---- actions -----------------------------------------------------------------

RefPtr<ProgressFromTo> ProgressFromTo::create(float duration, float from, float to) {
    RefPtr<ProgressFromTo> a(new ProgressFromTo());
    a->initWithDuration(duration);
    a->_from = from;
    a->_to = to;
    return a;
}

void ProgressFromTo::update(float t) {
    // Any target other than a ProgressTimer is left alone.
    if (auto* p = dynamic_cast<ProgressTimer*>(_target)) p->setPercentage(_from + (_to - _from) * t);
}

RefPtr<ProgressTo> ProgressTo::create(float duration, float to) {
    RefPtr<ProgressTo> a(new ProgressTo());
    a->initWithDuration(duration);
    a->_to = to;
    return a;
}

void ProgressTo::startWithTarget(Node* target) {
    ProgressFromTo::startWithTarget(target);
    // The start value is read when the action starts, not when it is created, so changes made in
    // between are respected.
    if (auto* p = dynamic_cast<ProgressTimer*>(target)) _from = p->getPercentage();
}

}  // namespace engine
