#pragma once
// The desktop host's simulated full-screen ad, drawn over the game (the
// director's overlay) in a window and in headless screenshots alike: the
// network and format, the picture area with a progress bar, the countdown
// ("Reward in 3 s", then "Reward earned"), and a close button at the top
// right. While an ad is on show it takes every touch and the back key, as a
// phone's ad activity would: nothing of the game below sees them. A touch on
// the close button closes it (early, for a video: no reward); the back key
// closes an interstitial once its countdown has run out and does nothing on
// a video.
//
// Main thread. update() once a frame after DesktopHost::frame.

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class LayerColor;
class Node;
}  // namespace engine

namespace host::desktop {

class DesktopHost;
struct Showing;

class AdOverlay {
public:
    explicit AdOverlay(DesktopHost* host);
    ~AdOverlay();
    void update();
    // The close button, in design units (empty when nothing is on show).
    engine::Rect closeButton() const;

private:
    void build();
    void clear();

    DesktopHost* _host;
    const Showing* _shown = nullptr;
    engine::Size _builtFor;
    engine::RefPtr<engine::Node> _root;
    engine::Label* _title = nullptr;
    engine::Label* _countdown = nullptr;
    engine::LayerColor* _progress = nullptr;
    engine::Rect _close, _picture;
    engine::RefPtr<engine::EventListenerTouchOneByOne> _listener;
    engine::RefPtr<engine::EventListenerKeyboard> _keys;
};

}  // namespace host::desktop
