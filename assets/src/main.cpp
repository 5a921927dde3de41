// trihop-assetgen: writes the game's whole resource tree.
//
//   trihop-assetgen --out DIR [--jobs N]
//
// Every picture, sound, font, body outline, particle definition and shader
// the game loads is made here from code; the same sources always give the
// same bytes, whatever the number of jobs. Every picture is made twice: at
// one pixel per design unit, and at two under hd/ (the dense set).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/src/Canvas.h"
#include "assets/src/Output.h"

namespace {

using namespace assetgen;

void addFontJobs(Jobs& jobs) {
    jobs.push_back({"fonts", [](Output& out) {
                        out.copy("KOMIKAX.ttf", TRIHOP_FONT_COMIC);
                        // The panels' label fonts keep their file names but
                        // hold the game's own face, regular and bold.
                        out.copy("fonts/Georgia.ttf", TRIHOP_FONT_LABEL);
                        out.copy("fonts/Georgia Bold.ttf", TRIHOP_FONT_COMIC);
                    }});
}

Jobs allJobs() {
    Jobs jobs;
    addFontJobs(jobs);
    addObstacleJobs(jobs);
    addBodyJobs(jobs);
    addCharacterJobs(jobs);
    addThemeJobs(jobs);
    addScreenJobs(jobs);
    addBoardJobs(jobs);
    addShopJobs(jobs);
    addPanelJobs(jobs);
    addEffectJobs(jobs);
    addSoundJobs(jobs);
    addPromoJobs(jobs);
    return jobs;
}

// Runs the jobs on `threads` workers; answers false when any job failed.
bool runJobs(const Jobs& jobs, Output& out, unsigned threads) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::mutex logMutex;
    auto worker = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            try {
                // Once at one pixel per design unit; a job that made pictures
                // runs again at two, for the dense set.
                Picture::setDensity(1);
                Output::takePictureCount();
                jobs[i].run(out);
                if (Output::takePictureCount() > 0) {
                    Picture::setDensity(2);
                    jobs[i].run(out);
                    Picture::setDensity(1);
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(logMutex);
                std::fprintf(stderr, "assetgen: %s: %s\n", jobs[i].name.c_str(), e.what());
                ok = false;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: trihop-assetgen --out DIR [--jobs N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    // The build's JOBS (make JOBS=N) when given, else every core.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    if (const char* jobs = std::getenv("JOBS"); jobs && std::atoi(jobs) > 0) threads = std::atoi(jobs);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            outDir = argv[++i];
        else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else
            return usage();
    }
    if (outDir.empty()) return usage();

    try {
        loadFonts(TRIHOP_FONT_COMIC, TRIHOP_FONT_SERIF, TRIHOP_FONT_SERIF_BOLD);
        Output out(outDir);
        const bool ok = runJobs(allJobs(), out, threads);
        if (ok) out.writeManifest();
        releaseFonts();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
}
