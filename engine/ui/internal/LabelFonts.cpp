#include "engine/ui/internal/LabelFonts.h"

#include <SDL2/SDL_ttf.h>
#include <sys/stat.h>

#include <map>
#include <tuple>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

namespace engine::labelfonts {

namespace {
std::map<std::tuple<std::string, int, int>, TTF_Font*>& fonts() {
    static std::map<std::tuple<std::string, int, int>, TTF_Font*> m;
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
    return exists(file) ? file : "";
}

TTF_Font* get(const std::string& path, int size, int outline) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log::warn("render", "SDL_ttf: %s", TTF_GetError());
        return nullptr;
    }
    auto key = std::make_tuple(path, size, outline);
    auto& m = fonts();
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) {
        log::warn("render", "label: cannot open font %s: %s", path.c_str(), TTF_GetError());
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    m.emplace(key, f);
    return f;
}

void clear() {
    for (auto& [key, f] : fonts()) TTF_CloseFont(f);
    fonts().clear();
}

}  // namespace engine::labelfonts
