// Libraries opened on first use (engine/platform/internal/LateLibrary.h):
// a missing one answers null, and while openings are held (the offscreen
// display loading its GL driver) a first call waits for the release.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/platform/internal/LateLibrary.h"

TEST(LateLibrary, AMissingLibraryOrSymbolAnswersNull) {
    EXPECT_EQ(engine::late::symbol("libtrihop-no-such-library.so.0", "anything"), nullptr);
    EXPECT_EQ(engine::late::symbol("libz.so.1", "trihop_no_such_function"), nullptr);
    EXPECT_NE(engine::late::symbol("libz.so.1", "zlibVersion"), nullptr);
}

TEST(LateLibraryThreaded, AFirstCallWaitsWhileOpeningsAreHeldAndGoesOnWhenReleased) {
    engine::late::holdOpenings();
    std::atomic<bool> answered{false};
    void* found = nullptr;
    std::thread caller([&] {
        found = engine::late::symbol("libz.so.1", "crc32");
        answered = true;
    });
    // However slow the caller is to start, it cannot have answered yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(answered);
    engine::late::releaseOpenings();
    caller.join();
    EXPECT_TRUE(answered);
    EXPECT_NE(found, nullptr);
}
