/*
 * Draws the simulated ad as a node tree laid over the game and turns input into close requests to
 * the host. The listeners are registered once, in the constructor, and ask the host at each event
 * whether an ad is on show, so they let input through otherwise. update() asks the same: it builds
 * the tree for a new ad or a new visible size, drops it when the ad is gone, and in between only
 * moves the progress bar and the countdown. The touch listener tests the close rectangle that
 * build() last set.
 */
#include "host/desktop/AdOverlay.h"

#include <cmath>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "host/desktop/DesktopHost.h"

namespace host::desktop {

namespace {

constexpr int kTouchPriority = -1000000;  // before every listener of the game
constexpr float kCloseSize = 110;

// The parent holds the label, so the returned pointer is good only while that tree lives. It is
// null when no label could be created, and callers that use it check first.
engine::Label* addLabel(engine::Node* parent, const std::string& text, float size, engine::Vec2 at) {
    auto label = engine::Label::createWithSystemFont(text, "sans", size);
    if (!label) return nullptr;
    label->setPosition(at);
    parent->addChild(label, 2);
    return label.get();
}

engine::LayerColor* addBox(engine::Node* parent, engine::Color4B color, const engine::Rect& r, int z = 1) {
    auto box = engine::LayerColor::create(color, r.size.width, r.size.height);
    box->setPosition(r.origin);
    parent->addChild(box, z);
    return box.get();
}

}  // namespace

AdOverlay::AdOverlay(DesktopHost* host) : _host(host) {
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        if (!_host->showing()) return false;
        // The touch is claimed even when it closes the ad, so the same tap cannot go on to the
        // game underneath.
        if (_close.containsPoint(touch->getLocation())) _host->closeShowing();
        return true;  // the ad covers the game: nothing reaches it
    };
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->addEventListenerWithFixedPriority(_listener.get(), kTouchPriority);

    _keys = engine::EventListenerKeyboard::create();
    // Closing waits for the release. If the press closed the ad, the release would find none on
    // show and reach the game.
    _keys->onKeyPressed = [this](engine::KeyCode key, engine::Event* event) {
        if (key == engine::KeyCode::Back && _host->showing()) event->stopPropagation();
    };
    _keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) {
        const Showing* s = _host->showing();
        if (key != engine::KeyCode::Back || !s) return;
        event->stopPropagation();  // the ad's, whatever it does with it
        if (s->kind == Showing::Kind::Interstitial && s->finished()) _host->closeShowing();
    };
    events->addEventListenerWithFixedPriority(_keys.get(), kTouchPriority);
}

AdOverlay::~AdOverlay() {
    clear();
    // Both listeners capture `this`, so they must be off the dispatcher before the overlay is
    // gone.
    if (engine::Director* d = engine::Director::peek()) {
        d->getEventDispatcher()->removeEventListener(_listener.get());
        d->getEventDispatcher()->removeEventListener(_keys.get());
    }
}

engine::Rect AdOverlay::closeButton() const { return _root ? _close : engine::Rect(); }

void AdOverlay::clear() {
    if (_root) {
        if (engine::Director* d = engine::Director::peek()) {
            // Withdraws the overlay only if it is still this tree; one set by other code in the
            // meantime stays.
            if (d->getOverlay() == _root.get()) d->setOverlay(nullptr);
        }
    }
    _root.reset();
    // These raw pointers lead into the tree just released, so they go with it.
    _title = _countdown = nullptr;
    _progress = nullptr;
    _close = engine::Rect();
    _shown = nullptr;
}

// Needs an ad on show and no earlier tree; update() sees to both before calling.
void AdOverlay::build() {
    const Showing& s = *_host->showing();
    engine::Director* director = engine::Director::getInstance();
    const engine::Size v = director->getVisibleSize();
    _builtFor = v;
    _root = engine::Node::create();
    addBox(_root.get(), engine::Color4B(12, 12, 16, 240), engine::Rect(0, 0, v.width, v.height), 0);

    // The "video": a coloured picture area in the network's colour.
    const bool facebook = s.network == Network::Facebook;
    const engine::Color4B tint =
        facebook ? engine::Color4B(59, 89, 152, 255) : engine::Color4B(52, 168, 83, 255);
    // On a 1000 x 2000 view the picture is 860 wide and min(840, 946) = 840 high, placed at (70,
    // 580). The 1.1 factor takes over only on very tall, narrow views.
    const float pw = v.width * 0.86f, ph = std::min(v.height * 0.42f, pw * 1.1f);
    _picture = engine::Rect((v.width - pw) / 2, (v.height - ph) / 2, pw, ph);
    addBox(_root.get(), tint, _picture);
    addBox(_root.get(), engine::Color4B(255, 255, 255, 60),
           engine::Rect(_picture.origin.x, _picture.origin.y, pw, 16));
    _progress = addBox(_root.get(), engine::Color4B(255, 210, 0, 255),
                       engine::Rect(_picture.origin.x, _picture.origin.y, 1, 16), 2);

    const bool video = s.kind == Showing::Kind::RewardedVideo;
    const std::string what =
        std::string(networkName(s.network)) + (video ? " rewarded video" : " interstitial");
    _title = addLabel(_root.get(), what, 44, {v.width / 2, _picture.getMaxY() + 80});
    addLabel(_root.get(), "simulated ad", 30, {v.width / 2, _picture.getMidY() + 30});
    addLabel(_root.get(), s.unit, 22, {v.width / 2, _picture.getMidY() - 30});
    _countdown = addLabel(_root.get(), "", 40, {v.width / 2, _picture.origin.y - 80});

    _close = engine::Rect(v.width - kCloseSize - 24, v.height - kCloseSize - 24, kCloseSize, kCloseSize);
    addBox(_root.get(), engine::Color4B(255, 255, 255, 230), _close);
    if (engine::Label* x = addLabel(_root.get(), "X", 64, {_close.getMidX(), _close.getMidY()}))
        x->setTextColor(engine::Color4B(20, 20, 20, 255));

    director->setOverlay(_root.get());
    _shown = &s;
}

void AdOverlay::update() {
    const Showing* s = _host->showing();
    engine::Director* director = engine::Director::getInstance();
    if (!s) {
        if (_root) clear();
        return;
    }
    const engine::Size v = director->getVisibleSize();
    // The layout is worked out from the visible size, so a resize needs a new tree. `_shown` is
    // only compared, never read through.
    if (s != _shown || v.width != _builtFor.width || v.height != _builtFor.height) {
        clear();
        build();
    }
    // A zero length counts as complete instead of dividing by zero. At 2 s of 5 the bar covers 0.4
    // of the picture's width, and it is never narrower than 1.
    const float done = s->length > 0 ? static_cast<float>(s->elapsed / s->length) : 1.0f;
    if (_progress) _progress->setContentSize(engine::Size(std::max(1.0f, _picture.size.width * done), 16));
    if (_countdown) {
        // Rounds up, so 2.5 s left reads as 3. The 1e-6 keeps a remainder such as 2.0000001 from
        // reading as 3 too.
        const int left = static_cast<int>(std::ceil(std::max(0.0, s->length - s->elapsed) - 1e-6));
        std::string text;
        if (s->kind == Showing::Kind::RewardedVideo)
            text = s->rewarded ? "Reward earned: close the ad" : "Reward in " + std::to_string(left) + " s";
        else
            text = left > 0 ? "Close in " + std::to_string(left) + " s" : "Close the ad";
        _countdown->setString(text);
    }
}

}  // namespace host::desktop
