/*
 * Answers the request for an attract-mode bot with the game's own.
 */
#include "app/Autoplay.h"

#include "app/GameContent.h"

namespace app {

std::unique_ptr<Autoplay> createAutoplay() { return createGameAutoplay(); }

}  // namespace app
