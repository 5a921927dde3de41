// How long ResourceDownloader::destroyAll() holds the main thread while a
// large downloaded archive (1 GiB of zeros, about 1 MB packed) is being
// unpacked on its worker: the time from the call to its return.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/display/Display.h"
#include "engine/storage/FileUtils.h"
#include "game/promo/ResourceDownloader.h"
#include "support/ZipWriter.h"

namespace {

namespace fs = std::filesystem;

// Whether an unpacked entry's temporary file is in `folder`.
bool unpacking(const fs::path& folder) {
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with("zeros.bin.part-")) return true;
    return false;
}

// Packs the zeros, serves the archive from a local HTTP server, and in each iteration starts a
// download, waits until the unpacking has begun, then times destroyAll() alone.
void BM_DestroyAllDuringUnpack(benchmark::State& state) {
    engine::log::setLevel(engine::LogLevel::Error);
    const fs::path data = fs::temp_directory_path() / ("trihop-bench-unpack-" + std::to_string(getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    engine::EngineOptions o;
    o.display.mode = engine::RenderMode::None;
    o.writablePath = data.string() + "/";
    o.settingsFile = (data / "UserDefault.sqlite").string();
    std::string why;
    if (!engine::Engine::start(o, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string zipPath = (data / "source.zip").string();
    {
        // 1 << 30 is 1,073,741,824 bytes; the enclosing block frees them before anything is timed.
        std::vector<testing_support::ZipItem> items{{"zeros.bin", std::string(size_t(1) << 30, '\0')}};
        testing_support::writeZip(zipPath, items);
    }
    std::string archive;
    {
        std::ifstream in(zipPath, std::ios::binary);
        archive.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(zipPath);
    httplib::Server server;
    // The handler refers to archive without copying it, so archive must outlive the serving
    // thread.
    server.Get("/big.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive, "application/zip");
    });
    // Binding before the thread starts makes the port known for the URL below.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    engine::UnpackLimits unlimited;
    // 1 TiB in total and a ratio of 1,048,576 lie far above this archive's 1 GiB and roughly 1000
    // to 1, so neither limit cuts the unpacking short.
    unlimited.maxTotalBytes = uint64_t(1) << 40;
    unlimited.maxRatio = uint64_t(1) << 20;
    ResourceDownloader::setUnpackLimits(unlimited);

    for (auto _ : state) {
        state.PauseTiming();
        ResourceDownloader::create("http://127.0.0.1:" + std::to_string(port) + "/big.zip");
        // The temporary file is the sign that the worker is in the middle of the entry; frames
        // keep running meanwhile.
        while (!unpacking(data)) {
            engine::Director::getInstance()->stepFrame(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.ResumeTiming();
        ResourceDownloader::destroyAll();
        state.PauseTiming();
        // Clears the way for the next iteration's download; a file that does not exist is no error
        // here.
        fs::remove(data / "big.zip");
        fs::remove(data / "zeros.bin");
        state.ResumeTiming();
    }
    // The limits are set on the class, not on one download, so they would otherwise outlast this
    // benchmark.
    ResourceDownloader::setUnpackLimits(engine::UnpackLimits());
    // Has to precede the join, as the thread stays in listen_after_bind() until the server stops.
    server.stop();
    serving.join();
    engine::Engine::stop();
    fs::remove_all(data);
}
// The count is fixed because the library would otherwise choose it from the timed part alone,
// however long the untimed downloads take.
BENCHMARK(BM_DestroyAllDuringUnpack)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
