#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <unordered_map>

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
    if (l->_registered) {
        assert(false && "listener added twice");
        log::error("events", "listener already registered; ignored");
        return;
    }
    l->_node = node;
    l->_fixedPriority = 0;
    l->_seq = ++_seq;
    l->_registered = true;
    _listeners.emplace_back(l);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* l, int priority) {
    if (!l) return;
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
    l->_registered = false;
    l->_node = nullptr;
    std::erase_if(_listeners, [l](auto& x) { return x.get() == l; });
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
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
    _touches.clear();
}

void EventDispatcher::pauseEventListenersForTarget(Node* node) {
    for (auto& l : _listeners)
        if (l->_node == node) l->_paused = true;
}

void EventDispatcher::resumeEventListenersForTarget(Node* node) {
    for (auto& l : _listeners)
        if (l->_node == node) l->_paused = false;
}

bool EventDispatcher::isLive(const EventListener* l) const {
    if (!l->_registered || !l->_enabled || l->_paused) return false;
    if (!l->_node) return true;
    Node* n = l->_node;
    if (!n->isRunning() || !n->isVisibleInTree()) return false;
    // Only nodes of the running scene take input.
    Director* d = Director::peek();
    return d && n->getScene() == d->getRunningScene();
}

namespace {
// Drawing order (the order visit() draws them) of the nodes `order` holds,
// numbered from `next` on; `left` counts those not reached yet, and the walk
// ends once it reaches none.
void drawOrder(Node* n, std::unordered_map<const Node*, size_t>& order, size_t& next, size_t& left) {
    const auto& children = n->getChildren();
    size_t i = 0;
    for (; left > 0 && i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        drawOrder(children[i].get(), order, next, left);
    if (left == 0) return;
    const size_t at = next++;
    if (auto it = order.find(n); it != order.end() && it->second == SIZE_MAX) {
        it->second = at;
        --left;
    }
    for (; left > 0 && i < children.size(); ++i) drawOrder(children[i].get(), order, next, left);
}
}  // namespace

template <class L>
std::vector<RefPtr<L>> EventDispatcher::ordered() const {
    std::vector<RefPtr<L>> negative, graph, positive;
    for (auto& l : _listeners) {
        auto* typed = dynamic_cast<L*>(l.get());
        if (!typed || !isLive(typed)) continue;
        if (typed->_node)
            graph.emplace_back(typed);
        else
            (typed->_fixedPriority < 0 ? negative : positive).emplace_back(typed);
    }
    auto byPriority = [](auto& a, auto& b) {
        return a->_fixedPriority != b->_fixedPriority ? a->_fixedPriority < b->_fixedPriority
                                                      : a->_seq < b->_seq;
    };
    std::stable_sort(negative.begin(), negative.end(), byPriority);
    std::stable_sort(positive.begin(), positive.end(), byPriority);
    if (graph.size() > 1) {
        // Only the listeners' nodes are numbered; one outside the running
        // scene (none is live) would sort as drawn first.
        std::unordered_map<const Node*, size_t> order;
        for (auto& l : graph) order.emplace(l->_node, SIZE_MAX);
        size_t next = 0, left = order.size();
        if (Director* d = Director::peek(); d && d->getRunningScene())
            drawOrder(d->getRunningScene(), order, next, left);
        for (auto& [node, at] : order)
            if (at == SIZE_MAX) at = 0;
        // Top-most first; for one node, the listener added last first.
        std::stable_sort(graph.begin(), graph.end(), [&](auto& a, auto& b) {
            size_t oa = order[a->_node], ob = order[b->_node];
            return oa != ob ? oa > ob : a->_seq > b->_seq;
        });
    }
    std::vector<RefPtr<L>> out;
    out.reserve(negative.size() + graph.size() + positive.size());
    out.insert(out.end(), negative.begin(), negative.end());
    out.insert(out.end(), graph.begin(), graph.end());
    out.insert(out.end(), positive.begin(), positive.end());
    return out;
}

std::vector<RefPtr<EventListener>> EventDispatcher::orderedListeners() const {
    return ordered<EventListener>();
}

void EventDispatcher::dispatchTouchBegan(int id, Vec2 location) {
    if (!_enabled) return;
    if (_touches.count(id)) finishTouch(id, location, true);  // a lost "up": cancel the old one
    ActiveTouch& active = _touches[id];
    active.touch = Touch(id, location);
    Event event(Event::Type::Touch);
    for (auto& l : ordered<EventListenerTouchOneByOne>()) {
        if (!isLive(l.get()) || !l->onTouchBegan) continue;
        event.setCurrentTarget(l->_node);
        auto began = l->onTouchBegan;
        bool claimed = began(&active.touch, &event);
        if (!_touches.count(id)) return;  // a handler cleared the touches
        if (claimed) {
            _touches[id].claimers.push_back(l);
            if (l->isSwallowTouches()) break;
        }
    }
    if (_touches[id].claimers.empty()) _touches.erase(id);
}

void EventDispatcher::dispatchTouchMoved(int id, Vec2 location) {
    auto it = _touches.find(id);
    if (!_enabled || it == _touches.end()) return;
    it->second.touch.moveTo(location);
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
    std::vector<std::pair<int, Vec2>> ids;
    for (auto& [id, t] : _touches) ids.emplace_back(id, t.touch.getLocation());
    for (auto& [id, p] : ids) finishTouch(id, p, true);
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!_enabled) return;
    Event event(Event::Type::Keyboard);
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
