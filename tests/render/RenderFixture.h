#pragma once
// Shared helpers for the render tests: a temporary folder with fixture
// pictures written by SDL_image, and an offscreen display whose screenshots
// can be read back pixel by pixel.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/base/Log.h"
#include "engine/display/Display.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "support/EngineFixture.h"

namespace render_test {

// A folder under the system temp folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "trihop-render-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Writes a w x h PNG whose pixel (x, y) (y from the top) is fill(x, y).
inline bool writePng(const std::string& path, int w, int h,
                     const std::function<engine::Color4B(int, int)>& fill) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            engine::Color4B c = fill(x, y);
            row[x * 4] = c.r;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.b;
            row[x * 4 + 3] = c.a;
        }
    }
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

inline bool writeSolidPng(const std::string& path, int w, int h, engine::Color4B c) {
    return writePng(path, w, h, [c](int, int) { return c; });
}

// A screenshot read back: pixel (x, y) with y from the top, as on screen.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    engine::Color4B at(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // With y up from the bottom (design coordinates when one unit is one pixel).
    engine::Color4B atDesign(int x, int y) const { return at(x, height - 1 - y); }
};

inline bool near(engine::Color4B a, engine::Color4B b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::string describe(engine::Color4B c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A clean engine with an offscreen display of kWidth x kHeight pixels and the
// same design size, so one design unit is one pixel. Skips (with the reason)
// when this machine has no offscreen GL at all.
class OffscreenTest : public testing_support::EngineTest {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 300;

    // The engine started offscreen as the program starts it (engine::Engine),
    // with a running scene to hang nodes on.
    void SetUp() override {
        engine::EngineOptions o;
        o.display.mode = engine::RenderMode::Offscreen;
        o.display.width = kWidth;
        o.display.height = kHeight;
        o.seed = 1;
        std::string error;
        if (!engine::Engine::start(o, &error))
            GTEST_SKIP() << "offscreen GL is not available here: " << error;
        display = engine::Engine::display();
        director = engine::Director::getInstance();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        display->renderer()->setClearColor(engine::Color4F(0, 0, 0, 1));
    }
    void TearDown() override {
        scene.reset();
        display = nullptr;
        director = nullptr;
        engine::Engine::stop();
    }
    // Draws one frame and reads the screenshot back from its PNG.
    Picture shot(const std::string& name = "shot.png") {
        frames(1);
        display->present();
        Picture p;
        const std::string path = tmp.file(name);
        EXPECT_TRUE(display->screenshot(path));
        std::string error;
        EXPECT_TRUE(engine::image::load(path, &p.width, &p.height, &p.rgba, &error)) << error;
        // TRIHOP_RENDER_SHOTS=DIR keeps a copy of every screenshot for a look.
        if (const char* keep = std::getenv("TRIHOP_RENDER_SHOTS")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string base = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
            std::error_code ec;
            std::filesystem::copy_file(path, std::string(keep) + "/" + base,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        return p;
    }

    TempDir tmp;
    engine::Display* display = nullptr;  // the engine's
};

}  // namespace render_test
