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
// The width of one line of text in a font from get(), in pixels (0 for
// empty text or when it cannot be measured). Widths are remembered per font
// (a label showing a count measures the same few texts again and again).
int textWidth(TTF_Font* font, const std::string& text);
void clear();

}  // namespace engine::labelfonts
