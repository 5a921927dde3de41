/*
 * Builds and runs a modal alert. create() leads to init, which stores the state and then adds the
 * dimmed layer, the window picture, the texts, an empty buttons' menu, the cross and the touch
 * listener. The window comes before the texts and the cross because they are placed from its
 * position and size. Callers add buttons afterwards, each tagged from the list of titles kept so
 * far. The button and cross callbacks share _closed, so once the alert has been closed later calls
 * do nothing.
 */
#include "game/shop/AlertView.h"

#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shop/StorePanel.h"

using namespace engine;

namespace {
constexpr const char* kTag = "alert";
}

RefPtr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                    AlertViewDelegate* delegate) {
    return makeInit<AlertView>(title, message, delegate);
}

float AlertView::scale() const { return GameApplication::sharedApplication()->deviceScale; }

namespace {

// The alert's window and texts, in units of the device scale unless said:
// the title a line of titleHeight across the window's width, its centre
// titleBelowTop below the window's top; the message a box messageHeight
// tall and messageInset (unscaled) narrower than the window, its centre
// messageAboveCentre above the screen's middle; the buttons' menu
// buttonsBelowCentre below it.
struct AlertLayout {
    engine::Color4B dim{0, 0, 0, 127};
    float fontSize = 30;
    float titleHeight = 40;
    float titleBelowTop = 40;
    int titleOutline = 2;
    float messageInset = 100;
    float messageHeight = 200;
    float messageAboveCentre = 20;
    int messageZ = 1;
    float buttonsBelowCentre = 140;
};
constexpr AlertLayout kAlert;

}  // namespace

bool AlertView::init(const std::string& title, const std::string& message, AlertViewDelegate* delegate) {
    if (!Node::init()) return false;
    // State first: the later steps lay themselves out from _size.
    initState(title, message, delegate);
    addDim();
    // The window; without its picture there is no alert.
    if (!addWindow()) return false;
    addTitle(title);
    addMessage(message);
    addButtonsMenu();
    // The cross, and the touches: a release outside the window closes it.
    loadCrossButton();
    setTouchEnable();
    return true;
}

// Takes the safe area's size as the alert's own and places the alert at half of it, so with the
// anchor in the middle its bottom left corner falls on the parent's origin. The layout steps can
// then treat half of _size as the centre.
void AlertView::initState(const std::string& title, const std::string& message, AlertViewDelegate* delegate) {
    _size = Director::getInstance()->getSafeAreaRect().size;
    const float W = _size.width, H = _size.height;
    _title = title;
    _message = message;
    _delegate = delegate;
    alertTag = -1;
    // Button tags are taken from this list's length, so it must be empty before the first button
    // is added.
    _buttonTitles.clear();
    setContentSize(_size);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setPosition(W / 2, H / 2);
}

void AlertView::addDim() {
    // The dimmed screen: the whole window, whatever the safe area.
    auto* director = Director::getInstance();
    const Rect safe = director->getSafeAreaRect();
    const Size win = director->getWinSize();
    if (auto dim = LayerColor::create(kAlert.dim, win.width, win.height)) {
        // Moves the layer back by the safe area's offset: with a safe area starting at (0, 34) it
        // sits at (0, -34) and reaches the window's bottom edge.
        dim->setPosition(-safe.origin.x, -safe.origin.y);
        addChild(dim.get());
    }
}

// A false result makes init fail, so addTitle and addMessage can use _window without a check.
bool AlertView::addWindow() {
    _window = Sprite::create(std::string(res::kStoreImagesFolder) + "bg-sub-window-back.png");
    if (!_window) {
        log::warn(kTag, "no window picture; the alert cannot be shown");
        return false;
    }
    _window->setScale(scale());
    _window->setPosition(_size.width / 2, _size.height / 2);
    addChild(_window.get());
    return true;
}

// The content size is the picture's unscaled size, so the scale is applied by hand. Needs _window
// to be set.
Size AlertView::windowSize() const {
    const float s = scale();
    return Size(_window->getContentSize().width * s, _window->getContentSize().height * s);
}

void AlertView::addTitle(const std::string& title) {
    // At the window's top.
    const float s = scale();
    const float H = _size.height;
    const Size window = windowSize();
    if (auto label = StorePanel::createLabel(title, kAlert.fontSize * s)) {
        label->setDimensions(window.width, kAlert.titleHeight * s);
        // At scale 1, with a height of 1000 and a window 600 tall, this is 500 + 300 - 40 = 760,
        // which is 40 below the window's top at 800.
        label->setPosition(_window->getPositionX(), H / 2 + window.height / 2 - kAlert.titleBelowTop * s);
        label->setTextColor(Color4B(255, 255, 255, 255));
        label->setName(kTitleName);
        label->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
        label->enableOutline(Color4B(0, 0, 0, 255), kAlert.titleOutline);
        addChild(label.get());
    }
}

void AlertView::addMessage(const std::string& message) {
    // In the window's middle.
    const float s = scale();
    const float H = _size.height;
    if (auto label = StorePanel::createLabel(message, kAlert.fontSize * s)) {
        // The inset is not scaled: a window picture 500 wide at scale 2 gives a text box 1000 -
        // 100 = 900 wide and 400 tall.
        label->setDimensions(windowSize().width - kAlert.messageInset, kAlert.messageHeight * s);
        label->setPosition(_window->getPositionX(), H / 2 + kAlert.messageAboveCentre * s);
        label->setTextColor(Color4B(255, 255, 255, 255));
        label->setName(kMessageName);
        label->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
        addChild(label.get(), kAlert.messageZ);
    }
}

void AlertView::addButtonsMenu() {
    // The buttons, added later; with one button it sits at the menu's position.
    const float s = scale();
    _buttonsMenu = Menu::create();
    _buttonsMenu->setPosition(_size.width / 2, _size.height / 2 - kAlert.buttonsBelowCentre * s);
    addChild(_buttonsMenu.get());
}

void AlertView::addButtonWithTitle(const std::string& title) {
    auto button = StorePanel::createButton(std::string(res::kButtonImagesFolder) + "btn-alert-view.png");
    if (!button) {
        log::warn(kTag, "no button picture; button \"%s\" left out", title.c_str());
        return;
    }
    button->setScale(scale());
    // Read before the title is stored, so the first button gets 0 and the second 1. A button
    // without a picture has returned above without storing its title, which keeps tags and list
    // positions in step.
    button->setTag(static_cast<int>(_buttonTitles.size()));
    button->setCallback([this](Ref* sender) { buttonCallBack(sender); });
    const Size b = button->getContentSize();
    // The label is a child of the scaled button, so its font size and position are in the
    // picture's own units.
    if (auto label = StorePanel::createLabel(title, 34)) {
        label->setDimensions(b);
        label->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
        label->setPosition(b.width / 2, b.height / 2 + 10);
        label->setTextColor(Color4B(255, 255, 255, 255));
        label->enableOutline(Color4B(0, 0, 0, 255), 1);
        button->addChild(label.get());
    }
    _buttonTitles.push_back(title);
    _buttonsMenu->addChild(button.get());
}

void AlertView::buttonCallBack(Ref* sender) {
    if (_closed) return;
    // The delegate's code may drop the last other reference to the alert; this one keeps it alive
    // for the lines after the call.
    RefPtr<AlertView> keep(this);
    auto* node = dynamic_cast<Node*>(sender);
    // The delegate runs while the alert is still in its parent. A sender that is not a node is
    // reported as index 0.
    if (_delegate) _delegate->alertViewCallBack(alertTag, node ? node->getTag() : 0);
    _closed = true;
    removeFromParent();
}

void AlertView::crossCallBack(Ref*) {
    if (_closed) return;
    // Set before the removal, so a further press or release that still arrives returns at the
    // check above.
    _closed = true;
    StorePanel::playEffect(StorePanel::kCrossSound);
    removeFromParent();
}

void AlertView::loadCrossButton() {
    if (!_window) return;
    const float s = scale();
    auto button =
        StorePanel::createCrossButton(std::string(res::kButtonImagesFolder) + "btn-cross-normal.png", s,
                                      [this](Ref* sender) { crossCallBack(sender); });
    if (!button) return;
    _crossButton = button;
    auto menu = Menu::create(button);
    const float W = _size.width, H = _size.height;
    const float winW = _window->getContentSize().width * s, winH = _window->getContentSize().height * s;
    const float bw = button->getContentSize().width * s, bh = button->getContentSize().height * s;
    // Inside the window's top left corner, 5 scaled units from both edges: at scale 1, with W 640,
    // a window 500 wide and a cross 60 wide, x is 320 - 250 + 30 + 5 = 105.
    menu->setPosition(W / 2 - winW / 2 + bw / 2 + 5 * s, H / 2 + winH / 2 - bh / 2 - 5 * s);
    addChild(menu.get(), 2);
}

void AlertView::setTouchEnable() {
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    // A repeated call replaces the listener instead of leaving two registered for the same alert.
    if (_listener) dispatcher->removeEventListener(_listener.get());
    _listener = EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    // Claiming the touch is what brings its release to onTouchEnded and, with swallowing on, keeps
    // it from the nodes below.
    _listener->onTouchBegan = [](Touch*, Event*) { return true; };
    _listener->onTouchEnded = [this](Touch* touch, Event*) {
        if (!_window) return;
        // In the window's own space the bounds are the plain, unscaled content size. A point
        // exactly on the edge counts as inside, and where the touch began does not matter.
        const Vec2 p = _window->convertToNodeSpace(touch->getLocation());
        const Size s = _window->getContentSize();
        if (p.x < 0 || p.y < 0 || p.x > s.width || p.y > s.height) crossCallBack(this);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(_listener.get(), this);
}
