#pragma once
// Steps every running action once a frame, target by target in the order the
// targets first got an action, and each target's actions in the order they
// were run. A target's actions pause with the target.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/action/Action.h"

namespace engine {

class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // The scheduler announces each frame before its timers run; actions added
    // from then on wait for the next frame.
    void beginFrame(uint64_t frame) { _frame = frame; }
    // Steps the actions (the scheduler calls this after timers and updates).
    void update(float dt);
    uint64_t currentFrame() const { return _frame; }

private:
    struct Element {
        RefPtr<Node> target;  // kept alive while it has actions
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
    };
    Element* find(const Node* target) const;
    void removeAt(Element& e, size_t index);
    // Steps one of the target's actions in update(); false when the target
    // has been paused meanwhile (its other actions wait too).
    bool stepOne(Element& e, const RefPtr<Action>& a, float dt, uint64_t frame);
    void sweep();

    std::vector<std::unique_ptr<Element>> _elements;
    std::unordered_map<const Node*, Element*> _index;
    uint64_t _frame = 0;
    bool _updating = false;
    std::vector<RefPtr<Action>> _snapshot;  // update()'s list of one target's actions
};

}  // namespace engine
