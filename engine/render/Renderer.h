#pragma once
// The drawing interface the scene graph talks to. The frame loop calls
// beginFrame, visits the running scene, then endFrame.
//
// Nodes hand the renderer textured triangles in their own space together with
// their node-to-world transform; the renderer transforms them on the CPU into
// clip space (the vertex shader has no matrix) and gathers consecutive draws
// that share texture, program state and blending into one draw call.
//
// Alpha: every texture is premultiplied when it is uploaded (the files are
// straight alpha), so vertex colours are premultiplied too (see premultiply())
// and the normal blend is (ONE, ONE_MINUS_SRC_ALPHA).
//
// The view: world coordinates are design units; the rectangle from (0, 0) to
// the visible size of the last setView fills its viewport of the
// framebuffer. The director hands the view in before each frame; the
// renderer asks nobody for it.
//
// Redrawing only what changed (setPartialRedraw): every draw handed in is
// kept as an item (its vertices, texture and program state with their
// revisions, blend and clip) together with the pixels it can touch. At
// endFrame the items are matched in order against the last frame's; the
// pixels of every item without a match, old or new, are the frame's damage.
// No damage: nothing is drawn at all (lastFrameDrew() is false and the
// framebuffer still holds the last frame). Small damage: each damaged
// rectangle is cleared and every batch that reaches into it drawn again,
// scissored to it, over the retained picture. Any other pixel is covered by
// the same draws in the same order as in the last frame, so the picture is
// the one a full redraw gives, byte for byte. A frame whose damage is large,
// the first one, and the one after invalidate() (a new framebuffer, a
// changed view or clear colour) are drawn whole.
//
// This base class does the batching and counts; it draws nothing itself. The
// GL renderer (internal/GLRenderer.h, made by Display) puts the batches on screen; a
// test may subclass it to look at the batches without GL.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class GLProgramState;
class Texture;

// Blend factors; the values are the OpenGL ones, so property lists that store
// them (particle files) can be used as they are.
namespace blend {
constexpr uint32_t Zero = 0;
constexpr uint32_t One = 1;
constexpr uint32_t SrcColor = 0x0300;
constexpr uint32_t OneMinusSrcColor = 0x0301;
constexpr uint32_t SrcAlpha = 0x0302;
constexpr uint32_t OneMinusSrcAlpha = 0x0303;
constexpr uint32_t DstAlpha = 0x0304;
constexpr uint32_t OneMinusDstAlpha = 0x0305;
constexpr uint32_t DstColor = 0x0306;
constexpr uint32_t OneMinusDstColor = 0x0307;
}  // namespace blend

struct BlendFunc {
    uint32_t src = blend::One;
    uint32_t dst = blend::OneMinusSrcAlpha;
    constexpr bool operator==(const BlendFunc&) const = default;

    // Normal blending of premultiplied colours (the default everywhere).
    static constexpr BlendFunc alphaPremultiplied() { return {blend::One, blend::OneMinusSrcAlpha}; }
    // Additive (glow, sparks) for premultiplied colours.
    static constexpr BlendFunc additive() { return {blend::One, blend::One}; }
    // Overwrites the destination.
    static constexpr BlendFunc disabled() { return {blend::One, blend::Zero}; }
};

// One vertex: position (node space when handed in), premultiplied colour,
// texture coordinates (0..1, v down from the top row of the picture).
struct Vertex {
    float x = 0, y = 0;
    Color4B color;
    float u = 0, v = 0;
};

// Texture coordinates of a quad's four corners.
struct QuadUV {
    Vec2 bottomLeft{0, 1}, bottomRight{1, 1}, topLeft{0, 0}, topRight{1, 0};
};

class Renderer {
public:
    struct Stats {
        int drawCalls = 0;
        int quads = 0;      // quads handed in (sprites, colour rectangles, particles)
        int triangles = 0;  // triangles drawn, quads included
        // What endFrame put on screen: 0 (no change), the damaged rectangles
        // (partial), or the whole framebuffer; and their area in pixels.
        int redrawRects = 0;
        long redrawPixels = 0;
        bool fullRedraw = false;
    };
    // A rectangle of framebuffer pixels, origin lower left.
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
        bool empty() const { return w <= 0 || h <= 0; }
        long area() const { return empty() ? 0 : static_cast<long>(w) * h; }
        bool operator==(const PixelRect&) const = default;
    };

    Renderer();
    virtual ~Renderer();

    // What the frames show: the world rectangle from (0, 0) to `visible`
    // (design units) drawn into `viewport` of a frame of `frame` pixels (the
    // framebuffer may have more or fewer pixels than the frame). Until one is
    // set, the world is the framebuffer's own size in units, all of it shown.
    struct View {
        Size visible;
        Size frame;
        Rect viewport;
    };
    void setView(const View& view) { _view = view; }

    // Starts a frame with the view last set: clears, resets the counts.
    void beginFrame();
    // Draws what is left and closes the frame; stats() then describes it.
    void endFrame();
    bool inFrame() const { return _inFrame; }

    // On: frames redraw only what changed (see above). Off (the default
    // here; the GL renderer turns it on unless TRIHOP_FULL_REDRAW=1 is in
    // the environment): every frame is drawn whole.
    void setPartialRedraw(bool on);
    bool partialRedraw() const { return _partial; }
    // The next frame is drawn whole (the framebuffer's pixels were lost).
    void invalidate() { _invalidated = true; }
    // False when the last frame changed nothing and drew nothing (a window
    // need not be swapped).
    bool lastFrameDrew() const { return _lastStats.redrawRects > 0; }
    // At most this many damaged rectangles are drawn apart; more are merged.
    static constexpr int kMaxDamageRects = 4;
    // Damage over this share of the view is drawn as a full frame.
    static constexpr float kFullRedrawShare = 0.5f;

    void setClearColor(Color4F color) { _clearColor = color; }
    Color4F getClearColor() const { return _clearColor; }

    // A solid rectangle of `size` at the node's origin, under `nodeToWorld`.
    // `color` is straight (not premultiplied).
    void drawColorRect(const AffineTransform& nodeToWorld, Size size, Color4B color);
    // A textured rectangle in node space. `color` must be premultiplied.
    // A null texture draws white (so the colour alone shows); a null state
    // uses the default program.
    void drawQuad(const AffineTransform& nodeToWorld, const Rect& rect, const QuadUV& uv, Color4B color,
                  Texture* texture, GLProgramState* state, BlendFunc blend);
    // `count` quads of four vertices each (bottom-left, bottom-right,
    // top-left, top-right), in node space.
    void drawQuads(const AffineTransform& nodeToWorld, const Vertex* vertices, size_t count, Texture* texture,
                   GLProgramState* state, BlendFunc blend);
    // Indexed triangles in node space (indices into `vertices`).
    void drawTriangles(const AffineTransform& nodeToWorld, const Vertex* vertices, size_t vertexCount,
                       const uint16_t* indices, size_t indexCount, Texture* texture, GLProgramState* state,
                       BlendFunc blend);

    // Clipping: draws after a push show only inside `worldRect` (design
    // units), intersected with the clip already in force; pop restores it.
    void pushClipRect(const Rect& worldRect);
    void popClipRect();
    // The clip in force, in world units; false when nothing is clipped.
    bool currentClipRect(Rect* out) const;

    // The counts of the last finished frame.
    const Stats& stats() const { return _lastStats; }
    // The counts of the frame being drawn so far.
    const Stats& frameStats() const { return _stats; }

    // The world rectangle shown (design units) and the framebuffer in pixels.
    Size viewSize() const { return _viewSize; }
    int framebufferWidth() const { return _fbWidth; }
    int framebufferHeight() const { return _fbHeight; }
    // Where in the framebuffer the world is drawn (pixels, origin lower
    // left): all of it, or a centred part after the window changed shape
    // (Director::resizeFrame); the rest is black bars.
    void viewport(int* x, int* y, int* w, int* h) const {
        *x = _vpX;
        *y = _vpY;
        *w = _vpW;
        *h = _vpH;
    }
    // World units to framebuffer pixels, edges rounded to the nearest pixel
    // (GL convention: origin bottom-left).
    void worldRectToPixels(const Rect& world, int* x, int* y, int* w, int* h) const;

    // A straight colour and opacity as a premultiplied vertex colour.
    static Color4B premultiply(Color3B color, uint8_t opacity);
    static Color4B premultiply(Color4B color) {
        return premultiply(Color3B(color.r, color.g, color.b), color.a);
    }

    // What a backend receives: one draw call. The frame's vertices and
    // indices are handed over once (upload) before its draws; a batch is a
    // range of them. Positions are in clip space; indices count from the
    // batch's first vertex.
    struct Batch {
        const Vertex* vertices = nullptr;  // the batch's first vertex
        size_t vertexCount = 0;
        const uint16_t* indices = nullptr;  // the batch's first index
        size_t indexCount = 0;
        size_t firstVertex = 0;  // where the batch starts in the frame's arrays
        size_t firstIndex = 0;
        Texture* texture = nullptr;       // null: white
        GLProgramState* state = nullptr;  // never null here
        BlendFunc blend;
    };

protected:
    void setFramebufferSize(int width, int height);
    // Hands the last finished frame to the backend hooks once more, exactly
    // as it was drawn (a second target, such as the screenshot framebuffer of
    // a window). False when no frame was drawn yet or one is open.
    bool replayLastFrame();
    // Closes the batch being gathered (a state change does this itself).
    void flush();
    // The pixels the last frame redrew (empty: none; the last frame's
    // whole framebuffer after a full redraw).
    const std::vector<PixelRect>& lastDamage() const { return _damage; }

    // Backend hooks, called at endFrame in drawing order: upload once with
    // the whole frame, then submit and applyClip as they come. Textures
    // handed in must live until the frame ends. onBeginFrame clears;
    // applyClip sets (or lifts) the scissor in framebuffer pixels.
    // A partial frame calls onBeginArea, not onBeginFrame, once for each
    // damaged rectangle (inside the viewport): it clears that rectangle
    // only and leaves the scissor on it; every applyClip that follows is
    // already cut to the rectangle. onEndFrame closes either kind.
    virtual void onBeginFrame(Color4F clearColor) { (void)clearColor; }
    virtual void onBeginArea(Color4F clearColor, const PixelRect& area) {
        (void)clearColor;
        (void)area;
    }
    virtual void upload(const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                        size_t indexCount) {
        (void)vertices;
        (void)vertexCount;
        (void)indices;
        (void)indexCount;
    }
    virtual void submit(const Batch& batch) { (void)batch; }
    virtual void applyClip(bool enabled, int x, int y, int w, int h) {
        (void)enabled;
        (void)x;
        (void)y;
        (void)w;
        (void)h;
    }
    virtual void onEndFrame() {}

private:
    struct Command {
        bool isClip = false;
        // A draw:
        size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        Texture* texture = nullptr;
        GLProgramState* state = nullptr;
        BlendFunc blend;
        PixelRect bounds;  // the pixels its items can touch
        // A clip change:
        bool clipOn = false;
        int x = 0, y = 0, w = 0, h = 0;
    };
    // One draw handed in, for matching against the last frame.
    struct Item {
        size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        uint16_t indexBase = 0;           // its first vertex's number inside its batch
        uint64_t texture = 0, state = 0;  // revisions; 0: none
        bool changesAlone = false;        // its program reads the clock: never the same
        BlendFunc blend;
        bool clipOn = false;
        PixelRect clip;
        PixelRect bounds;
    };

    // Makes room for a draw with this state; closes the batch on a change of
    // state or when its 16-bit indices would overflow. Answers the index of
    // the batch's next vertex.
    // `opaqueColor`: every vertex colour of the draw has alpha 255.
    uint16_t prepare(Texture* texture, GLProgramState* state, BlendFunc blend, size_t vertexCount,
                     bool opaqueColor);
    void recordClip();
    // Keeps the draw just put in _vertices/_indices (from `firstVertex` and
    // `firstIndex` on) as an item.
    void recordItem(size_t firstVertex, size_t firstIndex, uint16_t indexBase, Texture* texture,
                    GLProgramState* state, BlendFunc blend);
    // `a` of the last frame draws exactly what `b` of this one does.
    bool sameItem(const Item& a, const Item& b) const;
    // The damaged rectangles of this frame against the last one; false: draw it whole.
    bool findDamage(std::vector<PixelRect>* out) const;
    PixelRect viewportRect() const { return {_vpX, _vpY, _vpW, _vpH}; }

    // The backend's draw call for a recorded command.
    Batch batchOf(const Command& c) const;
    void playCommands();
    void playArea(const PixelRect& area);

    std::vector<Command> _commands;
    // The textures of the commands, held until the next frame starts so that
    // the last frame can be played again (replayLastFrame).
    std::vector<RefPtr<Texture>> _held;
    bool _haveFrame = false;
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
    size_t _batchVertex = 0, _batchIndex = 0;  // where the open batch starts
    Texture* _texture = nullptr;
    GLProgramState* _state = nullptr;
    BlendFunc _blend;
    bool _pending = false;
    bool _opaqueBatch = false;  // the open batch's blending is off only because it covers
    PixelRect _batchBounds;

    bool _partial = false;
    bool _invalidated = true;
    // This frame's draws; the last frame's, with its vertices and indices.
    std::vector<Item> _items, _lastItems;
    std::vector<Vertex> _lastVertices;
    std::vector<uint16_t> _lastIndices;
    PixelRect _lastViewport;
    int _lastFbWidth = 0, _lastFbHeight = 0;
    Color4F _lastClearColor;
    std::vector<PixelRect> _damage;
    bool _clipOn = false;
    PixelRect _clipPixels;

    std::vector<Rect> _clips;  // world rectangles, already intersected
    AffineTransform _worldToClip;
    Size _viewSize{750, 1334};
    int _fbWidth = 750, _fbHeight = 1334;
    int _vpX = 0, _vpY = 0, _vpW = 750, _vpH = 1334;  // set at beginFrame
    std::optional<View> _view;
    Color4F _clearColor{0, 0, 0, 1};
    bool _inFrame = false;
    Stats _stats, _lastStats;
};

}  // namespace engine
