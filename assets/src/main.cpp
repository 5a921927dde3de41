// trihop-assetgen: writes the game's whole resource tree.
//
//   trihop-assetgen --out DIR [--jobs N] [--times]
//
// Every picture, sound, font, body outline, particle definition and shader
// the game loads is made here from code; the same sources always give the
// same bytes, whatever the number of jobs. Every picture is made twice: at
// one pixel per design unit, and at two under hd/ (the dense set).
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/src/Canvas.h"
#include "assets/src/Output.h"

namespace {

using namespace assetgen;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
    // The longest jobs first (the music, the backgrounds, the promoted
    // games' pages), so that no core is left with one of them at the end.
    addSoundJobs(jobs);
    addThemeJobs(jobs);
    addPromoJobs(jobs);
    addFontJobs(jobs);
    addObstacleJobs(jobs);
    addBodyJobs(jobs);
    addCharacterJobs(jobs);
    addScreenJobs(jobs);
    addBoardJobs(jobs);
    addShopJobs(jobs);
    addPanelJobs(jobs);
    addEffectJobs(jobs);
    return jobs;
}

// Runs the jobs on `threads` workers; answers false when any job failed.
// A job runs once at one pixel per design unit; if it made pictures, its
// dense pass (two pixels a unit) becomes a task of its own at the front of
// the queue, so that whichever worker is free next takes it and a long job's
// two passes do not run one after the other on one core.
// With `times`, each task's CPU time is listed on stderr at the end, longest
// first.
bool runJobs(const Jobs& jobs, Output& out, unsigned threads, bool times) {
    struct Task {
        size_t job;
        int density;
    };
    struct Timing {
        double ms;
        size_t job;
        int density;
    };
    std::vector<Timing> timings;
    std::deque<Task> queue;
    for (size_t i = 0; i < jobs.size(); ++i) queue.push_back({i, 1});
    size_t running = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> ok{true};
    auto worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !queue.empty() || running == 0; });
            if (queue.empty()) return;  // and nothing running that could add more
            const Task task = queue.front();
            queue.pop_front();
            ++running;
            lock.unlock();
            bool dense = false;
            const double start = threadCpuMs();
            try {
                Picture::setDensity(task.density);
                Output::takePictureCount();
                jobs[task.job].run(out);
                dense = task.density == 1 && Output::takePictureCount() > 0;
                Picture::setDensity(1);
            } catch (const std::exception& e) {
                Picture::setDensity(1);
                std::lock_guard logLock(mutex);
                std::fprintf(stderr, "assetgen: %s: %s\n", jobs[task.job].name.c_str(), e.what());
                ok = false;
            }
            const double ms = threadCpuMs() - start;
            lock.lock();
            timings.push_back({ms, task.job, task.density});
            if (dense) queue.push_front({task.job, 2});
            --running;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    if (times) {
        std::sort(timings.begin(), timings.end(),
                  [](const Timing& a, const Timing& b) { return a.ms > b.ms; });
        double total = 0;
        for (const Timing& t : timings) total += t.ms;
        std::fprintf(stderr, "assetgen: %.0f ms of CPU in %zu tasks\n", total, timings.size());
        for (const Timing& t : timings)
            std::fprintf(stderr, "%9.1f ms  %s%s\n", t.ms, t.density == 2 ? Output::kDenseFolder : "",
                         jobs[t.job].name.c_str());
    }
    return ok;
}

// The cores this process may run on (taskset, cgroups' cpusets), which
// hardware_concurrency does not know about: more workers than cores only
// add memory and switching.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

int usage() {
    std::fprintf(stderr, "usage: trihop-assetgen --out DIR [--jobs N] [--times]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    bool times = false;
    // The build's JOBS (make JOBS=N) when given, else every core this
    // process may run on.
    unsigned threads = usableCores();
    if (const char* jobs = std::getenv("JOBS"); jobs && std::atoi(jobs) > 0) threads = std::atoi(jobs);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            outDir = argv[++i];
        else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--times"))
            times = true;
        else
            return usage();
    }
    if (outDir.empty()) return usage();

    try {
        loadFonts(TRIHOP_FONT_COMIC, TRIHOP_FONT_SERIF, TRIHOP_FONT_SERIF_BOLD);
        Output out(outDir);
        const bool ok = runJobs(allJobs(), out, threads, times);
        if (ok) out.writeManifest();
        releaseFonts();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
}
