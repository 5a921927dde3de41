#pragma once
// The attract mode (--autoplay): a bot that plays the game by touch, for ever
// or for --frames. The runner asks it for input before every frame, through
// the same Controls a scenario uses.
// createAutoplay answers the game's bot (app/bot/AutoPlayer.h); null would
// mean none, and the run goes on without one (the runner says so once).

#include <memory>

#include "app/Scenario.h"

namespace app {

class Autoplay {
public:
    virtual ~Autoplay() = default;
    // Before each frame: look at the running scene, touch if it should.
    virtual void beforeFrame(Controls& controls) = 0;
};

std::unique_ptr<Autoplay> createAutoplay();

}  // namespace app
