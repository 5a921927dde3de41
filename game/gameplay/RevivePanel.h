#pragma once
// The revive offer: laid over a crashed run (GameScene::gameOverCall, z 100)
// when a rewarded video is available. It shows the run's score and the best
// score, a five-second countdown ring with "Watch a video to revive", and a
// "Skip" button. A touch anywhere else asks for the video and halts the
// countdown; when the watched video has paid out, the run continues where it
// froze (GameScene::revive) and the panel goes. Skip, or the end of the
// countdown, shows the game-over scene over the game scene (the panel stays
// beneath it). A video closed early gives nothing: the panel stays, halted,
// and a further touch asks again.

#include <string>

#include "game/ads/VideoAdsManager.h"
#include "game/shop/StorePanel.h"

namespace engine {
class ProgressTimer;
class Sprite;
}  // namespace engine

class RevivePanel : public StorePanel, public VideoAdsDelegate {
public:
    static engine::RefPtr<RevivePanel> create();
    bool init() override;
    ~RevivePanel() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch*, engine::Event*) override {}
    void onTouchEnded(engine::Touch*, engine::Event*) override {}

    // The Skip button (tag 1); tag 2 asks for the video; any other does nothing.
    void btnPressCallback(engine::Ref* sender);
    // Asks the orchestrator for the video; halts the countdown. Answers true.
    bool viewAnAd();
    void progressTimerFinished();
    void provideContentForViewAdd(const std::string& text) override;

    void loadScores();
    void loadProgressTimer();
    void loadSkipButton();

    static constexpr float kCountdownSeconds = 5.0f;
    static constexpr int kSkipTag = 1;
    static constexpr int kWatchTag = 2;
    static constexpr const char* kFont = "KOMIKAX.ttf";
    static constexpr const char* kRingBack = "revive/revive-btn-progress-bar-back.png";
    static constexpr const char* kRingFront = "revive/revive-btn-progress-bar-front.png";
    // The band at the top of the theme backgrounds that their art keeps free
    // of the sun, the moon and the clouds: from 40 to 320 units below the
    // top edge, 320 units either side of the centre. The scores stand in it,
    // their centres 120 and 250 units below the top.
    static constexpr float kSkyBandTop = 40, kSkyBandBottom = 320, kSkyBandHalfWidth = 320;
    static constexpr float kScoreFromTop = 120, kBestFromTop = 250;

    float countdownDuration = kCountdownSeconds;
    engine::Sprite* getCountdownBack() const { return countdownBack; }
    engine::ProgressTimer* getCountdownRing() const { return countdownRing; }
    engine::MenuItem* getSkipButton() const { return skipButton; }
    engine::Label* getScoreLabel() const { return scoreLabel; }
    engine::Label* getBestLabel() const { return bestLabel; }

private:
    void pushGameOver();

    engine::Sprite* countdownBack = nullptr;
    engine::ProgressTimer* countdownRing = nullptr;
    engine::MenuItem* skipButton = nullptr;
    engine::Label* scoreLabel = nullptr;
    engine::Label* bestLabel = nullptr;
};
