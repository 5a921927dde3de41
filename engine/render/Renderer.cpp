#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
constexpr size_t kMaxBatchVertices = 65536;

Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}
}  // namespace

Renderer::Renderer() {
    _vertices.reserve(4096);
    _indices.reserve(6144);
}

Renderer::~Renderer() = default;

Color4B Renderer::premultiply(Color3B c, uint8_t a) {
    auto mul = [a](uint8_t v) { return static_cast<uint8_t>((v * a + 127) / 255); };
    return Color4B(mul(c.r), mul(c.g), mul(c.b), a);
}

void Renderer::setFramebufferSize(int width, int height) {
    _fbWidth = std::max(1, width);
    _fbHeight = std::max(1, height);
}

void Renderer::beginFrame() {
    if (_inFrame) endFrame();
    Size view(static_cast<float>(_fbWidth), static_cast<float>(_fbHeight));
    _vpX = _vpY = 0;
    _vpW = _fbWidth;
    _vpH = _fbHeight;
    if (_view) {
        view = _view->visible;
        // The viewport is in frame pixels; the framebuffer may have more (or
        // fewer) pixels than the frame.
        const Size frame = _view->frame;
        const Rect vp = _view->viewport;
        if (frame.width > 0 && frame.height > 0) {
            const float sx = _fbWidth / frame.width, sy = _fbHeight / frame.height;
            _vpX = static_cast<int>(std::lround(vp.getMinX() * sx));
            _vpY = static_cast<int>(std::lround(vp.getMinY() * sy));
            _vpW = std::clamp(static_cast<int>(std::lround(vp.getMaxX() * sx)) - _vpX, 1, _fbWidth);
            _vpH = std::clamp(static_cast<int>(std::lround(vp.getMaxY() * sy)) - _vpY, 1, _fbHeight);
        }
    }
    if (view.width <= 0 || view.height <= 0) view = Size(1, 1);
    _viewSize = view;
    // World (0..w, 0..h) to clip (-1..1) on both axes.
    _worldToClip = AffineTransform{2.0f / view.width, 0, 0, 2.0f / view.height, -1.0f, -1.0f};
    _stats = Stats{};
    _clips.clear();
    _vertices.clear();
    _indices.clear();
    _commands.clear();
    _held.clear();
    _haveFrame = false;
    _batchVertex = _batchIndex = 0;
    _pending = false;
    _inFrame = true;
    onBeginFrame(_clearColor);
    applyClip(false, 0, 0, 0, 0);
}

void Renderer::endFrame() {
    if (!_inFrame) return;
    flush();
    if (!_clips.empty()) {
        log::warn("render", "%zu clip rectangle(s) still pushed at the end of the frame", _clips.size());
        _clips.clear();
        recordClip();
    }
    playCommands();
    _inFrame = false;
    _haveFrame = true;
    _lastStats = _stats;
}

void Renderer::playCommands() {
    if (!_indices.empty()) upload(_vertices.data(), _vertices.size(), _indices.data(), _indices.size());
    for (const Command& c : _commands) {
        if (c.isClip) {
            applyClip(c.clipOn, c.x, c.y, c.w, c.h);
            continue;
        }
        Batch b;
        b.vertices = _vertices.data() + c.firstVertex;
        b.vertexCount = c.vertexCount;
        b.indices = _indices.data() + c.firstIndex;
        b.indexCount = c.indexCount;
        b.firstVertex = c.firstVertex;
        b.firstIndex = c.firstIndex;
        b.texture = c.texture;
        b.state = c.state;
        b.blend = c.blend;
        submit(b);
    }
    onEndFrame();
}

bool Renderer::replayLastFrame() {
    if (_inFrame || !_haveFrame) return false;
    onBeginFrame(_clearColor);
    applyClip(false, 0, 0, 0, 0);
    playCommands();
    return true;
}

uint16_t Renderer::prepare(Texture* texture, GLProgramState* state, BlendFunc blend, size_t vertexCount,
                           bool opaqueColor) {
    // A picture with no see-through pixel, drawn at full opacity with the
    // normal blend and the plain program, covers what is under it: blending
    // it gives exactly its own colour, so it is drawn with blending off.
    // Such a draw joins an open batch of the same texture either way (the
    // blended batch stays blended), so batches are cut where they were.
    bool covers = false;
    if (opaqueColor && blend == BlendFunc::alphaPremultiplied() && state == GLProgramState::getDefault()) {
        const Texture* t = texture ? texture : Texture::white();
        covers = t->isOpaque();
    }
    if (_pending && texture == _texture && state == _state &&
        _vertices.size() - _batchVertex + vertexCount <= kMaxBatchVertices) {
        if (covers && (_blend == BlendFunc::alphaPremultiplied() || _blend == BlendFunc::disabled()))
            return static_cast<uint16_t>(_vertices.size() - _batchVertex);
        if (_opaqueBatch && blend == BlendFunc::alphaPremultiplied()) {
            // A see-through draw of the same picture: the batch blends again.
            _blend = blend;
            _opaqueBatch = false;
            return static_cast<uint16_t>(_vertices.size() - _batchVertex);
        }
    }
    if (covers) blend = BlendFunc::disabled();
    if (_pending && (texture != _texture || state != _state || !(blend == _blend) ||
                     _vertices.size() - _batchVertex + vertexCount > kMaxBatchVertices))
        flush();
    if (!_pending) {
        _batchVertex = _vertices.size();
        _batchIndex = _indices.size();
        _texture = texture;
        _state = state;
        _blend = blend;
        _opaqueBatch = covers;
        _pending = true;
    } else if (!covers) {
        _opaqueBatch = false;
    }
    return static_cast<uint16_t>(_vertices.size() - _batchVertex);
}

void Renderer::flush() {
    if (!_pending) return;
    _pending = false;
    if (_indices.size() == _batchIndex) {
        _vertices.resize(_batchVertex);
        return;
    }
    Command c;
    c.firstVertex = _batchVertex;
    c.vertexCount = _vertices.size() - _batchVertex;
    c.firstIndex = _batchIndex;
    c.indexCount = _indices.size() - _batchIndex;
    c.texture = _texture;
    c.state = _state;
    c.blend = _blend;
    _commands.push_back(c);
    if (_texture && (_held.empty() || _held.back().get() != _texture)) _held.emplace_back(_texture);
    ++_stats.drawCalls;
}

void Renderer::drawColorRect(const AffineTransform& nodeToWorld, Size size, Color4B color) {
    if (color.a == 0 || size.width == 0 || size.height == 0) return;
    drawQuad(nodeToWorld, Rect(0, 0, size.width, size.height), QuadUV{}, premultiply(color), nullptr, nullptr,
             BlendFunc::alphaPremultiplied());
}

namespace {
inline void pushQuadIndices(std::vector<uint16_t>& out, uint16_t base) {
    const uint16_t idx[6] = {base,
                             static_cast<uint16_t>(base + 1),
                             static_cast<uint16_t>(base + 2),
                             static_cast<uint16_t>(base + 2),
                             static_cast<uint16_t>(base + 1),
                             static_cast<uint16_t>(base + 3)};
    out.insert(out.end(), idx, idx + 6);
}
}  // namespace

void Renderer::drawQuad(const AffineTransform& nodeToWorld, const Rect& r, const QuadUV& uv, Color4B color,
                        Texture* texture, GLProgramState* state, BlendFunc blend) {
    if (!_inFrame) return;
    if (!state) state = GLProgramState::getDefault();
    const uint16_t base = prepare(texture, state, blend, 4, color.a == 255);
    const AffineTransform m = _worldToClip * nodeToWorld;
    auto put = [&](float x, float y, Vec2 t) {
        Vertex v;
        v.x = m.a * x + m.c * y + m.tx;
        v.y = m.b * x + m.d * y + m.ty;
        v.color = color;
        v.u = t.x;
        v.v = t.y;
        _vertices.push_back(v);
    };
    put(r.getMinX(), r.getMinY(), uv.bottomLeft);
    put(r.getMaxX(), r.getMinY(), uv.bottomRight);
    put(r.getMinX(), r.getMaxY(), uv.topLeft);
    put(r.getMaxX(), r.getMaxY(), uv.topRight);
    pushQuadIndices(_indices, base);
    ++_stats.quads;
    _stats.triangles += 2;
}

void Renderer::drawQuads(const AffineTransform& nodeToWorld, const Vertex* vertices, size_t count,
                         Texture* texture, GLProgramState* state, BlendFunc blend) {
    if (!_inFrame || count == 0) return;
    if (!state) state = GLProgramState::getDefault();
    const AffineTransform m = _worldToClip * nodeToWorld;
    const size_t perBatch = kMaxBatchVertices / 4;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, perBatch);
        bool opaqueColor = true;
        for (size_t k = done * 4; k < (done + n) * 4 && opaqueColor; ++k)
            opaqueColor = vertices[k].color.a == 255;
        uint16_t base = prepare(texture, state, blend, n * 4, opaqueColor);
        for (size_t q = 0; q < n; ++q, base = static_cast<uint16_t>(base + 4)) {
            for (int k = 0; k < 4; ++k) {
                Vertex v = vertices[(done + q) * 4 + k];
                const float x = v.x, y = v.y;
                v.x = m.a * x + m.c * y + m.tx;
                v.y = m.b * x + m.d * y + m.ty;
                _vertices.push_back(v);
            }
            pushQuadIndices(_indices, base);
        }
        done += n;
        _stats.quads += static_cast<int>(n);
        _stats.triangles += static_cast<int>(n * 2);
    }
}

void Renderer::drawTriangles(const AffineTransform& nodeToWorld, const Vertex* vertices, size_t vertexCount,
                             const uint16_t* indices, size_t indexCount, Texture* texture,
                             GLProgramState* state, BlendFunc blend) {
    if (!_inFrame || vertexCount == 0 || indexCount < 3) return;
    if (vertexCount > kMaxBatchVertices) {
        log::warn("render", "drawTriangles: %zu vertices is more than one draw can take", vertexCount);
        return;
    }
    if (!state) state = GLProgramState::getDefault();
    bool opaqueColor = true;
    for (size_t i = 0; i < vertexCount && opaqueColor; ++i) opaqueColor = vertices[i].color.a == 255;
    const uint16_t base = prepare(texture, state, blend, vertexCount, opaqueColor);
    const AffineTransform m = _worldToClip * nodeToWorld;
    for (size_t i = 0; i < vertexCount; ++i) {
        Vertex v = vertices[i];
        const float x = v.x, y = v.y;
        v.x = m.a * x + m.c * y + m.tx;
        v.y = m.b * x + m.d * y + m.ty;
        _vertices.push_back(v);
    }
    const size_t usable = indexCount - indexCount % 3;
    for (size_t i = 0; i < usable; ++i) {
        uint16_t k = indices[i];
        if (k >= vertexCount) k = 0;
        _indices.push_back(static_cast<uint16_t>(base + k));
    }
    _stats.triangles += static_cast<int>(usable / 3);
}

// ---- clipping ----------------------------------------------------------------

void Renderer::pushClipRect(const Rect& worldRect) {
    Rect r = worldRect;
    if (!_clips.empty()) r = intersect(_clips.back(), r);
    flush();
    _clips.push_back(r);
    recordClip();
}

void Renderer::popClipRect() {
    if (_clips.empty()) {
        log::warn("render", "popClipRect without a matching push");
        return;
    }
    flush();
    _clips.pop_back();
    recordClip();
}

bool Renderer::currentClipRect(Rect* out) const {
    if (_clips.empty()) return false;
    if (out) *out = _clips.back();
    return true;
}

void Renderer::recordClip() {
    if (!_inFrame) return;
    Command c;
    c.isClip = true;
    if (!_clips.empty()) {
        c.clipOn = true;
        worldRectToPixels(_clips.back(), &c.x, &c.y, &c.w, &c.h);
    }
    _commands.push_back(c);
}

void Renderer::worldRectToPixels(const Rect& world, int* x, int* y, int* w, int* h) const {
    const float sx = _vpW / _viewSize.width, sy = _vpH / _viewSize.height;
    // Round to the nearest pixel edge: a rectangle that meets a neighbour
    // shares its edge pixel-exactly.
    int x0 = _vpX + static_cast<int>(std::lround(world.getMinX() * sx));
    int y0 = _vpY + static_cast<int>(std::lround(world.getMinY() * sy));
    int x1 = _vpX + static_cast<int>(std::lround(world.getMaxX() * sx));
    int y1 = _vpY + static_cast<int>(std::lround(world.getMaxY() * sy));
    *x = x0;
    *y = y0;
    *w = std::max(0, x1 - x0);
    *h = std::max(0, y1 - y0);
}

}  // namespace engine
