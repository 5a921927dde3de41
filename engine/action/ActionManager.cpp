/*
 * Keeps one element per target, which holds that target's actions and its paused flag, and steps
 * them once a frame. The elements are owned by a list that fixes the stepping order, with a map
 * beside it for lookup by node. Callbacks run while stepping may add, stop or pause actions, so
 * update() works on held references, and emptied elements stay in the list until sweep() may drop
 * them.
 */
#include "engine/action/ActionManager.h"

#include <algorithm>

#include "engine/core/Node.h"

namespace engine {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _index.find(target);
    return it == _index.end() ? nullptr : it->second;
}

// The paused argument counts only when the target has no element yet; an existing element keeps
// its own flag. Adding an action its target already runs changes nothing, not even its start
// state.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* e = find(target);
    if (!e) {
        auto owned = std::make_unique<Element>();
        owned->target = target;
        owned->paused = paused;
        e = owned.get();
        _index[target] = e;
        _elements.push_back(std::move(owned));
    }
    for (auto& a : e->actions)
        if (a.get() == action) return;  // already running
    // stepOne() skips actions whose stamp is not older than the current frame: one added during
    // frame 7 takes its first step in frame 8.
    action->setAddedFrame(_frame);
    e->actions.emplace_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAt(Element& e, size_t index) {
    // This reference keeps the action alive through stop() once the list has let go of it.
    RefPtr<Action> a = e.actions[index];
    e.actions.erase(e.actions.begin() + static_cast<long>(index));
    a->stop();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (auto& e : _elements) {
        for (size_t i = 0; i < e->actions.size(); ++i) {
            if (e->actions[i].get() == action) {
                removeAt(*e, i);
                sweep();
                return;
            }
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    // The list is moved out first, so a stop() that changes the element's actions cannot disturb
    // the loop.
    auto actions = std::move(e->actions);
    e->actions.clear();
    for (auto& a : actions) a->stop();
    sweep();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i]->getTag() == tag) {
            removeAt(*e, i);
            break;
        }
    }
    sweep();
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    // Going backwards, an erase does not shift the entries still to be checked. The bound is
    // tested again because stop() may have shortened the list.
    for (size_t i = e->actions.size(); i-- > 0;)
        if (i < e->actions.size() && e->actions[i]->getTag() == tag) removeAt(*e, i);
    sweep();
}

void ActionManager::removeAllActions() {
    // Targets are gathered first, since each removal sweeps _elements and would upset a loop over
    // it.
    std::vector<Node*> targets;
    for (auto& e : _elements) targets.push_back(e->target.get());
    for (auto* t : targets) removeAllActionsFromTarget(t);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e) return nullptr;
    for (auto& a : e->actions)
        if (a->getTag() == tag) return a.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* e = find(target);
    return e ? e->actions.size() : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (auto& e : _elements) n += e->actions.size();
    return n;
}

// A target without actions has no element, so nothing is remembered for it here; addAction() is
// told the state instead.
void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    const uint64_t frame = _frame;
    _updating = true;
    // Targets that get their first action during the pass are appended past this count and left
    // for the next one.
    const size_t count = _elements.size();
    // A list kept from frame to frame (empty in a nested pass).
    std::vector<RefPtr<Action>> snapshot = std::move(_snapshot);
    for (size_t i = 0; i < count && i < _elements.size(); ++i) {
        Element* e = _elements[i].get();
        if (e->paused || e->actions.empty()) continue;
        RefPtr<Node> keep = e->target;  // the element may be emptied by a callback
        if (e->actions.size() == 1) {
            // The usual case: one action, held while it steps; no list to copy.
            const RefPtr<Action> a = e->actions.front();
            stepOne(*e, a, dt, frame);
            continue;
        }
        // The copy lets callbacks change e->actions freely while each action of this pass stays
        // alive.
        snapshot.assign(e->actions.begin(), e->actions.end());
        for (auto& a : snapshot)
            if (!stepOne(*e, a, dt, frame)) break;
    }
    _updating = false;
    sweep();
    // Clearing releases the actions but keeps the capacity for the next frame.
    snapshot.clear();
    _snapshot = std::move(snapshot);
}

bool ActionManager::stepOne(Element& e, const RefPtr<Action>& a, float dt, uint64_t frame) {
    // Skip actions stopped by an earlier one in this pass, and new ones.
    if (a->getTarget() == nullptr || a->addedFrame() >= frame) return true;
    if (e.paused) return false;
    a->step(dt);
    // A null target means the step itself stopped the action, so it is already dealt with.
    // Otherwise it is looked up again, because the step may have moved it in the list. The
    // caller's reference must not point into e.actions, or the erase would invalidate it before
    // stop().
    if (a->getTarget() != nullptr && a->isDone()) {
        auto it = std::find(e.actions.begin(), e.actions.end(), a);
        if (it != e.actions.end()) {
            e.actions.erase(it);
            a->stop();
        }
    }
    return true;
}

void ActionManager::sweep() {
    // update() walks _elements by index and holds a pointer to the current element, so nothing may
    // be taken out during the pass; it sweeps at its end.
    if (_updating) return;
    for (size_t i = 0; i < _elements.size();) {
        if (_elements[i]->actions.empty()) {
            // The map entry goes first, so calls made while the target is being released no longer
            // find this element.
            _index.erase(_elements[i]->target.get());
            // Releasing the target may destroy it, and its destructor calls back
            // into this manager: take the element out first.
            auto dead = std::move(_elements[i]);
            _elements.erase(_elements.begin() + static_cast<long>(i));
            dead.reset();
        } else {
            ++i;
        }
    }
}

}  // namespace engine
