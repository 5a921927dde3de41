/*
 * Rebuilds the key panel from scratch on each call instead of updating it, so it matches the
 * number of keys held at that moment.
 */
#include "game/gameplay/KeySlots.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/ui/Sprite.h"
#include "game/shell/ResourcePaths.h"
#include "game/shop/PGBoard.h"

namespace keyslots {

engine::RefPtr<engine::Sprite> rebuild(engine::Node* parent, engine::Node* current) {
    // The old panel goes before the new one is built, so a missing picture leaves the parent
    // without a panel. Callers must replace their pointer with the result, even when it is null.
    if (current && current->getParent()) current->removeFromParent();

    const std::string folder = res::kPuzzleGameFolder;
    auto panel = engine::Sprite::create(folder + "puzzle-game-unlocked-bg-shadow.png");
    if (!panel) {
        engine::log::warn("game", "no key panel picture");
        return nullptr;
    }
    const float H = engine::Director::getInstance()->getWinSize().height;
    const engine::Size ps = panel->getContentSize();
    panel->setScale(0.75f);
    panel->setOpacity(128);
    // The half-transparent panel is a shadow behind the slots; the slots and
    // keys stay opaque.
    panel->setCascadeOpacityEnabled(false);
    // Leaves 25 at the left and 40 at the top: a 400 by 160 picture is drawn 300 by 120, centred
    // at (175, H - 100).
    panel->setPosition(25 + 0.75f * ps.width / 2, H - 40 - 0.75f * ps.height / 2);
    parent->addChild(panel.get());

    const int held = PGBoard::getUnlockedKeysAmount();
    for (int k = 0; k < 3; ++k) {
        auto slot = engine::Sprite::create(folder + "puzzle-game-unlocked-key-back.png");
        if (!slot) continue;
        // In the panel's unscaled units; slots 100 wide sit at -125, 0 and +125 from its middle.
        const engine::Vec2 at(ps.width / 2 - static_cast<float>(1 - k) * (slot->getContentSize().width + 25),
                              ps.height / 2);
        slot->setPosition(at);
        panel->addChild(slot.get());
        // With two keys held, slots 0 and 1 are filled; more than three still fill just three.
        if (k < held) {
            if (auto key = engine::Sprite::create(folder + "puzzle-game-unlocked-key.png")) {
                key->setPosition(at);
                panel->addChild(key.get(), 1);
            }
        }
    }
    return panel;
}

}  // namespace keyslots
