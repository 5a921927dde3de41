// Stored settings: the cost of one committed write and of one read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/PropertyList.h"
#include "engine/storage/UserDefault.h"

namespace {

// A settings file in a fresh folder for the life of one benchmark.
class ScratchSettings {
public:
    ScratchSettings() {
        _dir = std::filesystem::temp_directory_path() / ("trihop-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setStoragePath((_dir / "UserDefault.sqlite").string());
    }
    ~ScratchSettings() {
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setStoragePath("");
        std::filesystem::remove_all(_dir);
    }
    engine::UserDefault* get() { return engine::UserDefault::getInstance(); }

private:
    std::filesystem::path _dir;
};

// The stores of the frame in which a run ends: runs played, the best
// score read back and raised, the coins (as GameScene::crash does them).
void BM_UserDefaultCrashFrameStores(benchmark::State& state) {
    ScratchSettings settings;
    engine::UserDefault* ud = settings.get();
    int i = 0;
    for (auto _ : state) {
        ++i;
        ud->setIntegerForKey("GAMESPLAYED", i);
        if (ud->getIntegerForKey("HIGHSCORE", 0) < i) ud->setIntegerForKey("HIGHSCORE", i);
        ud->setIntegerForKey("COIN_COUNT", 50 + i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserDefaultCrashFrameStores);

// The same stores as one batch (one transaction), as the game makes them.
void BM_UserDefaultCrashFrameStoresBatched(benchmark::State& state) {
    ScratchSettings settings;
    engine::UserDefault* ud = settings.get();
    int i = 0;
    for (auto _ : state) {
        ++i;
        engine::UserDefault::Batch batch;
        ud->setIntegerForKey("GAMESPLAYED", i);
        if (ud->getIntegerForKey("HIGHSCORE", 0) < i) ud->setIntegerForKey("HIGHSCORE", i);
        ud->setIntegerForKey("COIN_COUNT", 50 + i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserDefaultCrashFrameStoresBatched);

// setIntegerForKey: one committed transaction (synced later, off this thread).
void BM_UserDefaultSetInteger(benchmark::State& state) {
    ScratchSettings settings;
    engine::UserDefault* ud = settings.get();
    int i = 0;
    for (auto _ : state) ud->setIntegerForKey("best", ++i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserDefaultSetInteger);

// getIntegerForKey of a present key (reads go to the file every time).
void BM_UserDefaultGetInteger(benchmark::State& state) {
    ScratchSettings settings;
    engine::UserDefault* ud = settings.get();
    for (int k = 0; k < 50; ++k) ud->setIntegerForKey("key" + std::to_string(k), k);
    ud->setIntegerForKey("best", 1234);
    const std::string key = "best";
    for (auto _ : state) benchmark::DoNotOptimize(ud->getIntegerForKey(key));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserDefaultGetInteger);

// Loading a small XML property list (a sprite-sheet-sized dictionary).
void BM_PropertyListParseXml(benchmark::State& state) {
    engine::ValueMap frames;
    for (int i = 0; i < 100; ++i)
        frames["frame" + std::to_string(i)] =
            engine::Value(engine::ValueMap{{"rect", engine::Value("{{0,0},{32,32}}")},
                                           {"rotated", engine::Value(false)},
                                           {"index", engine::Value(i)}});
    std::string xml =
        engine::PropertyList::toXml(engine::Value(engine::ValueMap{{"frames", engine::Value(frames)}}));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            engine::PropertyList::parse(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PropertyListParseXml);

}  // namespace
