#pragma once
// The Best Reward board. For now only the key count of the player record:
// stored "puzzleGameUnlockedKeysAmount", at most 3.

class PGBoard {
public:
    static constexpr int kMaxUnlockedKeys = 3;
    static int getUnlockedKeysAmount();
    static void setUnlockedKeysAmount(int);
    // Stores min(held + n, 3).
    static void addUnlockedKeysAmount(int);
    static bool isUnlockedKeysFulled();
};
