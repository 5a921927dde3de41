// SDL_mixer's entry points, opened when sound is first really played
// (LateLibrary.h): headless runs record sounds and never load it.
// SDL's headers mark every declaration with default visibility, and clang
// refuses a hidden definition of a default declaration; declare them plain
// here so the stand-ins below can stay private to the program.
#define DECLSPEC
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "engine/platform/internal/LateLibrary.h"

namespace {
constexpr const char* kMixer = "libSDL2_mixer-2.0.so.0";
int missing() { return SDL_SetError("SDL_mixer is not installed"); }
}  // namespace

TRIHOP_LATE_FUNCTION(kMixer, int, Mix_Init, (int flags), (flags), 0)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_OpenAudio, (int rate, Uint16 format, int channels, int chunk),
                     (rate, format, channels, chunk), missing())
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_AllocateChannels, (int n), (n), 0)
TRIHOP_LATE_FUNCTION(kMixer, Mix_Chunk*, Mix_LoadWAV, (const char* file), (file), (missing(), nullptr))
TRIHOP_LATE_FUNCTION(kMixer, Mix_Music*, Mix_LoadMUS, (const char* file), (file), (missing(), nullptr))
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_HaltChannel, (int channel), (channel), 0)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_HaltMusic, (void), (), 0)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_PlayChannel, (int channel, Mix_Chunk* chunk, int loops),
                     (channel, chunk, loops), -1)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops), -1)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_PlayingMusic, (void), (), 0)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_SetPanning, (int channel, Uint8 left, Uint8 right),
                     (channel, left, right), 0)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_Volume, (int channel, int volume), (channel, volume), 0)
TRIHOP_LATE_FUNCTION(kMixer, int, Mix_VolumeMusic, (int volume), (volume), 0)

TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_Quit, (void), ())
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_CloseAudio, (void), ())
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_FreeChunk, (Mix_Chunk * chunk), (chunk))
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_FreeMusic, (Mix_Music * music), (music))
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_Pause, (int channel), (channel))
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_Resume, (int channel), (channel))
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_PauseMusic, (void), ())
TRIHOP_LATE_VOID_FUNCTION(kMixer, Mix_ResumeMusic, (void), ())
