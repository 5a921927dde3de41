#pragma once
// Label's private font cache: open TTF fonts by (file, pixel size, outline).

#include <string>

typedef struct _TTF_Font TTF_Font;

namespace engine::labelfonts {

// The resolved path of a font file (absolute, or under the resource root);
// "" when it does not exist.
std::string resolve(const std::string& file);
// An open font, or null (logged) when it cannot be opened.
TTF_Font* get(const std::string& path, int size, int outline);
void clear();

}  // namespace engine::labelfonts
