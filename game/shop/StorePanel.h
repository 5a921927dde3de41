#pragma once
// The panel kit: StorePanel is the base of the full-screen panels (the
// character shop, the Best Reward board, the revive offer, the quit panel)
// and the box of label and picture-button factories every screen uses.
//
// A panel is as big as the safe area and sits at its origin. It gives its
// owner a dimmed or pictured background, a title, a close cross, touch
// handling that swallows every touch (nothing under a panel is touched), and
// the grey look of locked items.
//
// ResourceClaimAnimation flies a handful of coins from one point to another
// (a reward being collected) and removes itself when the last one has faded.
//
// Sizes are multiplied by GameApplication's deviceScale ("scale" below);
// W and H are the panel's width and height.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/Sprite.h"

class GameApplication;

namespace engine {
class LayerColor;
}

class StorePanel : public engine::Node {
public:
    static engine::RefPtr<StorePanel> create();

    // Node set-up; panelSize = the safe-area size (also the content size);
    // no background; not a small window.
    bool init() override;
    // init, then the swallowing touch handling.
    bool initWithTouch();
    // init as a small window: a release outside the background closes it.
    bool initWithSmallWindow();

    // One listener for single touches that swallows every touch and routes
    // its phases to the three handlers below.
    void setTouchEnable();
    // Default: accepts.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    // Default: nothing.
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    // Default: in small-window mode with a background, a release outside the
    // background's on-screen rectangle removes the panel.
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);

    // A black layer at opacity 127 over the whole window, z -1.
    void loadBackgroundColor();
    // The picture `name` covering the whole window at one scale on both axes
    // (cropped at two edges when its shape differs), z 0; replaces any earlier one.
    void loadBackground(const std::string& name);
    // A black bold title at the top (in small-window mode: at the top of the background), z 2.
    void loadTitle(const std::string& text);
    // The close cross at the top-left corner (of the background in small-window mode), z 2.
    void loadCrossButton(const std::string& name);
    // The standard cross, Images/Button/btn-cross-normal.png.
    void loadCrossButton();
    // The cross's sound, then the panel's (virtual) removal.
    virtual void crossCallBack(engine::Ref* sender);

    // A panel that is the one content of a screen pushed for it (the shop,
    // the board): the back key, on release, calls `onBackKey`, and the
    // panel's removal pops that screen.
    void showAsOwnScreen(std::function<void()> onBackKey);

    // Removes all children (with clean-up), then the panel itself. A panel
    // shown as its own screen first drops its back key and pops the screen,
    // while it is the running one above another (the stack reports it with
    // the panel still in it; the popped scene lives to the end of the frame).
    // Derived panels add their own steps before and after (the two hooks
    // below); a second call while the first one runs does nothing.
    void removeFromParentAndCleanup(bool cleanup) override;

    // ---- factories -----------------------------------------------------------
    // A menu picture item showing `normal`, and `selected` while pressed; no callback.
    static engine::RefPtr<engine::MenuItemImage> createButton(const std::string& normal,
                                                              const std::string& selected);
    static engine::RefPtr<engine::MenuItemImage> createButton(const std::string& name);
    // A close cross: the picture `name` at `scale`, tag 0, calling `onTap`;
    // the caller puts it in a menu and places it. Null without the picture.
    static engine::RefPtr<engine::MenuItemImage> createCrossButton(const std::string& name, float scale,
                                                                   std::function<void(engine::Ref*)> onTap);
    // A black label centred both ways in the font file at `size`.
    static engine::RefPtr<engine::Label> createLabel(const std::string& text, const std::string& fontFile,
                                                     float size);
    // fonts/Georgia.ttf, or fonts/Georgia Bold.ttf when bold.
    static engine::RefPtr<engine::Label> createLabel(const std::string& text, float size, bool bold);
    // The bold label factory.
    static engine::RefPtr<engine::Label> createLabel(const std::string& text, float size);
    // A black shadow, offset (0.5, -1), blur 1.
    static void addLabelShadow(engine::Label* label);
    // The sound Sound/<name>, played as an effect.
    static void playEffect(const std::string& name);

    // Draws the picture with the fragment shader Images/Shaders/<name>.fsh
    // and the standard vertex shader; nothing on a device whose system
    // version reads below 5 (or when the shader cannot be read).
    static void addShader(engine::Sprite* picture, const std::string& name);
    // The grey look of locked items ("ccShader_GrayScale").
    static void addShader(engine::Sprite* picture);
    // The normal look back ("ccShader_resetShader").
    static void resetShader(engine::Sprite* picture);
    // The host's system version text read as a decimal number (0 when it
    // does not start with one).
    static double systemVersion();
    // Drops the programs built so far (tests).
    static void resetStatics();

    static constexpr const char* kGrayScaleShader = "ccShader_GrayScale";
    static constexpr const char* kResetShader = "ccShader_resetShader";
    static constexpr const char* kCrossSound = "market-cross.mp3";

    // ---- state -------------------------------------------------------------------
    engine::Size panelSize;
    bool smallWindow = false;
    engine::Sprite* getBackground() const { return _background.get(); }
    engine::Label* getTitleLabel() const { return titleLabel.get(); }
    engine::MenuItem* getCrossButton() const { return _crossButton.get(); }
    engine::Menu* getCrossMenu() const { return crossMenu.get(); }
    engine::LayerColor* getDimLayer() const { return dimLayer.get(); }

    // The device scale in use.
    float scale() const;

protected:
    // True once the removal has started (derived removals check it).
    bool isRemoving() const { return _removing; }
    // A derived panel's steps of the removal: before anything is taken
    // away, and once the panel is out of its parent. Default: nothing.
    virtual void beforeRemoval() {}
    virtual void afterRemoval() {}

    GameApplication* application = nullptr;
    engine::RefPtr<engine::Sprite> _background, _topBar, _bottomBar;
    engine::RefPtr<engine::LayerColor> _fill;  // in the background's place when it cannot be shown
    engine::RefPtr<engine::Label> titleLabel;
    engine::RefPtr<engine::MenuItem> _crossButton;
    engine::RefPtr<engine::Menu> crossMenu;
    engine::RefPtr<engine::LayerColor> dimLayer;
    engine::RefPtr<engine::EventListenerTouchOneByOne> _touchListener;

private:
    bool _removing = false;
    bool _ownScreen = false;
    engine::RefPtr<engine::EventListenerKeyboard> _backKey;
};

// The coin fly of a collected reward: min(amount, 10) coins leave `start`
// one every 0.05 s, spin, fly on alternating curves to `target` (both in the
// coordinates of the animation's parent) and fade; the animation removes
// itself after the last fade. The caller adds it to its screen.
class ResourceClaimAnimation : public engine::Sprite {
public:
    static engine::RefPtr<ResourceClaimAnimation> create(int kind, int amount, engine::Vec2 start,
                                                         engine::Vec2 target);
    virtual bool init(int kind, int amount, engine::Vec2 start, engine::Vec2 target);

    void showResourcefly();
    void addSprite();
    void spriteFadeOut(int n);

    int getKind() const { return _kind; }
    int getFlyCount() const { return flyCount; }
    int getEmitted() const { return _emitted; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getFlyingPictures() const { return _pictures; }

    static constexpr const char* kPicture = "menuCoin.png";
    static constexpr int kMaxPictures = 10;

private:
    using engine::Sprite::init;

    int _kind = 0;
    int flyCount = 0;
    int _emitted = 0;
    int fadeIndex = 0;
    engine::Vec2 _start, _target;
    std::string _pictureName;
    std::vector<engine::RefPtr<engine::Sprite>> _pictures;
};
