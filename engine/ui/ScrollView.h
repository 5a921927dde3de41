#pragma once
// ScrollView: a window onto a larger container that the finger drags.
//
//   ScrollView (anchor 0,0; its content size is the view size; drawing is
//     |         clipped to the view while clipping is on)
//     container (anchor 0,0; its position is the content offset)
//
// addChild on a ScrollView adds to the container: what is added scrolls.
//
// Content offset: the container's position inside the view. The offset runs
// from minContainerOffset() (view size - container size; the far end of the
// content shows) to maxContainerOffset() (0, 0; the container's lower-left
// corner sits at the view's). When the container is smaller than the view
// along an axis, both bounds are the same: horizontally the content sits at
// the left (0), vertically at the top (view height - container height). Only
// the axes of the direction are dragged and kept within bounds.
//
// Motion, all on the engine's clock (a per-frame update), so headless runs
// are deterministic:
//  - a drag moves the content with the finger once it has travelled
//    kMoveThreshold units (shorter moves leave it still, so taps stay taps);
//    beyond the bounds a bounceable view follows at half speed, another one
//    stops at the bound;
//  - on release the content glides on with the finger's speed and slows down
//    (deceleration); a bounceable view that ends beyond its bounds eases back
//    inside;
//  - setContentOffset(offset, true) eases the content there over
//    kAnimatedDuration seconds and lands exactly on `offset`.
//
// The delegate hears every offset change (scrollViewDidScroll), zoom changes,
// the moment the content comes to rest after a drag (scrollViewDidStop: once
// per released drag that moved the content, after any glide and bounce) and a
// new touch stopping the content while it moved on its own
// (scrollViewGlideInterrupted: a glide, a bounce or an animated offset).
//
// Touches: a view claims touches that begin inside its view rectangle while
// touch is enabled, one finger at a time, and swallows them.

#include <vector>

#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"

namespace engine {

class ScrollView;

struct ScrollViewDelegate {
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed (drag, glide, bounce, animation or a set).
    virtual void scrollViewDidScroll(ScrollView* view) { (void)view; }
    // The zoom scale changed.
    virtual void scrollViewDidZoom(ScrollView* view) { (void)view; }
    // A released drag has come to rest (glide and bounce finished).
    virtual void scrollViewDidStop(ScrollView* view) { (void)view; }
    // A new touch stopped the content while it was moving on its own.
    virtual void scrollViewGlideInterrupted(ScrollView* view) { (void)view; }
};

enum class ScrollDirection { None, Horizontal, Vertical, Both };

class ScrollView : public Layer {
public:
    // A 200 x 200 view with an empty container.
    static RefPtr<ScrollView> create();
    // `container` may be null (an empty node is made); it becomes the view's.
    static RefPtr<ScrollView> create(Size viewSize, Node* container = nullptr);
    bool init() override { return initWithViewSize(Size(200, 200), nullptr); }
    virtual bool initWithViewSize(Size viewSize, Node* container);

    // ---- geometry ----------------------------------------------------------
    // The view size is the node's content size; both calls set it.
    void setViewSize(Size size) { setContentSize(size); }
    Size getViewSize() const { return getContentSize(); }
    void setContentSize(Size size) override;

    Node* getContainer() const { return _container.get(); }
    // Replaces the container (offset back to zero).
    void setContainer(Node* container);
    // The scrollable area: the container's content size (unscaled).
    void setContainerSize(Size size);
    Size getContainerSize() const;

    void setDirection(ScrollDirection direction) { _direction = direction; }
    ScrollDirection getDirection() const { return _direction; }

    // ---- offset --------------------------------------------------------------
    // Moves the content; a view that does not bounce keeps it within bounds.
    // Animated: eased over kAnimatedDuration seconds. Stops any glide first.
    void setContentOffset(Vec2 offset, bool animated = false);
    void setContentOffsetInDuration(Vec2 offset, float seconds);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    // ---- behaviour -------------------------------------------------------------
    void setBounceable(bool on) { _bounceable = on; }
    bool isBounceable() const { return _bounceable; }
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setClippingToBounds(bool on);
    bool isClippingToBounds() const { return _clipping; }

    // Zoom: the container's scale, kept within [min, max] (1 by default).
    void setZoomScale(float scale);
    float getZoomScale() const;
    void setMinScale(float s) { _minScale = s; }
    void setMaxScale(float s) { _maxScale = s; }

    // ---- state -------------------------------------------------------------------
    // A finger is down on the view.
    bool isDragging() const { return _dragging; }
    // The current drag has moved past kMoveThreshold.
    bool isTouchMoved() const { return _touchMoved; }
    // Gliding, bouncing back or running an animated offset.
    bool isMoving() const { return _motion != Motion::None; }
    // Stops any glide or animation where it is (no notification).
    void stopMotion();

    // True when `node` (a descendant of the container) overlaps the view.
    bool isNodeVisible(const Node* node) const;
    // The view rectangle in world space.
    Rect getViewRect() const;

    // The delegate is not owned; clear it before it goes.
    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }

    // Children go into the container.
    void addChild(Node* child) override { _container->addChild(child); }
    void addChild(Node* child, int localZOrder) override { _container->addChild(child, localZOrder); }
    void addChild(Node* child, int localZOrder, int tag) override {
        _container->addChild(child, localZOrder, tag);
    }
    void addChild(Node* child, int localZOrder, const std::string& name) override {
        _container->addChild(child, localZOrder, name);
    }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld) override;

    static constexpr float kMoveThreshold = 8.0f;          // design units before a drag moves
    static constexpr float kAnimatedDuration = 0.2f;       // seconds, setContentOffset(…, true)
    static constexpr float kBounceDuration = 0.25f;        // seconds back inside the bounds
    static constexpr float kDecelerationPerFrame = 0.95f;  // speed kept per 1/60 s of glide
    static constexpr float kStopSpeed = 15.0f;             // design units per second: at rest
    static constexpr float kMaxGlideSpeed = 6000.0f;

protected:
    enum class Motion { None, Glide, Animate };

    // Touch handling (TableView adds cell touches on top).
    virtual bool touchBegan(Touch* touch);
    virtual void touchMoved(Touch* touch);
    virtual void touchEnded(Touch* touch);
    virtual void touchCancelled(Touch* touch);
    // Called after every offset change, before the delegate hears of it.
    virtual void onScroll() {}

    // Sets the container's position and reports the scroll.
    void applyOffset(Vec2 offset);
    Vec2 clampOffset(Vec2 offset) const;
    bool isOutOfBounds(Vec2 offset) const;
    Vec2 axisMask() const;
    void startAnimation(Vec2 target, float seconds, bool settling);
    void finishMotion();
    void ensureUpdating();
    void releaseDrag(bool cancelled, Touch* touch);

    RefPtr<Node> _container;
    RefPtr<EventListenerTouchOneByOne> _listener;
    ScrollViewDelegate* _delegate = nullptr;
    ScrollDirection _direction = ScrollDirection::Both;
    bool _bounceable = true;
    bool _touchEnabled = true;
    bool _clipping = true;
    float _minScale = 1.0f, _maxScale = 1.0f;

    // Drag state.
    bool _dragging = false;
    bool _touchMoved = false;
    int _touchId = -1;
    Vec2 _touchStart;
    struct Sample {
        double time;
        Vec2 offset;
    };
    std::vector<Sample> _samples;

    // Motion state.
    Motion _motion = Motion::None;
    bool _settling = false;  // the motion follows a released drag: report the stop
    bool _updating = false;
    Vec2 _velocity;
    Vec2 _animFrom, _animTo;
    float _animDuration = 0, _animElapsed = 0;
};

}  // namespace engine
