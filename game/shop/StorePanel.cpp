/*
 * Builds panels the size of the safe area, supplies label, button and shader helpers, and flies
 * coins for a collected reward. An init variant fixes panelSize and the window mode, then the load
 * methods add the parts. In small-window mode loadBackground has to come before loadTitle and
 * loadCrossButton, since both measure the background. The cross and a release outside a small
 * window close the panel through removeFromParent, and the teardown runs between the two removal
 * hooks. The coin animation emits on a timer, counts its fades down in flyCount and removes itself
 * at zero.
 */
#include "game/shop/StorePanel.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "engine/action/Actions.h"
#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/GLProgram.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/ScreenLayout.h"
#include "game/shell/VEXOApplicationWrapper.h"

using namespace engine;

namespace {

constexpr const char* kTag = "panel";

// One program state per shader name, so every grey picture batches with the others.
std::map<std::string, RefPtr<GLProgramState>>& programStates() {
    // Built on first use; the map holds a reference to each state, so they outlast the pictures
    // drawn with them until resetStatics.
    static std::map<std::string, RefPtr<GLProgramState>> states;
    return states;
}

}  // namespace

// ---- StorePanel -------------------------------------------------------------------

RefPtr<StorePanel> StorePanel::create() { return makeInit<StorePanel>(); }

float StorePanel::scale() const {
    // application is null until init has run, so the shared instance stands in before that.
    return application ? application->deviceScale : GameApplication::sharedApplication()->deviceScale;
}

bool StorePanel::init() {
    if (!Node::init()) return false;
    application = GameApplication::sharedApplication();
    panelSize = Director::getInstance()->getSafeAreaRect().size;
    _background.reset();
    smallWindow = false;
    setContentSize(panelSize);
    return true;
}

bool StorePanel::initWithTouch() {
    // The qualified call runs this class's init even when a derived panel overrides it.
    if (!StorePanel::init()) return false;
    setTouchEnable();
    return true;
}

bool StorePanel::initWithSmallWindow() {
    if (!StorePanel::init()) return false;
    // Has to follow init, which sets smallWindow back to false.
    smallWindow = true;
    setTouchEnable();
    return true;
}

void StorePanel::setTouchEnable() {
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    // A repeated call replaces the listener; otherwise the old one would stay registered with no
    // member left to remove it by.
    if (_touchListener) dispatcher->removeEventListener(_touchListener.get());
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(_touchListener.get(), this);
}

bool StorePanel::onTouchBegan(Touch*, Event*) { return true; }

void StorePanel::onTouchMoved(Touch*, Event*) {}

void StorePanel::onTouchEnded(Touch* touch, Event*) {
    // Without a background there is no rectangle to be outside of, so the panel stays open.
    if (!smallWindow || !_background) return;
    const Vec2 p = convertToNodeSpace(touch->getLocation());
    const Vec2 c = _background->getPosition();
    const Size s = _background->getContentSize();
    // std::abs keeps the half size positive for a mirrored picture. A width of 400 at scale -0.5
    // gives halfW = 100, so around a centre of x = 320 the inside runs from 220 to 420, edges
    // included.
    const float halfW = s.width * std::abs(_background->getScaleX()) / 2;
    const float halfH = s.height * std::abs(_background->getScaleY()) / 2;
    const bool inside = p.x >= c.x - halfW && p.x <= c.x + halfW && p.y >= c.y - halfH && p.y <= c.y + halfH;
    if (!inside) removeFromParent();
}

void StorePanel::loadBackgroundColor() {
    auto* director = Director::getInstance();
    const Size win = director->getWinSize();
    const Vec2 origin = director->getSafeAreaRect().origin;
    if (dimLayer) dimLayer->removeFromParent();
    dimLayer = LayerColor::create(Color4B(0, 0, 0, 127), win.width, win.height);
    if (!dimLayer) return;
    // The panel starts at the safe area's corner, so the layer is shifted back to the window's
    // corner: an origin of (0, 34) places it at (0, -34).
    dimLayer->setPosition(-origin.x, -origin.y);
    addChild(dimLayer.get(), -1);
}

void StorePanel::loadBackground(const std::string& name) {
    // Both the picture and the fill are dropped first, so at most one of them stands behind the
    // panel's parts after any call.
    if (_background) {
        _background->removeFromParent();
        _background.reset();
    }
    if (_fill) {
        _fill->removeFromParent();
        _fill.reset();
    }
    auto* director = Director::getInstance();
    const Size win = director->getWinSize();
    const Vec2 origin = director->getSafeAreaRect().origin;
    _background = Sprite::create(name);
    // _background stays null on this path, so a title or cross loaded later is placed by the
    // panel's edges even in small-window mode.
    if (!_background) {
        // Refused (too many pixels) or missing: a plain fill over the window
        // in its place, not a panel drawn over whatever is below.
        log::warn(kTag, "no background picture %s", name.c_str());
        _fill = LayerColor::create(Color4B(30, 30, 40, 255), win.width, win.height);
        if (_fill) {
            _fill->setPosition(-origin.x, -origin.y);
            addChild(_fill.get(), 0);
        }
        return;
    }
    // The picture covers the window at one scale on both axes: what does not
    // fit the window's shape is cut off at two opposite edges, nothing is
    // squeezed.
    const Size s = _background->getContentSize();
    // The larger ratio covers the window: 1000 x 500 over a 500 x 500 picture gives max(2, 1) = 2,
    // so it is drawn at 1000 x 1000 and loses 250 at the top and at the bottom. An empty picture
    // would divide by zero, so it keeps its scale.
    if (s.width > 0 && s.height > 0)
        _background->setScale(std::max(win.width / s.width, win.height / s.height));
    // The window's centre, expressed in the panel's coordinates by taking off the safe area's
    // origin.
    _background->setPosition(win.width / 2 - origin.x, win.height / 2 - origin.y);
    addChild(_background.get(), 0);
}

void StorePanel::loadTitle(const std::string& text) {
    if (titleLabel) {
        titleLabel->removeFromParent();
        titleLabel.reset();
    }
    const float s = scale();
    titleLabel = createLabel(text, 36 * s);
    if (!titleLabel) return;
    // A top bar, when there is one, sets the height of the text box by its drawn height.
    const float boxHeight = _topBar ? _topBar->getContentSize().height * _topBar->getScaleY() : 100 * s;
    titleLabel->setDimensions(panelSize.width, boxHeight);
    if (smallWindow && _background) {
        const float bgHeight = _background->getContentSize().height * _background->getScaleY();
        // Takes the background as centred on the panel and goes 40 * s below its top edge: with a
        // panel height of 800, a drawn background of 400 and s = 1, y = 400 + 200 - 40 = 560.
        titleLabel->setPosition(panelSize.width / 2, panelSize.height / 2 + bgHeight / 2 - 40 * s);
    } else {
        titleLabel->setPosition(panelSize.width / 2, panelSize.height - 35 * s);
    }
    titleLabel->setTextColor(Color4B(0, 0, 0, 255));
    titleLabel->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
    addChild(titleLabel.get(), 2);
}

void StorePanel::loadCrossButton(const std::string& name) {
    if (crossMenu) {
        crossMenu->removeFromParent();
        crossMenu.reset();
        _crossButton.reset();
    }
    const float s = scale();
    // The lambda goes through the virtual crossCallBack, so a derived panel's override also
    // handles this cross.
    auto button = createCrossButton(name, s, [this](Ref* sender) { crossCallBack(sender); });
    if (!button) {
        log::warn(kTag, "no cross picture %s", name.c_str());
        return;
    }
    _crossButton = button;
    crossMenu = Menu::create(button);
    // getContentSize leaves out the scale that createCrossButton set, so it is multiplied in here.
    // A picture 60 wide at s = 2 gives bw = 120 and a centre at x = 10 + 60 = 70.
    const float bw = button->getContentSize().width * s, bh = button->getContentSize().height * s;
    Vec2 at(5 * s + bw / 2, panelSize.height - bh / 2 - 5 * s);
    if (smallWindow && _background) {
        const Vec2 c = _background->getPosition();
        const float w = _background->getContentSize().width * _background->getScaleX();
        const float h = _background->getContentSize().height * _background->getScaleY();
        // The same inset of 5 * s, measured from the background's top-left corner instead of the
        // panel's.
        at = Vec2(c.x - w / 2 + 5 * s + bw / 2, c.y + h / 2 - bh / 2 - 5 * s);
    }
    crossMenu->setPosition(at);
    addChild(crossMenu.get(), 2);
}

void StorePanel::loadCrossButton() {
    loadCrossButton(std::string(res::kButtonImagesFolder) + "btn-cross-normal.png");
}

void StorePanel::crossCallBack(Ref*) {
    playEffect(kCrossSound);
    // Keep this last: it may release the panel's last owner.
    removeFromParent();
}

void StorePanel::showAsOwnScreen(std::function<void()> onBackKey) {
    _ownScreen = true;
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    // Calling this again swaps the key handler, so that one press of the back key does not run
    // two.
    if (_backKey) dispatcher->removeEventListener(_backKey.get());
    _backKey = screen::onBackKey(this, std::move(onBackKey));
}

void StorePanel::removeFromParentAndCleanup(bool cleanup) {
    if (_removing) return;
    // Not cleared afterwards, so the steps below run once in a panel's life, however many callers
    // ask for removal.
    _removing = true;
    RefPtr<StorePanel> keep(this);  // alive until this call returns
    // The hook still finds the children, the listeners and the parent in place.
    beforeRemoval();
    if (_ownScreen) {
        // Read while the panel is still attached; once it has left its parent it could no longer
        // tell which screen it was on.
        Scene* scene = getScene();
        if (_backKey) {
            Director::getInstance()->getEventDispatcher()->removeEventListener(_backKey.get());
            _backKey.reset();
        }
        // The screen goes first, so the stack reports it with the panel still
        // in it; the popped scene lives to the end of the frame.
        auto* director = Director::getInstance();
        // Pops only the panel's own screen: if another scene is already running, popping would
        // close that one, and the last scene on the stack is left alone.
        if (scene && director->getRunningScene() == scene && director->getSceneCount() > 1)
            director->popScene();
    }
    // The handlers capture a plain this, so the listener goes before the panel can be destroyed.
    if (_touchListener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener.get());
        _touchListener.reset();
    }
    removeAllChildrenWithCleanup(true);
    Node::removeFromParentAndCleanup(cleanup);
    // Runs with the panel out of its parent but still alive through keep, so a derived panel can
    // use its members here.
    afterRemoval();
}

// ---- factories ----------------------------------------------------------------------

RefPtr<MenuItemImage> StorePanel::createButton(const std::string& normal, const std::string& selected) {
    return MenuItemImage::create(normal, selected);
}

RefPtr<MenuItemImage> StorePanel::createButton(const std::string& name) { return createButton(name, name); }

RefPtr<MenuItemImage> StorePanel::createCrossButton(const std::string& name, float scale,
                                                    std::function<void(Ref*)> onTap) {
    auto button = createButton(name, name);
    if (!button) return nullptr;
    button->setScale(scale);
    button->setTag(0);
    button->setCallback(std::move(onTap));
    return button;
}

RefPtr<Label> StorePanel::createLabel(const std::string& text, const std::string& fontFile, float size) {
    // A size of (0, 0) sets no text box here; loadTitle gives its label one afterwards with
    // setDimensions.
    auto label = Label::createWithTTF(text, fontFile, size, Size(0, 0), TextHAlignment::Center,
                                      TextVAlignment::Center);
    if (label) label->setTextColor(Color4B(0, 0, 0, 255));
    return label;
}

RefPtr<Label> StorePanel::createLabel(const std::string& text, float size, bool bold) {
    return createLabel(text, std::string(res::kFontsFolder) + (bold ? "Georgia Bold.ttf" : "Georgia.ttf"),
                       size);
}

RefPtr<Label> StorePanel::createLabel(const std::string& text, float size) {
    return createLabel(text, size, true);
}

void StorePanel::addLabelShadow(Label* label) {
    if (label) label->enableShadow(Color4B(0, 0, 0, 255), Size(0.5f, -1), 1);
}

void StorePanel::playEffect(const std::string& name) {
    AudioEngine::getInstance()->playEffect(std::string(res::kSoundFolder) + name);
}

double StorePanel::systemVersion() {
    const std::string text = VEXOApplicationWrapper::sharedManager()->getDeviceOSVersion();
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod stops at the first character that does not fit: "10.3.1" reads as 10.3. A text such
    // as "v9" leaves end at begin and gives 0.
    const double v = std::strtod(begin, &end);
    return end == begin ? 0.0 : v;
}

void StorePanel::addShader(Sprite* picture, const std::string& name) {
    if (!picture) return;
    // An unreadable version counts as 0 and so also leaves the picture as it is.
    if (systemVersion() < 5) return;
    auto& states = programStates();
    auto it = states.find(name);
    if (it == states.end()) {
        auto program = GLProgram::createWithFragmentFile(std::string(res::kShadersFolder) + name + ".fsh");
        RefPtr<GLProgramState> state = program ? GLProgramState::create(program.get()) : nullptr;
        if (!state) {
            log::warn(kTag, "shader %s could not be built; the picture keeps its look", name.c_str());
            // A failure is not stored, so the next call for this name tries to build it again.
            return;
        }
        it = states.emplace(name, state).first;
    }
    picture->setGLProgramState(it->second.get());
}

void StorePanel::addShader(Sprite* picture) { addShader(picture, kGrayScaleShader); }

// The normal look comes back by putting another shader on the picture, so it passes the same
// version check and the same cache as the grey one.
void StorePanel::resetShader(Sprite* picture) { addShader(picture, kResetShader); }

void StorePanel::resetStatics() { programStates().clear(); }

// ---- ResourceClaimAnimation -------------------------------------------------------------

RefPtr<ResourceClaimAnimation> ResourceClaimAnimation::create(int kind, int amount, Vec2 start, Vec2 target) {
    return makeInit<ResourceClaimAnimation>(kind, amount, start, target);
}

bool ResourceClaimAnimation::init(int kind, int amount, Vec2 start, Vec2 target) {
    if (!Sprite::init()) return false;
    _kind = kind;
    // An amount of 250 flies 10 coins, an amount of 3 flies 3. From here on the field counts the
    // coins whose fade has not finished.
    flyCount = std::min(amount, kMaxPictures);
    _start = start;
    _target = target;
    fadeIndex = 0;
    setPosition(start);
    showResourcefly();
    return true;
}

void ResourceClaimAnimation::showResourcefly() {
    _pictures.clear();
    _pictureName = kPicture;
    _emitted = 0;
    // addSprite stops this timer by the same "fly" key, so the two strings have to match.
    schedule([this](float) { addSprite(); }, 0.05f, "fly");
}

void ResourceClaimAnimation::addSprite() {
    const float s = GameApplication::sharedApplication()->deviceScale;
    auto coin = Sprite::create(_pictureName);
    if (coin) {
        coin->setScale(s);
        coin->setRotation(_emitted * 180.0f);
        coin->setPosition(0, 0);
        // The emission number serves as z order, so later coins are drawn over earlier ones.
        addChild(coin.get(), _emitted);
        _pictures.push_back(coin);
        coin->runAction(RepeatForever::create(
                            Sequence::create(RotateTo::create(0.5f, 180), RotateTo::create(0.5f, 360)).get())
                            .get());
        // _target is in the parent's coordinates, but the coins are children of this node, so it
        // has to be converted. Without a parent, taking off the position does it: position (100,
        // 100) and target (300, 400) give (200, 300).
        Vec2 end = _target;
        if (getParent())
            end = convertToNodeSpace(getParent()->convertToWorldSpace(_target));
        else
            end = _target - getPosition();
        auto& random = Random::instance();
        float dx = static_cast<float>(static_cast<int>((random.next32() % 50) * s));
        float dy = static_cast<float>(static_cast<int>((random.next32() % 100) * s));
        // Coins 0, 2, 4 and so on bend towards negative x and y, the others towards positive,
        // which spreads the stream to both sides of its path.
        if (_emitted % 2 == 0) {
            dx = -dx;
            dy = -dy;
        }
        const Vec2 from = coin->getPosition();
        coin->runAction(BezierTo::create(0.9f, BezierConfig{end, from, from + Vec2(dx, dy)}).get());
    } else {
        // Without the picture the count still runs down, so the node goes away.
        _pictures.push_back(nullptr);
    }
    // Queued for a missing picture too, so that it is counted. Each delay is the same length and
    // fadeIndex is read only when it ends, so coins fade in the order they left. The fade starts
    // 0.75 s after the coin leaves and takes 0.25 s, so it begins shortly before the 0.9 s flight
    // is over.
    runAction(
        Sequence::create(DelayTime::create(0.75f), CallFunc::create([this] { spriteFadeOut(fadeIndex++); }))
            .get());
    ++_emitted;
    // flyCount still holds the full number here: the last of 10 coins leaves at about 0.5 s, while
    // the first fade starts at about 0.8 s.
    if (_emitted >= flyCount) unschedule("fly");
}

void ResourceClaimAnimation::spriteFadeOut(int n) {
    auto done = [this] {
        // Runs once per coin, shown or missing: with three coins the count goes 3, 2, 1, 0, and
        // the last one removes the node with its children.
        --flyCount;
        if (flyCount <= 0) removeFromParent();
    };
    // An index without a picture has nothing to fade, so it is counted at once; skipping it would
    // keep the node from ever reaching zero.
    if (n < 0 || n >= static_cast<int>(_pictures.size()) || !_pictures[n]) {
        done();
        return;
    }
    _pictures[n]->runAction(Sequence::create(FadeOut::create(0.25f), CallFunc::create(done)).get());
}
