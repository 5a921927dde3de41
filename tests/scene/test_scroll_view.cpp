// Scroll views: dragging, the glide after release and its notifications,
// bounce, animated offsets. Everything runs on the virtual clock.

#include <gtest/gtest.h>

#include "Input.h"
#include "engine/render/Renderer.h"
#include "engine/ui/ScrollView.h"

using engine::RefPtr;
using engine::ScrollDirection;
using engine::ScrollView;
using engine::Size;
using engine::Vec2;

namespace {

struct RecordingDelegate : engine::ScrollViewDelegate {
    int scrolled = 0, stopped = 0, interrupted = 0, zoomed = 0;
    void scrollViewDidScroll(ScrollView*) override { ++scrolled; }
    void scrollViewDidStop(ScrollView*) override { ++stopped; }
    void scrollViewGlideInterrupted(ScrollView*) override { ++interrupted; }
    void scrollViewDidZoom(ScrollView*) override { ++zoomed; }
};

// A vertical 300 x 400 view at (100, 200) on a 300 x 1600 container, showing
// the top of the content (offset y = 400 - 1600 = -1200).
class ScrollViewTest : public scene_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        below.attach(scene.get());
        view = ScrollView::create(Size(300, 400));
        view->setPosition(100, 200);
        view->setDirection(ScrollDirection::Vertical);
        view->setContainerSize(Size(300, 1600));
        view->setContentOffset(Vec2(0, kTop));
        view->setDelegate(&delegate);
        scene->addChild(view.get());
        delegate = {};
    }
    // Runs frames until the view is at rest (at most `limit`).
    int settle(int limit = 600) {
        int n = 0;
        while (view->isMoving() && n < limit) {
            frames(1);
            ++n;
        }
        return n;
    }
    float offsetY() const { return view->getContentOffset().y; }

    static constexpr float kTop = -1200;
    scene_test::CountingListener below;
    RefPtr<ScrollView> view;
    RecordingDelegate delegate;
};

TEST_F(ScrollViewTest, ChildrenGoIntoTheContainerAndBoundsFollowIt) {
    EXPECT_EQ(view->getContainer()->getParent(), view.get());
    EXPECT_TRUE(view->getContainer()->isRunning());
    auto page = box(10, 10);
    view->addChild(page.get());
    EXPECT_EQ(page->getParent(), view->getContainer());
    EXPECT_EQ(page->convertToWorldSpace({0, 0}), Vec2(100, 200 + kTop));

    EXPECT_EQ(view->minContainerOffset(), Vec2(0, kTop));
    EXPECT_EQ(view->maxContainerOffset(), Vec2(0, 0));
    view->setContainerSize(Size(300, 100));  // shorter than the view: it sits at the top
    EXPECT_EQ(view->minContainerOffset(), Vec2(0, 300));
    EXPECT_EQ(view->maxContainerOffset(), Vec2(0, 300));
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 300));
}

TEST_F(ScrollViewTest, DragMovesTheContentWithTheFingerAlongItsDirectionOnly) {
    drag({250, 300}, {200, 500}, 20, false);  // up 200, sideways 50
    EXPECT_FLOAT_EQ(offsetY(), kTop + 200);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, 0);
    EXPECT_TRUE(view->isDragging());
    EXPECT_TRUE(view->isTouchMoved());
    EXPECT_GT(delegate.scrolled, 0);
    EXPECT_EQ(below.began, 0);  // the view swallowed the touch
    up({200, 500});

    // Horizontal views take only the sideways part.
    settle();
    view->setDirection(ScrollDirection::Horizontal);
    view->setContainerSize(Size(900, 400));
    view->setContentOffset(Vec2(0, 0));
    drag({350, 300}, {150, 350}, 10, false);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, -200);
    EXPECT_FLOAT_EQ(view->getContentOffset().y, 0);
}

TEST_F(ScrollViewTest, SmallMovesAndTouchesOutsideTheViewLeaveTheContentAlone) {
    drag({250, 300}, {250, 305}, 3);  // under the move threshold: a tap
    EXPECT_FLOAT_EQ(offsetY(), kTop);
    frames(30);
    EXPECT_EQ(delegate.stopped, 0);
    EXPECT_EQ(delegate.scrolled, 0);

    tap({50, 300});  // left of the view
    EXPECT_EQ(below.began, 1);
    view->setTouchEnabled(false);
    tap({250, 300});
    EXPECT_EQ(below.began, 2);
}

TEST_F(ScrollViewTest, ReleaseGlidesAndReportsTheStopOnce) {
    drag({250, 300}, {250, 500}, 6);  // a quick flick upwards
    float atRelease = offsetY();
    EXPECT_TRUE(view->isMoving());
    frames(5);
    EXPECT_GT(offsetY(), atRelease + 20);  // still going up
    int n = settle();
    EXPECT_LT(n, 600);
    EXPECT_FALSE(view->isMoving());
    EXPECT_EQ(delegate.stopped, 1);
    float rest = offsetY();
    EXPECT_LE(rest, 0);
    EXPECT_GE(rest, kTop);
    frames(60);
    EXPECT_EQ(delegate.stopped, 1);
    EXPECT_FLOAT_EQ(offsetY(), rest);

    // A drag that stops still before release does not glide, but still reports the stop.
    drag({250, 300}, {250, 400}, 10, false);
    frames(20);
    float held = offsetY();
    up({250, 400});
    frames(3);
    EXPECT_FLOAT_EQ(offsetY(), held);
    EXPECT_EQ(delegate.stopped, 2);
}

TEST_F(ScrollViewTest, ANewTouchDuringAGlideReportsTheInterruption) {
    drag({250, 300}, {250, 500}, 6);
    frames(5);
    ASSERT_TRUE(view->isMoving());
    down({250, 300});
    EXPECT_EQ(delegate.interrupted, 1);
    EXPECT_FALSE(view->isMoving());
    float held = offsetY();
    frames(10);
    EXPECT_FLOAT_EQ(offsetY(), held);  // the finger holds it
    up({250, 300});
    frames(60);
    EXPECT_EQ(delegate.stopped, 0);  // neither the stopped glide nor the tap came to rest
}

TEST_F(ScrollViewTest, BounceBringsTheContentBackInsideTheBounds) {
    // Pull the top of the content down past the edge: it follows at half speed.
    drag({250, 500}, {250, 300}, 20, false);
    EXPECT_LT(offsetY(), kTop);
    EXPECT_GT(offsetY(), kTop - 200);
    up({250, 300});
    settle();
    EXPECT_FLOAT_EQ(offsetY(), kTop);
    EXPECT_EQ(delegate.stopped, 1);

    // A view that does not bounce stops at the bound.
    view->setBounceable(false);
    drag({250, 500}, {250, 300}, 20, false);
    EXPECT_FLOAT_EQ(offsetY(), kTop);
    up({250, 300});
    // A fling that runs into the far end stops there.
    drag({250, 200}, {250, 580}, 4);
    settle();
    EXPECT_FLOAT_EQ(offsetY(), 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetEasesAndLandsExactly) {
    Vec2 target(0, -333.3f);
    view->setContentOffset(target, true);
    frames(3);
    EXPECT_GT(offsetY(), kTop);
    EXPECT_LT(offsetY(), target.y);
    frames(static_cast<int>(ScrollView::kAnimatedDuration * 60) + 1);
    EXPECT_EQ(view->getContentOffset(), target);
    EXPECT_FALSE(view->isMoving());
    EXPECT_EQ(delegate.stopped, 0);  // only released drags report a stop
    EXPECT_GT(delegate.scrolled, 3);

    // A view that does not bounce keeps even an animated target inside.
    view->setBounceable(false);
    view->setContentOffset(Vec2(0, 500), true);
    settle();
    EXPECT_FLOAT_EQ(offsetY(), 0);

    // A touch stops an animation, and says so.
    view->setContentOffset(Vec2(0, kTop), true);
    frames(2);
    down({250, 300});
    EXPECT_EQ(delegate.interrupted, 1);
    up({250, 300});
}

TEST_F(ScrollViewTest, SameInputGivesTheSameMotionInAFreshEngine) {
    auto run = [this] {
        drag({250, 250}, {250, 590}, 7);
        std::vector<float> path;
        for (int i = 0; i < 90; ++i) {
            frames(1);
            path.push_back(offsetY());
        }
        return path;
    };
    auto first = run();
    TearDown();
    SetUp();
    EXPECT_EQ(run(), first);
}

TEST_F(ScrollViewTest, ZoomScalesTheContainer) {
    view->setMaxScale(2.0f);
    view->setZoomScale(3.0f);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 2.0f);
    EXPECT_EQ(delegate.zoomed, 1);
    EXPECT_EQ(view->minContainerOffset(), Vec2(-300, 400 - 3200));
}

// Drawing inside the view is clipped to the view's rectangle on screen.
TEST_F(ScrollViewTest, ContentIsClippedToTheView) {
    struct ClipRecorder : engine::Renderer {
        // The scissor in force (framebuffer pixels; 750 x 1334, one per unit) at each draw call.
        std::vector<std::pair<bool, engine::Rect>> clips;
        bool on = false;
        engine::Rect rect;
        void applyClip(bool enabled, int x, int y, int w, int h) override {
            on = enabled;
            rect = engine::Rect(float(x), float(y), float(w), float(h));
        }
        void submit(const Batch&) override { clips.emplace_back(on, on ? rect : engine::Rect()); }
    } renderer;
    auto page = engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 300, 1600);
    view->addChild(page.get());
    director->setRenderer(&renderer);
    frames(1);
    ASSERT_FALSE(renderer.clips.empty());
    EXPECT_TRUE(renderer.clips.back().first);
    EXPECT_EQ(renderer.clips.back().second, engine::Rect(100, 200, 300, 400));

    view->setClippingToBounds(false);
    renderer.clips.clear();
    frames(1);
    ASSERT_FALSE(renderer.clips.empty());
    EXPECT_FALSE(renderer.clips.back().first);
    director->setRenderer(nullptr);
}

}  // namespace
