/*
 * Draws batches with GL ES 2 into a framebuffer object or the window's own framebuffer, and reads
 * the last picture back. create() needs a current context; makeTarget() then decides which target
 * exists. onBeginFrame() or onBeginArea() binds the target, upload() fills the buffers, submit()
 * draws each batch through a small cache of bound state, and onEndFrame() copies the object to the
 * window where swaps lose its pixels. Code that binds GL objects outside submit() has to reset
 * that cache, or later batches draw with the wrong ones.
 */
#include "engine/render/internal/GLRenderer.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture.h"
#include "engine/render/internal/GLContext.h"

namespace engine {

namespace {
// Matches the name as a whole word in the space-separated list. A plain search would also accept a
// longer extension that merely starts with this name, so the loop steps on past such false hits. A
// null list gives false.
bool hasExtension(const char* name) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!ext) return false;
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(ext, name); p; p = std::strstr(p + 1, name))
        if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Asks the current window surface to keep its back buffer across swaps;
// true only when its configuration offers that and the surface says it
// now does.
bool preserveWindowSwaps() {
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (dpy == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
    EGLint id = 0;
    if (!eglQuerySurface(dpy, surface, EGL_CONFIG_ID, &id)) return false;
    // With EGL_CONFIG_ID in the request EGL ignores other criteria, so this turns the surface's id
    // back into the one EGLConfig handle that has it.
    const EGLint want[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) return false;
    EGLint types = 0;
    // Asking for preserved swaps on a configuration without this bit is an EGL error, so the bit
    // is tested first.
    if (!eglGetConfigAttrib(dpy, config, EGL_SURFACE_TYPE, &types) ||
        !(types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT))
        return false;
    if (!eglSurfaceAttrib(dpy, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED)) return false;
    EGLint behaviour = 0;
    return eglQuerySurface(dpy, surface, EGL_SWAP_BEHAVIOR, &behaviour) && behaviour == EGL_BUFFER_PRESERVED;
}

// Unset, empty and exactly "0" mean no. Other values mean yes, so even "false" asks for full
// redraws.
bool fullRedrawAsked() {
    const char* v = std::getenv("TRIHOP_FULL_REDRAW");
    return v && *v && std::strcmp(v, "0") != 0;
}
}  // namespace

std::unique_ptr<GLRenderer> GLRenderer::create(int width, int height, std::string* error) {
    std::unique_ptr<GLRenderer> r(new GLRenderer());
    // The id is made current before any GL object exists, because the destructor compares it with
    // the thread's current one to decide whether it may delete them.
    r->_context = glcontext::next();
    glcontext::setCurrent(r->_context);
    // Has to be known before makeTarget(), since makeObject() reads it to decide on a depth and
    // stencil buffer.
    r->_packedDepthStencil = hasExtension("GL_OES_packed_depth_stencil");
    GLuint buffers[3] = {0, 0, 0};
    glGenBuffers(3, buffers);
    r->_vbo = buffers[0];
    r->_ibo = buffers[1];
    r->_copyVbo = buffers[2];
    r->setPartialRedraw(!fullRedrawAsked());
    if (!r->makeTarget(width, height, error)) {
        glcontext::setCurrent(0);
        return nullptr;
    }
    return r;
}

// GL names mean something only in the context that made them. When another context or none is
// current on this thread nothing is deleted, since the same numbers could belong to that other
// context's objects.
GLRenderer::~GLRenderer() {
    if (glcontext::current() == _context) {
        dropTarget();
        GLuint buffers[3] = {_vbo, _ibo, _copyVbo};
        glDeleteBuffers(3, buffers);
        glcontext::setCurrent(0);
    }
}

bool GLRenderer::makeTarget(int width, int height, std::string* error) {
    // Sizes below 1 are raised, so 0x600 becomes 1x600; an attachment of zero width would leave
    // the framebuffer incomplete.
    width = std::max(1, width);
    height = std::max(1, height);
    // Whatever was drawn is gone: the next frame is drawn whole.
    invalidate();
    if (_windowTarget && _preserved) {
        // The window's framebuffer follows the window; the object comes when needed.
        setFramebufferSize(width, height);
        resetStateCache();
        return true;
    }
    return makeObject(width, height, error);
}

// Builds everything under local names and stores them in the fields only once the framebuffer is
// complete, so a failure leaves the fields alone and deletes what it made. It does not free an
// older object: callers run dropTarget() first or check that _fbo is 0.
bool GLRenderer::makeObject(int width, int height, std::string* error) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // If the query sets nothing, maxSize stays 0 and the limit is not applied.
    if (maxSize > 0 && (width > maxSize || height > maxSize)) {
        if (error)
            *error = "framebuffer " + std::to_string(width) + "x" + std::to_string(height) +
                     " is larger than the GL limit " + std::to_string(maxSize);
        return false;
    }
    GLuint tex = 0, fbo = 0, ds = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter wants mipmaps, and core ES 2 samples a texture whose sides are
    // not powers of two only with clamped edges and no mipmaps. Without these settings the copy to
    // the window could come out black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (_packedDepthStencil) {
        // Depth 24 and stencil 8, like the window's own framebuffer.
        glGenRenderbuffers(1, &ds);
        glBindRenderbuffer(GL_RENDERBUFFER, ds);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        // ES 2 has no combined attachment point, so the one packed buffer is attached twice.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ds);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ds);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "framebuffer incomplete (status " + std::to_string(status) + ")";
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
        if (ds) glDeleteRenderbuffers(1, &ds);
        return false;
    }
    _fbo = fbo;
    _colorTexture = tex;
    _depthStencil = ds;
    setFramebufferSize(width, height);
    // Storage allocated without data has undefined contents, so the object starts out opaque
    // black.
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    resetStateCache();
    return true;
}

void GLRenderer::dropTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (_fbo) {
        GLuint f = _fbo;
        glDeleteFramebuffers(1, &f);
    }
    if (_colorTexture) {
        GLuint t = _colorTexture;
        glDeleteTextures(1, &t);
    }
    if (_depthStencil) {
        GLuint d = _depthStencil;
        glDeleteRenderbuffers(1, &d);
    }
    // The zeros tell readPixels() to make a new object, and resize() that an offscreen target is
    // lacking.
    _fbo = _colorTexture = _depthStencil = 0;
}

bool GLRenderer::resize(int width, int height) {
    // An equal size is a no-op only while a target exists. After a failed makeObject() offscreen,
    // _fbo is 0 and a call with the old size tries again.
    if (width == framebufferWidth() && height == framebufferHeight() && (_fbo || _windowTarget)) return true;
    dropTarget();
    std::string error;
    if (!makeTarget(width, height, &error)) {
        log::error("render", "resize to %dx%d failed: %s", width, height, error.c_str());
        return false;
    }
    return true;
}

bool GLRenderer::setWindowTarget(bool on) {
    if (on == _windowTarget) return true;
    const int w = framebufferWidth(), h = framebufferHeight();
    _windowTarget = on;
    // Settled before makeTarget(), which skips the object when it is true. Turning the window
    // target off clears it, so EGL is asked afresh the next time it is turned on.
    _preserved = on && _preservedAllowed && preserveWindowSwaps();
    if (on)
        log::info("render", "window frames: %s",
                  _preserved ? "drawn in the window (swaps keep its pixels)"
                             : "drawn in a framebuffer object, copied at each swap");
    dropTarget();
    std::string error;
    if (!makeTarget(w, h, &error)) {
        log::error("render", "framebuffer %dx%d: %s", w, h, error.c_str());
        return false;
    }
    return true;
}

// Without a window target the setting is only remembered. With one, the target is switched off and
// on, because setWindowTarget() returns early on an unchanged value and would not work out
// _preserved again. The object made in between is dropped by the second call.
bool GLRenderer::setPreservedSwapsAllowed(bool on) {
    _preservedAllowed = on;
    if (!_windowTarget) return true;
    setWindowTarget(false);
    return setWindowTarget(true);
}

// Forgets what is bound by storing values that do not match a real batch: null pointers, since
// submit() replaces null by defaults; the largest size_t, since 0 is a real first vertex; and
// blend factors GL does not define. The next batch then sets program, texture and attribute
// pointers anew.
void GLRenderer::resetStateCache() {
    _boundState = nullptr;
    _boundTexture = nullptr;
    _boundVertex = static_cast<size_t>(-1);
    _boundBlend = BlendFunc{0xffffffffu, 0xffffffffu};
    _blendOn = false;
}

void GLRenderer::bindTarget() {
    // Other code may have bound programs or textures since the last frame, so the cache starts
    // empty.
    resetStateCache();
    glBindFramebuffer(GL_FRAMEBUFFER, drawsToObject() ? _fbo : 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnableVertexAttribArray(GLProgram::kPositionAttribute);
    glEnableVertexAttribArray(GLProgram::kColorAttribute);
    glEnableVertexAttribArray(GLProgram::kTexCoordAttribute);
}

void GLRenderer::onBeginArea(Color4F c, const PixelRect& area) {
    bindTarget();
    int x = 0, y = 0, w = 0, h = 0;
    viewport(&x, &y, &w, &h);
    glViewport(x, y, w, h);
    // glClear obeys the scissor but not the viewport. With the scissor set to the area first, the
    // pixels outside keep what the last frame drew, which partial redraw relies on.
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.w, area.h);
    // The target holds colours premultiplied by alpha: (1, 0.5, 0, 0.5) clears to (0.5, 0.25, 0,
    // 0.5). readPixels() undoes this.
    glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderer::onBeginFrame(Color4F c) {
    bindTarget();
    int x = 0, y = 0, w = 0, h = 0;
    viewport(&x, &y, &w, &h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // Nothing draws with depth or stencil: the colour is all there is to
    // clear. Bars (the framebuffer outside the viewport) are black.
    if (x != 0 || y != 0 || w != framebufferWidth() || h != framebufferHeight()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // For a 1920x1080 framebuffer with a 1440x1080 viewport at x = 240, the first clear
        // blackens everything and this scissor keeps the second to columns 240 to 1679, leaving a
        // black bar of 240 pixels on each side.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
    }
    glViewport(x, y, w, h);
    glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void GLRenderer::onEndFrame() {
    // A clip left by the last batch would otherwise cut the copy to the window.
    glDisable(GL_SCISSOR_TEST);
    // A preserved window already holds the picture, and a replay for readPixels() must stay in the
    // object.
    if (_windowTarget && !_preserved && !_toObject) copyObjectToWindow();
}

void GLRenderer::copyObjectToWindow() {
    // The back buffer holds nothing after a swap: the whole picture goes in,
    // pixel for pixel (nearest sampling, no blending).
    const Color4B white(255, 255, 255, 255);
    // A strip over the whole of clip space. Texture (0, 0) sits at the bottom left, where GL keeps
    // the first row, so the picture is not flipped.
    const Vertex quad[4] = {
        {-1, -1, white, 0, 0}, {1, -1, white, 1, 0}, {-1, 1, white, 0, 1}, {1, 1, white, 1, 1}};
    GLProgramState* state = GLProgramState::getDefault();
    if (!state->apply()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, framebufferWidth(), framebufferHeight());
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, _colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The quad has a buffer of its own, so the frame's vertices in _vbo stay as uploaded. The
    // attribute arrays are still enabled from bindTarget().
    glBindBuffer(GL_ARRAY_BUFFER, _copyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex);
    glVertexAttribPointer(GLProgram::kPositionAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(GLProgram::kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glVertexAttribPointer(GLProgram::kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Program, texture and attribute pointers were changed here without submit() knowing.
    resetStateCache();
}

// The rectangle goes to glScissor unchanged, so it has to be in framebuffer pixels counted from
// the bottom left.
void GLRenderer::applyClip(bool enabled, int x, int y, int w, int h) {
    if (!enabled) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
}

void GLRenderer::upload(const Vertex* vertices, size_t vertexCount, const uint16_t* indices,
                        size_t indexCount) {
    // The whole frame in one go: orphan the buffers, then fill them.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(Vertex)), vertices,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(uint16_t)), indices,
                 GL_STREAM_DRAW);
    // An attribute pointer remembers the buffer bound when it was set. Forgetting the first vertex
    // makes the next submit() point the attributes at _vbo again, even if that batch starts at the
    // same vertex as the last one.
    _boundVertex = static_cast<size_t>(-1);
}

// Draws one batch from the buffers upload() left bound. A null state or texture means the default
// one; if either cannot be applied, this batch is skipped.
void GLRenderer::submit(const Batch& b) {
    GLProgramState* state = b.state ? b.state : GLProgramState::getDefault();
    if (state != _boundState) {
        if (!state->apply()) return;
        _boundState = state;
    }
    Texture* tex = b.texture ? b.texture : Texture::white();
    // The same texture goes through bind() again while it reports a pending upload, which a
    // comparison of pointers alone would miss.
    if (tex != _boundTexture || tex->needsUpload()) {
        if (!tex->bind()) return;
        _boundTexture = tex;
    }

    if (b.blend == BlendFunc::disabled()) {
        if (_blendOn) glDisable(GL_BLEND), _blendOn = false;
    } else {
        if (!_blendOn) glEnable(GL_BLEND), _blendOn = true;
        if (!(b.blend == _boundBlend)) {
            glBlendFunc(b.blend.src, b.blend.dst);
            _boundBlend = b.blend;
        }
    }

    // Indices count from the batch's first vertex: point the attributes there.
    if (b.firstVertex != _boundVertex) {
        const GLsizei stride = sizeof(Vertex);
        // ES 2 has no base-vertex draw call. With firstVertex 1000, index 3 reads vertex 1003, so
        // 16-bit indices can still reach vertices past 65535 in one buffer.
        const size_t base = b.firstVertex * sizeof(Vertex);
        glVertexAttribPointer(GLProgram::kPositionAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Vertex, x)));
        glVertexAttribPointer(GLProgram::kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Vertex, color)));
        glVertexAttribPointer(GLProgram::kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Vertex, u)));
        _boundVertex = b.firstVertex;
    }
    // GL wants a byte offset into _ibo: firstIndex 300 lies at byte 600.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(b.firstIndex * sizeof(uint16_t)));
}

// The caller's vector is written only after the pixels were read without error, so a failure
// leaves it as it was.
bool GLRenderer::readPixels(std::vector<uint8_t>* rgba) {
    const int w = framebufferWidth(), h = framebufferHeight();
    const bool replay = _windowTarget && _preserved;
    if (replay) {
        // The window's pixels are not to be read back: the last frame is
        // drawn again, into the object, as an offscreen frame would be.
        if (!_fbo) {
            std::string error;
            // Once made, the object serves later screenshots too, until dropTarget().
            if (!makeObject(w, h, &error)) {
                log::warn("render", "screenshot framebuffer: %s", error.c_str());
                return false;
            }
        }
        // While this is set, drawsToObject() sends bindTarget() to _fbo. Left set, later window
        // frames would land in the object and not in the window.
        _toObject = true;
        const bool drawn = replayLastFrame();
        _toObject = false;
        resetStateCache();
        if (!drawn) {
            log::warn("render", "screenshot: no frame drawn yet");
            return false;
        }
    }
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (replay) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        log::warn("render", "reading the framebuffer back failed");
        return false;
    }
    rgba->resize(raw.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        // GL rows go bottom-up; pictures top-down.
        const uint8_t* src = raw.data() + static_cast<size_t>(h - 1 - y) * row;
        uint8_t* dst = rgba->data() + static_cast<size_t>(y) * row;
        for (size_t i = 0; i < row; i += 4) {
            const unsigned a = src[i + 3];
            // Opaque pixels are the same in both forms, and alpha 0 would divide by zero below.
            if (a == 255 || a == 0) {
                std::memcpy(dst + i, src + i, 4);
            } else {
                // Back from premultiplied to straight alpha.
                dst[i] = static_cast<uint8_t>(std::min(255u, (src[i] * 255u + a / 2) / a));
                dst[i + 1] = static_cast<uint8_t>(std::min(255u, (src[i + 1] * 255u + a / 2) / a));
                dst[i + 2] = static_cast<uint8_t>(std::min(255u, (src[i + 2] * 255u + a / 2) / a));
                dst[i + 3] = static_cast<uint8_t>(a);
            }
        }
    }
    return true;
}

}  // namespace engine
