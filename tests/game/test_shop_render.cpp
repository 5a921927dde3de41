// Real pixels, drawn offscreen: the grey look of a locked picture against its
// colour, the texts of an alert, and (with the shop) a locked cell against an
// owned one. Skips when this machine has no offscreen GL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Display.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Image.h"
#include "engine/ui/Sprite.h"
#include "game/shop/AlertView.h"
#include "game/shop/StorePanel.h"
#include "test_shop_support.h"

using namespace engine;

namespace {

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // y up from the bottom (design units at one pixel per unit).
    Color4B at(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The largest difference between the colour channels over a rectangle.
    int maxChroma(int x0, int y0, int w, int h) const {
        int best = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Color4B c = at(x, y);
                best = std::max({best, std::abs(c.r - c.g), std::abs(c.g - c.b), std::abs(c.r - c.b)});
            }
        return best;
    }
    // Pixels over a rectangle close to `c`.
    int count(int x0, int y0, int w, int h, Color4B c, int tolerance = 40) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Color4B p = at(x, y);
                n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                     std::abs(p.b - c.b) <= tolerance;
            }
        return n;
    }
};

class ShopRenderTest : public shop_test::ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        DisplayOptions o;
        o.mode = RenderMode::Offscreen;
        o.width = 750;
        o.height = 1334;
        std::string error;
        display = Display::create(o, &error);
        if (!display) GTEST_SKIP() << "offscreen GL is not available here: " << error;
        director->setRenderer(display->renderer());
        shotPath = dataDir + "shot.png";
    }
    void TearDown() override {
        if (director) director->setRenderer(nullptr);
        director = nullptr;
        Director::destroyInstance();
        TextureCache::destroyInstance();
        GLProgram::destroyDefaults();
        StorePanel::resetStatics();
        display.reset();
        ShopTest::TearDown();
    }
    Shot shot(const std::string& keepAs = "") {
        frames(1);
        display->present();
        Shot s;
        EXPECT_TRUE(display->screenshot(shotPath));
        std::string error;
        EXPECT_TRUE(image::load(shotPath, &s.width, &s.height, &s.rgba, &error)) << error;
        // TRIHOP_RENDER_SHOTS=DIR keeps a copy for a look.
        if (const char* keep = std::getenv("TRIHOP_RENDER_SHOTS"); keep && !keepAs.empty()) {
            std::error_code ec;
            std::filesystem::copy_file(shotPath, std::string(keep) + "/" + keepAs,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        return s;
    }

    std::unique_ptr<Display> display;
    std::string shotPath;
};

TEST_F(ShopRenderTest, TheGreyProgramDrawsTheCharacterInGreyAndTheResetOneInColour) {
    Scene* scene = runEmptyScene();
    auto grey = Sprite::create("SkeletalAnimation/Spine/7812/ball7812.png");
    auto colour = Sprite::create("SkeletalAnimation/Spine/7812/ball7812.png");
    ASSERT_TRUE(grey && colour);
    grey->setPosition(200, 600);
    colour->setPosition(500, 600);
    StorePanel::addShader(grey.get());
    StorePanel::addShader(colour.get());
    StorePanel::resetShader(colour.get());
    scene->addChild(grey.get());
    scene->addChild(colour.get());
    const Shot s = shot("grey-and-colour.png");
    EXPECT_LE(s.maxChroma(180, 580, 40, 40), 3);
    EXPECT_GT(s.maxChroma(480, 580, 40, 40), 60);
    // Not simply blanked: the grey picture has light and dark parts.
    EXPECT_GT(s.count(160, 560, 80, 80, Color4B(0, 0, 0, 255), 20), 0);
}

TEST_F(ShopRenderTest, AnAlertShowsItsTitleMessageAndButtonText) {
    Scene* scene = runEmptyScene();
    auto alert = AlertView::create("No Coins!", "You do not have enough gems to purchase.", nullptr);
    ASSERT_NE(alert, nullptr);
    alert->addButtonWithTitle("Get Gems");
    scene->addChild(alert.get(), 100);
    const Shot s = shot("alert.png");
    Sprite* window = alert->getWindow();
    const Size w = window->getContentSize();
    const int left = static_cast<int>(375 - w.width / 2), bottom = static_cast<int>(667 - w.height / 2);
    // White glyphs in the title strip, the message area and on the button.
    EXPECT_GT(s.count(left + 40, bottom + static_cast<int>(w.height) - 60, static_cast<int>(w.width) - 80, 40,
                      Color4B(255, 255, 255, 255), 10),
              100);
    EXPECT_GT(
        s.count(left + 40, 667 - 40, static_cast<int>(w.width) - 80, 120, Color4B(255, 255, 255, 255), 10),
        300);
    EXPECT_GT(s.count(375 - 80, 667 - 140 - 10, 160, 40, Color4B(255, 255, 255, 255), 10), 100);
    // The dimmed screen around the window.
    const Color4B outside = s.at(30, 30);
    EXPECT_LT(outside.r + outside.g + outside.b, 3 * 140);
}

}  // namespace
