// The panel kit, the alert and the scrollable button, driven by touches in
// `none` mode: modal swallowing, the small window's outside tap, the cross,
// the back key and the screen of a panel shown as its own screen, the grey
// look by system version, the coin fly's count and lifetime, the
// alert's delegate calls, and a press that turns into a scroll.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/render/GLProgram.h"
#include "engine/ui/ScrollView.h"
#include "game/shell/GameApplication.h"
#include "game/shop/AlertView.h"
#include "game/shop/ScrollableButton.h"
#include "game/shop/StorePanel.h"
#include "support/PictureHeaders.h"
#include "test_shop_support.h"

using namespace engine;

namespace {

// Puts panels, alerts and buttons into an otherwise empty scene, sends touches and keys at them,
// and checks what closes, what is reported and what stays. A layer placed below them counts the
// touches that get through, and a derived panel counts removals, so swallowing and single removal
// can be measured. Most tests keep their own reference to the node under test, which is why its
// parent can still be read after it has left the scene. Button tests share a scroll view and a
// list of fired indexes made in SetUp.
constexpr const char* kCrossSound = "Sound/market-cross.mp3";

// Counts the touches that reach the layer under the panels.
struct Floor {
    int began = 0;
    RefPtr<Layer> layer;
    // The listener holds a plain pointer to this object while the scene keeps the layer, so a
    // Floor must not be copied and must still exist whenever a touch is sent. The panel under test
    // has to be added above the layer.
    explicit Floor(Scene* scene) {
        layer = Layer::create();
        auto l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this](Touch*, Event*) {
            ++began;
            // Claims the touch, as an ordinary layer that handles touches would.
            return true;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l.get(),
                                                                                              layer.get());
        scene->addChild(layer.get());
    }
};

// A panel whose own removal steps are counted, with a small window of its own.
struct CountingPanel : StorePanel {
    // Shared by all instances, so a test sets it to 0 before it makes its panel.
    static inline int removals = 0;
    static RefPtr<CountingPanel> createSmall() {
        RefPtr<CountingPanel> p(new CountingPanel());
        if (!p->initWithSmallWindow()) return nullptr;
        // The window covers x from 95 to 655 and y from 457 to 877 on the 750 x 1334 screen. The
        // taps of the small window test are chosen from these edges.
        p->_background = Sprite::create("Images/Store/bg-sub-window-back.png");  // 560 x 420, centred
        p->_background->setPosition(p->panelSize.width / 2, p->panelSize.height / 2);
        p->addChild(p->_background.get());
        return p;
    }
    void removeFromParentAndCleanup(bool cleanup) override {
        // A call that arrives while a removal is already under way is not counted. The state is
        // read before the base class runs, since the base call is what carries the removal out.
        if (!isRemoving()) ++removals;
        StorePanel::removeFromParentAndCleanup(cleanup);
    }
};

class PanelTest : public shop_test::ShopTest {};

TEST_F(PanelTest, AFullScreenPanelSwallowsEveryTouchAndStaysOnRelease) {
    Scene* scene = runEmptyScene();
    Floor floor(scene);
    auto panel = StorePanel::create();
    ASSERT_TRUE(panel->initWithTouch());
    scene->addChild(panel.get(), 5);
    EXPECT_EQ(panel->getContentSize(), director->getSafeAreaRect().size);
    // A release near the corner would close a small window; a panel made with initWithTouch must
    // stay.
    tapAt(Vec2(10, 10));
    drag(Vec2(100, 600), Vec2(600, 600), 5);
    EXPECT_EQ(floor.began, 0);
    EXPECT_EQ(panel->getParent(), scene);
}

TEST_F(PanelTest, ABackgroundRefusedForItsSizeLeavesAPlainFill) {
    Scene* scene = runEmptyScene();
    const std::string huge = dataDir + "huge.png";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before loadBackground reads it. At four bytes a pixel, the claimed size would need 1.6
    // GB.
    std::ofstream(huge, std::ios::binary)
        << testsupport::pngClaiming(20000, 20000);  // far over what a picture may have
    auto panel = StorePanel::create();
    ASSERT_TRUE(panel->initWithTouch());
    scene->addChild(panel.get(), 5);
    // Collects the direct children that are plain colour layers. The list is built anew on each
    // call, so it also shows whether a second load added one.
    auto fills = [&] {
        std::vector<LayerColor*> out;
        for (const auto& child : panel->getChildren())
            if (auto* layer = dynamic_cast<LayerColor*>(child.get())) out.push_back(layer);
        return out;
    };
    panel->loadBackground(huge);
    // No background sprite may be left behind, and the fill has to cover the whole window at full
    // opacity, so the screen below does not show through.
    EXPECT_EQ(panel->getBackground(), nullptr);
    ASSERT_EQ(fills().size(), 1u);
    EXPECT_EQ(fills()[0]->getContentSize(), director->getWinSize());
    EXPECT_EQ(fills()[0]->getOpacity(), 255);
    frames(1);
    panel->loadBackground(huge);  // again: still one fill
    EXPECT_EQ(fills().size(), 1u);
}

TEST_F(PanelTest, ASmallWindowClosesOnAReleaseOutsideItsBackgroundOnly) {
    Scene* scene = runEmptyScene();
    CountingPanel::removals = 0;
    auto panel = CountingPanel::createSmall();
    ASSERT_NE(panel, nullptr);
    scene->addChild(panel.get());
    tapAt(Vec2(375, 667));        // the window's centre
    // x = 645, 10 units inside the right edge at 655.
    tapAt(Vec2(375 + 270, 667));  // just inside its right edge
    EXPECT_EQ(panel->getParent(), scene);
    // y = 897, 20 units over the top edge at 877.
    tapAt(Vec2(375, 667 + 230));  // above it
    EXPECT_EQ(panel->getParent(), nullptr);
    // Exactly one, so the outside tap goes through the virtual removal and does not run it twice.
    EXPECT_EQ(CountingPanel::removals, 1);
}

TEST_F(PanelTest, TheCrossSitsTopLeftPlaysItsSoundAndRunsTheDerivedRemoval) {
    Scene* scene = runEmptyScene();
    CountingPanel::removals = 0;
    RefPtr<CountingPanel> panel(new CountingPanel());
    ASSERT_TRUE(panel->initWithTouch());
    panel->loadBackgroundColor();
    panel->loadTitle("Market");
    panel->loadCrossButton();
    scene->addChild(panel.get());
    MenuItem* cross = panel->getCrossButton();
    ASSERT_NE(cross, nullptr);
    const Size c = cross->getContentSize();
    // The menu is placed by the button's centre, so half the button's size is added to leave a gap
    // of 5 units at the left and at the top.
    EXPECT_EQ(panel->getCrossMenu()->getPosition(), Vec2(5 + c.width / 2, 1334 - c.height / 2 - 5));
    EXPECT_EQ(panel->getTitleLabel()->getPosition(), Vec2(375, 1334 - 35));
    EXPECT_EQ(panel->getTitleLabel()->getTextColor(), Color4B(0, 0, 0, 255));
    EXPECT_EQ(panel->getDimLayer()->getOpacity(), 127);
    tapNode(cross);
    EXPECT_EQ(effectCount(kCrossSound), 1);
    // The cross must call the overridden removal. If it went straight to the base class, a derived
    // panel's own steps would be skipped and this would stay 0.
    EXPECT_EQ(CountingPanel::removals, 1);
    EXPECT_EQ(panel->getParent(), nullptr);
    // The panel is still held here, so an empty child list shows that the removal cleaned it up
    // and not merely detached it.
    EXPECT_TRUE(panel->getChildren().empty());
}

TEST_F(PanelTest, APanelShownAsItsOwnScreenTakesTheBackKeyAndPopsThatScreenOnlyWhileItRuns) {
    Scene* root = runEmptyScene();
    enum class Where { OverAnother, Alone, Covered };
    // The depth follows from the screens pushed. Over another screen there are 2, and the removal
    // pops one. Alone there is 1, which must not be popped. Covered there are 3, and none may go,
    // because the panel's screen is not the running one. A panel that is not its own screen leaves
    // both of its 2 in place.
    struct Case {
        const char* name;
        bool ownScreen;
        Where where;
        int backKeys;  // back-key calls seen
        size_t depth;  // screens left after the removal
    } cases[] = {
        {"its own screen over another", true, Where::OverAnother, 1, 1},
        {"its own screen, the only one", true, Where::Alone, 1, 1},
        {"its own screen under a newer one", true, Where::Covered, 0, 3},
        {"a panel over a screen (the revive offer)", false, Where::OverAnother, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = StorePanel::create();
        ASSERT_TRUE(panel->initWithTouch());
        int backKeys = 0;
        // The callback gets a plain pointer, so it does not own the panel that it removes.
        StorePanel* p = panel.get();
        if (c.ownScreen)
            panel->showAsOwnScreen([&backKeys, p] {
                ++backKeys;
                p->removeFromParent();
            });
        if (c.where == Where::Alone) {
            root->addChild(panel.get());
        } else {
            auto own = Scene::create();
            own->addChild(panel.get());
            director->pushScene(own.get());
            if (c.where == Where::Covered) director->pushScene(Scene::create().get());
        }
        frames(1);
        // Taken before the key presses. It is compared later only where more than one screen is
        // left, since in the first row this screen is the one that gets popped.
        Scene* running = director->getRunningScene();
        for (int press = 0; press < 2; ++press) {  // the second finds the listener gone
            input()->dispatchKey(KeyCode::Back, true);
            input()->dispatchKey(KeyCode::Back, false);
            frames(1);
        }
        EXPECT_EQ(backKeys, c.backKeys);
        // In the rows where the back key has already removed the panel, this second removal must
        // do nothing, above all not pop another screen.
        panel->removeFromParent();
        frames(1);
        EXPECT_EQ(panel->getParent(), nullptr);
        EXPECT_EQ(director->getSceneCount(), c.depth);
        if (c.depth > 1) {
            EXPECT_EQ(director->getRunningScene(), running);
        }
        EXPECT_EQ(director->getSceneStack().front().get(), root);
        // Returns to the root screen for the next row; the covered case would otherwise leave two
        // extra screens.
        director->popToRootScene();
        frames(1);
    }
}

TEST_F(PanelTest, TheGreyLookDependsOnTheSystemVersion) {
    // Only the leading whole number counts, and it must be at least 5: "4.99" stays below, "5"
    // needs no point, and " 6.0" and "7x" are still read as 6 and 7. Text without a number, an
    // empty string and a negative number give no grey.
    struct Case {
        const char* version;
        bool grey;
    } cases[] = {{"4.4", false}, {"4.99", false}, {"5.0", true}, {"5", true},    {"12.1.3", true},
                 {"", false},    {"abc", false},  {"-7", false}, {" 6.0", true}, {"7x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Clears what StorePanel keeps in statics before the next version string is put in place,
        // so one row cannot answer for another.
        StorePanel::resetStatics();
        host->strings["ApplicationManager.getDeviceOSVersion"] = c.version;
        auto picture = Sprite::create("menuCoin.png");
        ASSERT_NE(picture, nullptr);
        StorePanel::addShader(picture.get());
        GLProgramState* state = picture->getGLProgramState();
        EXPECT_EQ(state != GLProgramState::getDefault(), c.grey);
        if (c.grey) {
            EXPECT_NE(state->getGLProgram()->fragmentSource().find("grey"), std::string::npos);
            StorePanel::resetShader(picture.get());
            const std::string reset = picture->getGLProgramState()->getGLProgram()->fragmentSource();
            EXPECT_EQ(reset.find("grey"), std::string::npos);
            // An empty source would also lack the word "grey", so this makes sure that the
            // restored shader still samples the picture.
            EXPECT_NE(reset.find("texture2D"), std::string::npos);
        }
    }
}

TEST_F(PanelTest, ACoinFlyEmitsAtMostTenAndRemovesItselfAfterTheLastFade) {
    // The number of pictures is the amount limited to 1 at the bottom and 10 at the top, so 0 and
    // -4 still send one coin.
    struct Case {
        int amount, emitted;
    } cases[] = {{25, 10}, {10, 10}, {3, 3}, {1, 1}, {0, 1}, {-4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Scene* scene = runEmptyScene();
        auto fly = ResourceClaimAnimation::create(3, c.amount, Vec2(100, 100), Vec2(600, 1200));
        ASSERT_NE(fly, nullptr);
        scene->addChild(fly.get(), 100);
        EXPECT_EQ(fly->getPosition(), Vec2(100, 100));
        // Ten coins are out after 0.05 x 10 = 0.5 s, and the first fade starts at 0.05 + 0.75 =
        // 0.8 s, so 40 frames fall between the two.
        frames(40);  // 0.66 s: every coin is out, none has faded
        EXPECT_EQ(fly->getEmitted(), c.emitted);
        EXPECT_EQ(fly->getParent(), scene);
        // The last coin leaves at 0.05 x n, starts fading 0.75 s later for 0.25 s.
        frames(static_cast<int>((0.05 * c.emitted + 1.0) * 60) - 40 + 2);
        EXPECT_EQ(fly->getParent(), nullptr);
        EXPECT_EQ(fly->getEmitted(), c.emitted);
    }
}

TEST_F(PanelTest, CoinsFlyToTheTargetOnAlternatingSides) {
    Scene* scene = runEmptyScene();
    auto fly = ResourceClaimAnimation::create(3, 2, Vec2(100, 100), Vec2(600, 1200));
    scene->addChild(fly.get());
    // 8 frames are about 0.13 s, and the second coin leaves at 0.10 s, so both are out by now.
    frames(8);
    ASSERT_EQ(fly->getFlyingPictures().size(), 2u);
    EXPECT_FLOAT_EQ(fly->getFlyingPictures()[1]->getRotation(), 180.0f);
    frames(60);  // 0.9 s of flight is over for both
    for (const auto& coin : fly->getFlyingPictures()) {
        // A coin's position is relative to its parent, while the target was given in world units,
        // so it is converted before comparing.
        const Vec2 at = coin->getParent()->convertToWorldSpace(coin->getPosition());
        EXPECT_NEAR(at.x, 600, 0.01);
        EXPECT_NEAR(at.y, 1200, 0.01);
    }
}

// ---- AlertView ---------------------------------------------------------------------

struct Recorder : AlertViewDelegate {
    // Tag and index of each call in order, so a missing, doubled or wrong report shows up in one
    // comparison.
    std::vector<std::pair<int, int>> calls;
    void alertViewCallBack(int tag, int index) override { calls.emplace_back(tag, index); }
};

class AlertTest : public shop_test::ShopTest {};

TEST_F(AlertTest, ButtonsReportTheirIndexInOrderThenTheAlertGoes) {
    Scene* scene = runEmptyScene();
    Recorder recorder;
    // The alert is handed the address of a local object, so the recorder has to exist for as long
    // as a button can be pressed.
    auto alert = AlertView::create("No Coins!", "You do not have enough gems to purchase.", &recorder);
    ASSERT_NE(alert, nullptr);
    alert->addButtonWithTitle("Get Gems");
    alert->addButtonWithTitle("Later");
    scene->addChild(alert.get(), 100);
    EXPECT_EQ(alert->getButtonTitles(), (std::vector<std::string>{"Get Gems", "Later"}));
    auto* title = alert->getChildByName<Label>("lblTitle");
    auto* message = alert->getChildByName<Label>("lblMessage");
    ASSERT_TRUE(title && message);
    EXPECT_EQ(title->getString(), "No Coins!");
    EXPECT_EQ(message->getString(), "You do not have enough gems to purchase.");
    EXPECT_EQ(title->getTextColor(), Color4B(255, 255, 255, 255));
    // The alert does not lay its buttons out: put the second one aside to tap it.
    auto& buttons = alert->getButtonsMenu()->getChildren();
    ASSERT_EQ(buttons.size(), 2u);
    // The tag of a button is its index in the order of adding, and it is the number the delegate
    // receives.
    EXPECT_EQ(buttons[0]->getTag(), 0);
    EXPECT_EQ(buttons[1]->getTag(), 1);
    // Both buttons lie at the same spot, and a tap there could reach the first one. 100 units
    // lower, the second can be hit alone.
    buttons[1]->setPosition(0, -100);
    tapNode(buttons[1].get());
    // One call only. The -1 is the alert's own tag, which the test never sets, and the 1 is the
    // index of the second button.
    EXPECT_EQ(recorder.calls, (std::vector<std::pair<int, int>>{{-1, 1}}));
    EXPECT_EQ(alert->getParent(), nullptr);
    // Closing by a button is silent; the cross sound belongs to the cross and to the tap outside.
    EXPECT_EQ(effectCount(kCrossSound), 0);
}

TEST_F(AlertTest, WithoutADelegateTheButtonJustCloses) {
    Scene* scene = runEmptyScene();
    auto alert = AlertView::create("WATCH AD", "Please wait. Ad is loading...", nullptr);
    alert->addButtonWithTitle("OK");
    scene->addChild(alert.get(), 100);
    MenuItem* ok = dynamic_cast<MenuItem*>(alert->getButtonsMenu()->getChildren().front().get());
    EXPECT_EQ(worldOf(ok), Vec2(375, 667 - 140));  // one button sits at the menu's position
    // With no delegate there is nobody to report to, and the alert still has to close.
    tapNode(ok);
    EXPECT_EQ(alert->getParent(), nullptr);
}

TEST_F(AlertTest, IsModalAndOnlyAReleaseOutsideTheWindowOrTheCrossClosesIt) {
    Scene* scene = runEmptyScene();
    Floor floor(scene);
    Recorder recorder;
    auto alert = AlertView::create("T", "M", &recorder);
    alert->addButtonWithTitle("OK");
    scene->addChild(alert.get(), 100);
    // World point (175, 767): a release on the window itself, away from the button, must leave the
    // alert open.
    tapAt(Vec2(375 - 200, 667 + 100));  // inside the window, on no button
    EXPECT_EQ(alert->getParent(), scene);
    tapAt(Vec2(375, 100));  // outside
    EXPECT_EQ(alert->getParent(), nullptr);
    EXPECT_EQ(effectCount(kCrossSound), 1);

    auto second = AlertView::create("T", "M", &recorder);
    scene->addChild(second.get(), 100);
    tapNode(second->getCrossButton());
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(effectCount(kCrossSound), 2);
    // Neither the outside tap nor the cross is reported as a button, so a delegate hears nothing
    // when the alert is dismissed.
    EXPECT_TRUE(recorder.calls.empty());
    // Even the touches that closed the two alerts did not reach the layer below.
    EXPECT_EQ(floor.began, 0);
}

// ---- ScrollableButton --------------------------------------------------------------

class ScrollableButtonTest : public shop_test::ShopTest {
protected:
    void SetUp() override {
        // The base fixture has to be ready first, because the scene, the view and the buttons are
        // built on it.
        ShopTest::SetUp();
        Scene* scene = runEmptyScene();
        view = ScrollView::create(Size(750, 400));
        view->setDirection(ScrollDirection::Horizontal);
        // Three times the width of the view, which leaves 1500 units to scroll and lets a drag of
        // 300 move freely.
        view->getContainer()->setContentSize(Size(2250, 400));
        view->setPosition(0, 400);
        scene->addChild(view.get());
        for (int i = 0; i < 2; ++i) {
            auto b = ScrollableButton::create("Images/Shop/cell.png");
            // With the view at y = 400, the buttons stand at world height 600, at x = 200 and x =
            // 500.
            b->setPosition(200 + 300 * i, 200);
            // The index is captured by value, because the loop variable is gone by the time a tap
            // fires.
            b->setCallback([this, i](ScrollableButton*) { fired.push_back(i); });
            view->addChild(b.get());
            buttons.push_back(b);
        }
        frames(1);
    }
    // The button's own origin is its centre, so this is where a tap hits the middle. It is worked
    // out on each call and follows the button when the view scrolls.
    Vec2 at(int i) const { return buttons[i]->convertToWorldSpace(Vec2(0, 0)); }

    RefPtr<ScrollView> view;
    // These references keep a button alive after it is removed from the view in the middle of a
    // press.
    std::vector<RefPtr<ScrollableButton>> buttons;
    std::vector<int> fired;
};

TEST_F(ScrollableButtonTest, ATapFiresAndADragFromTheButtonScrollsWithoutFiring) {
    tapAt(at(0));
    EXPECT_EQ(fired, (std::vector<int>{0}));
    drag(at(0), at(0) - Vec2(300, 0), 10);  // 30 units a step
    EXPECT_EQ(fired, (std::vector<int>{0}));
    // The limit is looser than the 300 units dragged, so the test does not depend on the exact
    // distance the view follows or glides.
    EXPECT_LT(view->getContentOffset().x, -200);
    EXPECT_FALSE(ScrollableButton::isPressLocked());
    EXPECT_EQ(buttons[0]->getImage()->getColor(), Color3B::white());
}

// The press ends once the finger is 10 units from where it began, however
// small each step: a slow drag is a drag.
TEST_F(ScrollableButtonTest, APressEndsByItsWholeMovementNotByOneStep) {
    // The movement is vertical in a view that scrolls sideways, so it is the distance of the
    // finger that ends the press, not the pages moving. The last row stays one unit under the
    // limit of 10 and must still fire.
    struct Case {
        Vec2 by;
        int steps;
        bool fires;
    } cases[] = {
        {Vec2(0, 90), 10, false},  // 9 units a step, 90 in all
        {Vec2(0, 90), 90, false},  // 1 unit a step
        {Vec2(0, 9), 9, true},     // 9 in all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        fired.clear();
        drag(at(0), at(0) + c.by, c.steps);
        EXPECT_EQ(fired.size(), c.fires ? 1u : 0u);
        // The lock must be free after each kind of ending, or the next row's press would be
        // refused.
        EXPECT_FALSE(ScrollableButton::isPressLocked());
    }
}

TEST_F(ScrollableButtonTest, APressTintsGreyAndLocksTheOtherButtons) {
    auto* dispatcher = input();
    dispatcher->dispatchTouchBegan(0, at(0));
    frames(1);
    EXPECT_EQ(buttons[0]->getImage()->getColor(), Color3B(166, 166, 166));
    EXPECT_TRUE(ScrollableButton::isPressLocked());
    // The lock is shared by the buttons, so a full tap by another finger on the second one is
    // ignored while the first is held.
    dispatcher->dispatchTouchBegan(1, at(1));  // a second finger
    dispatcher->dispatchTouchEnded(1, at(1));
    EXPECT_TRUE(fired.empty());
    // A cancelled touch has to undo the tint and the lock like a release, but without firing. The
    // final list holding only 1 confirms it.
    dispatcher->dispatchTouchCancelled(0, at(0));
    EXPECT_FALSE(ScrollableButton::isPressLocked());
    EXPECT_EQ(buttons[0]->getImage()->getColor(), Color3B::white());
    tapAt(at(1));
    EXPECT_EQ(fired, (std::vector<int>{1}));
}

TEST_F(ScrollableButtonTest, TwoPicturesSwapOnPressAndKeepTheTint) {
    auto b = ScrollableButton::create("Images/Shop/cell.png", "Images/Shop/cell-random.png");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isTintMode());
    // Placed in the scene itself, above the scroll view, whose top edge is at y = 800.
    b->setPosition(375, 1100);
    director->getRunningScene()->addChild(b.get());
    frames(1);
    input()->dispatchTouchBegan(0, Vec2(375, 1100));
    EXPECT_EQ(b->getImage()->getTexture()->getPath().find("cell-random.png") != std::string::npos, true);
    // With a second picture for the pressed state, the picture changes and the colour stays white.
    EXPECT_EQ(b->getImage()->getColor(), Color3B::white());
    input()->dispatchTouchEnded(0, Vec2(375, 1100));
    // "cell.png" does not occur within "cell-random.png", so this search can tell the normal
    // picture from the pressed one.
    EXPECT_NE(b->getImage()->getTexture()->getPath().find("cell.png"), std::string::npos);
}

TEST_F(ScrollableButtonTest, AButtonTakenAwayMidPressGivesTheLockBack) {
    input()->dispatchTouchBegan(0, at(0));
    // The removed button will not get a normal release, so it must free the shared lock as it
    // leaves, or no other button could be pressed again.
    buttons[0]->removeFromParent();
    frames(1);
    EXPECT_FALSE(ScrollableButton::isPressLocked());
    // The finger is lifted only now. This late end must neither fire the removed button nor upset
    // the tap that follows.
    input()->dispatchTouchEnded(0, at(0));
    tapAt(at(1));
    EXPECT_EQ(fired, (std::vector<int>{1}));
}

TEST_F(ScrollableButtonTest, AlphaDetectionIgnoresTransparentCorners) {
    buttons[0]->enableAlphaDetection();
    const Size s = buttons[0]->getContentSize();
    // 1.5 units in from the left and top edges is inside the button's rectangle but on a
    // transparent pixel, so only the alpha test can reject it.
    tapAt(at(0) + Vec2(-s.width / 2 + 1.5f, s.height / 2 - 1.5f));  // the rounded corner
    EXPECT_TRUE(fired.empty());
    // The middle is opaque and still fires, which shows that alpha detection has not switched the
    // button off altogether.
    tapAt(at(0));
    EXPECT_EQ(fired, (std::vector<int>{0}));
}

}  // namespace
