// SDL_image's entry points, opened for the first JPEG (PNG goes through
// libpng; see engine/platform/internal/LateLibrary.h).
// Plain declarations, as in engine/audio/LateMixer.cpp.
#define DECLSPEC
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "engine/platform/internal/LateLibrary.h"

namespace {
constexpr const char* kImage = "libSDL2_image-2.0.so.0";
}

TRIHOP_LATE_FUNCTION(kImage, int, IMG_Init, (int flags), (flags), 0)
TRIHOP_LATE_FUNCTION(kImage, SDL_Surface*, IMG_Load, (const char* file), (file),
                     (SDL_SetError("SDL_image is not installed"), nullptr))
