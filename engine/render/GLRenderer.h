#pragma once
// The GL ES 2 renderer: draws the batches of Renderer into a framebuffer
// object of the display's pixel size. Made by Display once a GL context is
// current; every call needs that context current.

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
    // The framebuffer's pixels: RGBA8, straight alpha, top row first.
    bool readPixels(std::vector<uint8_t>* rgba);
    // Draws the framebuffer over the whole default framebuffer (window
    // mode's present), `width` x `height` pixels.
    void blitToScreen(int width, int height);
    uint64_t contextId() const { return _context; }

protected:
    void onBeginFrame(Color4F clearColor) override;
    void onEndFrame() override;
    void upload(const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                size_t indexCount) override;
    void submit(const Batch& batch) override;
    void applyClip(bool enabled, int x, int y, int w, int h) override;

private:
    GLRenderer() = default;
    bool makeTarget(int width, int height, std::string* error);
    void dropTarget();
    void resetStateCache();

    uint64_t _context = 0;
    unsigned _fbo = 0, _colorTexture = 0, _depthStencil = 0;
    unsigned _vbo = 0, _ibo = 0;
    bool _packedDepthStencil = false;
    // What is bound now, to skip calls that change nothing (reset each frame).
    const void* _boundState = nullptr;
    const void* _boundTexture = nullptr;
    size_t _boundVertex = 0;
    BlendFunc _boundBlend{0xffffffffu, 0xffffffffu};
    bool _blendOn = false;
};

}  // namespace engine
