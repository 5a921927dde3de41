#pragma once
// Display: where frames go and where input comes from.
//
//  - Window: an SDL window with a GL ES 2 context (vsync), resizable; mouse
//    and touch screen become single touches (id 0), and so do Space and
//    Enter (a touch at the centre, held while the key is); Escape and
//    Backspace the back key, minimise/restore background/foreground, close quit.
//  - Offscreen: no window on screen; a GL ES 2 context from SDL's offscreen
//    video driver (EGL; Mesa llvmpipe without a GPU), or from EGL directly
//    when SDL cannot give one. Frames go to a framebuffer of the asked size;
//    screenshots read it back.
//  - None: no video and no GL at all; renderer() is null.
//
// Offscreen, the scene is drawn into a framebuffer object of the pixel size;
// in a window, straight into the window's framebuffer (black bars around
// the letterboxed view). present() shows the frame (window) or finishes it
// (offscreen), and screenshot() can read the last frame at any time (a
// window's is drawn once more into a framebuffer object for it, so both
// modes give the same pixels).
//
// The renderer maps the director's visible size to the whole framebuffer:
// give the director the pixel size as its frame size (and again after a
// Resized event) so that the aspect ratio holds.
//
// One GL display at a time per process; destroy it after taking it out of
// the director (setRenderer(nullptr)). Textures and programs outlive it and
// are uploaded again into the next one. TRIHOP_OFFSCREEN_GL=egl makes the
// offscreen mode skip SDL and take its context from EGL directly.
//
// Offscreen, the display can also open on a thread of its own
// (DisplayOptions::openInBackground): create() answers at once and the
// driver loads, the context is made and the default program is compiled
// while the caller goes on with what needs no GL. finishOpening() waits
// for it and makes the context current on the calling thread; every call
// that needs the context or what the opener learns (renderer(), present(),
// screenshot(), resize(), makeCurrent(), contextSource(), glRendererName())
// waits first. mode() and the pixel sizes answer at once. That display takes its context from EGL
// directly (SDL's video belongs to the main thread).

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Renderer;

enum class RenderMode { Window, Offscreen, None };

// "window", "offscreen", "none"; false when the text names no mode.
bool parseRenderMode(const std::string& text, RenderMode* mode);
const char* renderModeName(RenderMode mode);

struct DisplayOptions {
    RenderMode mode = RenderMode::Window;
    int width = 750;
    int height = 1334;
    std::string title = "trihop";
    bool vsync = true;
    // Offscreen only: open the GL context on a thread of its own (see above).
    bool openInBackground = false;
};

struct InputEvent {
    enum class Type {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCancelled,
        BackKey,
        EnterBackground,
        EnterForeground,
        Resized,
        Quit
    } type;
    int touchId = 0;
    float x = 0, y = 0;         // window pixels, origin top-left
    int width = 0, height = 0;  // Resized: the new pixel size
};

class Display {
public:
    // Null and a one-line reason when it cannot be made (e.g. "no display:
    // ..." when SDL cannot open a window).
    static std::unique_ptr<Display> create(const DisplayOptions& options, std::string* error);
    ~Display();

    RenderMode mode() const;
    // A display opening in the background: waits until it is open and makes
    // its context current on the calling thread (which from then on owns
    // it). False, with the reason in *why, when it could not be opened; the
    // display then draws nothing (renderer() is null). True at once for any
    // other display, and on every later call.
    bool finishOpening(std::string* why = nullptr);
    // Still opening in the background (finishOpening() not called yet).
    bool isOpening() const;
    // Null in None mode, and when a display opening in the background failed.
    Renderer* renderer();
    // Window mode: the SDL events since the last call. Other modes: empty.
    std::vector<InputEvent> pollEvents();
    // Window: shows the frame (swap). Offscreen: waits until it is drawn.
    void present();
    // Makes this display's GL context current again on the calling thread
    // (after other GL code, such as a comparison benchmark, used its own).
    bool makeCurrent();
    // The last frame as a PNG of the pixel size. False in None mode or when
    // the file cannot be written.
    bool screenshot(const std::string& pngPath);
    int pixelWidth() const;
    int pixelHeight() const;
    // Offscreen: a new framebuffer size. Window: resizes the window.
    void resize(int width, int height);

    // How the GL context was obtained ("sdl-offscreen", "egl-pbuffer",
    // "egl-surfaceless", "sdl-window"; "" in None mode).
    const std::string& contextSource() const;
    // The GL renderer string ("" in None mode).
    const std::string& glRendererName() const;
    // Window: the swap was asked to wait for vsync and the driver took the
    // request. Whether it really waits is another matter (software GL,
    // virtual displays): the caller paces its frames itself.
    bool vsyncRequested() const;

    struct Impl;

private:
    explicit Display(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
