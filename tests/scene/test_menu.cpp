// Menus: which touches a menu takes, press feedback, activation on release,
// and callbacks that tear the menu down.

#include <gtest/gtest.h>

#include "Input.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ScrollView.h"

using engine::Menu;
using engine::MenuItem;
using engine::MenuItemImage;
using engine::MenuItemSprite;
using engine::RefPtr;
using engine::Vec2;

namespace {

class MenuTest : public scene_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        below.attach(scene.get());  // drawn under the menu
        menu = Menu::create();
        menu->setPosition(0, 0);
        scene->addChild(menu.get());
        item = MenuItemSprite::create(box(100, 40).get(), nullptr, [this](engine::Ref*) { ++activations; });
        item->setPosition(200, 300);  // covers x 150..250, y 280..320
        menu->addChild(item.get());
    }

    scene_test::CountingListener below;
    RefPtr<Menu> menu;
    RefPtr<MenuItemSprite> item;
    int activations = 0;
};

TEST_F(MenuTest, TapOnItemActivatesItAndIsHiddenFromTheListenerBelow) {
    tap({200, 300});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(below.began, 0);

    tap({400, 600});  // off the button: the listener below gets it, the item does not
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(below.began, 1);
    EXPECT_EQ(below.ended, 1);
}

TEST_F(MenuTest, ItemPositionsFollowTheMenu) {
    menu->setPosition(100, 50);
    tap({200, 300});
    EXPECT_EQ(activations, 0);
    tap({300, 350});
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuTest, MovingOffCancelsAndMovingBackReselects) {
    down({200, 300});
    EXPECT_TRUE(item->isSelected());
    frames(1);
    move({200, 400});
    EXPECT_FALSE(item->isSelected());
    frames(1);
    up({200, 400});
    EXPECT_EQ(activations, 0);

    down({200, 300});
    move({200, 400});
    move({210, 305});
    EXPECT_TRUE(item->isSelected());
    up({210, 305});
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(below.began, 0);  // the menu kept the whole touch
}

TEST_F(MenuTest, UnusableItemsAndMenusTakeNoTouches) {
    struct Case {
        const char* name;
        std::function<void(MenuItem&, Menu&)> make;
    } cases[] = {
        {"disabled item", [](MenuItem& i, Menu&) { i.setEnabled(false); }},
        {"invisible item", [](MenuItem& i, Menu&) { i.setVisible(false); }},
        {"disabled menu", [](MenuItem&, Menu& m) { m.setEnabled(false); }},
        {"invisible menu", [](MenuItem&, Menu& m) { m.setVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        item->setEnabled(true);
        item->setVisible(true);
        menu->setEnabled(true);
        menu->setVisible(true);
        c.make(*item, *menu);
        int before = below.began;
        tap({200, 300});
        EXPECT_EQ(activations, 0);
        EXPECT_EQ(below.began, before + 1);
    }
}

TEST_F(MenuTest, DisablingDuringAPressPreventsActivation) {
    down({200, 300});
    item->setEnabled(false);
    up({200, 300});
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuTest, TopMostItemWins) {
    int top = 0;
    auto over = MenuItemSprite::create(box(100, 40).get(), nullptr, [&](engine::Ref*) { ++top; });
    over->setPosition(220, 300);
    menu->addChild(over.get());
    tap({210, 300});  // on both
    EXPECT_EQ(top, 1);
    EXPECT_EQ(activations, 0);
    tap({160, 300});  // only on the first
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuTest, CallbackMayRemoveTheMenu) {
    engine::Ref* sender = nullptr;
    item->setCallback([&](engine::Ref* s) {
        sender = s;
        menu->removeFromParent();
        menu.reset();
        item.reset();  // the test lets go of its own references too
    });
    tap({200, 300});
    ASSERT_NE(sender, nullptr);
    frames(2);  // the removed menu goes at the end of the frame
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    tap({200, 300});
    EXPECT_EQ(below.began, 1);
}

TEST_F(MenuTest, CallbackMayReplaceTheScene) {
    item->setCallback([&](engine::Ref*) {
        director->replaceScene(engine::Scene::create());
        scene.reset();
        menu.reset();
        item.reset();
    });
    tap({200, 300});
    frames(2);
    EXPECT_EQ(director->getSceneCount(), 1u);
}

TEST_F(MenuTest, MenuAboveASwallowingListenerGetsTheTouchFirstAndBelowItDoesNot) {
    // A full-screen swallowing listener drawn above the menu hides it.
    scene_test::CountingListener above;
    above.attach(scene.get(), true);
    tap({200, 300});
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(above.began, 1);

    // Raised above that listener, the menu takes the tap again.
    menu->setLocalZOrder(10);
    tap({200, 300});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(above.began, 1);
}

TEST_F(MenuTest, PressFeedback) {
    // No selected picture: the item grows while pressed.
    item->setScale(2.0f);
    down({200, 300});
    EXPECT_FLOAT_EQ(item->getScaleX(), 2.0f * MenuItemSprite::kPressedScale);
    move({600, 300});
    EXPECT_FLOAT_EQ(item->getScaleX(), 2.0f);
    up({600, 300});

    // With a selected picture: that picture shows instead, the size stays.
    auto normal = box(100, 40), pressed = box(100, 40), disabled = box(100, 40);
    auto pictured = MenuItemSprite::create(normal.get(), pressed.get(), disabled.get());
    pictured->setPosition(500, 800);
    menu->addChild(pictured.get());
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    down({500, 800});
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FLOAT_EQ(pictured->getScaleX(), 1.0f);
    up({500, 800});
    EXPECT_TRUE(normal->isVisible());
    pictured->setEnabled(false);
    EXPECT_TRUE(disabled->isVisible());
    EXPECT_FALSE(normal->isVisible());
}

TEST_F(MenuTest, AlignmentCentresItemsOnTheMenuOrigin) {
    auto second = MenuItemSprite::create(box(60, 20).get(), nullptr);
    menu->addChild(second.get());
    menu->alignItemsHorizontallyWithPadding(10);  // 100 + 10 + 60 = 170 wide
    EXPECT_EQ(item->getPosition(), Vec2(-35, 0));
    EXPECT_EQ(second->getPosition(), Vec2(55, 0));
    menu->alignItemsVerticallyWithPadding(10);  // 40 + 10 + 20 = 70 high, first on top
    EXPECT_EQ(item->getPosition(), Vec2(0, 15));
    EXPECT_EQ(second->getPosition(), Vec2(0, -25));
}

TEST_F(MenuTest, ItemsClippedAwayByAScrollViewTakeNoTouches) {
    // A 300 x 200 view at (100, 100); the menu scrolls with the content.
    auto view = engine::ScrollView::create(engine::Size(300, 200));
    view->setPosition(100, 100);
    view->setContainerSize(engine::Size(900, 200));
    scene->addChild(view.get());
    int inside = 0, outside = 0;
    auto shown = MenuItemSprite::create(box(80, 80).get(), nullptr, [&](engine::Ref*) { ++inside; });
    auto hidden = MenuItemSprite::create(box(80, 80).get(), nullptr, [&](engine::Ref*) { ++outside; });
    shown->setPosition(150, 100);   // world (250, 200): in the view
    hidden->setPosition(450, 100);  // world (550, 200): right of the view, not drawn
    auto pageMenu = Menu::create(shown.get(), hidden.get());
    pageMenu->setPosition(0, 0);
    view->addChild(pageMenu.get());

    tap({250, 200});
    tap({550, 200});
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(below.began, 1);  // the hidden button's spot is the screen's

    view->setContentOffset({-300, 0});  // the second button scrolls into view
    tap({250, 200});
    EXPECT_EQ(outside, 1);

    // A drag that starts on a button scrolls the page and presses nothing.
    view->setDirection(engine::ScrollDirection::Horizontal);
    view->setContentOffset({0, 0});
    drag({250, 200}, {150, 200}, 10, false);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, -100);
    EXPECT_FALSE(shown->isSelected());
    up({150, 200});
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(below.began, 1);  // neither the menu nor the view let it through
}

TEST_F(MenuTest, FactoriesAnswerNullWithoutPictures) {
    engine::FileUtils::getInstance()->setResourceRoot(::testing::TempDir());
    EXPECT_EQ(MenuItemImage::create("no-such-button.png", ""), nullptr);
    EXPECT_EQ(MenuItemSprite::create(nullptr, nullptr), nullptr);
    // A new menu sits at the centre of the visible area with its items.
    auto centred = Menu::create(MenuItem::create());
    EXPECT_EQ(centred->getPosition(), Vec2(375, 667));
    EXPECT_EQ(centred->getChildrenCount(), 1u);
}

}  // namespace
