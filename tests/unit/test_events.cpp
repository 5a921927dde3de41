/*
 * Checks which listeners the event dispatcher calls for touches and keys, and in what order. Each
 * test hangs nodes in the fixture's scene, binds listeners to them, sends input straight to the
 * dispatcher and compares the resulting log. The log is compared as a whole, so a wrong order, an
 * extra call and a missing call all fail. Dispatch runs the callbacks before it returns, so no
 * frame has to be stepped in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class EventTest : public testing_support::EngineTest {
protected:
    EventDispatcher* events() { return director->getEventDispatcher(); }

    // A listener on `node` that logs under `name`, claims when `claim`.
    RefPtr<EventListenerTouchOneByOne> listen(Node* node, const std::string& name, bool claim, bool swallow) {
        auto l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // name and claim are copied because the callbacks run after listen() has returned. The log
        // is reached through this, so the fixture must outlive the listener's last call.
        l->onTouchBegan = [=, this](Touch*, Event*) {
            log.push_back(name + ".began");
            // The result of onTouchBegan is the claim: returning false means no moved, ended or
            // cancelled for this touch.
            return claim;
        };
        l->onTouchMoved = [=, this](Touch*, Event*) { log.push_back(name + ".moved"); };
        l->onTouchEnded = [=, this](Touch*, Event*) { log.push_back(name + ".ended"); };
        l->onTouchCancelled = [=, this](Touch*, Event*) { log.push_back(name + ".cancelled"); };
        events()->addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }
    // Sends one whole touch under id 0: down, a small move, up.
    void tap() {
        events()->dispatchTouchBegan(0, Vec2(10, 10));
        events()->dispatchTouchMoved(0, Vec2(12, 10));
        events()->dispatchTouchEnded(0, Vec2(12, 10));
    }
    RefPtr<Node> child(Node* parent, int z) {
        auto n = Node::create();
        parent->addChild(n, z);
        return n;
    }
    std::vector<std::string> log;
};

TEST_F(EventTest, TopMostDrawnIsAskedFirst) {
    auto back = child(scene, 0), front = child(scene, 5), middle = child(scene, 1);
    auto behindParent = child(front, -1);  // drawn before `front` itself
    auto onTop = child(front, 0);
    // The listeners are added in an order that is neither the draw order nor its reverse, so the
    // expected log can only come from sorting by the nodes.
    listen(back, "back", false, false);
    listen(front, "front", false, false);
    listen(middle, "middle", false, false);
    listen(behindParent, "behind", false, false);
    listen(onTop, "onTop", false, false);
    // The nodes are given no size and still get asked: the dispatcher does not test the location,
    // which is left to the callbacks.
    events()->dispatchTouchBegan(0, Vec2(1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"onTop.began", "front.began", "behind.began", "middle.began",
                                             "back.began"}));
}

TEST_F(EventTest, SwallowingClaimerHidesTheTouchBelow) {
    auto below = child(scene, 0), above = child(scene, 1);
    listen(below, "below", true, false);
    listen(above, "above", true, true);
    tap();
    // Both listeners would claim, but the upper one is asked first and swallows, so the lower one
    // hears neither the start nor anything after it.
    EXPECT_EQ(log, (std::vector<std::string>{"above.began", "above.moved", "above.ended"}));
}

TEST_F(EventTest, NonSwallowingClaimersBothFollowTheTouch) {
    auto below = child(scene, 0), above = child(scene, 1), passer = child(scene, 2);
    listen(below, "below", true, false);
    listen(above, "above", true, false);
    listen(passer, "passer", false, true);  // does not claim, so does not swallow
    tap();
    // The passer on top is asked once and drops out. The two claimers then get each later phase in
    // the same top-down order.
    EXPECT_EQ(log, (std::vector<std::string>{"passer.began", "above.began", "below.began", "above.moved",
                                             "below.moved", "above.ended", "below.ended"}));
}

TEST_F(EventTest, InvisibleOrCoveredNodesTakeNoTouches) {
    auto hiddenParent = child(scene, 1);
    auto inHidden = child(hiddenParent, 0);
    auto plain = child(scene, 0);
    listen(inHidden, "hidden", true, true);
    listen(plain, "plain", true, true);
    // The parent is hidden after the listener was bound, so visibility must be looked up through
    // the ancestors at dispatch time. If it were not, the hidden listener would be asked first and
    // swallow the tap.
    hiddenParent->setVisible(false);
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"plain.began", "plain.moved", "plain.ended"}));

    log.clear();
    auto top = Scene::create();
    auto onTop = child(top, 0);
    listen(onTop, "top", true, true);
    // The old scene's listeners stay registered, but their nodes no longer belong to the running
    // scene, so only the new top scene hears the second tap.
    director->pushScene(top);
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"top.began", "top.moved", "top.ended"}));
}

TEST_F(EventTest, FixedPrioritiesWrapTheSceneGraph) {
    auto n = child(scene, 0);
    listen(n, "graph", false, false);
    auto first = EventListenerTouchOneByOne::create();
    first->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("fixed-1");
        return false;
    };
    auto last = EventListenerTouchOneByOne::create();
    last->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("fixed+1");
        return false;
    };
    // Added in reverse on purpose: the priority decides, not the order of registration. Negative
    // ones come before the node-bound listeners and positive ones after.
    events()->addEventListenerWithFixedPriority(last, 1);
    events()->addEventListenerWithFixedPriority(first, -1);
    events()->dispatchTouchBegan(0, Vec2());
    EXPECT_EQ(log, (std::vector<std::string>{"fixed-1", "graph.began", "fixed+1"}));
    // No node is tied to these two, so they are taken out by hand before the fixture and its log
    // go away.
    events()->removeEventListener(first);
    events()->removeEventListener(last);
}

TEST_F(EventTest, RemovedNodeListenerGetsNoEndAndCancelGoesToClaimers) {
    auto n = child(scene, 0);
    auto other = child(scene, 1);
    listen(n, "n", true, false);
    listen(other, "o", true, false);
    events()->dispatchTouchBegan(0, Vec2());
    // The node leaves in the middle of a touch it has claimed, so its claim must lapse: the cancel
    // reaches only the other claimer.
    n->removeFromParent();
    events()->dispatchTouchCancelled(0, Vec2());
    EXPECT_EQ(log, (std::vector<std::string>{"o.began", "n.began", "o.cancelled"}));
}

TEST_F(EventTest, ListenerRemovingItselfDuringDispatchIsSafe) {
    auto a = child(scene, 1), b = child(scene, 0);
    auto la = EventListenerTouchOneByOne::create();
    la->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("a");
        // The callback removes its own node and also the node whose listener is next in line, so
        // the running dispatch has to notice both removals.
        a->removeFromParent();
        b->removeFromParent();
        // The touch is not claimed here, so the silence of b comes from its removal and not from
        // swallowing.
        return false;
    };
    events()->addEventListenerWithSceneGraphPriority(la, a);
    listen(b, "b", true, true);
    events()->dispatchTouchBegan(0, Vec2());
    events()->dispatchTouchEnded(0, Vec2());
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST_F(EventTest, BackKeyReachesKeyboardListenersOfRunningNodes) {
    auto n = child(scene, 0);
    std::vector<int> keys;
    auto k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](KeyCode code, Event*) { keys.push_back(static_cast<int>(code)); };
    events()->addEventListenerWithSceneGraphPriority(k, n);
    events()->dispatchKey(KeyCode::Back, true);
    events()->dispatchKey(KeyCode::Back, false);
    // Only the release is logged, since the listener has no handler for the press. Back is
    // expected to have the value 6.
    EXPECT_EQ(keys, (std::vector<int>{6}));
    // Once another scene is on top, n no longer runs, and the second release must leave the count
    // at 1.
    director->pushScene(Scene::create());
    events()->dispatchKey(KeyCode::Back, false);
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(EventTest, TouchLocationsAreTracked) {
    auto n = child(scene, 0);
    Vec2 start, prev, now;
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    l->onTouchMoved = [&](Touch* t, Event*) {
        start = t->getStartLocation();
        prev = t->getPreviousLocation();
        now = t->getLocation();
    };
    events()->addEventListenerWithSceneGraphPriority(l, n);
    events()->dispatchTouchBegan(0, Vec2(1, 2));
    events()->dispatchTouchMoved(0, Vec2(3, 4));
    // A second move is needed to tell the locations apart: after one move the previous location
    // would equal the start.
    events()->dispatchTouchMoved(0, Vec2(5, 6));
    EXPECT_EQ(start, Vec2(1, 2));
    EXPECT_EQ(prev, Vec2(3, 4));
    EXPECT_EQ(now, Vec2(5, 6));
}

}  // namespace
