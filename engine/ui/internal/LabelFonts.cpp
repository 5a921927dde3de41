/*
 * Opens SDL_ttf fonts on demand and keeps them, with the text widths measured in them, for reuse.
 * get finds a font by path, size and outline, and textWidth files its results under the pointer
 * that get returned. The font map owns the fonts, so callers must not close them, and must not use
 * a pointer after clear. clear empties both caches together because a font opened later could have
 * the address of a closed one.
 */
#include "engine/ui/internal/LabelFonts.h"

#include <SDL2/SDL_ttf.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

namespace engine::labelfonts {

namespace {
// Looked up with a tuple of references, so a lookup copies no path.
std::map<std::tuple<std::string, int, int>, TTF_Font*, std::less<>>& fonts() {
    static std::map<std::tuple<std::string, int, int>, TTF_Font*, std::less<>> m;
    return m;
}

// Widths measured, by font and text; a font's are dropped together when
// they grow past kMaxWidthsPerFont (wrapping long texts measures many).
constexpr size_t kMaxWidthsPerFont = 1024;
std::unordered_map<TTF_Font*, std::unordered_map<std::string, int>>& widths() {
    static std::unordered_map<TTF_Font*, std::unordered_map<std::string, int>> m;
    return m;
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string resolve(const std::string& file) {
    if (file.empty()) return "";
    if (file[0] == '/') return exists(file) ? file : "";
    std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (!full.empty()) return full;
    // The last try takes the name relative to the working directory.
    return exists(file) ? file : "";
}

TTF_Font* get(const std::string& path, int size, int outline) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log::warn("render", "SDL_ttf: %s", TTF_GetError());
        return nullptr;
    }
    auto& m = fonts();
    auto it = m.find(std::tuple<const std::string&, int, int>(path, size, outline));
    if (it != m.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) {
        // A failure is not remembered, so the next call tries the file again.
        log::warn("render", "label: cannot open font %s: %s", path.c_str(), TTF_GetError());
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // The outline is set on the font object itself, so each outline width needs its own open font.
    if (outline > 0) TTF_SetFontOutline(f, outline);
    m.emplace(std::make_tuple(path, size, outline), f);
    return f;
}

int textWidth(TTF_Font* font, const std::string& text) {
    if (!font || text.empty()) return 0;
    auto& known = widths()[font];
    if (auto it = known.find(text); it != known.end()) return it->second;
    int w = 0, h = 0;
    // A failed measurement is stored as 0 and not retried while the entry lasts.
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) w = 0;
    if (known.size() >= kMaxWidthsPerFont) known.clear();
    known.emplace(text, w);
    return w;
}

void clear() {
    for (auto& [key, f] : fonts()) TTF_CloseFont(f);
    fonts().clear();
    widths().clear();
}

}  // namespace engine::labelfonts
