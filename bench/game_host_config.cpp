// Reading the desktop host's config with many keys (remote values): the time
// grows with the number of keys, not with its square.

#include <benchmark/benchmark.h>

#include <string>

#include "host/desktop/DesktopHost.h"

namespace {

std::string configWithKeys(int64_t n) {
    std::string text = "{\"remote\": {\"cached\": {";
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0) text += ",";
        text += "\"k" + std::to_string(i) + "\":\"v\"";
    }
    return text + "}}}";
}

void BM_ParseHostConfig(benchmark::State& state) {
    const std::string text = configWithKeys(state.range(0));
    for (auto _ : state) {
        host::desktop::Settings settings;
        std::string why;
        if (!host::desktop::parseSettings(text, &settings, &why)) state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(settings.cachedRemote.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseHostConfig)
    ->ArgName("keys")
    ->Arg(100'000)
    ->Arg(3'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
