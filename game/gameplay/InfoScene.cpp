#include "game/gameplay/InfoScene.h"

#include "engine/action/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/shell/SceneFactory.h"

using namespace engine;

RefPtr<Scene> InfoScene::createScene() { return sceneWithLayer<InfoScene>(kSceneName); }

RefPtr<InfoScene> InfoScene::create() { return makeInit<InfoScene>(); }

bool InfoScene::init() {
    if (!Layer::init()) return false;
    auto* director = Director::getInstance();
    const Size visible = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();

    auto touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](Touch*, Event*) {
        startGameScene();
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch.get(), this);
    // The back key goes back to the screen that showed this one.
    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [](KeyCode code, Event*) {
        // Under a full-screen ad the back key is the ad's.
        if (code == KeyCode::Back && !VideoAdsManager::isFullScreenAdOnShow())
            Director::getInstance()->popScene();
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys.get(), this);

    _about = Sprite::create("about.png");
    if (_about) {
        _about->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
        addChild(_about.get(), 0);
    }
    _tap = Sprite::create("tap.png");
    if (_tap) {
        _tap->setPosition(visible.width * 0.5f, visible.height / 5.5f);
        _tap->setScale(0.8f);
        addChild(_tap.get());
        _tap->runAction(HelloWorldScene::blink(1.0f, 0).get());
    }
    return true;
}

void InfoScene::onEnter() {
    Layer::onEnter();
    NativeInterface::showAllFullScreenAds();
}

void InfoScene::startGameScene() {
    NativeInterface::playSound(7);
    HelloWorldScene::showNewRun();
}
