#pragma once
// The director: runs the frame loop and holds the scene stack.
//
// One frame, in order: tasks posted to the main thread; timers, per-frame
// updates and actions; the physics step of the running scene; drawing.
// A scene covered by a pushed scene stops (onExit): its timers and actions
// pause until it is on top again (onEnter).
//
// Resolution: a fixed-height design resolution. The visible height is always
// the design height; the visible width follows the window's aspect ratio at
// start-up. Screens are laid out once for that size, so a later resize
// (resizeFrame) keeps it and shows it whole: as large as the new frame
// allows, centred, with bars where the aspect ratios differ.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Node;
class Renderer;
class Scene;
class Scheduler;

enum class SceneOp { Run, Push, Pop, Replace };

class Director {
public:
    static Director* getInstance();
    // The director if one exists, without creating it.
    static Director* peek();
    // Ends every scene and drops the director and its scheduler, action
    // manager and event dispatcher; the next getInstance() starts clean.
    static void destroyInstance();

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }

    // ---- resolution ----------------------------------------------------
    // The window's size in pixels; the visible size follows it.
    void setFrameSize(float width, float height);
    // The window changed size after the screens were laid out: the visible
    // size stays, and the frame shows it letterboxed (never clipped).
    void resizeFrame(float width, float height);
    Size getFrameSize() const { return _frameSize; }
    // The part of the frame that shows the visible area, in frame pixels
    // (origin lower left): the whole frame unless resizeFrame changed its shape.
    Rect getViewportRect() const { return _viewport; }
    // Fixed-height policy: the design height is kept, the width follows the frame.
    void setDesignResolutionSize(float width, float height);
    Size getDesignResolutionSize() const { return _designSize; }
    Size getVisibleSize() const { return _visibleSize; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    Size getWinSize() const { return _visibleSize; }
    Rect getSafeAreaRect() const { return {getVisibleOrigin(), _visibleSize}; }
    // Pixels per design unit.
    float getFrameScale() const;
    // A window pixel (origin top-left, y down) to design coordinates (a
    // pixel on a bar lies outside the visible area).
    Vec2 convertFrameToDesign(Vec2 pixel) const;

    // ---- frame loop ------------------------------------------------------
    void setAnimationInterval(double seconds) { _interval = seconds; }
    double getAnimationInterval() const { return _interval; }
    // One frame of `dt` seconds. On a virtual clock the clock advances by dt.
    void stepFrame(double dt);
    // One frame of the animation interval.
    void stepFrame() { stepFrame(_interval); }
    // Background / foreground: a stopped director's frames do nothing.
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    uint64_t getTotalFrames() const { return _frames; }
    float getDeltaTime() const { return _deltaTime; }

    // Asks the program to end after this frame.
    void end() { _ending = true; }
    bool isEnding() const { return _ending; }

    // ---- scene stack -----------------------------------------------------
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    // Popping the last scene ends the program.
    void popScene();
    void popToRootScene();
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const;
    size_t getSceneCount() const { return _stack.size(); }
    const std::vector<RefPtr<Scene>>& getSceneStack() const { return _stack; }
    using SceneObserver = std::function<void(SceneOp, Scene*, size_t depth)>;
    void setSceneObserver(SceneObserver observer) { _sceneObserver = std::move(observer); }

    // ---- drawing ---------------------------------------------------------
    // Null: nothing is drawn.
    void setRenderer(Renderer* renderer) { _renderer = renderer; }
    Renderer* getRenderer() const { return _renderer; }
    // Draws the running scene (stepFrame does this itself), then the overlay.
    void drawScene();
    // A node drawn over every scene (a system layer: a simulated full-screen
    // ad, say). It is not part of the scene graph: it gets no enter/exit,
    // timers or touches of its own; its owner updates it. Null removes it.
    void setOverlay(Node* overlay);
    Node* getOverlay() const { return _overlay.get(); }

    // Keeps `object` alive until the end of the current frame, so that code
    // that removed its own node can finish running.
    void releaseLater(Ref* object);
    // Releases what releaseLater kept (the frame loop does this).
    void drainReleasePool();

private:
    Director();
    ~Director();
    void notify(SceneOp op, Scene* scene);
    void retire(const RefPtr<Scene>& scene);
    void enter(Scene* scene);
    bool acceptScene(Scene* scene, const char* what);
    void updateVisibleSize();
    // Hands the frame scale to the texture cache (dense pictures).
    void publishFrameScale() const;

    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    std::vector<RefPtr<Scene>> _stack;
    std::vector<RefPtr<Ref>> _releasePool;
    SceneObserver _sceneObserver;
    RefPtr<Node> _overlay;
    Renderer* _renderer = nullptr;
    Size _frameSize{750, 1334};
    Size _designSize{750, 1334};
    Size _visibleSize{750, 1334};
    Rect _viewport{0, 0, 750, 1334};
    double _interval = 1.0 / 60.0;
    float _deltaTime = 0;
    uint64_t _frames = 0;
    bool _animating = true;
    bool _ending = false;
    bool _shuttingDown = false;
};

}  // namespace engine
