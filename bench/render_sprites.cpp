// Frame time of many rotating sprites of mixed textures, drawn offscreen
// (GL ES 2 on Mesa llvmpipe when there is no GPU):
//  - ours: Director::stepFrame (actions, scene graph, batching, GL) + present,
//    against SDL_Renderer's own batched GL ES 2 renderer drawing the same
//    sprites on SDL's offscreen video driver, frame by frame in turn in one
//    process (the ratio of the pair);
//  - the update alone (stepFrame with no renderer) in render mode none.
// "grouped" sprites come in runs of one texture (4 runs); "interleaved" ones
// change texture every sprite, which breaks every batch.
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/action/Actions.h"
#include "engine/base/Clock.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/display/Display.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"

using namespace engine;

namespace {

constexpr int kWidth = 750, kHeight = 1334, kTextures = 4, kSide = 48;

// A soft disc with a coloured rim: some transparent pixels, like game art.
std::vector<uint8_t> picture(int which) {
    static const uint8_t colours[kTextures][3] = {
        {240, 80, 60}, {60, 200, 90}, {70, 120, 240}, {250, 210, 50}};
    std::vector<uint8_t> px(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = &px[(y * kSide + x) * 4];
            p[0] = colours[which][0];
            p[1] = colours[which][1];
            p[2] = colours[which][2];
            p[3] = r < 0.85f ? 255 : r < 1 ? static_cast<uint8_t>((1 - r) / 0.15f * 255) : 0;
        }
    return px;
}

int textureOf(int i, int count, bool interleaved) {
    return interleaved ? i % kTextures : i * kTextures / count;
}

struct Placement {
    float x, y, angle, spin;
};

std::vector<Placement> placements(int count) {
    Random::instance().seed(1234);
    std::vector<Placement> out;
    for (int i = 0; i < count; ++i)
        out.push_back({Random::instance().range(0, kWidth), Random::instance().range(0, kHeight),
                       Random::instance().range(0, 360), Random::instance().range(90, 360)});
    return out;
}

// A scene of rotating sprites; answers the scene.
RefPtr<Scene> buildScene(int count, bool interleaved) {
    Director::destroyInstance();
    Clock::reset();
    TextureCache::destroyInstance();
    Director* d = Director::getInstance();
    d->setFrameSize(kWidth, kHeight);
    d->setDesignResolutionSize(kWidth, kHeight);
    auto scene = Scene::create();
    d->runWithScene(scene);
    std::vector<RefPtr<Texture>> textures;
    for (int t = 0; t < kTextures; ++t)
        textures.push_back(Texture::createWithPixels(kSide, kSide, picture(t)));
    auto where = placements(count);
    for (int i = 0; i < count; ++i) {
        auto s = Sprite::createWithTexture(textures[textureOf(i, count, interleaved)]);
        s->setPosition(where[i].x, where[i].y);
        s->setRotation(where[i].angle);
        s->runAction(RepeatForever::create(RotateBy::create(1.0f, where[i].spin)));
        scene->addChild(s);
    }
    return scene;
}

// SDL_Renderer's side of a pair: its own window and GL context on SDL's
// offscreen driver, the same sprites, the same motion.
class SdlSide {
public:
    SdlSide(int count, bool interleaved)
        : _count(count), _interleaved(interleaved), _where(placements(count)) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        _video = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        _window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        _renderer = _window ? SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_RendererInfo info{};
        if (!_renderer || SDL_GetRendererInfo(_renderer, &info) != 0 ||
            std::strcmp(info.name, "opengles2") != 0) {
            error = _renderer ? "SDL did not give its opengles2 renderer" : SDL_GetError();
            return;
        }
        for (int t = 0; t < kTextures; ++t) {
            auto px = picture(t);
            SDL_Texture* tex =
                SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
            SDL_UpdateTexture(tex, nullptr, px.data(), kSide * 4);
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            // Smooth sampling, as our sprites have (SDL's default is nearest).
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
            _textures.push_back(tex);
        }
    }
    ~SdlSide() {
        for (SDL_Texture* t : _textures) SDL_DestroyTexture(t);
        if (_renderer) SDL_DestroyRenderer(_renderer);
        if (_window) SDL_DestroyWindow(_window);
        if (_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void frame() {
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
        for (int i = 0; i < _count; ++i) {
            Placement& p = _where[static_cast<size_t>(i)];
            p.angle = std::fmod(p.angle + p.spin / 60.0f, 360.0f);
            const SDL_FRect dst{p.x - kSide / 2.0f, (kHeight - p.y) - kSide / 2.0f, kSide, kSide};
            SDL_RenderCopyExF(_renderer, _textures[static_cast<size_t>(textureOf(i, _count, _interleaved))],
                              nullptr, &dst, p.angle, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(_renderer);
        glFinish();  // as our present does offscreen: the frame is really drawn
    }
    std::string error;

private:
    int _count;
    bool _interleaved;
    std::vector<Placement> _where;
    bool _video = false;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::vector<SDL_Texture*> _textures;
};

// The whole process's CPU time: llvmpipe's rendering threads included, so
// that work handed to them is counted too.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The cores this run may use (taskset, cgroup cpusets), not the machine's.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// llvmpipe's rendering threads in this process (0 with a real GPU driver).
int llvmpipeThreads() {
    int n = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind("llvmpipe", 0) == 0 ? 1 : 0;
    }
    return n;
}

// Ours against SDL_Renderer, the same sprites drawn offscreen by both in one
// process, a frame of each in turn (which one goes first alternates): the
// figures are the ratio of the pair, wall time and the process's CPU time
// (llvmpipe's threads included), with the cores the run had and llvmpipe's
// thread count beside them.
void BM_OursAgainstSdlRenderer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool interleaved = state.range(1) != 0;
    DisplayOptions o;
    o.mode = RenderMode::Offscreen;
    o.width = kWidth;
    o.height = kHeight;
    std::string error;
    auto display = Display::create(o, &error);
    if (!display) {
        state.SkipWithError(("no offscreen GL: " + error).c_str());
        return;
    }
    auto scene = buildScene(count, interleaved);
    Director* d = Director::getInstance();
    // Every frame drawn whole, as SDL_Renderer draws it: the pair compares
    // drawing, not what partial redraw leaves out (sprites that rotate all
    // over the screen are a full redraw anyway).
    display->renderer()->setPartialRedraw(false);
    d->setRenderer(display->renderer());
    auto ours = [&] {
        display->makeCurrent();
        d->stepFrame(1.0 / 60);
        display->present();
    };
    {
        SdlSide sdl(count, interleaved);
        if (!sdl.error.empty()) {
            state.SkipWithError(sdl.error.c_str());
        } else {
            for (int i = 0; i < 3; ++i) ours(), sdl.frame();  // uploads, warm-up
            using C = std::chrono::steady_clock;
            double oursWall = 0, sdlWall = 0, oursCpu = 0, sdlCpu = 0;
            long frames = 0;
            for (auto _ : state) {
                for (int turn = 0; turn < 2; ++turn) {
                    const bool oursNow = (turn == 0) == (frames % 2 == 0);
                    const auto w0 = C::now();
                    const double c0 = processCpuSeconds();
                    if (oursNow)
                        ours();
                    else
                        sdl.frame();
                    const double cpu = processCpuSeconds() - c0;
                    const double wall = std::chrono::duration<double>(C::now() - w0).count();
                    (oursNow ? oursWall : sdlWall) += wall;
                    (oursNow ? oursCpu : sdlCpu) += cpu;
                }
                ++frames;
            }
            const double n = static_cast<double>(frames);
            state.counters["ours_ms"] = oursWall * 1e3 / n;
            state.counters["sdl_ms"] = sdlWall * 1e3 / n;
            state.counters["ratio_wall"] = oursWall / sdlWall;
            state.counters["ours_cpu_ms"] = oursCpu * 1e3 / n;
            state.counters["sdl_cpu_ms"] = sdlCpu * 1e3 / n;
            state.counters["ratio_cpu"] = oursCpu / sdlCpu;
            state.counters["cores"] = static_cast<double>(usableCores());
            state.counters["llvmpipe_threads"] = llvmpipeThreads();
            state.counters["draw_calls"] = display->renderer()->stats().drawCalls;
            state.SetItemsProcessed(state.iterations() * count * 2);
        }
    }
    display->makeCurrent();
    d->setRenderer(nullptr);
    scene.reset();
    Director::destroyInstance();
    TextureCache::destroyInstance();
    GLProgram::destroyDefaults();
}

void BM_UpdateOnlyNone(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto scene = buildScene(count, state.range(1) != 0);
    Director* d = Director::getInstance();
    d->stepFrame(1.0 / 60);
    for (auto _ : state) d->stepFrame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * count);
    scene.reset();
    Director::destroyInstance();
    TextureCache::destroyInstance();
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sprites", "interleaved"});
    for (int n : {500, 2000})
        for (int inter : {0, 1}) b->Args({n, inter});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_OursAgainstSdlRenderer)->Apply(sizes);
BENCHMARK(BM_UpdateOnlyNone)
    ->Args({500, 0})
    ->Args({2000, 0})
    ->ArgNames({"sprites", "interleaved"})
    ->Unit(benchmark::kMicrosecond);
