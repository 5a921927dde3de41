/*
 * Builds a modal box from tinted rectangles, labels and a one-button menu, and adds it to the
 * running scene. Showing a box logs it and tells the observer before looking for a scene, so both
 * happen even when no box can be made. The children are stacked by z from the dimmer up to the
 * menu, and pressing the button detaches the whole box from its parent.
 */
#include "engine/ui/MessageBox.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/Label.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/Sprite.h"

namespace engine {

namespace {

constexpr const char* kTag = "messagebox";
// One observer serves all boxes; setting another replaces it, and an empty function turns
// reporting off.
MessageBox::Observer g_observer;

RefPtr<Sprite> plainRect(Size size, Color3B color) {
    auto rect = Sprite::create();
    if (!rect) return nullptr;
    rect->setTextureRect(Rect(0, 0, size.width, size.height));
    rect->setColor(color);
    return rect;
}

}  // namespace

void MessageBox::setObserver(Observer observer) { g_observer = std::move(observer); }

RefPtr<MessageBox> MessageBox::create(const std::string& message, const std::string& title) {
    RefPtr<MessageBox> box(new MessageBox());
    if (!box->initWithText(message, title)) return nullptr;
    return box;
}

RefPtr<MessageBox> MessageBox::show(const std::string& message, const std::string& title) {
    log::info(kTag, "%s%s%s", title.c_str(), title.empty() ? "" : ": ", message.c_str());
    if (g_observer) g_observer(message, title);
    // Looked up after the observer has run, so a scene change made there decides where the box
    // goes.
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    auto box = create(message, title);
    if (box) scene->addChild(box.get(), kZOrder);
    return box;
}

bool MessageBox::initWithText(const std::string& message, const std::string& title) {
    if (!Layer::init()) return false;
    setName(kName);
    Size visible = Director::getInstance()->getVisibleSize();
    setContentSize(visible);

    auto dimmer = LayerColor::create(Color4B(0, 0, 0, 150), visible.width, visible.height);
    if (!dimmer) return false;
    addChild(dimmer.get(), 0);

    // The width leaves 30 units on each side of a narrow view: 600 gives 540, while 700 or more
    // gives 640.
    const float boxW = std::min(640.0f, visible.width - 60), boxH = 420;
    const Vec2 centre(visible.width / 2, visible.height / 2);
    // Being 8 units larger than the panel and centred behind it, the frame shows as a border 4
    // units wide.
    auto frame = plainRect(Size(boxW + 8, boxH + 8), Color3B(255, 196, 40));
    auto panel = plainRect(Size(boxW, boxH), Color3B(24, 36, 72));
    if (!frame || !panel) return false;
    frame->setPosition(centre);
    panel->setPosition(centre);
    addChild(frame.get(), 1);
    addChild(panel.get(), 2);

    float textTop = centre.y + boxH / 2 - 30;
    if (!title.empty()) {
        _title = Label::createWithSystemFont(title, "", 40, Size(boxW - 60, 0), TextHAlignment::Center);
        if (_title) {
            _title->setAnchorPoint(Vec2(0.5f, 1));
            _title->setPosition(Vec2(centre.x, textTop));
            _title->setTextColor(Color4B(255, 220, 90, 255));
            addChild(_title.get(), 3);
            // Moves down only when a title label exists; otherwise the message takes that space
            // too.
            textTop -= 60;
        }
    }
    // The message area ends 120 above the panel's bottom edge, clear of the button, which spans 30
    // to 110. It is 270 high without a title and 210 with one.
    _message =
        Label::createWithSystemFont(message, "", 32, Size(boxW - 60, textTop - (centre.y - boxH / 2 + 120)),
                                    TextHAlignment::Center, TextVAlignment::Center);
    // A missing label does not fail the box, so the label getters can return null.
    if (_message) {
        _message->setAnchorPoint(Vec2(0.5f, 1));
        _message->setPosition(Vec2(centre.x, textTop));
        addChild(_message.get(), 3);
    }

    const Size buttonSize(220, 80);
    auto normal = plainRect(buttonSize, Color3B(255, 196, 40));
    auto pressed = plainRect(buttonSize, Color3B(220, 150, 20));
    if (!normal || !pressed) return false;
    // Captures a plain pointer: the box owns the button, so an owning reference here would form a
    // cycle and keep both alive.
    _ok = MenuItemSprite::create(normal.get(), pressed.get(), [this](Ref*) { close(); });
    if (!_ok) return false;
    if (auto okText = Label::createWithSystemFont("OK", "", 40)) {
        okText->setTextColor(Color4B(24, 36, 72, 255));
        okText->setPosition(Vec2(buttonSize.width / 2, buttonSize.height / 2));
        _ok->addChild(okText.get());
    }
    _ok->setPosition(Vec2(centre.x, centre.y - boxH / 2 + 70));
    auto menu = Menu::create(_ok.get());
    if (!menu) return false;
    menu->setPosition(Vec2(0, 0));
    addChild(menu.get(), 4);

    // Modal: every touch that reaches the box stops here.
    auto swallow = EventListenerTouchOneByOne::create();
    swallow->setSwallowTouches(true);
    // Returning true claims the touch, and with swallowing on it goes no further.
    swallow->onTouchBegan = [](Touch*, Event*) { return true; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(swallow.get(),
                                                                                          this);
    return true;
}

// This can drop the last reference to the box, so a caller without its own must not use it
// afterwards.
void MessageBox::close() { removeFromParentAndCleanup(true); }

}  // namespace engine
