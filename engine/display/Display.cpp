#include "engine/display/Display.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#ifndef TRIHOP_PHONE
#include "engine/platform/internal/LateLibrary.h"
#endif
#include "engine/render/GLProgram.h"
#include "engine/render/Image.h"
#include "engine/render/internal/GLContext.h"
#include "engine/render/internal/GLRenderer.h"

namespace engine {

bool parseRenderMode(const std::string& text, RenderMode* mode) {
    if (text == "window")
        *mode = RenderMode::Window;
    else if (text == "offscreen")
        *mode = RenderMode::Offscreen;
    else if (text == "none")
        *mode = RenderMode::None;
    else
        return false;
    return true;
}

const char* renderModeName(RenderMode mode) {
    switch (mode) {
        case RenderMode::Window:
            return "window";
        case RenderMode::Offscreen:
            return "offscreen";
        case RenderMode::None:
            return "none";
    }
    return "none";
}

struct Display::Impl {
    RenderMode mode = RenderMode::None;
    // SDL (window, or SDL's offscreen driver).
    bool video = false;
    SDL_Window* window = nullptr;
    SDL_GLContext sdlContext = nullptr;
    // EGL of our own (offscreen when SDL cannot give a context).
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    EGLSurface eglSurface = EGL_NO_SURFACE;

    std::unique_ptr<GLRenderer> renderer;
    int pixelWidth = 0, pixelHeight = 0;
    std::string source, glName;
    bool mouseDown = false;
    SDL_FingerID finger = 0;
    bool fingerDown = false;
    SDL_Keycode tapKey = SDLK_UNKNOWN;  // Space or Enter held as a tap at the centre
    bool minimized = false;
    bool vsync = false;
    // Opening in the background: the thread owns everything above (the EGL
    // handles, renderer, source, glName) until finishOpening() joins it.
    std::thread opener;
    std::string openError;  // set by the opener when it failed

    ~Impl();
    void closeSdl();
    void closeEgl();
    bool openSdlOffscreen(const DisplayOptions& o, std::string* why);
    bool openEgl(std::string* why);
    bool openWindow(const DisplayOptions& o, std::string* why);
    bool createSdlWindow(const std::string& title, int x, int y, int w, int h, uint32_t flags,
                         const char* windowFailure, const char* contextFailure, std::string* why);
    bool makeRenderer(int w, int h, std::string* why);
    void takeRendererSize();
    void logOpened() const;
    void openOnThisThread(const DisplayOptions& o, GLProgram* program);
    bool finishOpening(std::string* why);
    void drawableSize(int* w, int* h) const;
};

Display::Impl::~Impl() {
    finishOpening(nullptr);
    renderer.reset();
    closeSdl();
    closeEgl();
}

void Display::Impl::closeSdl() {
    if (sdlContext) SDL_GL_DeleteContext(sdlContext);
    sdlContext = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video = false;
}

void Display::Impl::closeEgl() {
    if (eglDisplay == EGL_NO_DISPLAY) return;
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (eglContext != EGL_NO_CONTEXT) eglDestroyContext(eglDisplay, eglContext);
    if (eglSurface != EGL_NO_SURFACE) eglDestroySurface(eglDisplay, eglSurface);
    eglTerminate(eglDisplay);
    eglDisplay = EGL_NO_DISPLAY;
    eglContext = EGL_NO_CONTEXT;
    eglSurface = EGL_NO_SURFACE;
}

namespace {
void setGlAttributes() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

bool initVideo(const char* driver, std::string* why) {
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // GL ES through EGL on X11 too, so the one GLES library serves every mode.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    return true;
}

// Keeps the GL driver libraries loaded for the life of the process once a
// context exists. Closing the last context would otherwise unload them, so
// each new display would load (and initialise) the driver again, and what
// the driver keeps in its globals would look leaked to leak checkers.
// The names are gathered during the loader's walk and opened after it: the
// walk holds a loader lock that a library loading on another thread waits
// for, while that load holds the lock dlopen needs, so opening inside the
// walk would leave both threads waiting for good.
void pinGLDrivers() {
    static std::once_flag done;
    std::call_once(done, [] {
        std::vector<std::string> names;
        dl_iterate_phdr(
            [](struct dl_phdr_info* info, size_t, void* out) -> int {
                const char* name = info->dlpi_name;
                if (!name || !*name) return 0;
                if (std::strstr(name, "/dri/") || std::strstr(name, "libEGL_mesa") ||
                    std::strstr(name, "libgallium") || std::strstr(name, "libglapi") ||
                    std::strstr(name, "libLLVM")) {
                    static_cast<std::vector<std::string>*>(out)->emplace_back(name);
                }
                return 0;
            },
            &names);
        // RTLD_NOLOAD: only ever takes what is already loaded.
        for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

// The desktop opens some libraries on first use (LateLibrary.h); the phone
// links them all.
void holdLateOpenings(bool hold) {
#ifndef TRIHOP_PHONE
    hold ? late::holdOpenings() : late::releaseOpenings();
#else
    (void)hold;
#endif
}

bool hasEglClientExtension(const char* name) {
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    return ext && std::strstr(ext, name) != nullptr;
}
}  // namespace

bool Display::Impl::openSdlOffscreen(const DisplayOptions& o, std::string* why) {
    if (!initVideo("offscreen", why)) return false;
    video = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") != 0) {
        *why = std::string("SDL video already runs the ") + (driver ? driver : "?") + " driver";
        closeSdl();
        return false;
    }
    setGlAttributes();
    // The window's own surface is never drawn to: frames go to a framebuffer object.
    if (!createSdlWindow(o.title, 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN, "", "", why))
        return false;
    source = "sdl-offscreen";
    return true;
}

bool Display::Impl::openEgl(std::string* why) {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    if (hasEglClientExtension("EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (dpy == EGL_NO_DISPLAY) dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        *why = "no EGL display";
        return false;
    }
    eglDisplay = dpy;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        *why = "EGL cannot bind OpenGL ES";
        closeEgl();
        return false;
    }
    EGLint attribs[] = {EGL_SURFACE_TYPE,
                        EGL_PBUFFER_BIT,
                        EGL_RENDERABLE_TYPE,
                        EGL_OPENGL_ES2_BIT,
                        EGL_RED_SIZE,
                        8,
                        EGL_GREEN_SIZE,
                        8,
                        EGL_BLUE_SIZE,
                        8,
                        EGL_ALPHA_SIZE,
                        8,
                        EGL_DEPTH_SIZE,
                        24,
                        EGL_STENCIL_SIZE,
                        8,
                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    bool pbuffer = eglChooseConfig(dpy, attribs, &config, 1, &n) && n > 0;
    if (!pbuffer) {
        attribs[1] = 0;  // any surface type: we will go surfaceless
        if (!eglChooseConfig(dpy, attribs, &config, 1, &n) || n == 0) {
            *why = "no EGL config for OpenGL ES 2 with RGBA8, depth 24, stencil 8";
            closeEgl();
            return false;
        }
    }
    const EGLint ctxAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    eglContext = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttribs);
    if (eglContext == EGL_NO_CONTEXT) {
        *why = "cannot create an OpenGL ES 2 context";
        closeEgl();
        return false;
    }
    if (pbuffer) {
        const EGLint pb[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        eglSurface = eglCreatePbufferSurface(dpy, config, pb);
    }
    if (eglSurface != EGL_NO_SURFACE && eglMakeCurrent(dpy, eglSurface, eglSurface, eglContext)) {
        source = "egl-pbuffer";
        return true;
    }
    if (eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
        source = "egl-surfaceless";
        return true;
    }
    *why = "cannot make the EGL context current";
    closeEgl();
    return false;
}

bool Display::Impl::openWindow(const DisplayOptions& o, std::string* why) {
    std::string reason;
    if (!initVideo(nullptr, &reason)) {
        *why = "no display: " + reason;
        return false;
    }
    video = true;
    // With no window system SDL falls back to drivers that show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || std::strcmp(asked, driver) != 0) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
        *why = std::string("no display: no window system (SDL fell back to its ") + driver + " driver)";
        closeSdl();
        return false;
    }
    setGlAttributes();
    // A window taller or wider than the screen is scaled down, keeping the aspect.
    int w = o.width, h = o.height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int maxW = usable.w, maxH = usable.h - 40;  // room for a title bar
        if (w > maxW || h > maxH) {
            double s = std::min(static_cast<double>(maxW) / w, static_cast<double>(maxH) / h);
            w = std::max(1, static_cast<int>(std::floor(w * s)));
            h = std::max(1, static_cast<int>(std::floor(h * s)));
        }
    }
    if (!createSdlWindow(o.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI,
                         "no display: ", "no OpenGL ES 2 context: ", why))
        return false;
    if (SDL_GL_SetSwapInterval(o.vsync ? 1 : 0) == 0)
        vsync = o.vsync;
    else if (o.vsync)
        log::info("render", "vsync not available: %s", SDL_GetError());
    source = "sdl-window";
    return true;
}

void Display::Impl::drawableSize(int* w, int* h) const {
    SDL_GL_GetDrawableSize(window, w, h);
    if (*w <= 0 || *h <= 0) SDL_GetWindowSize(window, w, h);
}

// The SDL window and its GL context, made current; on failure SDL is closed
// and *why is the prefix for the step that failed and SDL's error.
bool Display::Impl::createSdlWindow(const std::string& title, int x, int y, int w, int h, uint32_t flags,
                                    const char* windowFailure, const char* contextFailure, std::string* why) {
    window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (!window) {
        *why = std::string(windowFailure) + SDL_GetError();
        closeSdl();
        return false;
    }
    sdlContext = SDL_GL_CreateContext(window);
    if (!sdlContext || SDL_GL_MakeCurrent(window, sdlContext) != 0) {
        *why = std::string(contextFailure) + SDL_GetError();
        closeSdl();
        return false;
    }
    return true;
}

// The renderer in the current context. The pixel sizes are taken from it
// by the caller (takeRendererSize), since an opener thread must not write
// what the main thread reads while it opens.
bool Display::Impl::makeRenderer(int w, int h, std::string* why) {
    pinGLDrivers();
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    glName = name ? name : "";
    renderer = GLRenderer::create(w, h, why);
    return renderer != nullptr;
}

void Display::Impl::takeRendererSize() {
    pixelWidth = renderer->framebufferWidth();
    pixelHeight = renderer->framebufferHeight();
}

void Display::Impl::logOpened() const {
    log::info("render", "display %s %dx%d (%s, %s)", renderModeName(mode), pixelWidth, pixelHeight,
              source.c_str(), glName.c_str());
}

// The opener thread: the driver, the context, the framebuffer and the
// default program, then the context is let go so that another thread can
// make it current. Writes only what finishOpening() reads after the join.
void Display::Impl::openOnThisThread(const DisplayOptions& o, GLProgram* program) {
    std::string why;
    const bool opened = openEgl(&why);
    holdLateOpenings(false);  // the driver's libraries are in
    if (!opened) {
        openError = "no offscreen GL: " + why;
        eglReleaseThread();
        return;
    }
    if (!makeRenderer(o.width, o.height, &why)) {
        openError = "offscreen framebuffer: " + why;
        closeEgl();
        eglReleaseThread();
        return;
    }
    // llvmpipe compiles a program's code when it links: here, in the shadow
    // of what the caller does meanwhile, rather than in the first frame.
    if (program) program->prepare();
    // What this thread asked of the driver is done before another thread
    // takes the context over (the framebuffer's first clear included).
    glFinish();
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    glcontext::setCurrent(0);
    eglReleaseThread();
}

bool Display::Impl::finishOpening(std::string* why) {
    if (!opener.joinable()) {
        if (!openError.empty() && why) *why = openError;
        return openError.empty();
    }
    opener.join();
    if (!renderer) {
        if (why) *why = openError;
        log::warn("render", "display: %s", openError.c_str());
        return false;
    }
    if (!eglMakeCurrent(eglDisplay, eglSurface, eglSurface, eglContext)) {
        openError = "cannot make the EGL context current";
        if (why) *why = openError;
        log::warn("render", "display: %s", openError.c_str());
        renderer.reset();
        closeEgl();
        return false;
    }
    glcontext::setCurrent(renderer->contextId());
    takeRendererSize();
    logOpened();
    return true;
}

std::unique_ptr<Display> Display::create(const DisplayOptions& o, std::string* error) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<Display> {
        if (error) *error = why;
        log::warn("render", "display: %s", why.c_str());
        return nullptr;
    };
    if (o.width <= 0 || o.height <= 0)
        return fail("bad size " + std::to_string(o.width) + "x" + std::to_string(o.height));
    auto impl = std::make_unique<Impl>();
    impl->mode = o.mode;
    std::string why;
    switch (o.mode) {
        case RenderMode::None:
            impl->pixelWidth = o.width;
            impl->pixelHeight = o.height;
            break;
        case RenderMode::Offscreen: {
            if (o.openInBackground) {
                // The sizes the framebuffer will have; the default program
                // made here, so that only its compile runs on the opener.
                impl->pixelWidth = o.width;
                impl->pixelHeight = o.height;
                GLProgram* program = GLProgram::defaultProgram();
                Impl* d = impl.get();
                // Libraries opened on first use wait until the driver is
                // loaded: two threads loading libraries take turns at the
                // loader's lock, and the driver's load is what the first
                // frame waits for.
                holdLateOpenings(true);
                try {
                    impl->opener = std::thread([d, o, program] { d->openOnThisThread(o, program); });
                } catch (...) {
                    holdLateOpenings(false);
                    throw;
                }
                return std::unique_ptr<Display>(new Display(std::move(impl)));
            }
            // TRIHOP_OFFSCREEN_GL=egl skips SDL and goes to EGL directly.
            const char* force = std::getenv("TRIHOP_OFFSCREEN_GL");
            bool direct = force && std::strcmp(force, "egl") == 0;
            std::string sdlWhy;
            if (direct || !impl->openSdlOffscreen(o, &sdlWhy)) {
                if (!direct)
                    log::info("render", "SDL offscreen GL unavailable (%s); trying EGL", sdlWhy.c_str());
                if (!impl->openEgl(&why))
                    return fail("no offscreen GL: " + (sdlWhy.empty() ? why : sdlWhy + "; " + why));
            }
            if (!impl->makeRenderer(o.width, o.height, &why)) return fail("offscreen framebuffer: " + why);
            impl->takeRendererSize();
            break;
        }
        case RenderMode::Window: {
            if (!impl->openWindow(o, &why)) return fail(why);
            int w = 0, h = 0;
            impl->drawableSize(&w, &h);
            if (!impl->makeRenderer(w, h, &why)) return fail("window framebuffer: " + why);
            impl->takeRendererSize();
            // Frames are drawn into the window itself; a screenshot draws
            // the last one again into a framebuffer object.
            impl->renderer->setWindowTarget(true);
            break;
        }
    }
    if (o.mode != RenderMode::None) impl->logOpened();
    return std::unique_ptr<Display>(new Display(std::move(impl)));
}

Display::Display(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Display::~Display() = default;

RenderMode Display::mode() const { return _impl->mode; }
bool Display::finishOpening(std::string* why) { return _impl->finishOpening(why); }
bool Display::isOpening() const { return _impl->opener.joinable(); }
Renderer* Display::renderer() {
    _impl->finishOpening(nullptr);
    return _impl->renderer.get();
}
int Display::pixelWidth() const { return _impl->pixelWidth; }
int Display::pixelHeight() const { return _impl->pixelHeight; }
const std::string& Display::contextSource() const {
    _impl->finishOpening(nullptr);
    return _impl->source;
}
const std::string& Display::glRendererName() const {
    _impl->finishOpening(nullptr);
    return _impl->glName;
}
bool Display::vsyncRequested() const { return _impl->vsync; }

namespace {
bool isTapKey(SDL_Keycode k) { return k == SDLK_SPACE || k == SDLK_RETURN || k == SDLK_KP_ENTER; }
}  // namespace

std::vector<InputEvent> Display::pollEvents() {
    std::vector<InputEvent> out;
    if (_impl->mode != RenderMode::Window) return out;
    Impl& d = *_impl;
    auto pixelScale = [&d](float* sx, float* sy) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(d.window, &ww, &wh);
        *sx = ww > 0 ? static_cast<float>(d.pixelWidth) / ww : 1.0f;
        *sy = wh > 0 ? static_cast<float>(d.pixelHeight) / wh : 1.0f;
    };
    auto touch = [&out](InputEvent::Type t, float x, float y) {
        InputEvent e{t};
        e.touchId = 0;
        e.x = x;
        e.y = y;
        out.push_back(e);
    };
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                out.push_back(InputEvent{InputEvent::Type::Quit});
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                out.push_back(InputEvent{InputEvent::Type::EnterBackground});
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                out.push_back(InputEvent{InputEvent::Type::EnterForeground});
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!d.minimized) out.push_back(InputEvent{InputEvent::Type::EnterBackground});
                        d.minimized = true;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        if (d.minimized) out.push_back(InputEvent{InputEvent::Type::EnterForeground});
                        d.minimized = false;
                        if (d.renderer) d.renderer->invalidate();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        // The window shows what it held again: the next frame is drawn whole.
                        if (d.renderer) d.renderer->invalidate();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        int w = 0, h = 0;
                        d.drawableSize(&w, &h);
                        if (w > 0 && h > 0 && (w != d.pixelWidth || h != d.pixelHeight)) {
                            if (d.renderer && d.renderer->resize(w, h)) {
                                d.pixelWidth = w;
                                d.pixelHeight = h;
                            }
                            InputEvent e{InputEvent::Type::Resized};
                            e.width = d.pixelWidth;
                            e.height = d.pixelHeight;
                            out.push_back(e);
                        }
                        break;
                    }
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT ||
                    d.fingerDown || d.tapKey != SDLK_UNKNOWN)
                    break;
                if (!d.mouseDown) {
                    float sx, sy;
                    pixelScale(&sx, &sy);
                    d.mouseDown = true;
                    touch(InputEvent::Type::TouchBegan, ev.button.x * sx, ev.button.y * sy);
                }
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID || !d.mouseDown) break;
                {
                    float sx, sy;
                    pixelScale(&sx, &sy);
                    touch(InputEvent::Type::TouchMoved, ev.motion.x * sx, ev.motion.y * sy);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT ||
                    !d.mouseDown)
                    break;
                {
                    float sx, sy;
                    pixelScale(&sx, &sy);
                    d.mouseDown = false;
                    touch(InputEvent::Type::TouchEnded, ev.button.x * sx, ev.button.y * sy);
                }
                break;
            case SDL_FINGERDOWN:
                // One finger at a time: the first one down is the touch.
                if (d.fingerDown || d.mouseDown || d.tapKey != SDLK_UNKNOWN) break;
                d.fingerDown = true;
                d.finger = ev.tfinger.fingerId;
                touch(InputEvent::Type::TouchBegan, ev.tfinger.x * d.pixelWidth,
                      ev.tfinger.y * d.pixelHeight);
                break;
            case SDL_FINGERMOTION:
                if (!d.fingerDown || ev.tfinger.fingerId != d.finger) break;
                touch(InputEvent::Type::TouchMoved, ev.tfinger.x * d.pixelWidth,
                      ev.tfinger.y * d.pixelHeight);
                break;
            case SDL_FINGERUP:
                if (!d.fingerDown || ev.tfinger.fingerId != d.finger) break;
                d.fingerDown = false;
                touch(InputEvent::Type::TouchEnded, ev.tfinger.x * d.pixelWidth,
                      ev.tfinger.y * d.pixelHeight);
                break;
            case SDL_KEYDOWN:
                // Space and Enter are a finger at the centre of the window
                // (the centre of what is shown), down while the key is.
                if (isTapKey(ev.key.keysym.sym) && !ev.key.repeat && !d.mouseDown && !d.fingerDown &&
                    d.tapKey == SDLK_UNKNOWN) {
                    d.tapKey = ev.key.keysym.sym;
                    touch(InputEvent::Type::TouchBegan, d.pixelWidth * 0.5f, d.pixelHeight * 0.5f);
                }
                break;
            case SDL_KEYUP:
                if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_BACKSPACE ||
                    ev.key.keysym.sym == SDLK_AC_BACK)
                    out.push_back(InputEvent{InputEvent::Type::BackKey});
                if (d.tapKey != SDLK_UNKNOWN && ev.key.keysym.sym == d.tapKey) {
                    d.tapKey = SDLK_UNKNOWN;
                    touch(InputEvent::Type::TouchEnded, d.pixelWidth * 0.5f, d.pixelHeight * 0.5f);
                }
                break;
            default:
                break;
        }
    }
    return out;
}

bool Display::makeCurrent() {
    Impl& d = *_impl;
    if (!d.finishOpening(nullptr)) return false;
    if (d.sdlContext) return SDL_GL_MakeCurrent(d.window, d.sdlContext) == 0;
    if (d.eglContext != EGL_NO_CONTEXT)
        return eglMakeCurrent(d.eglDisplay, d.eglSurface, d.eglSurface, d.eglContext) == EGL_TRUE;
    return false;
}

void Display::present() {
    Impl& d = *_impl;
    d.finishOpening(nullptr);
    if (!d.renderer) return;
    if (d.mode == RenderMode::Window) {
        SDL_GL_SwapWindow(d.window);
    } else {
        glFinish();
    }
}

bool Display::screenshot(const std::string& pngPath) {
    Impl& d = *_impl;
    d.finishOpening(nullptr);
    if (!d.renderer) {
        log::warn("render", "screenshot %s: no GL in render mode none", pngPath.c_str());
        return false;
    }
    std::vector<uint8_t> pixels;
    if (!d.renderer->readPixels(&pixels)) return false;
    return image::savePng(pngPath, d.pixelWidth, d.pixelHeight, pixels.data());
}

void Display::resize(int width, int height) {
    Impl& d = *_impl;
    if (width <= 0 || height <= 0) {
        log::warn("render", "resize to %dx%d ignored", width, height);
        return;
    }
    switch (d.mode) {
        case RenderMode::None:
            d.pixelWidth = width;
            d.pixelHeight = height;
            break;
        case RenderMode::Offscreen:
            if (!d.finishOpening(nullptr) || !d.renderer) break;
            if (d.renderer->resize(width, height)) {
                d.pixelWidth = width;
                d.pixelHeight = height;
            }
            break;
        case RenderMode::Window: {
            SDL_SetWindowSize(d.window, width, height);
            int w = 0, h = 0;
            d.drawableSize(&w, &h);
            if (w > 0 && h > 0 && d.renderer->resize(w, h)) {
                d.pixelWidth = w;
                d.pixelHeight = h;
            }
            break;
        }
    }
}

}  // namespace engine
