/*
 * Builds two small screens from pictures where the resource tree has them and from coloured blocks
 * where it does not, with the same layout either way. startDemo runs the first screen's scene; its
 * button pushes the second screen on top, which pops itself again from its button or the back key.
 * The helpers at the top make the backgrounds, buttons, key listeners and scenes for both screens.
 */
#include "app/Demo.h"

#include <algorithm>

#include "engine/action/Actions.h"
#include "engine/audio/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Sprite.h"

namespace app {

using engine::Color4B;
using engine::Director;
using engine::RefPtr;
using engine::Size;
using engine::Vec2;

namespace {

// A picture from the resource tree, or null (quietly) when it is not there.
RefPtr<engine::Sprite> picture(const std::string& file) {
    // The path is looked up before the sprite is made, so a missing file gives null without a
    // failed load.
    if (engine::FileUtils::getInstance()->fullPathForFilename(file).empty()) return nullptr;
    return engine::Sprite::create(file);
}

// A full-screen background: the picture scaled to cover, else a colour.
RefPtr<engine::Node> background(const std::string& file, Color4B fallback) {
    Size visible = Director::getInstance()->getVisibleSize();
    if (auto bg = picture(file)) {
        Size s = bg->getContentSize();
        // The larger ratio covers the screen and lets the other side overhang: a 640x960 picture
        // on 750x1334 gives 1.17 and 1.39, so it is drawn about 889 wide and 1334 high. A picture
        // without a size keeps its scale, as the division would be by zero.
        if (s.width > 0 && s.height > 0)
            bg->setScale(std::max(visible.width / s.width, visible.height / s.height));
        bg->setPosition(visible.width * 0.5f, visible.height * 0.5f);
        return bg;
    }
    return engine::LayerColor::create(fallback);
}

// A button from a picture, else a coloured block of `size`.
RefPtr<engine::MenuItem> button(const std::string& file, Size size, Color4B colour,
                                engine::MenuItem::Callback callback) {
    // The callback is copied into the picture button, not moved, because the coloured block below
    // still needs it when the picture item cannot be made.
    if (!engine::FileUtils::getInstance()->fullPathForFilename(file).empty())
        if (auto item = engine::MenuItemImage::create(file, "", callback)) return item;
    auto normal = engine::LayerColor::create(colour, size.width, size.height);
    // Each colour channel is halved and the alpha kept, so (255, 112, 67) shows as (127, 56, 33)
    // while pressed.
    Color4B dark(colour.r / 2, colour.g / 2, colour.b / 2, colour.a);
    auto pressed = engine::LayerColor::create(dark, size.width, size.height);
    return engine::MenuItemSprite::create(normal.get(), pressed.get(), nullptr, std::move(callback));
}

void playEffect(const char* file) { engine::AudioEngine::getInstance()->playEffect(file); }

// The back key (released) runs `action` while `node` is on screen.
void onBackKey(engine::Node* node, std::function<void()> action) {
    auto keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [action = std::move(action)](engine::KeyCode key, engine::Event* event) {
        if (key != engine::KeyCode::Back) return;
        // The event is stopped before the action runs, so one release of the key is handled once
        // even when the action changes the scene.
        event->stopPropagation();
        action();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys.get(), node);
}

RefPtr<engine::Scene> sceneWith(engine::Node* layer, const char* name) {
    auto scene = engine::Scene::create();
    scene->setName(name);
    scene->addChild(layer);
    return scene;
}

}  // namespace

// ---- first screen -------------------------------------------------------------

RefPtr<DemoMenuLayer> DemoMenuLayer::create() { return engine::makeInit<DemoMenuLayer>(); }

bool DemoMenuLayer::init() {
    if (!Layer::init()) return false;
    Size visible = Director::getInstance()->getVisibleSize();
    // Depth -1 keeps the background behind the ball and the coin, which are added without a depth,
    // and the menu at 1 stays in front of them.
    addChild(background("background1.png", Color4B(46, 134, 222, 255)).get(), -1);

    // A ball and a coin when the pictures are there, else two coloured blocks.
    _ball = picture("ball.png");
    if (!_ball) _ball = engine::LayerColor::create(Color4B(250, 250, 250, 255), 90, 90);
    // A centred anchor makes the position mean the middle for a picture and a block alike; the
    // coin below needs it too, to turn about its own centre.
    _ball->setAnchorPoint({0.5f, 0.5f});
    _ball->setPosition(visible.width * 0.3f, visible.height * 0.55f);
    addChild(_ball.get());
    RefPtr<engine::Node> coin = picture("menuCoin.png");
    if (!coin) coin = engine::LayerColor::create(Color4B(255, 204, 0, 255), 60, 60);
    coin->setAnchorPoint({0.5f, 0.5f});
    coin->setPosition(visible.width * 0.7f, visible.height * 0.55f);
    addChild(coin.get());
    coin->runAction(engine::RepeatForever::create(engine::RotateBy::create(2.0f, 360.0f)));

    // The button opens the second screen.
    auto open = button("buttonmarket1.png", Size(260, 110), Color4B(255, 112, 67, 255), [](engine::Ref*) {
        playEffect("click.mp3");
        // The new layer is held only by a temporary here, which lives to the end of the statement,
        // long enough for sceneWith to add it to its scene.
        Director::getInstance()->pushScene(sceneWith(DemoDetailLayer::create().get(), "DemoDetailLayer"));
    });
    open->setPosition(visible.width * 0.5f, visible.height * 0.75f);
    auto menu = engine::Menu::create(open.get());
    // With the menu at the origin, the position given to the button is a position on the screen.
    menu->setPosition(0, 0);
    addChild(menu.get(), 1);

    // A tap anywhere else: a sound, a hop, and one more in the stored count.
    auto touches = engine::EventListenerTouchOneByOne::create();
    // A listener has to claim a touch at its start to be told of its end, so this answers true for
    // every touch it is offered.
    touches->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    touches->onTouchEnded = [this](engine::Touch*, engine::Event*) { onTap(); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches.get(),
                                                                                          this);

    // The back key on the first screen leaves the program, as on a phone.
    onBackKey(this, [] { Director::getInstance()->end(); });

    engine::AudioEngine::getInstance()->playBackgroundMusic("background-music.mp3", true);
    engine::AudioEngine::getInstance()->setBackgroundMusicVolume(0.6f);
    return true;
}

void DemoMenuLayer::onTap() {
    // Two counts are kept: _taps starts at 0 with each layer, while the one under kTapCountKey
    // goes on from the stored value.
    ++_taps;
    playEffect("jump.mp3");
    auto* settings = engine::UserDefault::getInstance();
    settings->incrementIntegerForKey(kTapCountKey);
    // A tap during the half-second hop still sounds and counts but starts no second hop. The
    // jump's offset is (0, 0), so the ball lands where it began; overlapping hops would make its
    // path hard to foresee.
    if (_ball->getNumberOfRunningActions() == 0)
        _ball->runAction(engine::JumpBy::create(0.5f, Vec2(0, 0), 160, 1));
}

// ---- second screen ------------------------------------------------------------

RefPtr<DemoDetailLayer> DemoDetailLayer::create() { return engine::makeInit<DemoDetailLayer>(); }

bool DemoDetailLayer::init() {
    if (!Layer::init()) return false;
    Size visible = Director::getInstance()->getVisibleSize();
    addChild(background("background2.png", Color4B(38, 166, 91, 255)).get(), -1);

    auto close =
        button("Images/Shop/back-btn.png", Size(120, 120), Color4B(236, 240, 241, 255), [](engine::Ref*) {
            playEffect("click.mp3");
            Director::getInstance()->popScene();
        });
    // Placed 100 units in from the left and top edges: on a screen 1334 high the button's y is
    // 1234.
    close->setPosition(100, visible.height - 100);
    auto menu = engine::Menu::create(close.get());
    menu->setPosition(0, 0);
    addChild(menu.get(), 1);

    onBackKey(this, [] { Director::getInstance()->popScene(); });
    return true;
}

void startDemo() {
    auto layer = DemoMenuLayer::create();
    // When the layer could not be made, no scene is run.
    if (!layer) return;
    Director::getInstance()->runWithScene(sceneWith(layer.get(), "DemoMenuLayer"));
}

}  // namespace app
