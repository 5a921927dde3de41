// SDL_ttf's entry points, opened with the first label (LateLibrary.h and
// engine/display/LateSdl.cpp: SDL_ttf needs SDL, which is not linked).
// Plain declarations, as in engine/audio/LateMixer.cpp.
#define DECLSPEC
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "engine/platform/internal/LateLibrary.h"

namespace {
// The versioned runtime name, which a system has even without the development package and its
// plain .so link.
constexpr const char* kTtf = "libSDL2_ttf-2.0.so.0";
}  // namespace

// In each entry the last argument stands in for the result when the library cannot be had, and it
// is chosen to read as SDL_ttf's own failure: SDL_SetError returns -1, the comma expression sets
// the error and yields null, and TTF_WasInit's 0 means not initialised. The void functions have no
// result and so carry none.
TRIHOP_LATE_FUNCTION(kTtf, int, TTF_Init, (void), (), (SDL_SetError("SDL_ttf is not installed")))
TRIHOP_LATE_FUNCTION(kTtf, int, TTF_WasInit, (void), (), 0)
TRIHOP_LATE_FUNCTION(kTtf, TTF_Font*, TTF_OpenFont, (const char* file, int ptsize), (file, ptsize),
                     (SDL_SetError("SDL_ttf is not installed"), nullptr))
TRIHOP_LATE_FUNCTION(kTtf, int, TTF_FontLineSkip, (const TTF_Font* font), (font), 0)
TRIHOP_LATE_FUNCTION(kTtf, int, TTF_SizeUTF8, (TTF_Font * font, const char* text, int* w, int* h),
                     (font, text, w, h), -1)
TRIHOP_LATE_FUNCTION(kTtf, SDL_Surface*, TTF_RenderUTF8_Blended,
                     (TTF_Font * font, const char* text, SDL_Color fg), (font, text, fg), nullptr)

TRIHOP_LATE_VOID_FUNCTION(kTtf, TTF_CloseFont, (TTF_Font * font), (font))
TRIHOP_LATE_VOID_FUNCTION(kTtf, TTF_SetFontHinting, (TTF_Font * font, int hinting), (font, hinting))
TRIHOP_LATE_VOID_FUNCTION(kTtf, TTF_SetFontOutline, (TTF_Font * font, int outline), (font, outline))
