#pragma once
// Finger helpers for scene tests: touches go through the director's event
// dispatcher exactly as the window would send them, between frames.

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "support/EngineFixture.h"

namespace scene_test {

class UiTest : public testing_support::EngineTest {
protected:
    engine::EventDispatcher* events() { return director->getEventDispatcher(); }
    void down(engine::Vec2 p) { events()->dispatchTouchBegan(0, p); }
    void move(engine::Vec2 p) { events()->dispatchTouchMoved(0, p); }
    void up(engine::Vec2 p) { events()->dispatchTouchEnded(0, p); }
    // Down, one frame, up.
    void tap(engine::Vec2 p) {
        down(p);
        frames(1);
        up(p);
    }
    // Down at `from`, one move per frame for `steps` frames, up at `to`.
    void drag(engine::Vec2 from, engine::Vec2 to, int steps, bool release = true) {
        down(from);
        for (int i = 1; i <= steps; ++i) {
            frames(1);
            move(engine::Vec2::lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
        }
        if (release) up(to);
    }
    // A plain node of the given size (a stand-in picture).
    static engine::RefPtr<engine::Node> box(float w, float h) {
        auto n = engine::Node::create();
        n->setContentSize({w, h});
        return n;
    }
};

// A full-screen listener that counts what reaches it.
struct CountingListener {
    engine::RefPtr<engine::Node> node;
    engine::RefPtr<engine::EventListenerTouchOneByOne> listener;
    int began = 0, ended = 0;

    // Adds a full-screen node to `parent` whose listener claims every touch.
    void attach(engine::Node* parent, bool swallow = false) {
        node = engine::Node::create();
        node->setContentSize(engine::Director::getInstance()->getVisibleSize());
        parent->addChild(node.get());
        listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++began;
            return true;
        };
        listener->onTouchEnded = [this](engine::Touch*, engine::Event*) { ++ended; };
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
            listener.get(), node.get());
    }
};

}  // namespace scene_test
