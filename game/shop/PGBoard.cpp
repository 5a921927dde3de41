#include "game/shop/PGBoard.h"

#include <algorithm>

#include "engine/platform/UserDefault.h"

namespace {
constexpr const char* kKey = "puzzleGameUnlockedKeysAmount";
}

int PGBoard::getUnlockedKeysAmount() { return engine::UserDefault::getInstance()->getIntegerForKey(kKey, 0); }

void PGBoard::setUnlockedKeysAmount(int amount) {
    engine::UserDefault::getInstance()->setIntegerForKey(kKey, amount);
    engine::UserDefault::getInstance()->flush();
}

void PGBoard::addUnlockedKeysAmount(int amount) {
    // Capped at 3; and never below 0, so spending more than is held cannot
    // leave a negative count behind.
    const long long held = getUnlockedKeysAmount();
    const long long total = std::clamp<long long>(held + amount, 0, kMaxUnlockedKeys);
    setUnlockedKeysAmount(static_cast<int>(total));
}

bool PGBoard::isUnlockedKeysFulled() { return getUnlockedKeysAmount() == kMaxUnlockedKeys; }
