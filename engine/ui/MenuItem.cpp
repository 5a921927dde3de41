/*
 * Builds the pressable items of a menu, from a bare callback holder up to items that load their
 * own pictures. Initialisation runs downwards: file names become sprites, the sprites are handed
 * on as plain nodes, and the callback is stored at the bottom. Which picture shows depends on the
 * enabled flag, the pressed flag and the filled slots, so the sprite methods that change one of
 * these work out the visibility again as their last step.
 */
#include "engine/ui/MenuItem.h"

#include "engine/base/Log.h"
#include "engine/ui/Sprite.h"

namespace engine {

// ---- MenuItem -------------------------------------------------------------------

RefPtr<MenuItem> MenuItem::create(Callback callback) {
    RefPtr<MenuItem> item(new MenuItem());
    if (!item->initWithCallback(std::move(callback))) return nullptr;
    return item;
}

bool MenuItem::initWithCallback(Callback callback) {
    setAnchorPoint({0.5f, 0.5f});
    _callback = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!_enabled || !_callback) return;
    // The callback may remove this item (or its whole menu); keep both alive
    // until it returns, and call a copy so a callback that replaces itself is safe.
    RefPtr<MenuItem> keep(this);
    RefPtr<Node> parent(getParent());
    Callback call = _callback;
    call(this);
}

void MenuItem::selected() { _selected = true; }
void MenuItem::unselected() { _selected = false; }

void MenuItem::setEnabled(bool enabled) {
    _enabled = enabled;
    // Disabling ends a press in progress. The call is virtual and _enabled is already false, so a
    // sprite item also shrinks back and shows its disabled look.
    if (!enabled && _selected) unselected();
}

bool MenuItem::containsWorldPoint(Vec2 worldPoint) const {
    // The test runs in the item's own space, where its box starts at (0, 0), so the item's current
    // scale counts: a 200 wide item grown to 1.1 takes touches over 220.
    Vec2 local = convertToNodeSpace(worldPoint);
    return Rect(0, 0, _contentSize.width, _contentSize.height).containsPoint(local);
}

// ---- MenuItemSprite ---------------------------------------------------------------

RefPtr<MenuItemSprite> MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                              Callback callback) {
    RefPtr<MenuItemSprite> item(new MenuItemSprite());
    if (!item->initWithNodes(normal, selected, disabled, std::move(callback))) return nullptr;
    return item;
}

bool MenuItemSprite::initWithNodes(Node* normal, Node* selected, Node* disabled, Callback callback) {
    if (!normal) {
        log::warn("menu", "MenuItemSprite needs a normal picture");
        return false;
    }
    if (!initWithCallback(std::move(callback))) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Swaps the node in one slot and keeps the child list in step with it. A null image just empties
// the slot.
void MenuItemSprite::replaceImage(RefPtr<Node>& slot, Node* image, int z) {
    // Setting the same node again must stop here, or it would be removed with cleanup and then
    // added back.
    if (slot.get() == image) return;
    if (slot) removeChild(slot.get(), true);
    slot = image;
    if (image) {
        if (image->getParent()) {
            log::warn("menu", "a menu item picture already has a parent; it is moved");
            image->removeFromParentAndCleanup(false);
        }
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image, z);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(_normal, image, 0);
    // With no normal picture the last content size stays. The size is copied at this moment, so a
    // picture resized later needs another call.
    if (_normal) setContentSize(_normal->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(_selectedImage, image, 0);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(_disabled, image, 0);
    updateImagesVisibility();
}

// Disabled wins over pressed, and an empty slot falls back to the normal picture. With only normal
// and selected set, a disabled item shows normal even while _selected is true.
void MenuItemSprite::updateImagesVisibility() {
    Node* shown = _normal.get();
    if (!_enabled) {
        if (_disabled) shown = _disabled.get();
    } else if (_selected && _selectedImage) {
        shown = _selectedImage.get();
    }
    for (Node* n : {_normal.get(), _selectedImage.get(), _disabled.get()})
        if (n) n->setVisible(n == shown);
}

void MenuItemSprite::selected() {
    bool was = _selected;
    MenuItem::selected();
    // Growth starts only on the change to pressed and only once. At scale 2 the item goes to 2.2;
    // saving again on a second call would store 2.2 and grow it to 2.42.
    if (!was && !_selectedImage && !_grown) {
        _scaleBeforePress = getScaleX();
        _scaleYBeforePress = getScaleY();
        setScale(_scaleBeforePress * kPressedScale, _scaleYBeforePress * kPressedScale);
        _grown = true;
    }
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    // Tests _grown rather than the selected slot, so an item given a selected picture during the
    // press still returns to its saved scale.
    if (_grown) {
        setScale(_scaleBeforePress, _scaleYBeforePress);
        _grown = false;
    }
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    // The base call comes first because the visibility choice reads the flags it changes.
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// ---- MenuItemImage ------------------------------------------------------------------

RefPtr<MenuItemImage> MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                            Callback callback) {
    return create(normalFile, selectedFile, "", std::move(callback));
}

RefPtr<MenuItemImage> MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                            const std::string& disabledFile, Callback callback) {
    RefPtr<MenuItemImage> item(new MenuItemImage());
    if (!item->initWithFiles(normalFile, selectedFile, disabledFile, std::move(callback))) return nullptr;
    return item;
}

bool MenuItemImage::initWithFiles(const std::string& normalFile, const std::string& selectedFile,
                                  const std::string& disabledFile, Callback callback) {
    auto load = [](const std::string& file, RefPtr<Node>& out) {
        if (file.empty()) return true;
        RefPtr<Sprite> sprite = Sprite::create(file);
        if (!sprite) {
            log::warn("menu", "menu item picture '%s' could not be loaded", file.c_str());
            return false;
        }
        out = sprite;
        return true;
    };
    // These references hold the sprites until initWithNodes has stored them in the item's slots.
    RefPtr<Node> normal, selected, disabled;
    if (normalFile.empty()) {
        log::warn("menu", "MenuItemImage needs a normal picture");
        return false;
    }
    // Loading stops at the first failure, before a picture has been attached to the item.
    if (!load(normalFile, normal) || !load(selectedFile, selected) || !load(disabledFile, disabled))
        return false;
    return initWithNodes(normal.get(), selected.get(), disabled.get(), std::move(callback));
}

}  // namespace engine
