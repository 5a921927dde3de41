#pragma once
// The key slots shown by the game scene and the game-over scene: a
// half-transparent panel (the shadow) in the top-left corner with three
// opaque empty slots on it and a key in each of the first slots for the keys
// held (PGBoard::getUnlockedKeysAmount). Both screens' loadUnlockedKeys build
// it here, so they look the same.

#include "engine/base/Ref.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

namespace keyslots {

// Removes `current` from its parent (when set), builds the panel for the keys
// held now and adds it to `parent`. Null (and a log line) when the panel's
// picture is missing.
engine::RefPtr<engine::Sprite> rebuild(engine::Node* parent, engine::Node* current);

}  // namespace keyslots
