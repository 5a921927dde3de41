// SDL's entry points, opened on the first call (LateLibrary.h). SDL2 is
// not linked: Debian's build brings some fifty libraries with it (X11,
// Wayland, PulseAudio and their codecs), and every library loaded with the
// program is searched by each symbol the GL driver binds when it loads, so
// linking SDL made an offscreen start-up's driver load the slowest part of
// it. Now SDL comes with the window, the sound or the first label (SDL_ttf
// needs it), privately to the code that uses it.
// Plain declarations, as in engine/audio/LateMixer.cpp.
#define DECLSPEC
#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>

#include "engine/platform/internal/LateLibrary.h"

namespace {
constexpr const char* kSdl = "libSDL2-2.0.so.0";
constexpr const char* kMissing = "SDL2 is not installed";
}  // namespace

// Errors and hints.
TRIHOP_LATE_FUNCTION(kSdl, const char*, SDL_GetError, (void), (), kMissing)
TRIHOP_LATE_FUNCTION(kSdl, SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value),
                     SDL_FALSE)
TRIHOP_LATE_FUNCTION(kSdl, SDL_bool, SDL_SetHintWithPriority,
                     (const char* name, const char* value, SDL_HintPriority priority),
                     (name, value, priority), SDL_FALSE)
TRIHOP_LATE_FUNCTION(kSdl, SDL_bool, SDL_ResetHint, (const char* name), (name), SDL_FALSE)

// SDL_SetError takes a format: the message is made here and handed on whole.
extern "C" __attribute__((visibility("hidden"))) int SDL_SetError(const char* fmt, ...) {
    using SetError = int (*)(const char*, ...);
    static const auto real = reinterpret_cast<SetError>(::engine::late::symbol(kSdl, "SDL_SetError"));
    char message[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    if (real) real("%s", message);
    return -1;
}

// Sub-systems.
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_InitSubSystem, (Uint32 flags), (flags), (SDL_SetError("%s", kMissing)))
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_QuitSubSystem, (Uint32 flags), (flags))
TRIHOP_LATE_FUNCTION(kSdl, const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_GetNumAudioDrivers, (void), (), 0)
TRIHOP_LATE_FUNCTION(kSdl, const char*, SDL_GetAudioDriver, (int index), (index), nullptr)
TRIHOP_LATE_FUNCTION(kSdl, const char*, SDL_GetCurrentAudioDriver, (void), (), nullptr)

// The window, its GL context and its events.
TRIHOP_LATE_FUNCTION(kSdl, SDL_Window*, SDL_CreateWindow,
                     (const char* title, int x, int y, int w, int h, Uint32 flags),
                     (title, x, y, w, h, flags), nullptr)
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_DestroyWindow, (SDL_Window * window), (window))
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect),
                     (displayIndex, rect), -1)
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_PollEvent, (SDL_Event * event), (event), 0)
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_GL_ResetAttributes, (void), ())
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)
TRIHOP_LATE_FUNCTION(kSdl, SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context),
                     (window, context), -1)
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_GL_SwapWindow, (SDL_Window * window), (window))
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))

// Surfaces: the labels' pictures, and JPEGs through SDL_image.
TRIHOP_LATE_FUNCTION(kSdl, SDL_Surface*, SDL_ConvertSurfaceFormat,
                     (SDL_Surface * src, Uint32 format, Uint32 flags), (src, format, flags), nullptr)
TRIHOP_LATE_FUNCTION(kSdl, int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_UnlockSurface, (SDL_Surface * surface), (surface))
TRIHOP_LATE_VOID_FUNCTION(kSdl, SDL_FreeSurface, (SDL_Surface * surface), (surface))
