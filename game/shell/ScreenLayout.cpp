/*
 * Measures the visible window against the design size and gives screens their shared background
 * and input listeners. A screen takes a Layout first and passes it to addBackground; the listeners
 * are bound to the screen node, so the event dispatcher ties them to that node's place in the
 * scene.
 */
#include "game/shell/ScreenLayout.h"

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/ui/Sprite.h"
#include "game/shell/Universal.h"

using namespace engine;

namespace screen {

Layout layout() {
    auto* director = Director::getInstance();
    Layout l;
    l.visible = director->getVisibleSize();
    l.origin = director->getVisibleOrigin();
    l.win = director->getWinSize();
    l.w = l.visible.width;
    l.h = l.visible.height;
    // These constants are screen's own 1656 x 2208, not those of gameconfig. A visible width of
    // 828 gives a = 0.5; b is worked out separately, so the two scales differ when the window has
    // other proportions.
    l.a = l.w / kDesignWidth;
    l.b = l.h / kDesignHeight;
    return l;
}

void addBackground(Node* screen, const Layout& layout) {
    // The file name depends on Universal::BACKGROUND and DEVICE at this moment, so both must be
    // set before the call.
    if (auto background = Sprite::create(Universal::getResourceNameSuffixWithDevice("background", "png"))) {
        background->setPosition(layout.centre());
        screen->addChild(background.get(), 0);
    } else if (auto fill =
                   LayerColor::create(Color4B(30, 30, 40, 255), layout.win.width, layout.win.height)) {
        screen->addChild(fill.get(), 0);
    }
}

void onTapAnywhere(Node* screen, std::function<void()> onTap) {
    auto touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [onTap = std::move(onTap)](Touch*, Event*) {
        onTap();
        // Returning true claims the touch for this listener.
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch.get(),
                                                                                          screen);
}

RefPtr<EventListenerKeyboard> onBackKey(Node* screen, std::function<void()> onBack) {
    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [onBack = std::move(onBack)](KeyCode code, Event*) {
        if (code == KeyCode::Back) onBack();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys.get(), screen);
    return keys;
}

}  // namespace screen
