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
#include "game/gameplay/KeySlots.h"
#include "game/gameplay/WhiteText.h"
#include "game/promo/QuitPromoPanel.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/SceneFactory.h"
#include "game/shell/Universal.h"
#include "game/shop/PGBoard.h"

using namespace engine;

namespace {

constexpr const char* kTag = "gameover";

// Puts `node` at `from` and slides it to `to` in 0.15 s after `delay`.
void slide(Node* node, Vec2 from, Vec2 to, float delay) {
    node->setPosition(from);
    auto move = MoveTo::create(0.15f, to);
    if (delay > 0)
        node->runAction(Sequence::create(DelayTime::create(delay), move).get());
    else
        node->runAction(move.get());
}

}  // namespace

RefPtr<Scene> GameOver::createScene() { return sceneWithLayer<GameOver>(kSceneName); }

RefPtr<GameOver> GameOver::create() { return makeInit<GameOver>(); }

namespace {

// Where the elements come to rest, in design units (x across by a, y down
// from the top by b); the title enters from beyond the right edge at
// 1.15 of its height below the top, the score panel at h / 1.7.
struct GameOverLayout {
    float column = 828;  // the title, the score panel and the play hint share it
    float titleFromTop = 370;
    float titleEnterBelow = 1.15f;
    float panelFromTop = 963;
    float panelEnterDiv = 1.7f;
    float panelDelay = 0.15f;
    float hintFromTop = 1628;
    float hintFontSize = 60;
    float hintBlinkSeconds = 0.5f;
    uint8_t hintBlinkOpacity = 64;
    uint8_t dimmerOpacity = 128;
};
constexpr GameOverLayout kGameOver;

// The best score at the centre and the run score above it at h / scoreDiv,
// both sliding in from beyond the right edge after `delay`.
struct ScoresLayout {
    float bestFontSize = 90;
    float scoreFontSize = 105;
    float scoreDiv = 1.48f;
    float delay = 0.15f;
    int z = 10;
};
constexpr ScoresLayout kScores;

}  // namespace

bool GameOver::init() {
    if (!Layer::init()) return false;
    const screen::Layout layout = screen::layout();
    countRun();
    listenForInput();

    // The elements: the background, dimmed; the title, the score panel and
    // the play hint; the buttons along the bottom.
    const float offRight = addHeadings(layout);
    _buttons.addSoundAndInfo(
        this, layout, [this](Ref* s) { menuSoundCallback(s); }, [this](Ref* s) { menuInfoCallback(s); });
    _buttons.addMarket(this, layout, [this](Ref* s) { menuShopCallback(s); });

    // The key slots, before the score texts; then the scores slide in and
    // the coin balance.
    loadUnlockedKeys();
    addScores(layout, offRight);
    _coinLabel = HelloWorldScene::addCoinBalance(this, layout, Universal::COIN_COUNT);

    // The run reported; the paced full-screen ad may follow.
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent(
        "gaeGameOverScene", std::to_string(Universal::SCORE), std::to_string(Universal::HIGH_SCORE), 0);
    NativeInterface::showAllFullScreenAds();
    return true;
}

void GameOver::countRun() {
    // The run counted and the balances kept, in one write.
    {
        engine::UserDefault::Batch balances;
        Universal::GAMESPLAYED = Universal::addSaturated(Universal::getGamesPlayed(), 1);
        Universal::setGamesPlayed();
        Universal::HIGH_SCORE = Universal::getHighScore();
        Universal::setCoins();
    }
    Universal::COIN_COUNT = Universal::getCoins();
}

void GameOver::listenForInput() {
    // The back key (under a full-screen ad it is the ad's) and a tap anywhere
    // that no button takes.
    screen::onBackKey(this, [this] {
        if (!VideoAdsManager::isFullScreenAdOnShow()) onBackKey();
    });
    screen::onTapAnywhere(this, [this] { startHelloWorldScene(); });
}

float GameOver::addHeadings(const screen::Layout& layout) {
    const float w = layout.w, h = layout.h;
    const float a = layout.a, b = layout.b;
    const GameOverLayout& k = kGameOver;
    screen::addBackground(this, layout);
    if (auto dimmer = LayerColor::create(Color4B(0, 0, 0, k.dimmerOpacity), w, h)) addChild(dimmer.get(), 0);

    _title = Sprite::create("gameover.png");
    float tW = 0;
    if (_title) {
        tW = _title->getContentSize().width;
        const float tH = _title->getContentSize().height;
        addChild(_title.get(), 0);
        slide(_title.get(), Vec2(w + 2 * tW, h - k.titleEnterBelow * tH),
              Vec2(k.column * a, h - k.titleFromTop * b), 0);
    }
    const float offRight = w + 2 * tW;

    _scorePanel = Sprite::create("scorepanel.png");
    if (_scorePanel) {
        addChild(_scorePanel.get(), 0);
        slide(_scorePanel.get(), Vec2(offRight, h / k.panelEnterDiv + layout.origin.y),
              Vec2(k.column * a, h - k.panelFromTop * b), k.panelDelay);
    }

    _playHint = Label::createWithTTF("Tap to play", HelloWorldScene::kFont, k.hintFontSize);
    if (_playHint) {
        _playHint->setTextColor(Color4B(255, 255, 255, 255));
        whitetext::outline(_playHint.get());
        _playHint->setPosition(k.column * a, h - k.hintFromTop * b);
        addChild(_playHint.get(), 0);
        _playHint->runAction(HelloWorldScene::blink(k.hintBlinkSeconds, k.hintBlinkOpacity).get());
    }
    return offRight;
}

void GameOver::addScores(const screen::Layout& layout, float offRight) {
    const float w = layout.w, h = layout.h;
    const ScoresLayout& k = kScores;
    _bestLabel =
        Label::createWithTTF(std::to_string(Universal::HIGH_SCORE), HelloWorldScene::kFont, k.bestFontSize);
    if (_bestLabel) {
        whitetext::outline(_bestLabel.get());
        addChild(_bestLabel.get(), k.z);
        slide(_bestLabel.get(), Vec2(offRight, h * 0.5f), Vec2(w * 0.5f, h * 0.5f), k.delay);
    }
    _scoreLabel =
        Label::createWithTTF(std::to_string(Universal::SCORE), HelloWorldScene::kFont, k.scoreFontSize);
    if (_scoreLabel) {
        whitetext::outline(_scoreLabel.get());
        addChild(_scoreLabel.get(), k.z);
        slide(_scoreLabel.get(), Vec2(offRight, h / k.scoreDiv), Vec2(w * 0.5f, h / k.scoreDiv), k.delay);
    }
}

void GameOver::onEnter() {
    Layer::onEnter();
    HelloWorldScene::refreshSoundSwitch(_buttons.soundOn.get(), _buttons.soundOff.get());
    if (_coinLabel) _coinLabel->setString(std::to_string(Universal::getCoins()));
    if (MenuItem* market = _buttons.market.get()) {
        market->stopAllActions();
        market->setOpacity(255);
        if (PGBoard::isUnlockedKeysFulled()) {
            auto blink = HelloWorldScene::blink(0.5f, 64);
            blink->setTag(kMarketBlinkTag);
            market->runAction(blink.get());
        }
    }
    loadUnlockedKeys();
}

void GameOver::loadUnlockedKeys() { _keyPanel = keyslots::rebuild(this, _keyPanel.get()); }

void GameOver::startHelloWorldScene() {
    VEXOFirebaseManager::sendEvent("gaeGameOver_Play");
    NativeInterface::playSound(6);
    Universal::SCORE = 0;
    Universal::BACKGROUND = HelloWorldScene::drawTheme();
    HelloWorldScene::showNewRun();
}

void GameOver::menuSoundCallback(Ref*) {
    HelloWorldScene::toggleSound("gaeGameOver", _buttons.soundOn.get(), _buttons.soundOff.get());
}

void GameOver::menuInfoCallback(Ref*) {
    VEXOFirebaseManager::sendEvent("gaeGameOver_Info");
    NativeInterface::playSound(6);
    Universal::SCORE = 0;
    Universal::BACKGROUND = HelloWorldScene::drawTheme();
    HelloWorldScene::pushInfo(kTag);
}

void GameOver::menuShopCallback(Ref*) {
    VEXOFirebaseManager::sendEvent("gaeGameOver_Market");
    HelloWorldScene::pushShop(kTag);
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
