/*
 * Shows a picture with a blinking hint over the screen that opened it, and leaves in one of two
 * ways. A tap goes through HelloWorldScene::showNewRun(), which clears the stack down to its root;
 * the back key pops just this scene.
 */
#include "game/gameplay/InfoScene.h"

#include "engine/action/Actions.h"
#include "engine/core/Director.h"
#include "engine/ui/Sprite.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/shell/SceneFactory.h"
#include "game/shell/ScreenLayout.h"

using namespace engine;

RefPtr<Scene> InfoScene::createScene() { return sceneWithLayer<InfoScene>(kSceneName); }

RefPtr<InfoScene> InfoScene::create() { return makeInit<InfoScene>(); }

bool InfoScene::init() {
    if (!Layer::init()) return false;
    const screen::Layout layout = screen::layout();

    screen::onTapAnywhere(this, [this] { startGameScene(); });
    // The back key goes back to the screen that showed this one (under a
    // full-screen ad it is the ad's).
    screen::onBackKey(this, [] {
        if (!VideoAdsManager::isFullScreenAdOnShow()) Director::getInstance()->popScene();
    });

    _about = Sprite::create("about.png");
    if (_about) {
        _about->setPosition(layout.centre());
        addChild(_about.get(), 0);
    }
    _tap = Sprite::create("tap.png");
    if (_tap) {
        _tap->setPosition(layout.w * 0.5f, layout.h / 5.5f);
        _tap->setScale(0.8f);
        addChild(_tap.get());
        // Fades right out and back in, two seconds a cycle.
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
    // Keep this call last: when it succeeds, this scene has been dropped from the director's
    // stack, so no member should be used after it.
    HelloWorldScene::showNewRun();
}
