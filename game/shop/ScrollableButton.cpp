/*
 * Runs a picture button through one touch at a time, from began through moved to ended or
 * cancelled. A press starts when the shared pressLock is free and hits accepts the point; the
 * button then shows its pressed look and takes the lock. A long enough drag restores the look,
 * gives up the lock and marks the touch, so that its end does not fire. Ended, cancelled and
 * onExit give the lock back through releaseLock. The create overloads all lead to init, which has
 * to succeed first because the other methods use _image unchecked.
 */
#include "game/shop/ScrollableButton.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "game/shell/GameApplication.h"
#include "game/shop/StorePanel.h"

using namespace engine;

bool ScrollableButton::pressLock = false;

RefPtr<ScrollableButton> ScrollableButton::create(const std::string& normal) {
    return create(normal, normal);
}

RefPtr<ScrollableButton> ScrollableButton::create(const std::string& normal, const std::string& selected) {
    return makeInit<ScrollableButton>(normal, selected);
}

RefPtr<ScrollableButton> ScrollableButton::create(const std::string& normal, const std::string& selected,
                                                  const std::string& title, float fontSize) {
    auto button = create(normal, selected);
    if (!button) return nullptr;
    if (auto label = StorePanel::createLabel(title, fontSize)) {
        label->setName("lblTitle");
        label->setTextColor(Color4B(0, 0, 0, 255));
        // The picture is centred on the node's origin, so (0, 0) puts the label on its middle;
        // added after the picture, it draws on top.
        label->setPosition(0, 0);
        button->addChild(label.get());
    }
    return button;
}

RefPtr<ScrollableButton> ScrollableButton::create(const std::string& normal, const std::string& title,
                                                  float fontSize) {
    return create(normal, normal, title, fontSize);
}

bool ScrollableButton::init(const std::string& normal, const std::string& selected) {
    if (!Node::init()) return false;
    normalImage = normal;
    selectedImage = selected;
    touchMoved = false;
    // Equal names select the tint: "a.png" twice darkens on a press, while "a.png" and "b.png"
    // swap.
    tintMode = normal == selected;
    _alphaDetection = false;
    _image = Sprite::create(normal);
    if (!_image) {
        log::warn("button", "no picture %s", normal.c_str());
        return false;
    }
    _image->setAnchorPoint(Vec2(0.5f, 0.5f));
    _image->setPosition(0, 0);
    addChild(_image.get());
    // Taken from the sprite itself, so that showNormal restores the colour it started with.
    normalColor = _image->getColor();
    pressedColor = Color3B(166, 166, 166);
    setContentSize(_image->getContentSize());
    setTouchEnable();
    return true;
}

void ScrollableButton::setTouchEnable() {
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    // Drops the earlier listener, so that calling this again does not leave two handling the same
    // touch.
    if (_listener) dispatcher->removeEventListener(_listener.get());
    _listener = EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(false);
    _listener->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    _listener->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    _listener->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    _listener->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
    dispatcher->addEventListenerWithSceneGraphPriority(_listener.get(), this);
}

bool ScrollableButton::hits(Vec2 worldPoint) const {
    // Working in the picture's own space takes its position and scale into account. The edges are
    // excluded: on a picture 100 wide, x = 0 and x = 100 both miss.
    const Vec2 p = _image->convertToNodeSpace(worldPoint);
    const Size s = _image->getContentSize();
    if (!(p.x > 0 && p.x < s.width && p.y > 0 && p.y < s.height)) return false;
    if (!_alphaDetection) return true;
    // The normal picture's pixel under the finger, rows from the top.
    RefPtr<Texture> texture = TextureCache::getInstance()->addImage(normalImage);
    if (!texture) return false;
    const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    if (w <= 0 || h <= 0) return false;
    const float k = static_cast<float>(texture->getContentScale());  // pixels per design unit
    const int column = static_cast<int>(p.x * k) % w;
    const int row = (h - static_cast<int>(p.y * k)) % h;
    const auto& pixels = texture->getPixels();
    // Four bytes per pixel, row after row: with w = 64, row 2 and column 5 start at (2 * 64 + 5) *
    // 4 = 532.
    const size_t at = (static_cast<size_t>(row) * w + column) * 4;
    // Pixel data shorter than the texture's size suggests, or empty, counts as a miss instead of
    // being read past its end.
    if (at + 4 > pixels.size()) return false;
    return pixels[at] || pixels[at + 1] || pixels[at + 2] || pixels[at + 3];
}

bool ScrollableButton::onTouchBegan(Touch* touch) {
    touchMoved = false;
    if (pressLock || !hits(touch->getLocation())) return false;
    if (!tintMode) _image->setTexture(selectedImage);
    if (tintMode) _image->setColor(pressedColor);
    pressLock = true;
    _pressed = true;
    return true;
}

void ScrollableButton::showNormal() {
    if (!tintMode) _image->setTexture(normalImage);
    if (tintMode) _image->setColor(normalColor);
}

void ScrollableButton::releaseLock() {
    // Only the button that holds the lock frees it, so a finger lifting from
    // a cancelled press cannot unlock another button's press.
    if (_pressed) pressLock = false;
    _pressed = false;
}

void ScrollableButton::onTouchMoved(Touch* touch) {
    // At a deviceScale of 2 the finger has to travel 20 units before the press becomes a drag.
    const float threshold = kMoveThreshold * GameApplication::sharedApplication()->deviceScale;
    // The whole way from where the press began, so a slow drag counts too.
    if (touch->getLocation().distance(touch->getStartLocation()) < threshold) return;
    if (!touchMoved) showNormal();
    // Stays set until the touch ends or is cancelled, so sliding back to the start does not revive
    // the press.
    touchMoved = true;
    releaseLock();
}

void ScrollableButton::onTouchEnded(Touch*) {
    // The callback may release the last outside reference to this button; this one keeps it alive
    // until the method returns.
    RefPtr<ScrollableButton> keep(this);
    const bool fire = !touchMoved;
    if (fire) showNormal();
    // The flag and the lock are cleared before the callback runs, so whatever it opens can be
    // pressed, and an onExit it causes finds no press to undo.
    touchMoved = false;
    releaseLock();
    if (fire && _callback) _callback(this);
}

void ScrollableButton::onTouchCancelled(Touch*) {
    showNormal();
    touchMoved = false;
    releaseLock();
}

void ScrollableButton::onExit() {
    // A button taken off screen mid-press gives the lock back; otherwise no
    // other button could be pressed again.
    if (_pressed) {
        showNormal();
        releaseLock();
    }
    Node::onExit();
}

void ScrollableButton::setImage(const std::string& name, int state) {
    if (state == Normal) {
        // hits samples this same name, so the alpha test follows the new picture too.
        normalImage = name;
        _image->setTexture(name);
    } else {
        selectedImage = name;
    }
}

void ScrollableButton::setButtonColor(Color3B color) {
    normalColor = color;
    _image->setColor(color);
}

void ScrollableButton::setButtonColorEnable(Color3B color) {
    // The former normal colour becomes the pressed one: going from white to red shows red at rest
    // and white during a press.
    pressedColor = normalColor;
    normalColor = color;
    _image->setColor(color);
}
