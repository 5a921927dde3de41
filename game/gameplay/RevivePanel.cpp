/*
 * Shows the score, the best score, a ring that runs down and a Skip button, and decides whether
 * the run goes on. If the ring empties or Skip is pressed, GameScene::pushGameOver() is called. A
 * touch on the panel starts a video with the panel as its delegate, and provideContentForViewAdd()
 * then revives the game and takes the panel away. Both the video and the buttons stop the ring
 * first or along the way, so its ending does not fire on top of theirs.
 */
#include "game/gameplay/RevivePanel.h"

#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/ProgressTimer.h"
#include "game/ads/NativeInterface.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/WhiteText.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"

namespace {
constexpr const char* kTag = "revive";
}

engine::RefPtr<RevivePanel> RevivePanel::create() {
    engine::RefPtr<RevivePanel> panel(new RevivePanel());
    if (!panel->init()) return nullptr;
    return panel;
}

RevivePanel::~RevivePanel() {
    // A panel that goes while its video is out must not be called back.
    if (VideoAdsManager* ads = VideoAdsManager::existingManager()) ads->forgetDelegate(this);
}

bool RevivePanel::init() {
    if (!StorePanel::initWithTouch()) return false;
    // Has to be set before loadProgressTimer(), which builds the ring's action from it. The
    // loaders report missing fonts or pictures in the log only, so init() still succeeds without
    // them.
    countdownDuration = kCountdownSeconds;
    loadBackground(Universal::getResourceNameSuffixWithDevice("background", "png"));
    loadScores();
    loadProgressTimer();
    loadSkipButton();
    return true;
}

void RevivePanel::loadScores() {
    const float s = scale();
    const float W = panelSize.width;
    auto score = engine::Label::createWithTTF("SCORE: " + std::to_string(Universal::SCORE), kFont, 90 * s);
    auto best =
        engine::Label::createWithTTF("BEST: " + std::to_string(Universal::getHighScore()), kFont, 70 * s);
    // Both or neither: if one label fails, the other is not shown either.
    if (!score || !best) {
        engine::log::warn(kTag, "no font %s for the scores", kFont);
        return;
    }
    // White with the game's dark outline, in the sky band the backgrounds
    // keep clear for texts (measured from the top: on a tall phone or a
    // tablet a place measured from the middle runs into clouds or off the
    // screen).
    whitetext::outline(score.get());
    whitetext::outline(best.get());
    engine::Director* director = engine::Director::getInstance();
    const float top = director->getWinSize().height - director->getSafeAreaRect().origin.y;
    score->setPosition({W / 2, top - kScoreFromTop});
    best->setPosition({W / 2, top - kBestFromTop});
    addChild(score, 1);
    addChild(best, 1);
    // Plain pointers: the labels are kept alive as children of this panel.
    scoreLabel = score.get();
    bestLabel = best.get();
}

void RevivePanel::loadProgressTimer() {
    const float s = scale();
    const engine::Vec2 P(panelSize.width / 2, panelSize.height / 2 - 100 * s);
    auto back = engine::Sprite::create(kRingBack);
    auto front = engine::Sprite::create(kRingFront);
    // Without both pictures there is no ring and hence no countdown; the panel then waits for a
    // touch or a button.
    if (!back || !front) {
        engine::log::warn(kTag, "no countdown pictures");
        return;
    }
    back->setPosition(P);
    back->setScale(s);
    addChild(back, 1);
    countdownBack = back.get();
    if (auto line = engine::Label::createWithTTF("Watch a video to revive", kFont, 30 * s)) {
        const engine::Size b = back->getContentSize();
        // Measured in the back picture's own unscaled space, because the line is its child: with a
        // picture 200 high and text 40 high, y is 240.
        line->setPosition({b.width / 2, b.height + line->getContentSize().height});
        back->addChild(line);
    }
    auto ring = engine::ProgressTimer::create(front.get());
    ring->setType(engine::ProgressTimer::Type::Radial);
    ring->setReverseDirection(true);
    ring->setPercentage(100);
    ring->setPosition(P);
    ring->setScale(s);
    addChild(ring, 1);
    countdownRing = ring.get();
    // Sweep and callback form one Sequence, so stopping the ring's actions also cancels the game
    // over that would follow. The callback captures `this`, and the ring that runs it is a child
    // of the panel.
    ring->runAction(engine::Sequence::create(engine::ProgressFromTo::create(countdownDuration, 100, 0),
                                             engine::CallFunc::create([this] { progressTimerFinished(); })));
}

void RevivePanel::loadSkipButton() {
    const float s = scale();
    const std::string picture = std::string(res::kButtonImagesFolder) + "btn.png";
    auto button = createButton(picture, picture);
    if (!button) {
        engine::log::warn(kTag, "no button picture %s", picture.c_str());
        return;
    }
    button->setScale(s);
    // btnPressCallback() tells the buttons apart by this tag alone.
    button->setTag(kSkipTag);
    button->setCallback([this](engine::Ref* sender) { btnPressCallback(sender); });
    // Size 30 without the factor s: the label is a child of the button and is scaled with it.
    if (auto label = engine::Label::createWithTTF("Skip", kFont, 30)) {
        const engine::Size b = button->getContentSize();
        label->setPosition({b.width / 2, b.height / 2});
        button->addChild(label, 10);
    }
    auto menu = engine::Menu::create(button);
    menu->setPosition({panelSize.width / 2, 100 * s});
    addChild(menu, 1);
    skipButton = button.get();
}

bool RevivePanel::onTouchBegan(engine::Touch*, engine::Event*) { return viewAnAd(); }

bool RevivePanel::viewAnAd() {
    GameApplication::sharedApplication()->videoAdSource = "Revive";
    VideoAdsManager* ads = VideoAdsManager::sharedManager();
    // Cleared before the video is shown, so that a value left from an earlier one does not carry
    // over.
    ads->closeHandled = false;
    ads->showVideoAds(this);
    // Keeps the countdown from ending the run while the video is out. Nothing in this class starts
    // it again, so afterwards the panel stays until a reward, another touch or Skip.
    if (countdownRing) countdownRing->stopAllActions();
    return true;
}

void RevivePanel::btnPressCallback(engine::Ref* sender) {
    if (countdownRing) countdownRing->stopAllActions();
    auto* node = dynamic_cast<engine::Node*>(sender);
    // A null sender, or one that is not a Node, reads as tag -1.
    const int tag = node ? node->getTag() : -1;
    if (tag == kSkipTag) {
        pushGameOver();
    } else if (tag == kWatchTag) {
        viewAnAd();
    }
}

void RevivePanel::progressTimerFinished() { pushGameOver(); }

void RevivePanel::pushGameOver() { GameScene::pushGameOver(); }

void RevivePanel::provideContentForViewAdd(const std::string&) {
    NativeInterface::playSound(6);
    // As a child of the game scene the panel resumes that very run; under another parent a new
    // game scene is pushed instead.
    if (auto* game = dynamic_cast<GameScene*>(getParent())) {
        game->revive();
    } else if (auto scene = GameScene::createScene()) {
        engine::Director::getInstance()->pushScene(scene);
    }
    // Comes last, because leaving the parent may drop the last reference to this panel; no member
    // may be used after it.
    removeFromParent();
}
