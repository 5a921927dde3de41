#include "game/gameplay/GameOver.h"

#include <string>

#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/InfoScene.h"
#include "game/gameplay/KeySlots.h"
#include "game/gameplay/WhiteText.h"
#include "game/promo/QuitPromoPanel.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/SceneFactory.h"
#include "game/shell/Universal.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"

using namespace engine;

namespace {

constexpr const char* kTag = "gameover";

void sendEvent(const std::string& event) {
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent(event, "0", "0", 1);
}

std::string themed(const char* prefix) {
    return Universal::getResourceNameSuffixWithoutDevice(prefix, "png");
}

// Puts `node` at `from` and slides it to `to` in 0.15 s after `delay`.
void slide(Node* node, Vec2 from, Vec2 to, float delay) {
    node->setPosition(from);
    auto move = MoveTo::create(0.15f, to);
    if (delay > 0)
        node->runAction(Sequence::create(DelayTime::create(delay), move).get());
    else
        node->runAction(move.get());
}

RefPtr<Menu> menuOf(std::initializer_list<MenuItem*> items) {
    std::vector<RefPtr<MenuItem>> list(items.begin(), items.end());
    auto menu = Menu::createWithArray(list);
    menu->setPosition(0, 0);
    return menu;
}

}  // namespace

RefPtr<Scene> GameOver::createScene() { return sceneWithLayer<GameOver>(kSceneName); }

RefPtr<GameOver> GameOver::create() { return makeInit<GameOver>(); }

bool GameOver::init() {
    if (!Layer::init()) return false;
    auto* director = Director::getInstance();
    const Size visible = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();
    const Size win = director->getWinSize();
    const float w = visible.width, h = visible.height;
    const float a = w / 1656.0f, b = h / 2208.0f;

    // 1-2. Count the run and keep the balances.
    {
        engine::UserDefault::Batch balances;
        Universal::GAMESPLAYED = Universal::addSaturated(Universal::getGamesPlayed(), 1);
        Universal::setGamesPlayed();
        Universal::HIGH_SCORE = Universal::getHighScore();
        Universal::setCoins();
    }
    Universal::COIN_COUNT = Universal::getCoins();

    // 3. The back key and a tap anywhere that no button takes.
    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event*) {
        // Under a full-screen ad the back key is the ad's.
        if (code == KeyCode::Back && !VideoAdsManager::isFullScreenAdOnShow()) onBackKey();
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys.get(), this);
    auto touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](Touch*, Event*) {
        startHelloWorldScene();
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch.get(), this);

    // 4. The elements.
    if (auto background = Sprite::create(Universal::getResourceNameSuffixWithDevice("background", "png"))) {
        background->setPosition(origin.x + w / 2, origin.y + h / 2);
        addChild(background.get(), 0);
    } else if (auto fill =
                   LayerColor::create(Color4B(30, 30, 40, 255), Director::getInstance()->getWinSize().width,
                                      Director::getInstance()->getWinSize().height)) {
        addChild(fill.get(), 0);  // the picture refused (too large) or missing: a plain fill
    }
    if (auto dimmer = LayerColor::create(Color4B(0, 0, 0, 128), w, h)) addChild(dimmer.get(), 0);

    _title = Sprite::create("gameover.png");
    float tW = 0;
    if (_title) {
        tW = _title->getContentSize().width;
        const float tH = _title->getContentSize().height;
        addChild(_title.get(), 0);
        slide(_title.get(), Vec2(w + 2 * tW, h - 1.15f * tH), Vec2(828 * a, h - 370 * b), 0);
    }
    const float offRight = w + 2 * tW;

    _scorePanel = Sprite::create("scorepanel.png");
    if (_scorePanel) {
        addChild(_scorePanel.get(), 0);
        slide(_scorePanel.get(), Vec2(offRight, h / 1.7f + origin.y), Vec2(828 * a, h - 963 * b), 0.15f);
    }

    _playHint = Label::createWithTTF("Tap to play", HelloWorldScene::kFont, 60);
    if (_playHint) {
        _playHint->setTextColor(Color4B(255, 255, 255, 255));
        whitetext::outline(_playHint.get());
        _playHint->setPosition(828 * a, h - 1628 * b);
        addChild(_playHint.get(), 0);
        _playHint->runAction(HelloWorldScene::blink(0.5f, 64).get());
    }

    const Vec2 switchAt(w - 200 * a, 150 * b);
    _soundOn = MenuItemImage::create(themed("volumeOn"), "", [this](Ref* s) { menuSoundCallback(s); });
    _soundOff = MenuItemImage::create(themed("volumeOff"), "", [this](Ref* s) { menuSoundCallback(s); });
    if (_soundOn && _soundOff) {
        _soundOn->setPosition(switchAt);
        _soundOff->setPosition(switchAt);
        addChild(menuOf({_soundOn.get(), _soundOff.get()}).get(), 1);
    }

    _infoButton = MenuItemImage::create(themed("info"), "", [this](Ref* s) { menuInfoCallback(s); });
    if (_infoButton) {
        _infoButton->setPosition(200 * a, 150 * b);
        _infoButton->setOpacity(0);
        _infoButton->runAction(FadeIn::create(1.25f).get());
        addChild(menuOf({_infoButton.get()}).get(), 1);
    }

    _marketButton =
        MenuItemImage::create(themed("buttonmarket"), "", [this](Ref* s) { menuShopCallback(s); });
    if (_marketButton) {
        _marketButton->setPosition(w * 0.5f, 150 * b);
        addChild(menuOf({_marketButton.get()}).get(), 1);
    }

    // 5. The key slots, before the score texts.
    loadUnlockedKeys();

    _bestLabel = Label::createWithTTF(std::to_string(Universal::HIGH_SCORE), HelloWorldScene::kFont, 90);
    if (_bestLabel) {
        whitetext::outline(_bestLabel.get());
        addChild(_bestLabel.get(), 10);
        slide(_bestLabel.get(), Vec2(offRight, h * 0.5f), Vec2(w * 0.5f, h * 0.5f), 0.15f);
    }
    _scoreLabel = Label::createWithTTF(std::to_string(Universal::SCORE), HelloWorldScene::kFont, 105);
    if (_scoreLabel) {
        whitetext::outline(_scoreLabel.get());
        addChild(_scoreLabel.get(), 10);
        slide(_scoreLabel.get(), Vec2(offRight, h / 1.48f), Vec2(w * 0.5f, h / 1.48f), 0.15f);
    }

    _coinLabel =
        Label::createWithTTF(std::to_string(Universal::COIN_COUNT), HelloWorldScene::kFont, 60,
                             Size(win.width - 175, 100), TextHAlignment::Right, TextVAlignment::Center);
    if (_coinLabel) {
        whitetext::outline(_coinLabel.get());
        _coinLabel->setPosition(win.width * 0.5f, win.height - 75);
        addChild(_coinLabel.get(), 1);
    }
    if (auto coin = Sprite::create("menuCoin.png")) {
        coin->setScale(1.5f);
        coin->setPosition(win.width - 15 - 1.5f * coin->getContentSize().width / 2, win.height - 75);
        addChild(coin.get());
    }

    // 6-7. Report the run; the paced full-screen ad may follow.
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent(
        "gaeGameOverScene", std::to_string(Universal::SCORE), std::to_string(Universal::HIGH_SCORE), 0);
    NativeInterface::showAllFullScreenAds();
    return true;
}

void GameOver::onEnter() {
    Layer::onEnter();
    HelloWorldScene::refreshSoundSwitch(_soundOn.get(), _soundOff.get());
    if (_coinLabel) _coinLabel->setString(std::to_string(Universal::getCoins()));
    if (_marketButton) {
        _marketButton->stopAllActions();
        _marketButton->setOpacity(255);
        if (PGBoard::isUnlockedKeysFulled()) {
            auto blink = HelloWorldScene::blink(0.5f, 64);
            blink->setTag(kMarketBlinkTag);
            _marketButton->runAction(blink.get());
        }
    }
    loadUnlockedKeys();
}

void GameOver::loadUnlockedKeys() { _keyPanel = keyslots::rebuild(this, _keyPanel.get()); }

void GameOver::startHelloWorldScene() {
    sendEvent("gaeGameOver_Play");
    NativeInterface::playSound(6);
    Universal::SCORE = 0;
    Universal::BACKGROUND = HelloWorldScene::drawTheme();
    HelloWorldScene::showNewRun();
}

void GameOver::menuSoundCallback(Ref*) {
    HelloWorldScene::toggleSound("gaeGameOver", _soundOn.get(), _soundOff.get());
}

void GameOver::menuInfoCallback(Ref*) {
    sendEvent("gaeGameOver_Info");
    NativeInterface::playSound(6);
    Universal::SCORE = 0;
    Universal::BACKGROUND = HelloWorldScene::drawTheme();
    if (auto info = InfoScene::createScene())
        Director::getInstance()->pushScene(info.get());
    else
        log::warn(kTag, "the info screen could not be built");
}

void GameOver::menuShopCallback(Ref*) {
    sendEvent("gaeGameOver_Market");
    HelloWorldScene::playMarketSound();
    if (auto shop = BallShope::createScene())
        Director::getInstance()->pushScene(shop.get());
    else
        log::warn(kTag, "the character shop could not be built");
}

void GameOver::onBackKey() {
    // The exit panel: closed when it is one of this layer's children, else a
    // new one. The remembered panel forgets itself when freed, so an old one
    // that is gone simply leads to a new panel.
    QuitPromoPanel* shown = QuitPromoPanel::sharedManager();
    if (shown && GameApplication::sharedApplication()->isContainObject(this, shown)) {
        shown->removeFromParentAndCleanup(true);
        return;
    }
    if (auto panel = QuitPromoPanel::create())
        addChild(panel.get(), QuitPromoPanel::kZOrder);
    else
        log::warn(kTag, "the exit panel could not be built");
}
