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

#include "engine/display/Display.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/RevivePanel.h"
#include "game/shell/GameApplication.h"
#include "game/shell/Universal.h"
#include "game/shop/AlertView.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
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
    void SetUp() override { start(750, 1334); }
    // An offscreen display of w x h pixels, the game's design height, and the
    // device profile that size gives.
    void start(int w, int h) {
        ShopTest::SetUp();
        DisplayOptions o;
        o.mode = RenderMode::Offscreen;
        o.width = w;
        o.height = h;
        std::string error;
        display = Display::create(o, &error);
        if (!display) GTEST_SKIP() << "offscreen GL is not available here: " << error;
        director->setFrameSize(w, h);
        director->setDesignResolutionSize(750, 1334);
        director->setRenderer(display->renderer());
        GameApplication::sharedApplication()->setDeviceScale();
        GameApplication::sharedApplication()->classifyDevice();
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
    // Lets n frames pass without drawing them (llvmpipe at tablet sizes is slow).
    void idle(int n) {
        director->setRenderer(nullptr);
        frames(n);
        director->setRenderer(display->renderer());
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

// Design units to screenshot pixels.
Vec2 toPixels(Vec2 design, const Shot& s) {
    const float k = s.height / 1334.0f;
    return design * k;
}

TEST_F(ShopRenderTest, InTheShopALockedCharacterIsGreyWhereAnOwnedOneIsInColour) {
    runEmptyScene();
    director->pushScene(BallShope::createScene().get());
    frames(30);
    auto* shop = HelloWorldScene::layerOf<BallShope>(director->getRunningScene());
    ASSERT_NE(shop, nullptr);
    const Shot s = shot("shop-grey.png");
    for (int id : {7809, 7810, 7813}) {
        SCOPED_TRACE(id);
        const Node* picture = shop->getCharacterButtons()[id - 7809]->getChildByTag(BallShope::kCharacterTag);
        const Vec2 at = toPixels(picture->convertToWorldSpace(picture->getAnchorPointInPoints()), s);
        const int chroma = s.maxChroma(static_cast<int>(at.x) - 10, static_cast<int>(at.y) - 10, 20, 20);
        if (id == 7809)
            EXPECT_GT(chroma, 60);
        else
            EXPECT_LE(chroma, 3);
    }
}

// The revive offer's white scores carry the dark outline that keeps them
// readable on any sky: in each text's box there are white glyph pixels and,
// around them, outline pixels darker than the sky behind.
TEST_F(ShopRenderTest, TheReviveScoresAreWhiteWithADarkOutline) {
    Scene* scene = runEmptyScene();
    for (int theme : {1, 2, 3}) {
        SCOPED_TRACE(theme);
        Universal::BACKGROUND = theme;
        Universal::SCORE = 7;
        auto panel = RevivePanel::create();
        ASSERT_NE(panel, nullptr);
        scene->addChild(panel.get());
        const Shot s = shot("revive-scores-theme" + std::to_string(theme) + ".png");
        for (Label* label : {panel->getScoreLabel(), panel->getBestLabel()}) {
            ASSERT_NE(label, nullptr);
            const Size size = label->getContentSize();
            const Vec2 low = toPixels(label->convertToWorldSpace(Vec2(0, 0)), s);
            const Vec2 high = toPixels(label->convertToWorldSpace(Vec2(size.width, size.height)), s);
            const int x = static_cast<int>(low.x), y = static_cast<int>(low.y);
            const int w = static_cast<int>(high.x - low.x), h = static_cast<int>(high.y - low.y);
            EXPECT_GT(s.count(x, y, w, h, Color4B(255, 255, 255, 255), 12), 300);
            EXPECT_GT(s.count(x, y, w, h, Color4B(40, 28, 72, 255), 24), 300);
            // The outline is darker than a light sky just beside the text
            // (the night sky is dark itself).
            const Color4B sky = s.at(std::max(0, x - 20), y + h / 2);
            const int skyLight = sky.r + sky.g + sky.b;
            if (theme != 3) {
                EXPECT_GT(skyLight, 40 + 28 + 72 + 120);
            } else {
                EXPECT_LT(skyLight, 3 * 128);
            }
        }
        panel->removeFromParent();
    }
}

// The walk behind docs/screenshots (scripts/shop-screenshots keeps the
// pictures): each page of the shop and the board closed, half open and all
// open, at 16:9 and 4:3.
struct Aspect {
    int width, height;
    const char* name;
};

class ShopScreenshots : public ShopRenderTest, public ::testing::WithParamInterface<Aspect> {
protected:
    void SetUp() override { start(GetParam().width, GetParam().height); }
    std::string name(const std::string& what) const { return what + "-" + GetParam().name + ".png"; }
};

TEST_P(ShopScreenshots, EveryPageAndTheBoardLookFinished) {
    for (int id : {7811, 7814, 7816, 7820, 7825, 7829, 7833, 7837}) {
        Universal::setShopUserDefKeyForValue(Universal::shopColorKey(id - 7709), true);
    }
    Universal::selectedPngNo = 7814;
    store()->setIntegerForKey("COIN_COUNT", 1250);
    PGBoard::setUnlockedKeysAmount(3);
    runEmptyScene();
    director->pushScene(BallShope::createScene().get());
    idle(59);  // with the 60 frames a page and its shot, the pulses are at full strength
    auto* shop = HelloWorldScene::layerOf<BallShope>(director->getRunningScene());
    ASSERT_NE(shop, nullptr);
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        shop->getScrollView()->setContentOffset(shop->getContentOffsetOfCell(page));
        shop->scrollFinished(shop->getScrollView());
        idle(60);
        const Shot s = shot(name("shop-page" + std::to_string(page + 1)));
        // The page's first cell is on screen, drawn over the background.
        const Node* first = shop->getCharacterButtons()[9 * page].get();
        const Vec2 at = toPixels(first->convertToWorldSpace(Vec2(0, 0)), s);
        ASSERT_TRUE(at.x > 0 && at.x < s.width && at.y > 0 && at.y < s.height);
    }
    shop->videoItemCallBack(nullptr);
    idle(30);
    auto* board = HelloWorldScene::layerOf<PGBoard>(director->getRunningScene());
    ASSERT_NE(board, nullptr);
    shot(name("board-closed"));
    auto openBox = [&](int i) {
        if (board->getKeysHeld() == 0) {
            store()->setBoolForKey("isAdWatchCompleted", true);
            board->provideContentForViewAdd("rewarded Add");
        }
        board->itemsCallback(board->getItem(i));
        idle(60 * 3);
    };
    for (int i : {0, 4, 5, 7}) openBox(i);
    shot(name("board-half-open"));
    for (int i : {1, 2, 3, 6, 8}) openBox(i);
    const Shot all = shot(name("board-all-open"));
    EXPECT_TRUE(board->getUnlockBallButton()->isVisible());
    EXPECT_EQ(Universal::getCoins(), 1350);
}

INSTANTIATE_TEST_SUITE_P(Aspects, ShopScreenshots,
                         ::testing::Values(Aspect{750, 1334, "16x9"}, Aspect{1536, 2048, "4x3"}),
                         [](const auto& info) { return std::string("r") + info.param.name; });

}  // namespace
