// The modal message box over the running scene: it takes every touch until
// OK closes it, and reports itself to the observer.

#include <gtest/gtest.h>

#include "engine/core/EventDispatcher.h"
#include "engine/ui/Label.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/MessageBox.h"
#include "support/EngineFixture.h"

using namespace engine;

class MessageBoxTest : public testing_support::EngineTest {
protected:
    // The test's observer captures a local vector by reference, so it is cleared here before a
    // later message box could call it with that vector gone.
    void TearDown() override {
        MessageBox::setObserver(nullptr);
        Label::destroyFontCache();
        EngineTest::TearDown();
    }
    // Both halves carry touch id 0 and the same point, so they make up one touch that does not
    // move.
    void tap(Vec2 at) {
        director->getEventDispatcher()->dispatchTouchBegan(0, at);
        director->getEventDispatcher()->dispatchTouchEnded(0, at);
    }
};

TEST_F(MessageBoxTest, ModalUntilOkAndReported) {
    int sceneTaps = 0;
    auto below = EventListenerTouchOneByOne::create();
    below->onTouchBegan = [&](Touch*, Event*) {
        ++sceneTaps;
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(below.get(), scene.get());
    std::vector<std::string> seen;
    MessageBox::setObserver(
        [&](const std::string& message, const std::string& title) { seen.push_back(title + "|" + message); });

    auto box = MessageBox::show("There is some problem.", "");
    ASSERT_NE(box, nullptr);
    // The title is empty, so the record starts with the bar. It is checked before a frame has run:
    // show() itself calls the observer.
    EXPECT_EQ(seen, (std::vector<std::string>{"|There is some problem."}));
    EXPECT_EQ(scene->getChildByName(MessageBox::kName), box.get());
    EXPECT_EQ(box->getMessageLabel()->getString(), "There is some problem.");
    frames(1);

    tap(Vec2(100, 100));  // outside the box: swallowed
    EXPECT_EQ(sceneTaps, 0);
    Vec2 ok = box->getOkButton()->getPosition();
    tap(ok);
    frames(1);
    EXPECT_EQ(scene->getChildByName(MessageBox::kName), nullptr);
    // The same point that was swallowed before now counts, which shows that the listener works and
    // that the box alone had kept the count at 0.
    tap(Vec2(100, 100));
    EXPECT_EQ(sceneTaps, 1);
}
