#pragma once
// Libraries that only some runs need (sound, the network, JPEG pictures), and
// SDL with SDL_ttf, are not linked: the engine defines their entry points
// itself (hidden, so nothing outside the program sees them) and each one
// opens its library, privately (RTLD_LOCAL), the first time it is called. A
// headless run that plays no sound and sends no request never loads them and
// their chains of dependencies; SDL's chain stays out of the search every
// later library's symbols go through (docs/ARCHITECTURE.md).
//
// Desktop profile only: the phone profile links the five libraries (an APK
// carries them beside libtrihop.so) and leaves the Late*.cpp files out of the
// engine (engine/CMakeLists.txt).

namespace engine::late {

// The address of `symbol` in the library `soname`, which is opened on the
// first call; null (with one log line per library) when either is missing.
// Thread-safe.
void* symbol(const char* soname, const char* name);

// While held, symbol() waits before it opens or looks up anything: the
// offscreen display holds it while its own thread loads the GL driver, so
// that a first label's SDL_ttf (and its SDL) does not take turns with the
// driver at the loader's lock. Released once, by the thread that held it or
// any other.
void holdOpenings();
void releaseOpenings();

}  // namespace engine::late

// Defines the entry point `name` with the given return type and parameter
// list; it calls the library's own function with `args`, or answers
// `fallback` when the library cannot be opened.
#define TRIHOP_LATE_FUNCTION(soname, ret, name, params, args, fallback)                                  \
    extern "C" __attribute__((visibility("hidden"))) ret name params {                                   \
        static const auto real = reinterpret_cast<ret(*) params>(::engine::late::symbol(soname, #name)); \
        if (!real) return fallback;                                                                      \
        return real args;                                                                                \
    }

// The same for an entry point that returns nothing: without the library it
// does nothing.
#define TRIHOP_LATE_VOID_FUNCTION(soname, name, params, args)                                             \
    extern "C" __attribute__((visibility("hidden"))) void name params {                                   \
        static const auto real = reinterpret_cast<void(*) params>(::engine::late::symbol(soname, #name)); \
        if (real) real args;                                                                              \
    }
