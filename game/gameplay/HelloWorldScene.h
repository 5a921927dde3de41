#pragma once
// The main menu: the first screen after start-up. It draws the theme, starts
// the music, slides the logo in, shows the chosen character where it will
// stand in the game, the coin balance and a blinking "Tap to play". A tap
// anywhere starts a run; the buttons switch the sound, open the info screen
// and open the character shop.
//
// The helpers at the end are shared by the screens around a run (menu, info,
// game over): the theme draw, the blink, the sound switch, the buttons and
// the coin balance of the menu and the game-over screen, and the one way a
// new run is shown.

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/core/Scene.h"
#include "game/shell/ScreenLayout.h"

namespace engine {
class Action;
class Label;
class MenuItem;
class Sprite;
}  // namespace engine

// The buttons along the bottom of the menu and the game-over screen, each in
// a menu of its own at z 1 (the themed pictures, no pressed picture).
struct RunScreenButtons {
    engine::RefPtr<engine::MenuItem> soundOn, soundOff, info, market;

    // The sound switch at the lower right (its two buttons in one place: the
    // entry refresh shows the right one), then the info button at the lower
    // left, fading in over 1.25 s.
    void addSoundAndInfo(engine::Node* screen, const screen::Layout& layout,
                         std::function<void(engine::Ref*)> onSound, std::function<void(engine::Ref*)> onInfo);
    // The market button at the bottom centre.
    void addMarket(engine::Node* screen, const screen::Layout& layout,
                   std::function<void(engine::Ref*)> onMarket);
};

class HelloWorldScene : public engine::Layer {
public:
    // A scene holding one HelloWorldScene layer (its first child); null when
    // the layer cannot be built.
    static engine::RefPtr<engine::Scene> createScene();
    static engine::RefPtr<HelloWorldScene> create();

    bool init() override;
    // Each time the menu becomes the running scene: the sound switch, the
    // character (the shop may have changed it) and the coin balance.
    void onEnter() override;

    // A tap that no button takes (and the play callback): a new run.
    void startGameScene();
    void menuPlayCallback(engine::Ref* sender);
    void menuSoundCallback(engine::Ref* sender);
    void menuInfoCallback(engine::Ref* sender);
    void menuShopCallback(engine::Ref* sender);

    // ---- read access (tests, the attract mode) -----------------------------
    engine::MenuItem* getSoundOnButton() const { return _buttons.soundOn.get(); }
    engine::MenuItem* getSoundOffButton() const { return _buttons.soundOff.get(); }
    engine::MenuItem* getInfoButton() const { return _buttons.info.get(); }
    engine::MenuItem* getMarketButton() const { return _buttons.market.get(); }
    engine::Sprite* getBallSprite() const { return _ballSprite.get(); }
    engine::Label* getCoinLabel() const { return _coinLabel.get(); }
    engine::Label* getPlayHint() const { return _playHint.get(); }
    engine::Sprite* getLogo() const { return _logo.get(); }

    // ---- shared by the screens around a run ---------------------------------
    // Name given to each screen's scene (the trace and the tests read it).
    static constexpr const char* kSceneName = "HelloWorldScene";
    // Font of every text on these screens.
    static constexpr const char* kFont = "KOMIKAX.ttf";
    // A uniformly random theme 1 to 3 from the shared Mersenne Twister.
    static int drawTheme();
    // Opacity to `low` over `half` seconds and back to 255, without end.
    static engine::RefPtr<engine::Action> blink(float half, uint8_t low);
    // Character offset of the device class (the game scene's own).
    static float deviceOffset();
    // Shows a newly built game scene. The scenes of a finished run (and any
    // screen over the menu) are dropped first, so the stack holds at most the
    // menu, one run and the screens over it, however many runs are played.
    // False (and a log line) when the game scene cannot be built.
    static bool showNewRun();
    // The sound switch of the menu and the game-over screen: `screen` names
    // the analytics events ("gaeHelloWorld", "gaeGameOver").
    static void toggleSound(const std::string& screen, engine::MenuItem* on, engine::MenuItem* off);
    // The entry refresh of the switch: hides the wrong button and fades the
    // right one in over 1.25 s.
    static void refreshSoundSwitch(engine::MenuItem* on, engine::MenuItem* off);
    // The market button's own sound: played directly, not muted by the switch.
    static void playMarketSound();
    // The market button's sound, then the character shop over the running
    // screen; a log line tagged `tag` (the caller's) when it cannot be built.
    static void pushShop(const char* tag);
    // The info screen over the running screen, or a log line tagged `tag`.
    static void pushInfo(const char* tag);
    // The coin balance at the top right of the window: `coins`, right-aligned
    // in white (z 1), left of a coin (z 0). Answers the count's label.
    static engine::RefPtr<engine::Label> addCoinBalance(engine::Node* screen, const screen::Layout& layout,
                                                        int coins);
    // The screen layer of a scene (its first child) as T, or null.
    template <class T>
    static T* layerOf(engine::Scene* scene) {
        if (!scene || scene->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(scene->getChildren().front().get());
    }

private:
    void placeCharacter();

    RunScreenButtons _buttons;
    engine::RefPtr<engine::Sprite> _ballSprite, _shadow, _logo;
    engine::RefPtr<engine::Label> _coinLabel, _playHint;
};
