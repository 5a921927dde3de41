/*
 * Follows one touch from press to release and turns it into an item's selected, unselected and
 * activate calls. touchBegan picks the item and holds it in _pressed, touchMoved switches its
 * feedback, and touchEnded or touchCancelled lets it go. _tracking says that a touch is claimed
 * and can outlive _pressed, so a press may be dropped while the rest of its touch is still
 * consumed. initWithArray creates the listener that onEnter registers, so it has to run first.
 */
#include "engine/ui/Menu.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/ui/ClippingRectangleNode.h"

namespace engine {

RefPtr<Menu> Menu::create() { return createWithArray({}); }

RefPtr<Menu> Menu::createWithArray(const std::vector<RefPtr<MenuItem>>& items) {
    RefPtr<Menu> menu(new Menu());
    if (!menu->initWithArray(items)) return nullptr;
    return menu;
}

bool Menu::initWithArray(const std::vector<RefPtr<MenuItem>>& items) {
    if (!Layer::init()) return false;
    Size visible = Director::getInstance()->getVisibleSize();
    setAnchorPoint({0, 0});
    setPosition(visible.width * 0.5f, visible.height * 0.5f);
    // Counts only the non-null items, so later ones draw above earlier ones and are hit first
    // where they overlap.
    int z = 0;
    for (const auto& item : items)
        if (item) addChild(item.get(), z++);

    _listener = EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    // The callbacks capture a plain pointer: the menu owns the listener, so a counted reference
    // here would form a cycle.
    _listener->onTouchBegan = [this](Touch* t, Event*) { return touchBegan(t); };
    _listener->onTouchMoved = [this](Touch* t, Event*) { touchMoved(t); };
    _listener->onTouchEnded = [this](Touch* t, Event*) { touchEnded(t); };
    _listener->onTouchCancelled = [this](Touch*, Event*) { touchCancelled(); };
    return true;
}

void Menu::onEnter() {
    Layer::onEnter();
    // Registered on entry rather than at creation: a clean-up (removal from a
    // parent) drops the node's listeners, and the menu may be added again.
    if (!_listener->isRegistered())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener.get(),
                                                                                              this);
}

void Menu::onExit() {
    // Clears _tracking as well, so a late move or release of the same touch does nothing.
    if (_tracking) touchCancelled();
    Layer::onExit();
}

void Menu::removeChild(Node* child, bool cleanup) {
    // Handled while the child list still holds the item, so dropping _pressed does not destroy it
    // before the base class uses `child`.
    if (child && child == _pressed.get()) {
        _pressed->unselected();
        _pressed.reset();
        // _tracking stays set: the touch is still ours, it just presses nothing.
    }
    Layer::removeChild(child, cleanup);
}

void Menu::setEnabled(bool enabled) {
    _enabled = enabled;
    // _tracking stays set until the release, and enabling the menu again during the same touch
    // does not bring the press back.
    if (!enabled && _tracking) {
        if (_pressed && _pressed->isSelected()) _pressed->unselected();
        _pressed.reset();
    }
}

std::vector<MenuItem*> Menu::itemsInAddedOrder() const {
    std::vector<MenuItem*> items;
    for (const auto& c : getChildren())
        if (auto* item = dynamic_cast<MenuItem*>(c.get())) items.push_back(item);
    // The child list is in drawing order, which z values can change, so the order of adding is
    // restored here.
    std::stable_sort(items.begin(), items.end(), [](MenuItem* a, MenuItem* b) {
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    return items;
}

namespace {

// True when a clipping ancestor (a scroll view's view, a clipping rectangle)
// hides `worldPoint`: what is not drawn there takes no touch there.
bool clippedAway(const Node* node, Vec2 worldPoint) {
    // One hiding ancestor is enough, so the walk goes on to the root even when a nearer one shows
    // the point.
    for (const Node* n = node->getParent(); n; n = n->getParent()) {
        if (auto* view = dynamic_cast<const ScrollView*>(n)) {
            if (view->isClippingToBounds() && !view->getViewRect().containsPoint(worldPoint)) return true;
        } else if (auto* clip = dynamic_cast<const ClippingRectangleNode*>(n)) {
            if (clip->isClippingEnabled() &&
                !clip->getNodeToWorldTransform().apply(clip->getClippingRegion()).containsPoint(worldPoint))
                return true;
        }
    }
    return false;
}

}  // namespace

MenuItem* Menu::itemForTouch(Vec2 worldPoint) const {
    if (clippedAway(this, worldPoint)) return nullptr;
    const auto& children = getChildren();  // drawing order: the last is on top
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        // A hidden or disabled item is passed over and does not shield a usable one beneath it.
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (item->containsWorldPoint(worldPoint)) return item;
    }
    return nullptr;
}

bool Menu::pressedItemUsable() const {
    // _pressed keeps the item alive even after it leaves the menu, so the parent has to be
    // compared too.
    return _pressed && _pressed->getParent() == this && _pressed->isEnabled() && _pressed->isVisible();
}

ScrollView* Menu::enclosingScrollView() const {
    // The nearest scroll view decides alone: when its touches are off the result is null, and
    // outer ones are not tried.
    for (Node* n = getParent(); n; n = n->getParent())
        if (auto* view = dynamic_cast<ScrollView*>(n)) return view->isTouchEnabled() ? view : nullptr;
    return nullptr;
}

bool Menu::touchBegan(Touch* touch) {
    // While one touch is tracked, a second finger is refused here.
    if (_tracking || !_enabled || !isVisibleInTree()) return false;
    MenuItem* item = itemForTouch(touch->getLocation());
    if (!item) return false;
    _tracking = true;
    _pressed = item;
    // Swallowing is decided per touch: inside a scroll view the view below
    // gets the touch too, so that a drag from a button still scrolls.
    _scroll = enclosingScrollView();
    _listener->setSwallowTouches(!_scroll);
    item->selected();
    return true;
}

void Menu::touchMoved(Touch* touch) {
    if (!_tracking) return;
    // Dropping _pressed makes this final: moving back over the button does not select it again.
    if (scrollTookOver()) {
        if (_pressed && _pressed->isSelected()) _pressed->unselected();
        _pressed.reset();
        return;
    }
    if (!pressedItemUsable()) return;
    bool on = _enabled && _pressed->containsWorldPoint(touch->getLocation());
    if (on && !_pressed->isSelected())
        _pressed->selected();
    else if (!on && _pressed->isSelected())
        _pressed->unselected();
}

void Menu::touchEnded(Touch* touch) {
    if (!_tracking) return;
    _tracking = false;
    // The activated item's callback may release the menu, so this reference keeps it alive until
    // the function returns. The press state is cleared beforehand for the same reason: the
    // callback finds the menu ready for a new touch.
    RefPtr<Menu> keepMenu(this);
    RefPtr<MenuItem> item = std::move(_pressed);
    // Reads _scroll, so it has to come before the reset.
    bool scrolled = scrollTookOver();
    _scroll.reset();
    if (!item) return;
    if (scrolled) {
        if (item->isSelected()) item->unselected();
        return;
    }
    bool wasSelected = item->isSelected();
    if (wasSelected) item->unselected();
    bool usable = item->getParent() == this && item->isEnabled() && item->isVisible() && _enabled;
    // The release point decides, not the selected state, so a finger that returns to the item
    // without a last move event still activates it.
    if (usable && item->containsWorldPoint(touch->getLocation())) item->activate();
}

void Menu::touchCancelled() {
    _tracking = false;
    _scroll.reset();
    RefPtr<MenuItem> item = std::move(_pressed);
    if (item && item->isSelected()) item->unselected();
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    auto items = itemsInAddedOrder();
    if (items.empty()) return;
    // Starting at minus one padding cancels the extra gap the loop adds. Widths 100 and 60 with
    // padding 10 give 170, so x starts at -85 and the centres fall at -35 and 55.
    float width = -padding;
    for (MenuItem* item : items) width += item->getContentSize().width * item->getScaleX() + padding;
    float x = -width * 0.5f;
    for (MenuItem* item : items) {
        float w = item->getContentSize().width * item->getScaleX();
        item->setPosition(x + w * 0.5f, 0);
        x += w + padding;
    }
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    auto items = itemsInAddedOrder();
    if (items.empty()) return;
    // As for the width, but y runs downwards from the top edge. Heights 40 and 20 with padding 10
    // give 70, so y starts at 35 and the centres fall at 15 and -25.
    float height = -padding;
    for (MenuItem* item : items) height += item->getContentSize().height * item->getScaleY() + padding;
    float y = height * 0.5f;
    for (MenuItem* item : items) {
        float h = item->getContentSize().height * item->getScaleY();
        item->setPosition(0, y - h * 0.5f);
        y -= h + padding;
    }
}

}  // namespace engine
