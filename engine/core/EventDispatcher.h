#pragma once
// Single-touch and keyboard listeners.
//
// Touch listeners bound to nodes are asked top-most drawn first; listeners
// with a fixed priority come before them (negative priorities) or after them
// (positive). A listener claims a touch by answering true from onTouchBegan;
// moved, ended and cancelled go only to the claimers. A claimer that swallows
// hides the touch from every listener below it. Listeners of invisible,
// paused or stopped nodes are skipped.

#include <functional>
#include <map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Node;

class Touch {
public:
    Touch() = default;
    Touch(int id, Vec2 p) : _id(id), _location(p), _previous(p), _start(p) {}
    int getId() const { return _id; }
    // Design coordinates of the finger now, at the previous event, and where it went down.
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }
    void moveTo(Vec2 p) {
        _previous = _location;
        _location = p;
    }

private:
    int _id = 0;
    Vec2 _location, _previous, _start;
};

enum class KeyCode {
    None = 0,
    Back = 6,  // the phone's back key; Escape and Backspace on the desktop
    Enter = 35,
    Space = 59,
};

class Event {
public:
    enum class Type { Touch, Keyboard };
    explicit Event(Type t) : _type(t) {}
    Type getType() const { return _type; }
    // The node of the listener being called (null for fixed-priority ones).
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* n) { _currentTarget = n; }
    // Keyboard events: no further listener is called.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

private:
    Type _type;
    Node* _currentTarget = nullptr;
    bool _stopped = false;
};

class EventListener : public Ref {
public:
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    Node* getNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    bool isRegistered() const { return _registered; }
    bool isPaused() const { return _paused; }

protected:
    friend class EventDispatcher;
    Node* _node = nullptr;  // not owned; the node removes its listeners when it goes
    int _fixedPriority = 0;
    uint64_t _seq = 0;
    bool _enabled = true;
    bool _registered = false;
    bool _paused = false;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static RefPtr<EventListenerTouchOneByOne> create();
    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    bool _swallow = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static RefPtr<EventListenerKeyboard> create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // Bound to a node: asked in drawing order, top-most first, while the node runs.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Not bound to a node; priority must not be 0.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node);
    void resumeEventListenersForTarget(Node* node);
    size_t listenerCount() const { return _listeners.size(); }
    // Every live listener in dispatch order, for event sources outside this
    // class (physics contacts).
    std::vector<RefPtr<EventListener>> orderedListeners() const;
    // The live listeners `wanted` picks, in the order orderedListeners()
    // gives them; the drawing order is worked out only when more than one
    // bound to a node is picked.
    std::vector<RefPtr<EventListener>> orderedListeners(bool (*wanted)(const EventListener&)) const;

    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }

    // Input from the window or a scenario, in design coordinates.
    void dispatchTouchBegan(int id, Vec2 location);
    void dispatchTouchMoved(int id, Vec2 location);
    void dispatchTouchEnded(int id, Vec2 location);
    void dispatchTouchCancelled(int id, Vec2 location);
    void dispatchKey(KeyCode key, bool pressed);
    // Cancels every touch in progress (app going to the background).
    void cancelAllTouches();

private:
    struct ActiveTouch {
        Touch touch;
        std::vector<RefPtr<EventListenerTouchOneByOne>> claimers;
    };
    template <class L>
    std::vector<RefPtr<L>> ordered(bool (*wanted)(const EventListener&) = nullptr) const;
    bool isLive(const EventListener* l) const;
    void finishTouch(int id, Vec2 location, bool cancelled);

    std::vector<RefPtr<EventListener>> _listeners;
    std::map<int, ActiveTouch> _touches;
    uint64_t _seq = 0;
    bool _enabled = true;
};

}  // namespace engine
