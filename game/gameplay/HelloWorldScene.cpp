/*
 * Builds the menu layer and holds helpers that other screens call too. init() loads the player's
 * record, draws a theme and lays out the elements; onEnter() then refreshes the sound switch,
 * character and balance, so it works on the nodes and buttons init() stored. A tap leads to
 * showNewRun(), the info and market buttons to pushInfo() and pushShop(); each of these builds its
 * scene first and touches the director's stack only if that worked. The sound switch has no state
 * of its own: toggleSound() and refreshSoundSwitch() both read one stored flag.
 */
#include "game/gameplay/HelloWorldScene.h"

#include <cstdio>

#include "engine/action/Actions.h"
#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/InfoScene.h"
#include "game/gameplay/WhiteText.h"
#include "game/shell/BallProperties.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/SceneFactory.h"
#include "game/shell/Universal.h"
#include "game/shop/BallShope.h"

using namespace engine;

namespace {

constexpr const char* kTag = "menu";
// True while the music is switched off. The reads default to false, so with nothing stored yet the
// sound counts as on.
constexpr const char* kMusicPausedKey = "bg_music_paused";

std::string themed(const char* prefix) {
    return Universal::getResourceNameSuffixWithoutDevice(prefix, "png");
}

// A menu of the screen's buttons: at the screen's origin (the buttons carry
// their places), z 1.
void addMenu(Node* screen, const RefPtr<Menu>& menu) {
    menu->setPosition(0, 0);
    screen->addChild(menu.get(), 1);
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------

int HelloWorldScene::drawTheme() {
    auto& random = Random::instance();
    uint32_t value = random.next32();
    while (value == 0xFFFFFFFFu) value = random.next32();
    // 0xFFFFFFFF is exactly 3 * 0x55555555, so the values left after the redraw fall into three
    // bands of equal size. For example 0x55555554 gives 0 + 1 = 1, 0x55555555 gives 2 and
    // 0xFFFFFFFE gives 3; the rejected 0xFFFFFFFF would have given theme 4.
    return static_cast<int>(value / 0x55555555u) + 1;
}

RefPtr<Action> HelloWorldScene::blink(float half, uint8_t low) {
    // One cycle lasts twice `half`: blink(0.5f, 64) takes half a second down to 64 and half a
    // second back to 255.
    return RepeatForever::create(
        Sequence::create(FadeTo::create(half, low), FadeTo::create(half, 255)).get());
}

float HelloWorldScene::deviceOffset() { return GameScene::groundOffsetForDevice(Universal::DEVICE); }

bool HelloWorldScene::showNewRun() {
    // The run is built before the stack is touched, so a failure leaves the current screen running
    // and the player can tap again.
    RefPtr<Scene> run = GameScene::createScene();
    if (!run) {
        log::warn(kTag, "the game scene could not be built; staying on this screen");
        return false;
    }
    auto* director = Director::getInstance();
    const auto& stack = director->getSceneStack();
    // This has to be read before the pop. layerOf answers null when the bottom scene's first child
    // is some other layer, and the run then takes that scene's place. With menu, run and game over
    // on the stack, the pop leaves the menu and the new run goes on top of it.
    const bool menuAtBottom = !stack.empty() && layerOf<HelloWorldScene>(stack.front().get()) != nullptr;
    // Nothing returns to a finished run or to the screens over the menu:
    // drop them, then show the run over the menu (or in place of the only
    // scene when there is no menu underneath).
    director->popToRootScene();
    if (menuAtBottom)
        director->pushScene(run.get());
    else
        director->replaceScene(run.get());
    return true;
}

void HelloWorldScene::toggleSound(const std::string& screen, MenuItem* on, MenuItem* off) {
    NativeInterface::playSound(6);
    auto* store = UserDefault::getInstance();
    const bool paused = store->getBoolForKey(kMusicPausedKey, false);
    // `paused` is the state before the tap, so the button shown is the one for the state being
    // entered: if the music was off, `on` appears, the event ends in "_soundOn", the flag becomes
    // false and the volume goes to 1. refreshSoundSwitch() reads the flag after it was stored,
    // which is why its choice is the other way round.
    MenuItem* shown = paused ? on : off;
    MenuItem* hidden = paused ? off : on;
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent(screen + (paused ? "_soundOn" : "_soundOff"),
                                                             "0", "0", 1);
    if (shown) {
        // The 1.25 s fade of refreshSoundSwitch() may still be running on this button or may have
        // left it half transparent, so it is stopped before full opacity is set.
        shown->stopAllActions();
        shown->setOpacity(255);
        shown->setVisible(true);
    }
    if (hidden) hidden->setVisible(false);
    store->setBoolForKey(kMusicPausedKey, !paused);
    store->flush();
    AudioEngine::getInstance()->setBackgroundMusicVolume(paused ? 1.0f : 0.0f);
}

void HelloWorldScene::refreshSoundSwitch(MenuItem* on, MenuItem* off) {
    const bool paused = UserDefault::getInstance()->getBoolForKey(kMusicPausedKey, false);
    MenuItem* shown = paused ? off : on;
    MenuItem* hidden = paused ? on : off;
    if (hidden) hidden->setVisible(false);
    if (shown) {
        shown->setVisible(true);
        // A fade left from an earlier entry is stopped first, so that two never work on the same
        // opacity.
        shown->stopAllActions();
        shown->setOpacity(0);
        shown->runAction(FadeIn::create(1.25f).get());
    }
}

void HelloWorldScene::playMarketSound() {
    AudioEngine::getInstance()->playEffect(std::string(res::kSoundFolder) + "market-button.mp3", false, 1.0f,
                                           0.0f, 1.0f);
}

void HelloWorldScene::pushShop(const char* tag) {
    // The sound comes before the shop is built, so it is heard even when the shop cannot be shown.
    playMarketSound();
    if (auto shop = BallShope::createScene())
        Director::getInstance()->pushScene(shop.get());
    else
        log::warn(tag, "the character shop could not be built");
}

void HelloWorldScene::pushInfo(const char* tag) {
    if (auto info = InfoScene::createScene())
        Director::getInstance()->pushScene(info.get());
    else
        log::warn(tag, "the info screen could not be built");
}

RefPtr<Label> HelloWorldScene::addCoinBalance(Node* screen, const screen::Layout& layout, int coins) {
    const Size win = layout.win;
    // The text box is 175 narrower than the window and centred across it, so its right edge stays
    // 87.5 from the window's edge and a longer number grows to the left, away from the coin.
    auto label = Label::createWithTTF(std::to_string(coins), kFont, 60, Size(win.width - 175, 100),
                                      TextHAlignment::Right, TextVAlignment::Center);
    if (label) {
        whitetext::outline(label.get());
        label->setPosition(win.width * 0.5f, win.height - 75);
        screen->addChild(label.get(), 1);
    }
    if (auto coin = Sprite::create("menuCoin.png")) {
        coin->setScale(1.5f);
        // Half the scaled width plus 15 keeps a gap of 15 to the right edge: a picture 40 wide is
        // drawn 60 wide, with its centre 45 from the edge.
        coin->setPosition(win.width - 15 - 1.5f * coin->getContentSize().width / 2, win.height - 75);
        screen->addChild(coin.get());
    }
    return label;
}

void RunScreenButtons::addSoundAndInfo(Node* screen, const screen::Layout& layout,
                                       std::function<void(Ref*)> onSound, std::function<void(Ref*)> onInfo) {
    const Vec2 switchAt(layout.w - 200 * layout.a, 150 * layout.b);
    // Both buttons take a copy of `onSound`, so it must not be moved here; `onInfo` and `onMarket`
    // have a single user and can be.
    soundOn = MenuItemImage::create(themed("volumeOn"), "", onSound);
    soundOff = MenuItemImage::create(themed("volumeOff"), "", onSound);
    // The switch goes on screen only as a pair, since a lone button would vanish at the first
    // toggle with nothing in its place.
    if (soundOn && soundOff) {
        soundOn->setPosition(switchAt);
        soundOff->setPosition(switchAt);
        addMenu(screen, Menu::create(soundOn, soundOff));
    }
    info = MenuItemImage::create(themed("info"), "", std::move(onInfo));
    if (info) {
        info->setPosition(200 * layout.a, 150 * layout.b);
        info->setOpacity(0);
        info->runAction(FadeIn::create(1.25f).get());
        addMenu(screen, Menu::create(info));
    }
}

void RunScreenButtons::addMarket(Node* screen, const screen::Layout& layout,
                                 std::function<void(Ref*)> onMarket) {
    market = MenuItemImage::create(themed("buttonmarket"), "", std::move(onMarket));
    if (market) {
        market->setPosition(layout.w * 0.5f, 150 * layout.b);
        addMenu(screen, Menu::create(market));
    }
}

// ---- the menu --------------------------------------------------------------------

RefPtr<Scene> HelloWorldScene::createScene() { return sceneWithLayer<HelloWorldScene>(kSceneName); }

RefPtr<HelloWorldScene> HelloWorldScene::create() { return makeInit<HelloWorldScene>(); }

bool HelloWorldScene::init() {
    if (!Layer::init()) return false;
    const screen::Layout layout = screen::layout();

    // The player's record and the character in use.
    Universal::GAMESPLAYED = Universal::getGamesPlayed();
    Universal::HIGH_SCORE = Universal::getHighScore();
    Universal::COIN_COUNT = Universal::getCoins();
    Universal::selectedPngNo = Universal::getSelectedBallCharacterId();

    // A tap anywhere that no button takes starts a run.
    screen::onTapAnywhere(this, [this] { startGameScene(); });

    // The theme of this launch, then the music (silent while switched off).
    Universal::BACKGROUND = drawTheme();
    log::info(kTag, "theme %d", Universal::BACKGROUND);
    NativeInterface::playSound(0);

    // The elements, in drawing order.
    screen::addBackground(this, layout);
    _buttons.addSoundAndInfo(
        this, layout, [this](Ref* s) { menuSoundCallback(s); }, [this](Ref* s) { menuInfoCallback(s); });
    _coinLabel = addCoinBalance(this, layout, Universal::COIN_COUNT);

    char logoName[32];
    std::snprintf(logoName, sizeof logoName, "logo%d.png", Universal::BACKGROUND);
    _logo = Sprite::create(logoName);
    if (_logo) {
        // From above the top edge down to its place, centred across.
        const float x = layout.centre().x, logoHeight = _logo->getContentSize().height;
        _logo->setScale(0.75f);
        // At scale 0.75 half the logo's height is 0.375 of the picture's. A picture 300 high
        // starts with its centre 200 above the top edge and its lower edge 87.5 above it, fully
        // out of view; it stops with its centre 250 below the edge and its top 137.5 below.
        _logo->setPosition(x, layout.h + logoHeight / 1.5f);
        addChild(_logo.get(), 1);
        _logo->runAction(MoveTo::create(0.25f, Vec2(x, layout.h - logoHeight / 1.2f)).get());
    }

    _playHint = Label::createWithTTF("Tap to play", kFont, 75);
    if (_playHint) {
        _playHint->setTextColor(Color4B(255, 255, 255, 255));
        whitetext::outline(_playHint.get());
        _playHint->setPosition(layout.w * 0.5f, layout.h * 0.25f + 100);
        addChild(_playHint.get(), 0);
        _playHint->runAction(blink(0.5f, 64).get());
    }

    _buttons.addMarket(this, layout, [this](Ref* s) { menuShopCallback(s); });

    placeCharacter();
    _shadow = Sprite::create("shadow.png");
    if (_shadow) {
        // The shadow shares the character's x and device offset but sits a little lower: with a
        // height of 1920 and no offset, at about 928 against 985. Its z of 1 keeps it under the
        // character's 2, although it is added later.
        _shadow->setPosition(layout.w / 6, layout.h / 2.07f + deviceOffset());
        addChild(_shadow.get(), 1);
    }
    return true;
}

void HelloWorldScene::placeCharacter() {
    const screen::Layout layout = screen::layout();
    // Called by init() and again on every entry, so the earlier sprite has to go first or
    // characters would pile up. If no picture is found, the member stays null until the next entry
    // tries again.
    if (_ballSprite) {
        _ballSprite->removeFromParent();
        _ballSprite.reset();
    }
    auto ball = Universal::getCurrentBall();
    if (ball) _ballSprite = ball->getBallSprite();
    if (!_ballSprite) {
        log::warn(kTag, "no picture for character %d", Universal::selectedPngNo);
        return;
    }
    _ballSprite->setPosition(layout.w / 6, layout.h / 1.95f + deviceOffset());
    addChild(_ballSprite.get(), 2);
}

void HelloWorldScene::onEnter() {
    Layer::onEnter();
    refreshSoundSwitch(_buttons.soundOn.get(), _buttons.soundOff.get());
    placeCharacter();
    // Read afresh instead of from COIN_COUNT, which was copied in init() and may be out of date
    // after a run or a purchase.
    if (_coinLabel) _coinLabel->setString(std::to_string(Universal::getCoins()));
}

void HelloWorldScene::startGameScene() {
    VEXOFirebaseManager::sendEvent("gaeHelloWorld_Play");
    NativeInterface::playSound(7);
    // The result can be ignored: on failure the menu is still the running scene, and the next tap
    // tries again.
    showNewRun();
}

void HelloWorldScene::menuPlayCallback(Ref*) { startGameScene(); }

void HelloWorldScene::menuSoundCallback(Ref*) {
    toggleSound("gaeHelloWorld", _buttons.soundOn.get(), _buttons.soundOff.get());
}

void HelloWorldScene::menuInfoCallback(Ref*) {
    NativeInterface::playSound(6);
    pushInfo(kTag);
    VEXOFirebaseManager::sendEvent("gaeHelloWorld_Info");
}

void HelloWorldScene::menuShopCallback(Ref*) {
    VEXOFirebaseManager::sendEvent("gaeHelloWorld_Market");
    pushShop(kTag);
}
