/*
 * Implements the tree that scenes are made of: placing, tinting, ordering, running and drawing a
 * node with its children. Entering resumes a node's timers, actions and listeners and puts its
 * body in the scene's physics world; exiting pauses them, and cleanup() removes them. Opacity and
 * colour are pushed down the tree when they change, while transforms are worked out on demand by
 * walking up the parents. Child order is sorted lazily, just before getChildren() or visit() needs
 * it. Timers, actions and listeners are held by the director's managers under the node as target,
 * so the destructor has to withdraw them.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/physics/Physics.h"

namespace engine {

namespace {
// One counter serves all parents, so no two arrival numbers are equal and the order among siblings
// with the same z is always settled.
uint64_t g_arrival = 0;
}

RefPtr<Node> Node::create() { return makeInit<Node>(); }

Node::Node() = default;

Node::~Node() {
    // peek() is used because a node may be destroyed after the director, and getInstance() would
    // then create a new one.
    if (Director* d = Director::peek()) {
        d->getScheduler()->unscheduleAllForTarget(this);
        d->getActionManager()->removeAllActionsFromTarget(this);
        d->getEventDispatcher()->removeEventListenersForTarget(this);
    }
    // Other references can keep the body alive longer than the node, so it leaves the world and
    // lets go of its node here.
    if (_physicsBody) {
        if (PhysicsWorld* w = _physicsBody->getWorld()) w->removeBody(_physicsBody);
        _physicsBody->attachTo(nullptr);
    }
    // A child that is also held elsewhere survives its parent, and its raw _parent pointer would
    // otherwise dangle.
    for (auto& c : _children) c->_parent = nullptr;
}

// ---- geometry ---------------------------------------------------------------

void Node::setPosition(Vec2 p) {
    _position = p;
    // Position and rotation are passed on to the body; the setters for scale, skew, anchor and
    // size do not sync it.
    if (_physicsBody) _physicsBody->syncFromNode();
    onTransformChanged();
}

void Node::setAnchorPoint(Vec2 a) {
    _anchorPoint = a;
    onTransformChanged();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchor = ignore;
    onTransformChanged();
}

void Node::setContentSize(Size s) {
    _contentSize = s;
    onTransformChanged();
}

void Node::setScaleX(float s) {
    _scaleX = s;
    onTransformChanged();
}

void Node::setScaleY(float s) {
    _scaleY = s;
    onTransformChanged();
}

void Node::setRotation(float degrees) {
    _rotation = degrees;
    if (_physicsBody) _physicsBody->syncFromNode();
    onTransformChanged();
}

void Node::setSkewX(float degrees) {
    _skewX = degrees;
    onTransformChanged();
}

void Node::setSkewY(float degrees) {
    _skewY = degrees;
    onTransformChanged();
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_visible) return false;
    return true;
}

// ---- opacity and colour -----------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    // A parent that does not cascade counts as 255, the factor that leaves the node's own value
    // unchanged.
    uint8_t parent = (_parent && _parent->_cascadeOpacity) ? _parent->_displayedOpacity : 255;
    updateDisplayedOpacity(parent);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Integer division rounds down: 128 under a parent displayed at 128 gives 128 * 128 / 255 =
    // 64. _realOpacity stays untouched, so the product can be formed afresh whenever the parent
    // changes.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    if (!_cascadeOpacity) return;
    for (auto& c : _children) c->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setCascadeOpacityEnabled(bool on) {
    _cascadeOpacity = on;
    // Switching off needs a pass over the children as well: they still carry the parent's factor,
    // and computing them against 255 takes it out.
    for (auto& c : _children) c->updateDisplayedOpacity(on ? _displayedOpacity : 255);
}

void Node::setColor(Color3B color) {
    _realColor = color;
    Color3B parent = (_parent && _parent->_cascadeColor) ? _parent->_displayedColor : Color3B::white();
    updateDisplayedColor(parent);
}

void Node::updateDisplayedColor(Color3B p) {
    // Each channel is scaled separately and rounded down, so a red of 200 under a parent's 100 is
    // displayed as 78.
    _displayedColor = {static_cast<uint8_t>(_realColor.r * p.r / 255),
                       static_cast<uint8_t>(_realColor.g * p.g / 255),
                       static_cast<uint8_t>(_realColor.b * p.b / 255)};
    if (!_cascadeColor) return;
    for (auto& c : _children) c->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool on) {
    _cascadeColor = on;
    for (auto& c : _children) c->updateDisplayedColor(on ? _displayedColor : Color3B::white());
}

// ---- tree -------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->_localZOrder : 0); }

void Node::addChild(Node* child, int z) { insertChild(child, z); }

void Node::addChild(Node* child, int z, int tag) {
    if (!child) return;
    // The tag is set before the insertion because a running parent calls the child's onEnter()
    // from insertChild(), where the tag may already be looked up.
    child->setTag(tag);
    insertChild(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child) return;
    child->setName(name);
    insertChild(child, z);
}

void Node::insertChild(Node* child, int z) {
    if (!child) {
        assert(false && "addChild: null child");
        log::error("node", "addChild: null child ignored");
        return;
    }
    // A node has at most one parent, so it must be removed from the old one before it can be added
    // here.
    if (child->_parent || child == this) {
        assert(false && "addChild: the node already has a parent");
        log::error("node", "addChild: node already has a parent; ignored");
        return;
    }
    child->_localZOrder = z;
    child->_orderOfArrival = ++g_arrival;
    child->_parent = this;
    _children.emplace_back(child);
    _childrenDirty = true;
    // The child takes on the parent's opacity and colour before it enters, so its onEnter()
    // already sees the displayed values.
    child->updateDisplayedOpacity(_cascadeOpacity ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColor ? _displayedColor : Color3B::white());
    // Under a parent that is not running the child waits; the parent's own onEnter() reaches it
    // later.
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::detachChild(size_t index, bool cleanup) {
    // The local reference keeps the child valid after it leaves the list. onExit() and cleanup()
    // run while _parent is still set, so code called from them can still find its parent and
    // scene.
    RefPtr<Node> child = _children[index];
    if (child->_running) child->onExit();
    // onExit() leaves physics bodies in their world, so a removed subtree has to take its bodies
    // out separately.
    child->leavePhysicsWorld();
    // Without cleanup the timers, actions and listeners stay registered, and resume() wakes them
    // when the node enters again under a running parent.
    if (cleanup) child->cleanup();
    child->_parent = nullptr;
    // The removed node may be the one whose code is running now (a button that
    // closes its own panel): keep it alive until the frame ends.
    if (Director* d = Director::peek()) d->releaseLater(child.get());
    // onExit/cleanup may have changed the list; find the child again.
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) _children.erase(it);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(static_cast<size_t>(it - _children.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

// Children go from the back so that the erase shifts no others. The list is tested anew each
// round, as onExit() or cleanup() may change it.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!_children.empty()) detachChild(_children.size() - 1, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    // The first match wins. The list is not sorted here, so with duplicate tags the answer can
    // depend on whether a pending sort has been done.
    for (auto& c : _children)
        if (c->_tag == tag) return c.get();
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (auto& c : _children)
        if (c->_name == name) return c.get();
    return nullptr;
}

const std::vector<RefPtr<Node>>& Node::getChildren() const {
    // The caller gets the live list and not a copy: adding or removing children while looping over
    // it invalidates the loop. The life-cycle methods below copy _children for this reason.
    sortAllChildren();
    return _children;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    // A subtree that is not attached to a scene has some other node as its root, and the cast then
    // gives null.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setLocalZOrder(int z) {
    // The parent must do the change, since it has to mark its list for sorting.
    if (_parent)
        _parent->reorderChild(this, z);
    else
        _localZOrder = z;
}

void Node::reorderChild(Node* child, int z) {
    if (!child || child->_parent != this) return;
    child->_localZOrder = z;
    // The new arrival number moves the child behind its equals even when z stays the same: with A
    // and B both at 0, calling setLocalZOrder(0) on A draws it after B.
    child->_orderOfArrival = ++g_arrival;
    _childrenDirty = true;
}

void Node::sortAllChildren() const {
    if (!_childrenDirty) return;
    // Children with z 1, 0, 0 and arrivals 4, 6, 5 end up as 0 (5), 0 (6), 1 (4), and the last one
    // is drawn on top.
    std::stable_sort(_children.begin(), _children.end(), [](const RefPtr<Node>& a, const RefPtr<Node>& b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _childrenDirty = false;
}

// ---- transforms -------------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    Vec2 anchor = getAnchorPointInPoints();
    float x = _position.x, y = _position.y;
    if (_ignoreAnchor) {
        x += anchor.x;
        y += anchor.y;
    }
    // The factor on the right acts first: a point is shifted by minus the anchor, then scaled,
    // skewed, rotated and moved into place, so scaling and turning happen about the anchor. With
    // position (100, 100), anchor (50, 50) and scale 2, the local origin goes to -50, -100 and
    // then 0 on both axes. Parts that would change nothing are skipped.
    AffineTransform m = AffineTransform::translation(x, y);
    if (_rotation != 0) m = m * AffineTransform::rotation(-degreesToRadians(_rotation));
    if (_skewX != 0 || _skewY != 0) {
        AffineTransform skew{1, std::tan(degreesToRadians(_skewY)), std::tan(degreesToRadians(_skewX)), 1, 0,
                             0};
        m = m * skew;
    }
    if (_scaleX != 1 || _scaleY != 1) m = m * AffineTransform::scaling(_scaleX, _scaleY);
    if (anchor.x != 0 || anchor.y != 0) m = m * AffineTransform::translation(-anchor.x, -anchor.y);
    return m;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor is multiplied on the left, so its transform acts after those below it. Nothing
    // is cached, and the cost grows with the node's depth.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 world) const { return getWorldToNodeTransform().apply(world); }
Vec2 Node::convertToWorldSpace(Vec2 local) const { return getNodeToWorldTransform().apply(local); }
Vec2 Node::convertToNodeSpaceAR(Vec2 world) const {
    // The result is measured from the anchor: a world point lying on the node's anchor gives (0,
    // 0).
    return convertToNodeSpace(world) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(Vec2 local) const {
    return convertToWorldSpace(local + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
    // The box is in the parent's coordinates and covers the node's own content size; children that
    // stick out do not enlarge it.
    return getNodeToParentTransform().apply(Rect(0, 0, _contentSize.width, _contentSize.height));
}

// ---- life cycle ---------------------------------------------------------------

void Node::onEnter() {
    // A child's onEnter() may add or remove siblings, so the loop runs over a copy that also keeps
    // them alive. The parent check skips those removed in the meantime.
    auto children = _children;
    for (auto& c : children)
        if (c->_parent == this) c->onEnter();
    joinPhysicsWorld();
    // Timers and actions added while the node was not running were registered as paused, and this
    // call starts them.
    resume();
    _running = true;
}

void Node::setPhysicsBody(PhysicsBody* body) {
    if (body == _physicsBody.get()) return;
    if (_physicsBody) {
        // The old body is taken out of its world and detached before the reference is replaced,
        // since that reference may be the last one.
        if (PhysicsWorld* w = _physicsBody->getWorld()) w->removeBody(_physicsBody);
        _physicsBody->attachTo(nullptr);
    }
    _physicsBody = body;
    if (!body) return;
    body->attachTo(this);
    // The body takes over the node's placement before it joins the world. If the node is not
    // running, onEnter() does the joining.
    body->syncFromNode();
    if (_running) joinPhysicsWorld();
}

void Node::joinPhysicsWorld() {
    // A body that already has a world is left alone. This is the usual case when a covered scene
    // comes back, because onExit() did not remove it.
    if (!_physicsBody || _physicsBody->getWorld()) return;
    if (Scene* s = getScene())
        if (PhysicsWorld* w = s->getPhysicsWorld()) w->addBody(_physicsBody);
}

void Node::leavePhysicsWorld() {
    if (_physicsBody)
        if (PhysicsWorld* w = _physicsBody->getWorld()) w->removeBody(_physicsBody);
    for (auto& c : _children) c->leavePhysicsWorld();
}

void Node::onEnterTransitionDidFinish() {
    auto children = _children;
    for (auto& c : children)
        if (c->_parent == this) c->onEnterTransitionDidFinish();
}

void Node::onExit() {
    // The order is the reverse of onEnter(): this node stops first, then its children.
    pause();
    _running = false;
    auto children = _children;
    for (auto& c : children)
        if (c->_parent == this) c->onExit();
}

void Node::cleanup() {
    // The whole subtree loses its actions, timers and listeners, whether or not it was running.
    // The nodes themselves stay in the tree.
    stopAllActions();
    unscheduleAllCallbacks();
    if (Director* d = Director::peek()) d->getEventDispatcher()->removeEventListenersForTarget(this);
    auto children = _children;
    for (auto& c : children) c->cleanup();
}

void Node::pause() {
    // Pausing concerns this node alone; onExit() reaches the children by calling their own
    // onExit().
    Director* d = Director::getInstance();
    d->getScheduler()->pauseTarget(this);
    d->getActionManager()->pauseTarget(this);
    d->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
    Director* d = Director::getInstance();
    d->getScheduler()->resumeTarget(this);
    d->getActionManager()->resumeTarget(this);
    d->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// ---- timers -------------------------------------------------------------------

void Node::schedule(TimerCallback cb, float interval, const std::string& key) {
    schedule(std::move(cb), interval, Scheduler::kRepeatForever, 0.0f, key);
}

void Node::schedule(TimerCallback cb, float interval, unsigned repeat, float delay, const std::string& key) {
    // Passing !_running as the paused flag lets timers be set up before the node enters, for
    // example during its creation, without firing early.
    Director::getInstance()->getScheduler()->schedule(std::move(cb), this, interval, repeat, delay, !_running,
                                                      key);
}

void Node::scheduleOnce(TimerCallback cb, float delay, const std::string& key) {
    schedule(std::move(cb), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks() {
    if (Director* d = Director::peek()) d->getScheduler()->unscheduleAllForTarget(this);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // The lambda holds a plain pointer to the node, so the timer must not outlive it; the
    // destructor unschedules everything for this target.
    Director::getInstance()->getScheduler()->scheduleUpdate(this, priority, !_running,
                                                            [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

// ---- actions ------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node that is not running the action is added paused and begins to advance after
    // onEnter().
    Director::getInstance()->getActionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (Director* d = Director::peek()) d->getActionManager()->removeAllActionsFromTarget(this);
}

// The action alone is passed, with no target, whereas the methods that go by tag look only among
// this node's actions.
void Node::stopAction(Action* action) { Director::getInstance()->getActionManager()->removeAction(action); }

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    Director::getInstance()->getActionManager()->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- drawing --------------------------------------------------------------------

void Node::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    // Returning here leaves out the children too, so one hidden node hides its whole subtree.
    if (!_visible) return;
    sortAllChildren();
    const AffineTransform world = parentToWorld * getNodeToParentTransform();
    size_t i = 0;
    // Children with negative z are drawn behind the node, the rest in front. drawOrder() in the
    // event dispatcher numbers nodes by the same rule, so a change here must be made there too, or
    // touches would go to listeners in a different order from what is on screen.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) _children[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, world);
}

}  // namespace engine
