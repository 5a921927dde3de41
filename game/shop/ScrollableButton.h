#pragma once
// A picture button that can sit inside a scrolling view without stealing the
// scroll gesture: its touch listener does not swallow, so the view under it
// sees the same touches and scrolls; a press that turns into a drag (10 x
// scale or more from where it began, however slowly) ends without firing.
//
// The picture child is centred on the button's position; the button's
// content size is the picture's size. With one picture name (or two equal
// ones) a press shows as a grey tint; with two different names it swaps
// pictures.
//
// Only one scrollable button of the process is pressed at a time (pressLock).

#include <functional>
#include <string>

#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/ui/Sprite.h"

class ScrollableButton : public engine::Node {
public:
    using Callback = std::function<void(ScrollableButton*)>;
    enum State { Normal = 0, Selected = 1 };

    static engine::RefPtr<ScrollableButton> create(const std::string& normalImage);
    static engine::RefPtr<ScrollableButton> create(const std::string& normalImage,
                                                   const std::string& selectedImage);
    // With a black bold label named "lblTitle" centred on the picture.
    static engine::RefPtr<ScrollableButton> create(const std::string& normalImage,
                                                   const std::string& selectedImage, const std::string& title,
                                                   float fontSize);
    static engine::RefPtr<ScrollableButton> create(const std::string& normalImage, const std::string& title,
                                                   float fontSize);
    bool init(const std::string& normalImage, const std::string& selectedImage);

    void setCallback(Callback callback) { _callback = std::move(callback); }
    void enableAlphaDetection() { _alphaDetection = true; }
    void disableAlphaDetection() { _alphaDetection = false; }
    bool isAlphaDetection() const { return _alphaDetection; }
    // State 0: the normal picture, changed now; 1: the picture of the next press.
    void setImage(const std::string& name, int state);
    engine::Sprite* getImage() const { return _image.get(); }
    void setButtonColor(engine::Color3B color);
    void setButtonColorEnable(engine::Color3B color);

    const std::string& getNormalImage() const { return normalImage; }
    const std::string& getSelectedImage() const { return selectedImage; }
    engine::Color3B getNormalColor() const { return normalColor; }
    engine::Color3B getPressedColor() const { return pressedColor; }
    bool isTintMode() const { return tintMode; }
    bool isTouchMoved() const { return touchMoved; }
    // True while any scrollable button is pressed.
    static bool isPressLocked() { return pressLock; }
    static void resetStatics() { pressLock = false; }

    void setTouchEnable();
    void onExit() override;

    static constexpr float kMoveThreshold = 10.0f;  // times deviceScale, from the press's start

protected:
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded(engine::Touch* touch);
    void onTouchCancelled(engine::Touch* touch);
    bool hits(engine::Vec2 worldPoint) const;
    void showNormal();
    void releaseLock();

private:
    using engine::Node::init;

    std::string normalImage, selectedImage;
    engine::RefPtr<engine::Sprite> _image;
    engine::Color3B normalColor = engine::Color3B::white();
    engine::Color3B pressedColor{166, 166, 166};
    bool tintMode = true;
    bool _alphaDetection = false;
    bool touchMoved = false;
    bool _pressed = false;  // this button holds pressLock
    Callback _callback;
    engine::RefPtr<engine::EventListenerTouchOneByOne> _listener;

    static bool pressLock;
};
