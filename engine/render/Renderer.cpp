/*
 * Records a frame's draws and plays them at its end, redrawing just the changed parts when it can.
 * Between beginFrame and endFrame, draws are moved to clip space on the CPU and appended to shared
 * vertex and index arrays; prepare and flush group them into batches, which join clip changes in
 * one ordered command list. Alongside, recordItem notes each draw with its pixel bounds. endFrame
 * compares those items with the last frame's and plays the commands for the whole framebuffer or
 * once per damaged rectangle. The arrays and commands stay until the next beginFrame, so the frame
 * can be replayed.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
// Indices are 16-bit and count from the start of their batch, so a batch can address vertices 0 to
// 65535.
constexpr size_t kMaxBatchVertices = 65536;

// Rectangles that do not meet give zero width or height, not a negative size, so a nested clip
// that misses its parent shows nothing.
Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

using PixelRect = Renderer::PixelRect;

// Touching edges do not count as overlap: x 0..10 and 10..20 give the empty rectangle.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty rectangle is ignored, position included, so bounds can be gathered starting from
// PixelRect{} without pulling in the corner at 0,0.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool overlaps(const PixelRect& a, const PixelRect& b) { return !intersect(a, b).empty(); }

// Adds `r` to a short list of rectangles: one that overlaps another, or
// costs no more pixels joined with it than apart, is joined; past `limit`
// rectangles, the pair whose union adds the fewest pixels is joined.
void addDamage(std::vector<PixelRect>& list, PixelRect r, size_t limit) {
    // Two 10x10 squares side by side unite to 200 pixels, no more than apart, and are joined. With
    // a one-pixel gap the union is 21x10 = 210, so they stay separate.
    if (r.empty()) return;
    for (size_t k = 0; k < list.size();) {
        const PixelRect u = unite(list[k], r);
        if (overlaps(list[k], r) || u.area() <= list[k].area() + r.area()) {
            r = u;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
            // The grown rectangle may now reach entries already passed, so the scan starts over.
            // It ends because a join shortens the list by one.
            k = 0;
        } else {
            ++k;
        }
    }
    list.push_back(r);
    if (list.size() <= limit) return;
    size_t bestA = 0, bestB = 1;
    // -1 marks that no pair has been measured. Real growth is positive, as pairs that cost nothing
    // to join were joined above.
    long bestGrowth = -1;
    for (size_t a = 0; a < list.size(); ++a)
        for (size_t b = a + 1; b < list.size(); ++b) {
            const long growth = unite(list[a], list[b]).area() - list[a].area() - list[b].area();
            if (bestGrowth < 0 || growth < bestGrowth) bestGrowth = growth, bestA = a, bestB = b;
        }
    const PixelRect joined = unite(list[bestA], list[bestB]);
    // The later index goes first; erasing bestA before it would shift bestB.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bestB));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bestA));
    // Added anew because the union may overlap other entries. The list is now two shorter, so this
    // call ends within the limit.
    addDamage(list, joined, limit);
}
}  // namespace

Renderer::Renderer() {
    // Room for 1024 quads, at 4 vertices and 6 indices each, before the arrays have to grow.
    _vertices.reserve(4096);
    _indices.reserve(6144);
}

Renderer::~Renderer() = default;

Color4B Renderer::premultiply(Color3B c, uint8_t a) {
    // Adding 127 rounds to the nearest value: 201 at alpha 128 is 25728 / 255 = 100.9 and gives
    // 101, where plain division would give 100. Alpha 255 leaves the channel as it was.
    auto mul = [a](uint8_t v) { return static_cast<uint8_t>((v * a + 127) / 255); };
    return Color4B(mul(c.r), mul(c.g), mul(c.b), a);
}

void Renderer::setFramebufferSize(int width, int height) {
    // At least one pixel, so the scales and viewport worked out from these sizes stay above zero.
    _fbWidth = std::max(1, width);
    _fbHeight = std::max(1, height);
}

void Renderer::beginFrame() {
    // A frame left open is finished and shown first, so its draws do not leak into the new one.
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
            // Both edges are rounded and the size is their difference. With a 1000-wide frame on
            // 1500 pixels, a viewport from 101 to 899 becomes 152 to 1349, a width of 1197.
            _vpX = static_cast<int>(std::lround(vp.getMinX() * sx));
            _vpY = static_cast<int>(std::lround(vp.getMinY() * sy));
            _vpW = std::clamp(static_cast<int>(std::lround(vp.getMaxX() * sx)) - _vpX, 1, _fbWidth);
            _vpH = std::clamp(static_cast<int>(std::lround(vp.getMaxY() * sy)) - _vpY, 1, _fbHeight);
        }
    }
    // The world-to-clip scale below and worldRectToPixels divide by this size.
    if (view.width <= 0 || view.height <= 0) view = Size(1, 1);
    _viewSize = view;
    // World (0..w, 0..h) to clip (-1..1) on both axes.
    _worldToClip = AffineTransform{2.0f / view.width, 0, 0, 2.0f / view.height, -1.0f, -1.0f};
    _stats = Stats{};
    _clips.clear();
    _clipOn = false;
    // The last frame's draws stay for the comparison at endFrame.
    std::swap(_vertices, _lastVertices);
    // Swapping and then clearing reuses the memory of the frame before last, so a steady scene
    // soon stops allocating.
    std::swap(_indices, _lastIndices);
    std::swap(_items, _lastItems);
    _vertices.clear();
    _indices.clear();
    _items.clear();
    _commands.clear();
    // Textures of the last frame are let go here, not at endFrame, because replayLastFrame may
    // still draw with them. The old items need no texture, as they keep revision numbers.
    _held.clear();
    _haveFrame = false;
    _batchVertex = _batchIndex = 0;
    _pending = false;
    _inFrame = true;
}

void Renderer::setPartialRedraw(bool on) {
    _partial = on;
    // The next frame is drawn whole, whichever way the switch goes, so later comparisons start
    // from a complete picture.
    _invalidated = true;
}

void Renderer::endFrame() {
    if (!_inFrame) return;
    // The open batch must become a command before the items are compared and the commands played.
    flush();
    if (!_clips.empty()) {
        log::warn("render", "%zu clip rectangle(s) still pushed at the end of the frame", _clips.size());
        _clips.clear();
        recordClip();
    }
    const PixelRect view = viewportRect();
    // Repainting parts relies on the rest of the last picture still being right. A new viewport,
    // framebuffer size or clear colour changes pixels that no item accounts for, so these force a
    // full redraw.
    bool whole = !_partial || _invalidated || !(view == _lastViewport) || _fbWidth != _lastFbWidth ||
                 _fbHeight != _lastFbHeight || _clearColor.r != _lastClearColor.r ||
                 _clearColor.g != _lastClearColor.g || _clearColor.b != _lastClearColor.b ||
                 _clearColor.a != _lastClearColor.a;
    _damage.clear();
    // False means the damage covers too much to be worth splitting; the list gathered so far is
    // then replaced by the whole framebuffer.
    if (!whole) whole = !findDamage(&_damage);
    if (whole) {
        _damage.assign(1, PixelRect{0, 0, _fbWidth, _fbHeight});
        playCommands();
        _stats.fullRedraw = true;
    } else if (!_damage.empty()) {
        if (!_indices.empty()) upload(_vertices.data(), _vertices.size(), _indices.data(), _indices.size());
        for (const PixelRect& area : _damage) playArea(area);
        onEndFrame();
    }
    for (const PixelRect& area : _damage) _stats.redrawPixels += area.area();
    _stats.redrawRects = static_cast<int>(_damage.size());
    _invalidated = false;
    _lastViewport = view;
    _lastFbWidth = _fbWidth;
    _lastFbHeight = _fbHeight;
    _lastClearColor = _clearColor;
    _inFrame = false;
    _haveFrame = true;
    _lastStats = _stats;
}

// `a` must come from the last frame and `b` from this one, as their offsets point into different
// arrays. The counts are compared first, so the byte comparison stays inside both ranges.
bool Renderer::sameItem(const Item& a, const Item& b) const {
    if (a.changesAlone || b.changesAlone || a.vertexCount != b.vertexCount || a.indexCount != b.indexCount ||
        a.texture != b.texture || a.state != b.state || !(a.blend == b.blend) || a.clipOn != b.clipOn ||
        !(a.bounds == b.bounds) || (a.clipOn && !(a.clip == b.clip)))
        return false;
    if (std::memcmp(_lastVertices.data() + a.firstVertex, _vertices.data() + b.firstVertex,
                    a.vertexCount * sizeof(Vertex)) != 0)
        return false;
    const uint16_t* ia = _lastIndices.data() + a.firstIndex;
    const uint16_t* ib = _indices.data() + b.firstIndex;
    // The same draw may sit elsewhere in its batch: 4, 5, 6 with base 4 equals 0, 1, 2 with base
    // 0.
    for (size_t k = 0; k < a.indexCount; ++k)
        if (ia[k] - a.indexBase != ib[k] - b.indexBase) return false;
    return true;
}

bool Renderer::findDamage(std::vector<PixelRect>* out) const {
    // Any matching of the two lists that keeps their order will do: the
    // pixels outside every unmatched item are covered by matched ones alone,
    // in the same order. Equal runs at both ends first, then a short
    // look-ahead for inserted or removed draws.
    constexpr size_t kLookAhead = 4;
    const size_t oldCount = _lastItems.size(), newCount = _items.size();
    size_t i = 0, j = 0;
    while (i < oldCount && j < newCount && sameItem(_lastItems[i], _items[j])) ++i, ++j;
    size_t oldEnd = oldCount, newEnd = newCount;
    // Stopping at i and j keeps a draw from being matched from both ends. For old A B C and new A
    // X B C, the front matches A, the back C and B, and X alone is left as damage.
    while (oldEnd > i && newEnd > j && sameItem(_lastItems[oldEnd - 1], _items[newEnd - 1]))
        --oldEnd, --newEnd;
    const auto damage = [&](const Item& item) { addDamage(*out, item.bounds, kMaxDamageRects); };
    while (i < oldEnd && j < newEnd) {
        if (sameItem(_lastItems[i], _items[j])) {
            ++i, ++j;
            continue;
        }
        // The nearest match wins; at equal distance a removed draw is tried before an inserted
        // one. Skipped draws are damage, and the next turn of the loop pairs the two that matched.
        size_t skipOld = 0, skipNew = 0;
        for (size_t k = 1; k <= kLookAhead && !skipOld && !skipNew; ++k) {
            if (i + k < oldEnd && sameItem(_lastItems[i + k], _items[j]))
                skipOld = k;
            else if (j + k < newEnd && sameItem(_lastItems[i], _items[j + k]))
                skipNew = k;
        }
        if (skipOld || skipNew) {
            for (size_t k = 0; k < skipOld; ++k) damage(_lastItems[i++]);
            for (size_t k = 0; k < skipNew; ++k) damage(_items[j++]);
        } else {
            // With no match nearby the draw is taken as changed in place. A moved sprite thus
            // damages both the spot it left and the one it now covers.
            damage(_lastItems[i++]);
            damage(_items[j++]);
        }
    }
    for (; i < oldEnd; ++i) damage(_lastItems[i]);
    for (; j < newEnd; ++j) damage(_items[j]);
    long area = 0;
    // addDamage joins rectangles that overlap, so no pixel is counted twice. Identical frames give
    // an area of 0 and return true with an empty list.
    for (const PixelRect& r : *out) area += r.area();
    const PixelRect view = viewportRect();
    return static_cast<double>(area) <= kFullRedrawShare * static_cast<double>(view.area());
}

void Renderer::playArea(const PixelRect& area) {
    onBeginArea(_clearColor, area);
    for (const Command& c : _commands) {
        if (c.isClip) {
            // Clip commands are narrowed to the area, and switching the clip off means the area
            // itself, so nothing paints outside it. A clip that misses the area becomes an empty
            // box with clipping still on.
            const PixelRect r = c.clipOn ? intersect(PixelRect{c.x, c.y, c.w, c.h}, area) : area;
            applyClip(true, r.x, r.y, r.w, r.h);
            continue;
        }
        // The batch's bounds hold those of its draws, so a batch that misses the area has nothing
        // to show there.
        if (!overlaps(c.bounds, area)) continue;
        submit(batchOf(c));
    }
}

// The pointers reach into the frame's arrays and go stale once these grow or are swapped, so a
// Batch is for immediate use. The offsets fit the arrays as uploaded whole.
Renderer::Batch Renderer::batchOf(const Command& c) const {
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
    return b;
}

void Renderer::playCommands() {
    onBeginFrame(_clearColor);
    // Clears whatever clip the previous playback left, since a frame without clip commands would
    // otherwise inherit it.
    applyClip(false, 0, 0, 0, 0);
    if (!_indices.empty()) upload(_vertices.data(), _vertices.size(), _indices.data(), _indices.size());
    for (const Command& c : _commands) {
        if (c.isClip) {
            applyClip(c.clipOn, c.x, c.y, c.w, c.h);
            continue;
        }
        submit(batchOf(c));
    }
    onEndFrame();
}

bool Renderer::replayLastFrame() {
    // While a frame is being recorded the arrays hold part of the new one, and before the first
    // endFrame there is nothing to repeat.
    if (_inFrame || !_haveFrame) return false;
    playCommands();
    return true;
}

// Makes room in the open batch or starts a new one, and returns the index of the draw's first
// vertex within the batch. Callers must read the array sizes after this call, because the flush
// inside can shrink the vertex array.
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
        // An opaque draw looks the same with blending on or off, so it fits either kind of batch
        // and leaves its blend alone.
        if (covers && (_blend == BlendFunc::alphaPremultiplied() || _blend == BlendFunc::disabled()))
            return static_cast<uint16_t>(_vertices.size() - _batchVertex);
        // _opaqueBatch means blending is off merely because the draws so far cover what is under
        // them, so turning it on does not alter how they look.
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
        _batchBounds = PixelRect{};
        _pending = true;
    } else if (!covers) {
        // Reached when a draw that asked for no blending itself joins a batch of covering draws.
        // From then on a see-through draw must not switch blending on, so it starts a batch of its
        // own.
        _opaqueBatch = false;
    }
    return static_cast<uint16_t>(_vertices.size() - _batchVertex);
}

void Renderer::flush() {
    if (!_pending) return;
    _pending = false;
    // A batch that got no indices draws nothing, so its vertices are dropped and no command is
    // made.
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
    c.bounds = _batchBounds;
    _commands.push_back(c);
    // Keeps the texture until the next beginFrame. Comparing with the last entry avoids repeats
    // for neighbouring batches of one texture; a null texture needs no holding.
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
    // Corners come as bottom left, bottom right, top left, top right. Triangles 0 1 2 and 2 1 3
    // share the diagonal and wind the same way.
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
    const size_t firstVertex = _vertices.size(), firstIndex = _indices.size();
    // The node's transform applies first, then the world-to-clip one; one combined matrix saves a
    // step per vertex.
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
    recordItem(firstVertex, firstIndex, base, texture, state, blend);
    ++_stats.quads;
    _stats.triangles += 2;
}

void Renderer::drawQuads(const AffineTransform& nodeToWorld, const Vertex* vertices, size_t count,
                         Texture* texture, GLProgramState* state, BlendFunc blend) {
    if (!_inFrame || count == 0) return;
    if (!state) state = GLProgramState::getDefault();
    const AffineTransform m = _worldToClip * nodeToWorld;
    // 16384 quads fill a batch: 40000 quads are split into 16384, 16384 and 7232, each run with
    // its own item and its own opacity check.
    const size_t perBatch = kMaxBatchVertices / 4;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, perBatch);
        bool opaqueColor = true;
        for (size_t k = done * 4; k < (done + n) * 4 && opaqueColor; ++k)
            opaqueColor = vertices[k].color.a == 255;
        uint16_t base = prepare(texture, state, blend, n * 4, opaqueColor);
        // `base` moves on by 4 per quad, while recordItem needs the value the run began with. In a
        // full batch the last step wraps from 65532 to 0, which goes unused.
        const uint16_t firstBase = base;
        const size_t firstVertex = _vertices.size(), firstIndex = _indices.size();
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
        recordItem(firstVertex, firstIndex, firstBase, texture, state, blend);
        done += n;
        _stats.quads += static_cast<int>(n);
        _stats.triangles += static_cast<int>(n * 2);
    }
}

void Renderer::drawTriangles(const AffineTransform& nodeToWorld, const Vertex* vertices, size_t vertexCount,
                             const uint16_t* indices, size_t indexCount, Texture* texture,
                             GLProgramState* state, BlendFunc blend) {
    if (!_inFrame || vertexCount == 0 || indexCount < 3) return;
    // Unlike quads, a mesh is not split, because a triangle may refer to vertices anywhere in the
    // array.
    if (vertexCount > kMaxBatchVertices) {
        log::warn("render", "drawTriangles: %zu vertices is more than one draw can take", vertexCount);
        return;
    }
    if (!state) state = GLProgramState::getDefault();
    bool opaqueColor = true;
    for (size_t i = 0; i < vertexCount && opaqueColor; ++i) opaqueColor = vertices[i].color.a == 255;
    const uint16_t base = prepare(texture, state, blend, vertexCount, opaqueColor);
    const size_t firstVertex = _vertices.size(), firstIndex = _indices.size();
    const AffineTransform m = _worldToClip * nodeToWorld;
    for (size_t i = 0; i < vertexCount; ++i) {
        Vertex v = vertices[i];
        const float x = v.x, y = v.y;
        v.x = m.a * x + m.c * y + m.tx;
        v.y = m.b * x + m.d * y + m.ty;
        _vertices.push_back(v);
    }
    // Leftover indices that make no full triangle are dropped: 8 become 6.
    const size_t usable = indexCount - indexCount % 3;
    for (size_t i = 0; i < usable; ++i) {
        uint16_t k = indices[i];
        // A bad index falls back to the draw's first vertex, which keeps it from reaching another
        // draw's vertices.
        if (k >= vertexCount) k = 0;
        _indices.push_back(static_cast<uint16_t>(base + k));
    }
    recordItem(firstVertex, firstIndex, base, texture, state, blend);
    _stats.triangles += static_cast<int>(usable / 3);
}

// Must run after the draw's vertices and indices are appended, since it counts them from the array
// ends. Items are kept per draw even when several share a batch, so one moving sprite does not
// damage the rest of its batch.
void Renderer::recordItem(size_t firstVertex, size_t firstIndex, uint16_t indexBase, Texture* texture,
                          GLProgramState* state, BlendFunc blend) {
    Item item;
    item.firstVertex = firstVertex;
    item.vertexCount = _vertices.size() - firstVertex;
    item.firstIndex = firstIndex;
    item.indexCount = _indices.size() - firstIndex;
    item.indexBase = indexBase;
    item.texture = (texture ? texture : Texture::white())->revision();
    item.state = state->revision();
    // A program that reads the clock can give new pixels from identical input, so sameItem treats
    // such a draw as changed.
    item.changesAlone = state->getGLProgram() && state->getGLProgram()->readsClock();
    item.blend = blend;
    item.clipOn = _clipOn;
    item.clip = _clipPixels;
    // The pixels it can touch: its vertices' box (clip space to pixels),
    // grown by a pixel for rounding, inside the viewport and the clip.
    const PixelRect view = viewportRect();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool finite = true;
    for (size_t k = firstVertex; k < _vertices.size(); ++k) {
        const Vertex& v = _vertices[k];
        // A NaN or infinite position gives no usable box, so the draw is taken to touch the whole
        // viewport.
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
            finite = false;
            break;
        }
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    PixelRect bounds = view;
    if (finite && item.vertexCount > 0) {
        const auto px = [&](float c, int origin, int size) {
            const float p = origin + (c + 1.0f) * 0.5f * static_cast<float>(size);
            // Clamped while still a float, as converting a value beyond int's range is undefined.
            // The margin of 2 exceeds the one-pixel growth below, so a draw wholly off one side
            // ends up with empty bounds.
            return std::clamp(p, static_cast<float>(origin - 2), static_cast<float>(origin + size + 2));
        };
        // In a viewport starting at 0, a box from 10.4 to 20.2 becomes 9 to 22: rounded outwards,
        // then one pixel more.
        const int bx0 = static_cast<int>(std::floor(px(x0, view.x, view.w))) - 1;
        const int by0 = static_cast<int>(std::floor(px(y0, view.y, view.h))) - 1;
        const int bx1 = static_cast<int>(std::ceil(px(x1, view.x, view.w))) + 1;
        const int by1 = static_cast<int>(std::ceil(px(y1, view.y, view.h))) + 1;
        bounds = intersect(PixelRect{bx0, by0, bx1 - bx0, by1 - by0}, view);
    }
    if (_clipOn) bounds = intersect(bounds, _clipPixels);
    item.bounds = bounds;
    _batchBounds = unite(_batchBounds, bounds);
    _items.push_back(item);
}

// ---- clipping ----------------------------------------------------------------

void Renderer::pushClipRect(const Rect& worldRect) {
    Rect r = worldRect;
    // The stack holds rectangles already cut to their parents, so its top alone is the clip in
    // force and a pop restores the outer one.
    if (!_clips.empty()) r = intersect(_clips.back(), r);
    // Draws batched so far belong to the old clip, so their command must precede the clip change.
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
    // `out` is left untouched when no clip is set, so callers have to look at the result.
    if (_clips.empty()) return false;
    if (out) *out = _clips.back();
    return true;
}

void Renderer::recordClip() {
    // Outside a frame just the stack changes, and the next beginFrame empties it.
    if (!_inFrame) return;
    Command c;
    c.isClip = true;
    if (!_clips.empty()) {
        c.clipOn = true;
        worldRectToPixels(_clips.back(), &c.x, &c.y, &c.w, &c.h);
    }
    _clipOn = c.clipOn;
    // Kept in pixels so that recordItem can trim the bounds of later draws with the same rounded
    // box that playback uses.
    _clipPixels = PixelRect{c.x, c.y, c.w, c.h};
    _commands.push_back(c);
}

void Renderer::worldRectToPixels(const Rect& world, int* x, int* y, int* w, int* h) const {
    // Pixels per world unit: a view 480 wide on a 1920-pixel viewport gives 4. beginFrame keeps
    // the view size above zero.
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
