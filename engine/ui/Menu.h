#pragma once
// Menu: a node that holds MenuItems and turns touches into button presses.
//
// A Menu anchors at (0, 0) and its content box is the visible area; it starts
// at the centre of the visible area, so items at (0, 0) sit in the middle of
// the screen. Items are placed relative to the menu's own position; most
// screens set the menu at (0, 0) and give the items screen positions.
//
// Touches: the menu claims a touch only when it lands on an enabled, visible
// item (top-most item first), and swallows the touches it claims, so a
// full-screen listener below it never sees a tap on a button. The pressed
// item shows its press feedback while the finger is on it; moving off
// unselects it, moving back selects it again, and it activates on release
// only when the finger is still on it. One touch at a time. Where a clipping
// ancestor (a ScrollView's view, a ClippingRectangleNode) hides the items,
// they take no touches.
//
// Inside a ScrollView (a page of buttons), the menu lets the scroll view have
// the touch too: a drag that starts on a button scrolls the content and
// cancels the press, and a tap still presses the button.

#include <vector>

#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/ScrollView.h"

namespace engine {

class Menu : public Layer {
public:
    static RefPtr<Menu> create();
    static RefPtr<Menu> createWithArray(const std::vector<RefPtr<MenuItem>>& items);
    // Menu::create(item1, item2, ...) with MenuItem pointers or RefPtrs.
    template <class... Items>
    static RefPtr<Menu> create(Items&&... items) {
        return createWithArray(std::vector<RefPtr<MenuItem>>{RefPtr<MenuItem>(items)...});
    }
    bool init() override { return initWithArray({}); }
    bool initWithArray(const std::vector<RefPtr<MenuItem>>& items);

    // Children of a Menu should be MenuItems; other nodes are drawn but take
    // no touches. Removing the pressed item ends its press.
    void removeChild(Node* child, bool cleanup = true) override;

    // A disabled menu claims no touches (its items keep their own state).
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }

    // Lines the items up around the menu's origin, in the order they were
    // added, `padding` apart: left to right, or top to bottom.
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(kDefaultPadding); }
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsVertically() { alignItemsVerticallyWithPadding(kDefaultPadding); }
    void alignItemsVerticallyWithPadding(float padding);

    // The item being pressed now, or null.
    MenuItem* getSelectedItem() const { return _pressed.get(); }

    void onEnter() override;
    void onExit() override;

    static constexpr float kDefaultPadding = 5.0f;

protected:
    // The enabled, visible item under a point (world space), top-most first.
    MenuItem* itemForTouch(Vec2 worldPoint) const;
    std::vector<MenuItem*> itemsInAddedOrder() const;
    bool touchBegan(Touch* touch);
    void touchMoved(Touch* touch);
    void touchEnded(Touch* touch);
    void touchCancelled();
    bool pressedItemUsable() const;

    // The nearest ScrollView around the menu that takes touches, or null.
    ScrollView* enclosingScrollView() const;
    // A press inside a scroll view ends once the view starts scrolling.
    bool scrollTookOver() const { return _scroll && _scroll->isTouchMoved(); }

    RefPtr<EventListenerTouchOneByOne> _listener;
    RefPtr<MenuItem> _pressed;
    RefPtr<ScrollView> _scroll;  // the scroll view sharing the current touch
    bool _tracking = false;
    bool _enabled = true;
};

}  // namespace engine
