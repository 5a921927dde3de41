#pragma once
// The GL ES 2 renderer: draws the batches of Renderer into a framebuffer
// object of the display's pixel size (offscreen), or straight into the
// window's own framebuffer (window target). Made by Display once a GL context
// is current; every call needs that context current.
//
// Frames redraw only what changed (Renderer::setPartialRedraw) unless
// TRIHOP_FULL_REDRAW=1 is in the environment. That needs the last frame's
// pixels where the next one is drawn: the framebuffer object keeps them;
// a window's own framebuffer keeps them only when its swaps are asked (and
// shown) to preserve the back buffer (EGL_BUFFER_PRESERVED). Where they are
// not, a window's frames are drawn into the object and copied whole into the
// window before each swap.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine {

class GLRenderer : public Renderer {
public:
    // Null (and the reason) when the framebuffer cannot be made.
    static std::unique_ptr<GLRenderer> create(int width, int height, std::string* error);
    ~GLRenderer() override;

    // A new framebuffer of this size (contents lost).
    bool resize(int width, int height);
    // Frames go straight into the default framebuffer (the window's), no
    // framebuffer object in between; the object is made only when a
    // screenshot asks for it. Off: frames go to the framebuffer object.
    bool setWindowTarget(bool on);
    bool windowTarget() const { return _windowTarget; }
    // The window target keeps its pixels across swaps (frames are drawn
    // straight into it); false: they go through the framebuffer object.
    bool windowPreserved() const { return _windowTarget && _preserved; }
    // Off: window frames go through the framebuffer object even where the
    // window could keep its pixels (on by default). Contents are lost.
    bool setPreservedSwapsAllowed(bool on);
    // The last frame's pixels: RGBA8, straight alpha, top row first. With
    // the window target the last frame is drawn once more into the
    // framebuffer object and read from there, so the picture is the same
    // pixel for pixel as an offscreen frame's.
    bool readPixels(std::vector<uint8_t>* rgba);
    uint64_t contextId() const { return _context; }

protected:
    void onBeginFrame(Color4F clearColor) override;
    void onEndFrame() override;
    void upload(const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                size_t indexCount) override;
    void onBeginArea(Color4F clearColor, const PixelRect& area) override;
    void submit(const Batch& batch) override;
    void applyClip(bool enabled, int x, int y, int w, int h) override;

private:
    GLRenderer() = default;
    bool makeTarget(int width, int height, std::string* error);
    void dropTarget();
    void resetStateCache();
    bool makeObject(int width, int height, std::string* error);
    bool drawsToObject() const { return !_windowTarget || !_preserved || _toObject; }
    void bindTarget();
    void copyObjectToWindow();

    bool _windowTarget = false;
    bool _toObject = false;  // this frame goes to the framebuffer object

    uint64_t _context = 0;
    unsigned _fbo = 0, _colorTexture = 0, _depthStencil = 0;
    unsigned _vbo = 0, _ibo = 0, _copyVbo = 0;
    bool _preserved = false;  // the window's swaps keep the back buffer
    bool _preservedAllowed = true;
    bool _packedDepthStencil = false;
    // What is bound now, to skip calls that change nothing (reset each frame).
    const void* _boundState = nullptr;
    const void* _boundTexture = nullptr;
    size_t _boundVertex = 0;
    BlendFunc _boundBlend{0xffffffffu, 0xffffffffu};
    bool _blendOn = false;
};

}  // namespace engine
