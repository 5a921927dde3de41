/*
 * Turns touches and key presses into calls on the registered listeners. A new touch or a key press
 * asks ordered() for the live listeners of one type, sorted by priority band and, for those bound
 * to nodes, by a walk that numbers the nodes of the running scene as they are drawn. A claimed
 * touch stays in _touches until it ends or is cancelled, and its later events go straight to the
 * claimers without another sort. Handlers may remove or pause listeners or cancel touches in
 * mid-dispatch, so the loops run over owning copies and check isLive() again before a call.
 */
#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace engine {

RefPtr<EventListenerTouchOneByOne> EventListenerTouchOneByOne::create() {
    return RefPtr<EventListenerTouchOneByOne>(new EventListenerTouchOneByOne());
}

RefPtr<EventListenerKeyboard> EventListenerKeyboard::create() {
    return RefPtr<EventListenerKeyboard>(new EventListenerKeyboard());
}

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* l, Node* node) {
    if (!l || !node) return;
    // A listener has room for one node, one priority and one sequence number, so a second
    // registration would overwrite the first and leave two entries in the list.
    if (l->_registered) {
        assert(false && "listener added twice");
        log::error("events", "listener already registered; ignored");
        return;
    }
    l->_node = node;
    l->_fixedPriority = 0;
    // Both kinds of listener share this growing counter, so it records the order added. Removing a
    // listener and adding it again makes it the newest.
    l->_seq = ++_seq;
    l->_registered = true;
    _listeners.emplace_back(l);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* l, int priority) {
    if (!l) return;
    // Unbound listeners are told apart by sign alone in ordered(), so a 0 would land among the
    // positive ones.
    if (l->_registered || priority == 0) {
        assert(false && "listener added twice, or fixed priority 0");
        log::error("events", "bad fixed-priority listener; ignored");
        return;
    }
    l->_node = nullptr;
    l->_fixedPriority = priority;
    l->_seq = ++_seq;
    l->_registered = true;
    _listeners.emplace_back(l);
}

void EventDispatcher::removeEventListener(EventListener* l) {
    if (!l || !l->_registered) return;
    // The fields are reset before the erase, because the list may hold the last reference to the
    // listener. A touch it claimed may still refer to it; the cleared _registered makes isLive()
    // turn it away there.
    l->_registered = false;
    l->_node = nullptr;
    std::erase_if(_listeners, [l](auto& x) { return x.get() == l; });
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    // Matches are gathered first, since removeEventListener() erases from _listeners and would
    // invalidate a loop running over it.
    std::vector<RefPtr<EventListener>> gone;
    for (auto& l : _listeners)
        if (l->_node == node) gone.push_back(l);
    for (auto& l : gone) removeEventListener(l.get());
    if (recursive)
        for (auto& c : node->getChildren()) removeEventListenersForTarget(c.get(), true);
}

void EventDispatcher::removeAllEventListeners() {
    auto all = std::move(_listeners);
    _listeners.clear();
    for (auto& l : all) {
        l->_registered = false;
        l->_node = nullptr;
    }
    // Touches in progress are dropped here without a cancelled callback.
    _touches.clear();
}

void EventDispatcher::pauseEventListenersForTarget(Node* node) {
    // Only listeners already bound to the node are marked; one added afterwards keeps the flag it
    // came with.
    for (auto& l : _listeners)
        if (l->_node == node) l->_paused = true;
}

void EventDispatcher::resumeEventListenersForTarget(Node* node) {
    for (auto& l : _listeners)
        if (l->_node == node) l->_paused = false;
}

bool EventDispatcher::isLive(const EventListener* l) const {
    // An unbound listener depends on its own flags alone. A bound one also needs its node running,
    // visible through all its ancestors and part of the scene on top; without a director it is not
    // live.
    if (!l->_registered || !l->_enabled || l->_paused) return false;
    if (!l->_node) return true;
    Node* n = l->_node;
    if (!n->isRunning() || !n->isVisibleInTree()) return false;
    // Only nodes of the running scene take input.
    Director* d = Director::peek();
    return d && n->getScene() == d->getRunningScene();
}

namespace {
// The listeners' nodes with their drawing order (SIZE_MAX: not reached).
using DrawOrder = std::vector<std::pair<const Node*, size_t>>;

// Numbers the nodes in the order visit() draws them, from `next` on, and
// puts the numbers of the nodes `order` holds in it; `left` counts those not
// reached yet, and the walk ends once it reaches none.
void drawOrder(Node* n, DrawOrder& order, size_t& next, size_t& left) {
    // getChildren() sorts the list, so children with a negative z-order stand at the front and the
    // first loop can stop at the first one that is not negative.
    const auto& children = n->getChildren();
    size_t i = 0;
    for (; left > 0 && i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        drawOrder(children[i].get(), order, next, left);
    if (left == 0) return;
    // The node is numbered between its negative children and the rest. With next at 5 and leaf
    // children at z -1, 0 and 2, the child at -1 gets 5, the node 6 and the other two 7 and 8.
    const size_t at = next++;
    for (auto& [node, number] : order)
        if (node == n && number == SIZE_MAX) {
            number = at;
            --left;
        }
    for (; left > 0 && i < children.size(); ++i) drawOrder(children[i].get(), order, next, left);
}
}  // namespace

template <class L>
std::vector<RefPtr<L>> EventDispatcher::ordered(bool (*wanted)(const EventListener&)) const {
    // Fixed negative priorities first, then the scene graph's listeners
    // (top-most drawn first; for one node, the listener added last first),
    // then fixed positive priorities; equal priorities in the order added.
    struct Entry {
        L* listener;
        int band;      // 0 negative, 1 scene graph, 2 positive
        size_t drawn;  // the node's drawing order (scene graph)
    };
    std::vector<Entry> live;
    live.reserve(_listeners.size());
    size_t inGraph = 0;
    for (auto& l : _listeners) {
        auto* typed = dynamic_cast<L*>(l.get());
        if (!typed || (wanted && !wanted(*typed)) || !isLive(typed)) continue;
        const int band = typed->_node ? 1 : typed->_fixedPriority < 0 ? 0 : 2;
        inGraph += band == 1;
        live.push_back({typed, band, 0});
    }
    // A single bound listener has no rival inside its band, so its drawn value stays 0 and the
    // walk over the scene is saved.
    if (inGraph > 1) {
        // Only the listeners' nodes are numbered; one outside the running
        // scene (none is live) sorts as drawn first.
        DrawOrder order;
        for (const Entry& e : live) {
            if (e.band != 1) continue;
            const Node* node = e.listener->_node;
            if (std::none_of(order.begin(), order.end(), [&](auto& o) { return o.first == node; }))
                order.emplace_back(node, SIZE_MAX);
        }
        size_t next = 0, left = order.size();
        if (Director* d = Director::peek(); d && d->getRunningScene())
            drawOrder(d->getRunningScene(), order, next, left);
        for (Entry& e : live) {
            if (e.band != 1) continue;
            for (const auto& [node, number] : order)
                if (node == e.listener->_node) e.drawn = number == SIZE_MAX ? 0 : number;
        }
    }
    // Fixed priorities -5, -1 and 3 together with nodes numbered 4 and 9 come out as -5, -1, node
    // 9, node 4, 3.
    std::stable_sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.band == 1) return a.drawn != b.drawn ? a.drawn > b.drawn : a.listener->_seq > b.listener->_seq;
        return a.listener->_fixedPriority != b.listener->_fixedPriority
                   ? a.listener->_fixedPriority < b.listener->_fixedPriority
                   : a.listener->_seq < b.listener->_seq;
    });
    // The result owns its listeners, so one that a handler removes during the dispatch stays valid
    // until the loop is over.
    std::vector<RefPtr<L>> out;
    out.reserve(live.size());
    for (const Entry& e : live) out.emplace_back(e.listener);
    return out;
}

std::vector<RefPtr<EventListener>> EventDispatcher::orderedListeners() const {
    return ordered<EventListener>();
}

// The ordering keys (band, drawing order, then the order added) are the same
// for a listener whichever others are ordered with it, so the picked ones
// come in the order the whole list gives them.
std::vector<RefPtr<EventListener>> EventDispatcher::orderedListeners(
    bool (*wanted)(const EventListener&)) const {
    return ordered<EventListener>(wanted);
}

void EventDispatcher::dispatchTouchBegan(int id, Vec2 location) {
    if (!_enabled) return;
    if (_touches.count(id)) finishTouch(id, location, true);  // a lost "up": cancel the old one
    // This reference points into the map. New touches begun by a handler do not move it, as
    // std::map keeps its elements in place, but erasing this id ends it.
    ActiveTouch& active = _touches[id];
    active.touch = Touch(id, location);
    Event event(Event::Type::Touch);
    for (auto& l : ordered<EventListenerTouchOneByOne>()) {
        // An earlier handler in this loop may have removed or paused the listener, or hidden its
        // node, since the list was made.
        if (!isLive(l.get()) || !l->onTouchBegan) continue;
        event.setCurrentTarget(l->_node);
        // Calling a copy lets a handler replace or clear its own callback without destroying the
        // function it is running in.
        auto began = l->onTouchBegan;
        bool claimed = began(&active.touch, &event);
        if (!_touches.count(id)) return;  // a handler cleared the touches
        if (claimed) {
            _touches[id].claimers.push_back(l);
            if (l->isSwallowTouches()) break;
        }
    }
    // With no claimer the touch is forgotten, so its later moved and ended events find no entry
    // and do nothing.
    if (_touches[id].claimers.empty()) _touches.erase(id);
}

void EventDispatcher::dispatchTouchMoved(int id, Vec2 location) {
    auto it = _touches.find(id);
    // While dispatching is disabled the stored location stands still too, so the first move
    // afterwards reports a delta across the whole gap.
    if (!_enabled || it == _touches.end()) return;
    it->second.touch.moveTo(location);
    // The position is stored in the entry first, then copies are used, because a handler that
    // cancels this touch destroys the entry.
    Touch touch = it->second.touch;
    auto claimers = it->second.claimers;
    Event event(Event::Type::Touch);
    for (auto& l : claimers) {
        if (!isLive(l.get()) || !l->onTouchMoved) continue;
        event.setCurrentTarget(l->_node);
        auto moved = l->onTouchMoved;
        moved(&touch, &event);
    }
}

void EventDispatcher::dispatchTouchEnded(int id, Vec2 location) { finishTouch(id, location, false); }
void EventDispatcher::dispatchTouchCancelled(int id, Vec2 location) { finishTouch(id, location, true); }

void EventDispatcher::finishTouch(int id, Vec2 location, bool cancelled) {
    auto it = _touches.find(id);
    if (it == _touches.end()) return;
    ActiveTouch active = std::move(it->second);
    // The entry leaves the map before a handler runs, so ending the same id again from inside one
    // finds nothing and cannot call the claimers twice. It goes even while dispatching is
    // disabled, but then without callbacks.
    _touches.erase(it);
    if (!_enabled) return;
    active.touch.moveTo(location);
    Event event(Event::Type::Touch);
    for (auto& l : active.claimers) {
        if (!isLive(l.get())) continue;
        auto& fn = cancelled ? l->onTouchCancelled : l->onTouchEnded;
        if (!fn) continue;
        event.setCurrentTarget(l->_node);
        auto call = fn;
        call(&active.touch, &event);
    }
}

void EventDispatcher::cancelAllTouches() {
    // finishTouch() erases from the map, so the ids are copied first. An id that a handler has
    // already finished is simply not found.
    std::vector<std::pair<int, Vec2>> ids;
    for (auto& [id, t] : _touches) ids.emplace_back(id, t.touch.getLocation());
    for (auto& [id, p] : ids) finishTouch(id, p, true);
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!_enabled) return;
    Event event(Event::Type::Keyboard);
    // Keys have no claimers: press and release are each offered to the whole list anew, until a
    // handler stops the event.
    for (auto& l : ordered<EventListenerKeyboard>()) {
        if (!isLive(l.get())) continue;
        auto& fn = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (!fn) continue;
        event.setCurrentTarget(l->_node);
        auto call = fn;
        call(key, &event);
        if (event.isStopped()) break;
    }
}

}  // namespace engine
