/*
 * Sorts each new contact by the two nodes' tags, in either order, and turns it into calls on the
 * Field or into a pick-up. It keeps no state of its own: whether the run is over is asked afresh
 * each time, so a crash at once stops later pick-ups.
 */
#include "game/gameplay/ContactRules.h"

#include "engine/core/Node.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/shell/Universal.h"
#include "game/shop/PGBoard.h"

namespace {

constexpr int kPickUpSound = 6;  // "click.mp3"

}  // namespace

bool ContactRules::apply(engine::Node* a, engine::Node* b) {
    if (!a || !b) return true;
    const int ta = a->getTag(), tb = b->getTag();
    auto pair = [&](int x, int y) { return (ta == x && tb == y) || (ta == y && tb == x); };
    // Meaningful only after pair() matched: with tags 50 and 20, withTag(50) gives a; an absent
    // tag would give b.
    auto withTag = [&](int t) { return ta == t ? a : b; };
    using namespace scenetag;

    if (pair(kCharacter, kGround)) _field.land();

    if (pair(kCharacter, kObstacle)) {
        if (_field.isInvulnerable()) return true;
        // crash() sets the run over, so touching a second obstacle does not start the ending
        // again.
        if (!_field.isRunOver()) _field.crash();
    }

    // Pick-ups and removal at the wall: the first rule that matches.
    if (pair(kObstacle, kWall)) {
        _field.removeLaunched(withTag(kObstacle));
    } else if (pair(kCharacter, kCoin)) {
        if (!_field.isRunOver()) collectCoin(withTag(kCoin));
    } else if (pair(kCoin, kWall)) {
        _field.removeLaunched(withTag(kCoin));
    } else if (pair(kCharacter, kKey)) {
        if (!_field.isRunOver()) collectKey(withTag(kKey));
    } else if (pair(kKey, kWall)) {
        _field.removeLaunched(withTag(kKey));
    }
    return true;
}

void ContactRules::collectCoin(engine::Node* coin) {
    NativeInterface::playSound(kPickUpSound);
    // Changes only the counter in memory; GameScene::update() refreshes the label and crash()
    // calls setCoins().
    Universal::COIN_COUNT = Universal::addSaturated(Universal::COIN_COUNT, 1);
    // A coin's point is not a tap: it never brings a key.
    Universal::SCORE = Universal::addSaturated(Universal::SCORE, 1);
    VEXOFirebaseManager::sendEvent("gaeGameScene_BucksEarn");
    _field.removeLaunched(coin);
}

void ContactRules::collectKey(engine::Node* key) {
    NativeInterface::playSound(kPickUpSound);
    PGBoard::addUnlockedKeysAmount(1);  // never above three
    // Comes after the amount is raised, so the field reads the new number.
    _field.keysChanged();
    VEXOFirebaseManager::sendEvent("gaeGameScene_KeysEarn");
    _field.removeLaunched(key);
}
