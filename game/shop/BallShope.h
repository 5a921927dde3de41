#pragma once
// The character catalogue constants (the shop itself comes later).

struct BallShope {
    static constexpr int animationIdStartNo = 7809, totalDragonNo = 30, totalCellNo = 4, perCellDragonNo = 9;
    static constexpr int itemVip[4] = {1, 1, 1, 2};
    // Shop slot of a character id (its button tag and stored flag number).
    static constexpr int slotForId(int id) { return id - 7709; }
    static constexpr int lastId() { return animationIdStartNo + totalDragonNo - 1; }
};
