#pragma once
// The game-over screen, shown over the game scene when a run has ended and was
// not revived. It counts the run, stores the balances, slides the run score and
// the best score in from the right, and offers: a tap anywhere to play again,
// the sound switch, the info screen, the character shop, and the exit panel on
// the back key. It also shows the coin balance and the key slots, and gives the
// paced full-screen ad its chance.

#include "engine/base/Ref.h"
#include "engine/core/Scene.h"
#include "game/gameplay/HelloWorldScene.h"

namespace engine {
class Label;
class MenuItem;
class Sprite;
}  // namespace engine

class GameOver : public engine::Layer {
public:
    static constexpr const char* kSceneName = "GameOver";

    // A plain scene (no physics) holding one GameOver layer (its first child).
    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<GameOver> create();

    bool init() override;
    // Each time the screen becomes the running scene (also back from the shop
    // or the info screen): sound switch, coins, the market button's blink, keys.
    void onEnter() override;

    // A tap that no button takes: a new run.
    void startHelloWorldScene();
    void menuSoundCallback(engine::Ref* sender);
    void menuInfoCallback(engine::Ref* sender);
    void menuShopCallback(engine::Ref* sender);
    // The back key: shows or hides the exit panel.
    void onBackKey();
    // The three key slots at the top left, as in the game scene.
    void loadUnlockedKeys();

    // ---- read access (tests, the attract mode) -----------------------------
    engine::Sprite* getTitle() const { return _title.get(); }
    engine::Label* getScoreLabel() const { return _scoreLabel.get(); }
    engine::Label* getBestScoreLabel() const { return _bestLabel.get(); }
    engine::Label* getCoinLabel() const { return _coinLabel.get(); }
    engine::Label* getPlayHint() const { return _playHint.get(); }
    engine::MenuItem* getSoundOnButton() const { return _buttons.soundOn.get(); }
    engine::MenuItem* getSoundOffButton() const { return _buttons.soundOff.get(); }
    engine::MenuItem* getInfoButton() const { return _buttons.info.get(); }
    engine::MenuItem* getMarketButton() const { return _buttons.market.get(); }
    engine::Sprite* getKeyPanel() const { return _keyPanel.get(); }

    // Action tag of the market button's blink.
    static constexpr int kMarketBlinkTag = 7;

private:
    // The steps of init(): the run counted and the balances stored; the back
    // key and the tap anywhere; the background, title, score panel and play
    // hint (answers the x beyond the right edge the texts slide in from);
    // the two scores.
    void countRun();
    void listenForInput();
    float addHeadings(const screen::Layout& layout);
    void addScores(const screen::Layout& layout, float offRight);

    engine::RefPtr<engine::Sprite> _title, _scorePanel, _keyPanel;
    engine::RefPtr<engine::Label> _scoreLabel, _bestLabel, _coinLabel, _playHint;
    RunScreenButtons _buttons;
};
