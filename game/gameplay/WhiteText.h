#pragma once
// White text on the game's pictures (the play hint, scores, coin counts): a
// dark outline keeps it readable on light sky and soil, and at a blink's low.

#include "engine/ui/Label.h"

namespace whitetext {

inline void outline(engine::Label* label) {
    if (label) label->enableOutline(engine::Color4B(40, 28, 72, 255), 4);
}

}  // namespace whitetext
