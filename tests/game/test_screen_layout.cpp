// Where the screens put their parts, measured in design space over the three
// screen shapes the game is laid out for: texts stay inside their plates and
// on screen, pictures that must be seen are not covered, backgrounds keep
// their shape.

#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/storage/FileUtils.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TableView.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/RevivePanel.h"
#include "game/promo/QuitPromoPanel.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/Universal.h"
#include "game/shop/AlertView.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
#include "game/shop/ScrollableButton.h"
#include "test_shop_support.h"

using namespace engine;

namespace {

struct Shape {
    int width, height;
    const char* name;
};
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }
const Shape kShapes[] = {{750, 1334, "16x9"}, {720, 1560, "19.5x9"}, {1536, 2048, "4x3"}};

// A node's box in world (design) space.
Rect worldBox(const Node* node) {
    const Size s = node->getContentSize();
    const Vec2 a = node->convertToWorldSpace(Vec2(0, 0));
    const Vec2 b = node->convertToWorldSpace(Vec2(s.width, s.height));
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.getMinX() >= outer.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
           inner.getMinY() >= outer.getMinY() && inner.getMaxY() <= outer.getMaxY();
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.getMinX()) + ", " + std::to_string(r.getMinY()) + ") - (" +
           std::to_string(r.getMaxX()) + ", " + std::to_string(r.getMaxY()) + ")";
}

class ScreenLayout : public shop_test::ShopTest, public ::testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        director->setFrameSize(GetParam().width, GetParam().height);
        director->setDesignResolutionSize(750, 1334);
        GameApplication::sharedApplication()->setDeviceScale();
        GameApplication::sharedApplication()->classifyDevice();
        runEmptyScene();
    }
    Rect screen() const {
        const Size v = director->getVisibleSize();
        const Vec2 o = director->getVisibleOrigin();
        return Rect(o.x, o.y, v.width, v.height);
    }
};

// The character on its stage is seen whole: at most its bottom rim stands
// behind the pages (as on a phone, where nothing moves), and it stays below
// the title.
TEST_P(ScreenLayout, TheShopsStageCharacterIsNotHiddenByThePages) {
    director->pushScene(BallShope::createScene().get());
    frames(30);
    auto* shop = HelloWorldScene::layerOf<BallShope>(director->getRunningScene());
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(shop->getStageCharacter(), nullptr);
    ASSERT_NE(shop->getStage(), nullptr);
    const Rect page = worldBox(shop->getCharacterButtons()[0]->getParent());
    const Rect character = worldBox(shop->getStageCharacter());
    SCOPED_TRACE("page " + describe(page) + ", character " + describe(character));
    const float hidden = std::max(0.0f, page.getMaxY() - character.getMinY());
    EXPECT_LE(hidden, character.size.height * BallShope::kStageDipShare + 0.01f);
    // Stage and character move together.
    const float s = GameApplication::sharedApplication()->deviceScale;
    EXPECT_FLOAT_EQ(shop->getStage()->getPositionY() - shop->getStageCharacter()->getPositionY(), -40 * s);
    if (std::string(GetParam().name) != "4x3") {
        EXPECT_EQ(shop->getStageLift(), 0) << "a phone keeps its layout";
    }
    ASSERT_NE(shop->getTitleLabel(), nullptr);
    EXPECT_LE(character.getMaxY(), worldBox(shop->getTitleLabel()).getMinY());
}

// The banner's title sits inside its plate (and on screen), and the total
// "100" does not overlap the coin beside it.
TEST_P(ScreenLayout, TheBestRewardBannerTextsFitTheirPictures) {
    director->pushScene(PGBoard::createScene().get());
    frames(2);
    auto* board = HelloWorldScene::layerOf<PGBoard>(director->getRunningScene());
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->getBannerTitle() && board->getBannerCoin() && board->getBannerTotal());
    const Node* banner = board->getBannerTitle()->getParent();
    const Size b = banner->getContentSize();
    // The plate drawn at the top of the banner: 340 x 56, 4 below its top edge.
    const Vec2 plateLow = banner->convertToWorldSpace(Vec2(b.width / 2 - 170, b.height - 60));
    const Vec2 plateHigh = banner->convertToWorldSpace(Vec2(b.width / 2 + 170, b.height - 4));
    const Rect plate(plateLow.x, plateLow.y, plateHigh.x - plateLow.x, plateHigh.y - plateLow.y);
    const Rect title = worldBox(board->getBannerTitle());
    EXPECT_TRUE(inside(title, plate)) << "title " << describe(title) << ", plate " << describe(plate);
    EXPECT_TRUE(inside(plate, screen())) << "plate " << describe(plate);
    const Rect coin = worldBox(board->getBannerCoin());
    const Rect total = worldBox(board->getBannerTotal());
    EXPECT_FALSE(coin.intersectsRect(total)) << "coin " << describe(coin) << ", total " << describe(total);
    EXPECT_TRUE(inside(total, worldBox(banner))) << "total " << describe(total);
}

// Full-screen panels cover the screen with their background at one scale.
TEST_P(ScreenLayout, PanelBackgroundsKeepTheirShapeAndCoverTheScreen) {
    Universal::BACKGROUND = 3;
    Config::sharedManager()->promoBaseUrl = "http://127.0.0.1:1/plist/";
    Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
    struct Case {
        const char* name;
        RefPtr<StorePanel> panel;
    } cases[] = {{"revive", RevivePanel::create()},
                 {"board", PGBoard::create()},
                 {"shop", BallShope::create()},
                 {"quit", QuitPromoPanel::create()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.panel, nullptr);
        director->getRunningScene()->addChild(c.panel.get());
        const Sprite* background = c.panel->getBackground();
        ASSERT_NE(background, nullptr);
        EXPECT_FLOAT_EQ(background->getScaleX(), background->getScaleY());
        const Rect box = worldBox(background);
        EXPECT_TRUE(inside(screen(), box)) << "background " << describe(box);
        c.panel->removeFromParent();
    }
}

// The quit panel's tiles are centred in their cells and the download
// button's text fits its button; the bottom bar hides the list under it.
TEST_P(ScreenLayout, QuitPanelTilesAreCentredAndTheirButtonTextsFit) {
    Config::sharedManager()->promoBaseUrl = "http://127.0.0.1:1/plist/";
    Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
    host->bools["ApplicationManager.isGameInstalledWithPackageName"] = false;  // "Install Now!" everywhere
    auto panel = QuitPromoPanel::create();
    ASSERT_NE(panel, nullptr);
    director->getRunningScene()->addChild(panel.get());
    frames(1);
    const std::vector<TableViewCell*> cells = panel->getTableView()->cellsInUse();
    ASSERT_FALSE(cells.empty());
    int labels = 0;
    for (TableViewCell* cell : cells) {
        SCOPED_TRACE(cell->getIdx());
        // The cell's own units are the nominal ones (it is scaled by the device scale).
        const Vec2 low = cell->convertToWorldSpace(Vec2(0, 0));
        const Vec2 high =
            cell->convertToWorldSpace(Vec2(QuitPromoPanel::kCellSide, QuitPromoPanel::kCellSide));
        const Rect cellBox(low.x, low.y, high.x - low.x, high.y - low.y);
        for (const auto& child : cell->getChildren()) {
            if (auto* tile = dynamic_cast<ScrollableButton*>(child.get())) {
                // The tile's picture is centred on the tile's own origin.
                const Vec2 centre = cell->convertToWorldSpace(tile->getPosition());
                EXPECT_NEAR(centre.x, cellBox.getMidX(), 0.5f) << describe(cellBox);
                EXPECT_NEAR(centre.y, cellBox.getMidY(), 0.5f) << describe(cellBox);
            }
            if (auto* label = child->getChildByName<Label>("lblCenterText")) {
                ++labels;
                EXPECT_EQ(label->getString(), "Install Now!");
                const Rect button = worldBox(child.get());
                const Rect text = worldBox(label);
                EXPECT_TRUE(inside(text, button))
                    << "text " << describe(text) << ", button " << describe(button);
            }
        }
    }
    EXPECT_GT(labels, 0);
}

// The revive offer's scores stand whole on screen, apart from each other,
// inside the band of sky the backgrounds keep free of sun, moon and clouds.
TEST_P(ScreenLayout, TheReviveScoresStandInTheClearSkyBand) {
    Universal::SCORE = 1234;  // a long score: the widest text
    Universal::BACKGROUND = 1;
    auto panel = RevivePanel::create();
    ASSERT_NE(panel, nullptr);
    director->getRunningScene()->addChild(panel.get());
    ASSERT_TRUE(panel->getScoreLabel() && panel->getBestLabel());
    const Rect view = screen();
    const Rect band(view.getMidX() - RevivePanel::kSkyBandHalfWidth,
                    view.getMaxY() - RevivePanel::kSkyBandBottom, 2 * RevivePanel::kSkyBandHalfWidth,
                    RevivePanel::kSkyBandBottom - RevivePanel::kSkyBandTop);
    const Rect score = worldBox(panel->getScoreLabel());
    const Rect best = worldBox(panel->getBestLabel());
    for (const Rect& text : {score, best}) {
        EXPECT_TRUE(inside(text, band)) << describe(text) << " outside " << describe(band);
        EXPECT_TRUE(inside(text, view)) << describe(text);
    }
    EXPECT_FALSE(score.intersectsRect(best)) << describe(score) << " and " << describe(best);
    // Both in the game's white-with-outline look.
    EXPECT_GT(panel->getScoreLabel()->getOutlineSize(), 0);
    EXPECT_GT(panel->getBestLabel()->getOutlineSize(), 0);
}

// Every text of the "No Coins!" alert and of the quit panel is drawn in the
// game's own face (the one of KOMIKAX.ttf), not in a serif or system one.
class ScreenFonts : public shop_test::ShopTest {
protected:
    static std::string family(const std::string& path) {
        if (!TTF_WasInit()) TTF_Init();
        TTF_Font* font = TTF_OpenFont(path.c_str(), 20);
        if (!font) return "(" + path + " does not open)";
        const char* name = TTF_FontFaceFamilyName(font);
        std::string out = name ? name : "";
        TTF_CloseFont(font);
        return out;
    }
    static void labelsOf(const Node* node, std::vector<const Label*>* out) {
        if (auto* label = dynamic_cast<const Label*>(node)) out->push_back(label);
        for (const auto& child : node->getChildren()) labelsOf(child.get(), out);
    }
};

TEST_F(ScreenFonts, TheAlertAndTheQuitPanelUseTheGamesFace) {
    runEmptyScene();
    Config::sharedManager()->promoBaseUrl = "http://127.0.0.1:1/plist/";
    Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
    auto alert = AlertView::create("No Coins!", "You do not have enough gems to purchase.", nullptr);
    ASSERT_NE(alert, nullptr);
    alert->addButtonWithTitle("Get Gems");
    auto quit = QuitPromoPanel::create();
    ASSERT_NE(quit, nullptr);
    director->getRunningScene()->addChild(quit.get());
    frames(1);
    const std::string game = family(FileUtils::getInstance()->fullPathForFilename("KOMIKAX.ttf"));
    ASSERT_FALSE(game.empty());
    std::vector<const Label*> labels;
    labelsOf(alert.get(), &labels);
    labelsOf(quit.get(), &labels);
    ASSERT_GE(labels.size(), 7u);  // title, message, button; title, question, Yes, No, the tiles' texts
    for (const Label* label : labels) {
        SCOPED_TRACE(label->getString());
        EXPECT_EQ(family(label->getFontFile()), game) << label->getFontFile();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenLayout, ::testing::ValuesIn(kShapes), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '.', '_');
    return n;
});

}  // namespace
