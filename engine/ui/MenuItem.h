#pragma once
// Menu items: the buttons a Menu holds.
//
// MenuItem is the plain button: a content box that takes touches through its
// Menu, a callback run on activation, and the selected / enabled states.
// MenuItemSprite shows one of up to three nodes (normal, selected, disabled);
// MenuItemImage builds those nodes from picture files.
//
// Press feedback: while pressed the selected picture shows; an item with no
// selected picture grows to 1.1 times its size instead. A disabled item shows
// its disabled picture, or the normal one when it has none.
//
// Items anchor at (0.5, 0.5). Their content size is the normal picture's.

#include <functional>
#include <string>

#include "engine/core/Node.h"

namespace engine {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    static RefPtr<MenuItem> create(Callback callback = nullptr);
    bool init() override { return initWithCallback(nullptr); }
    bool initWithCallback(Callback callback);

    void setCallback(Callback callback) { _callback = std::move(callback); }

    // Runs the callback when the item is enabled. The item (and its menu)
    // stay alive until the callback returns, even if it removes them.
    virtual void activate();
    // Press feedback on / off; a Menu calls these as the finger comes and goes.
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return _selected; }

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }

    // The content box in the parent's space (same as getBoundingBox).
    Rect rect() const { return getBoundingBox(); }
    // True when `worldPoint` lies on the item's content box.
    bool containsWorldPoint(Vec2 worldPoint) const;

protected:
    Callback _callback;
    bool _selected = false;
    bool _enabled = true;
};

class MenuItemSprite : public MenuItem {
public:
    // Null when `normal` is null. `selected` and `disabled` may be null.
    static RefPtr<MenuItemSprite> create(Node* normal, Node* selected, Node* disabled = nullptr,
                                         Callback callback = nullptr);
    static RefPtr<MenuItemSprite> create(Node* normal, Node* selected, Callback callback) {
        return create(normal, selected, nullptr, std::move(callback));
    }
    bool initWithNodes(Node* normal, Node* selected, Node* disabled, Callback callback);

    // Each picture is added as a child at the item's lower-left corner.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normal.get(); }
    Node* getSelectedImage() const { return _selectedImage.get(); }
    Node* getDisabledImage() const { return _disabled.get(); }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    // How much an item without a selected picture grows while pressed.
    static constexpr float kPressedScale = 1.1f;

protected:
    void replaceImage(RefPtr<Node>& slot, Node* image, int z);
    void updateImagesVisibility();

    RefPtr<Node> _normal, _selectedImage, _disabled;
    float _scaleBeforePress = 1.0f;
    float _scaleYBeforePress = 1.0f;
    bool _grown = false;
};

class MenuItemImage : public MenuItemSprite {
public:
    // Null (with a log line) when a named picture cannot be loaded. An empty
    // selected or disabled name means "none".
    static RefPtr<MenuItemImage> create(const std::string& normalFile, const std::string& selectedFile,
                                        Callback callback = nullptr);
    static RefPtr<MenuItemImage> create(const std::string& normalFile, const std::string& selectedFile,
                                        const std::string& disabledFile, Callback callback = nullptr);
    bool initWithFiles(const std::string& normalFile, const std::string& selectedFile,
                       const std::string& disabledFile, Callback callback);
};

}  // namespace engine
