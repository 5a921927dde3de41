/*
 * Runs real physics worlds through director frames and checks what game code sees: resting places,
 * contact reports, masks and groups, time scaling, and changes made from inside contact callbacks.
 * The fixture swaps in a physics scene with gravity 100 downwards and one layer that holds the
 * nodes, to which contact listeners are bound. Most tests drop a ball on the static ground, step
 * some frames and read positions back from the nodes, so the link from body to node is tested
 * along with the simulation. The last tests feed in numbers that must be refused without stopping
 * the world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/physics/Physics.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class PhysicsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the lines below need its director.
        EngineTest::SetUp();
        world = Scene::createWithPhysics();
        director->replaceScene(world);
        physics = world->getPhysicsWorld();
        physics->setGravity(Vec2(0, -100));
        layer = Node::create();
        world->addChild(layer);
    }
    void TearDown() override {
        // The scene references are released before the base tear-down, so nothing here keeps the
        // world alive past it.
        layer.reset();
        world.reset();
        EngineTest::TearDown();
    }
    // A static slab from x = -125 to 875 and y = 0 to 100. Its node carries tag 0, by which a
    // contact callback can tell it from the balls.
    RefPtr<Node> ground() {
        auto n = Node::create();
        auto b = PhysicsBody::createBox(Size(1000, 100));
        b->setDynamic(false);
        b->setTag(0);
        n->setTag(0);
        n->setPhysicsBody(b);
        n->setPosition(375, 50);  // top at y = 100
        layer->addChild(n);
        return n;
    }
    RefPtr<Node> ball(Vec2 at, float radius = 10) {
        auto n = Node::create();
        // The material is density 1, restitution 0 and friction 0.5: with no bounce, a ball
        // settles at ground height plus radius.
        auto b = PhysicsBody::createCircle(radius, PhysicsMaterial(1, 0, 0.5f));
        n->setPhysicsBody(b);
        n->setPosition(at);
        layer->addChild(n);
        return n;
    }
    // Binding to the layer makes the listener live while the layer is in the running scene.
    int listenContacts(std::function<bool(PhysicsContact&)> fn) {
        auto l = EventListenerPhysicsContact::create();
        l->onContactBegin = std::move(fn);
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, layer);
        return 0;
    }
    RefPtr<Scene> world;
    // Borrowed from the scene in world, so it must not be used once that reference is released.
    PhysicsWorld* physics = nullptr;
    RefPtr<Node> layer;
};

TEST_F(PhysicsTest, FallingBodyRestsOnStaticGroundAndItsNodeFollows) {
    ground();
    auto b = ball(Vec2(100, 300));
    // Falling 190 units under gravity 100 takes about 1.95 s; three seconds leave the rest for
    // settling.
    frames(180);
    EXPECT_NEAR(b->getPositionY(), 110, 1.0);  // radius 10 above the top of the ground
    EXPECT_NEAR(b->getPositionX(), 100, 0.5);
}

TEST_F(PhysicsTest, MasksDecideContactAndCollision) {
    struct Case {
        const char* name;
        uint32_t ballCategory, ballCollision, ballTest, groundTest;
        bool contact, collide;
    };
    // A contact is reported when either body's test mask shares a bit with the other's category.
    // In the last row 2 & 1 is 0 and the ball tests for nothing, so it stays silent, yet the pair
    // still collides.
    const Case cases[] = {
        {"defaults collide silently", ~0u, ~0u, 0, 0, false, true},
        {"ball tests the ground", ~0u, ~0u, 1, 0, true, true},
        {"ground tests the ball (either side counts)", ~0u, ~0u, 0, 1, true, true},
        {"collision mask 0 passes through but reports", ~0u, 0, 1, 1, true, false},
        {"category outside the ground's test mask", 2u, ~0u, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = ground();
        g->getPhysicsBody()->setContactTestBitmask(c.groundTest);
        auto b = ball(Vec2(100, 200));
        auto* body = b->getPhysicsBody();
        body->setCategoryBitmask(c.ballCategory);
        body->setCollisionBitmask(c.ballCollision);
        body->setContactTestBitmask(c.ballTest);
        int contacts = 0;
        auto l = EventListenerPhysicsContact::create();
        l->onContactBegin = [&](PhysicsContact&) {
            ++contacts;
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, layer);
        // In two seconds a colliding ball comes to rest near 110, while one that passes through
        // has fallen 200 units to about 0, so 100 separates the two cleanly.
        frames(120);
        // A begin is reported once for a pair that stays in touch, not on every step.
        EXPECT_EQ(contacts, c.contact ? 1 : 0);
        EXPECT_EQ(b->getPositionY() > 100, c.collide) << "y " << b->getPositionY();
        // The listener refers to this round's counter, so it must go before the next round starts;
        // the nodes go too, so each case meets only its own pair.
        director->getEventDispatcher()->removeEventListener(l);
        b->removeFromParent();
        g->removeFromParent();
    }
}

// Contact listeners hear a contact in dispatch order (fixed negative
// priorities, then bound ones top-most drawn first, then fixed positive),
// with touch listeners bound among them; a listener that is not live hears
// nothing.
TEST_F(PhysicsTest, ContactListenersHearAContactInDispatchOrder) {
    ground();
    auto b = ball(Vec2(100, 200));
    b->getPhysicsBody()->setContactTestBitmask(1);
    std::vector<std::string> heard;
    auto* events = director->getEventDispatcher();
    auto contact = [&](const char* name) {
        auto l = EventListenerPhysicsContact::create();
        l->onContactBegin = [&heard, name](PhysicsContact&) {
            heard.push_back(name);
            return true;
        };
        return l;
    };
    std::vector<RefPtr<Node>> nodes;
    auto bound = [&](int z, const char* name, bool withTouch) {
        auto n = Node::create();
        layer->addChild(n, z);
        nodes.push_back(n);
        // The touch listener has no callbacks; it only takes a place among the contact listeners
        // bound to the nodes.
        if (withTouch)
            events->addEventListenerWithSceneGraphPriority(EventListenerTouchOneByOne::create(), n);
        events->addEventListenerWithSceneGraphPriority(contact(name), n);
        return n;
    };
    // Bound in the order 1, 3, 5, 2, so neither the order of registration nor its reverse matches
    // the expected z3, z2, z1.
    bound(1, "z1", true);
    bound(3, "z3", false);
    auto hidden = bound(5, "hidden", true);
    // At z 5 this listener would be the first of the bound ones to hear the contact if hiding its
    // node did not silence it.
    hidden->setVisible(false);
    bound(2, "z2", true);
    events->addEventListenerWithFixedPriority(contact("after"), 4);
    events->addEventListenerWithFixedPriority(contact("before"), -4);
    frames(120);
    EXPECT_EQ(heard, (std::vector<std::string>{"before", "z3", "z2", "z1", "after"}));
    // The fixed listeners are tied to no node and write to the local vector by reference, so they
    // must be gone before it is.
    events->removeAllEventListeners();
}

TEST_F(PhysicsTest, GroupsOverrideMasks) {
    for (int group : {3, -3}) {
        SCOPED_TRACE(group);
        auto g = ground();
        auto b = ball(Vec2(100, 200));
        b->getPhysicsBody()->setCollisionBitmask(0);  // masks alone say: pass through
        g->getPhysicsBody()->setGroup(group);
        b->getPhysicsBody()->setGroup(group);
        frames(120);
        // A shared positive group forces the collision although the mask forbids it, so the ball
        // rests near 110. A shared negative group lets it fall through to about 0.
        EXPECT_EQ(b->getPositionY() > 100, group > 0);
        b->removeFromParent();
        g->removeFromParent();
    }
}

TEST_F(PhysicsTest, ResultsDoNotDependOnTheFrameRate) {
    auto run = [&](double dt, int count) {
        auto b = ball(Vec2(0, 1000));
        b->getPhysicsBody()->setVelocity(Vec2(30, 50));
        for (int i = 0; i < count; ++i) director->stepFrame(dt);
        Vec2 p = b->getPosition();
        // The ball is removed so that the next run starts from the same empty world.
        b->removeFromParent();
        return p;
    };
    // Both runs cover two seconds and should end near (60, 900): 30 * 2 across, and 1000 + 50 * 2
    // - 200 up. They agree only if the simulation advances in steps that do not depend on the
    // frame length.
    Vec2 at60 = run(1.0 / 60, 120);
    Vec2 at30 = run(1.0 / 30, 60);
    EXPECT_NEAR(at60.x, at30.x, 1e-3);
    EXPECT_NEAR(at60.y, at30.y, 1e-3);
}

TEST_F(PhysicsTest, SpeedScalesSimulatedTimeAndZeroFreezes) {
    // Without gravity the path is a straight line, so the expected place is just velocity times
    // 12: -36.24 * 12 is -434.88 and -10.344 * 12 is -124.128.
    physics->setGravity(Vec2());
    auto b = ball(Vec2(0, 500));
    b->getPhysicsBody()->setVelocity(Vec2(-36.24f, -10.344f));
    physics->setSpeed(12);
    frames(60);  // one real second is twelve simulated ones
    EXPECT_NEAR(b->getPositionX(), -434.88, 0.5);
    EXPECT_NEAR(b->getPositionY(), 500 - 124.128, 0.5);
    physics->setSpeed(0);
    Vec2 frozen = b->getPosition();
    frames(60);
    // Compared exactly: at speed 0 not even a rounding drift is allowed.
    EXPECT_EQ(b->getPosition(), frozen);
    physics->setSpeed(12);
    frames(1);
    // The freeze must not cost the body its velocity: a single frame at speed 12 carries it on to
    // the left.
    EXPECT_LT(b->getPositionX(), frozen.x);
}

TEST_F(PhysicsTest, GravitySwitchVelocityLimitImpulseAndOffset) {
    auto floating = ball(Vec2(100, 500));
    floating->getPhysicsBody()->setGravityEnable(false);
    auto falling = ball(Vec2(200, 5000));
    falling->getPhysicsBody()->setVelocityLimit(151);
    // Ten seconds of free fall would reach a speed of 1000; the limit of 151 is met after about
    // 1.5 s and must hold from then on.
    frames(600);
    EXPECT_NEAR(floating->getPositionY(), 500, 1e-3);
    EXPECT_NEAR(falling->getPhysicsBody()->getVelocity().length(), 151, 0.5);

    auto kicked = ball(Vec2(300, 500));
    auto* body = kicked->getPhysicsBody();
    body->setGravityEnable(false);
    body->setMass(1.0f);
    // The impulse changes the velocity at once, without a step. With mass 1 the speed gained
    // equals the impulse, 96.6.
    body->applyImpulse(Vec2(0, 96.6f));
    EXPECT_NEAR(body->getVelocity().y, 96.6f, 1e-3);

    body->setPositionOffset(Vec2(-20, -30));
    // The body sits at the node's place plus the offset: (300 - 20, 500 - 30). No frame has run
    // since the ball was placed, so it is still at its start.
    EXPECT_TRUE(body->getPosition().fuzzyEquals(Vec2(280, 470)));
}

TEST_F(PhysicsTest, BodyRemovedInACallbackLeavesAfterTheStepAndReportsNoMore) {
    ground()->getPhysicsBody()->setContactTestBitmask(1);
    // Two coins fall side by side onto the ground; the first contact removes both.
    auto a = ball(Vec2(100, 150)), b = ball(Vec2(100.5f, 150));
    // Half a unit apart, the two balls overlap. With collision mask 0 they neither push each other
    // away nor stop on the ground, so both reach it together.
    a->getPhysicsBody()->setCollisionBitmask(0);
    b->getPhysicsBody()->setCollisionBitmask(0);
    int contacts = 0;
    listenContacts([&](PhysicsContact& c) {
        ++contacts;
        // Either shape of the pair may be the ground, so both are looked at, and tag 0 spares the
        // ground's node.
        for (Node* n : {c.getShapeA()->getBody()->getNode(), c.getShapeB()->getBody()->getNode()})
            if (n && n->getTag() != 0) n->removeFromParent();
        // One of the two has just been removed by the loop, so this also asks for a repeated
        // removal to do nothing.
        a->removeFromParent();
        b->removeFromParent();
        return true;
    });
    frames(60);
    // The other ball's contact was due in the same fall, but its body was already on the way out,
    // so it must go unreported.
    EXPECT_EQ(contacts, 1);
    EXPECT_EQ(a->getParent(), nullptr);
    // The removal is held back while the world is stepping; after the frames the body has really
    // left.
    EXPECT_EQ(a->getPhysicsBody()->getWorld(), nullptr);
    EXPECT_EQ(physics->getAllBodies().size(), 1u);  // the ground
}

// Nodes follow their bodies once a frame; a contact callback, which runs in
// the middle of a frame's sub-steps, still finds the pair's nodes where they
// stood after the previous sub-step, and a node taken out there keeps that
// place.
TEST_F(PhysicsTest, ContactCallbackSeesThePairWhereThePreviousSubStepLeftIt) {
    // With no gravity the speed stays constant, so one sub-step moves the ball exactly 50 * h.
    physics->setGravity(Vec2(0, 0));
    physics->setSpeed(12);  // 12 sub-steps a frame
    ground();
    auto b = ball(Vec2(100, 400));
    auto passer = ball(Vec2(600, 400));  // no contact: only its frame-end place matters
    const float h = physics->getSubStep();
    b->getPhysicsBody()->setVelocity(Vec2(0, -50));
    passer->getPhysicsBody()->setVelocity(Vec2(0, -7));
    b->getPhysicsBody()->setContactTestBitmask(1);
    Vec2 seen, body, atFrameStart;
    int contacts = 0;
    listenContacts([&](PhysicsContact& c) {
        Node* n = c.getShapeA()->getBody()->getNode();
        // The order of shapes in a contact is not assumed: if the first is not the ball's, the
        // second must be.
        if (n != b.get()) n = c.getShapeB()->getBody()->getNode();
        seen = n->getPosition();
        body = n->getPhysicsBody()->getPosition();
        ++contacts;
        n->removeFromParent();
        return true;
    });
    // The 290 units to the ground go by at 600 a second, about 29 frames, so 60 is ample; the loop
    // ends with the frame that reports the contact.
    for (int i = 0; i < 60 && contacts == 0; ++i) {
        // Overwritten before every frame, so after the loop it holds the start of the frame in
        // which the contact came.
        atFrameStart = b->getPosition();
        frames(1);
        // Between frames every moving node is at its body.
        EXPECT_EQ(passer->getPosition(), passer->getPhysicsBody()->getPosition());
    }
    ASSERT_EQ(contacts, 1);
    // One sub-step of travel behind its body, and not the frame's start.
    EXPECT_NEAR(seen.y, body.y + 50 * h, 1e-3);
    EXPECT_NE(seen.y, atFrameStart.y);
    // The node was taken out in the middle of the frame, so the update at the frame's end must
    // leave it where the callback saw it.
    EXPECT_EQ(b->getPosition(), seen);
}

TEST_F(PhysicsTest, ShapeAddedInsideACallbackJoinsAfterTheStep) {
    ground()->getPhysicsBody()->setContactTestBitmask(1);
    auto b = ball(Vec2(100, 150));
    bool added = false;
    listenContacts([&](PhysicsContact&) {
        // Added once only, because the callback may run again, for instance for the new shape's
        // own contact.
        if (!added) b->getPhysicsBody()->addShape(PhysicsShapeCircle::create(5, {}, Vec2(0, 20)));
        added = true;
        return true;
    });
    frames(60);
    ASSERT_TRUE(added);
    EXPECT_EQ(b->getPhysicsBody()->getShapes().size(), 2u);
    // The added circle is centred 20 above the ball's middle with radius 5, so its lowest point is
    // higher than the ball's and the resting height does not change.
    EXPECT_NEAR(b->getPositionY(), 110, 1.0);  // still resting on the ground
}

TEST_F(PhysicsTest, ShapeMassAndMoment) {
    auto circle = PhysicsShapeCircle::create(10, PhysicsMaterial(1, 0, 0));
    EXPECT_NEAR(circle->getArea(), 314.159f, 0.01f);
    // A solid disc's moment is mass * radius squared / 2; at density 1 the mass equals the area,
    // which gives about 15708.
    EXPECT_NEAR(circle->getMoment(), 314.159f * 100 / 2, 1);
    auto body = PhysicsBody::create();
    body->addShape(circle);
    EXPECT_NEAR(body->getMass(), 314.159f, 0.01f);
    // The body's mass follows its shape's density until setMass is called, so halving the density
    // halves the mass.
    circle->setDensity(0.5f);
    EXPECT_NEAR(body->getMass(), 157.08f, 0.01f);
    body->setMass(1);
    circle->setDensity(2);
    EXPECT_EQ(body->getMass(), 1);  // set by hand: stays
    // Shapes that enclose no area, a circle of radius 0 or a polygon of two points, come back as
    // null.
    EXPECT_EQ(PhysicsShapeCircle::create(0), nullptr);
    Vec2 two[2] = {{0, 0}, {1, 1}};
    EXPECT_EQ(PhysicsShapePolygon::create(two, 2), nullptr);
}

// Numbers the physics library would abort on are refused where shapes and
// bodies are made; the world then steps on with what was accepted.
TEST_F(PhysicsTest, OutsideNumbersAreRefusedAndTheWorldGoesOn) {
    // 1e39 is beyond the float range of about 3.4e38 and turns into infinity. 1e33 still fits a
    // float, but its square would not.
    const float huge = 1e33f, inf = static_cast<float>(1e39);
    const Vec2 square[] = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
    const Vec2 far[] = {{-5, -5}, {-5, huge}, {5, 5}, {5, -5}};
    // The point (2, 2) lies inside the triangle of the other three, which dents the outline; the
    // next outlines repeat a corner and lie on one line.
    const Vec2 dent[] = {{0, 0}, {0, 10}, {2, 2}, {10, 0}};
    const Vec2 twice[] = {{0, 0}, {0, 10}, {10, 10}, {10, 10}};
    const Vec2 line[] = {{0, 0}, {1, 1}, {2, 2}};
    // The arguments are density, restitution and friction, and each material has exactly one bad
    // value.
    const PhysicsMaterial slippery(0.1f, 0.5f, -1), bouncy(0.1f, -0.5f, 0.5f), nanDense(NAN, 0.5f, 0.5f);
    struct Case {
        const char* name;
        std::function<bool()> made;
    } cases[] = {
        {"circle radius", [&] { return PhysicsShapeCircle::create(inf) != nullptr; }},
        {"circle offset", [&] { return PhysicsShapeCircle::create(5, {}, Vec2(huge, 0)) != nullptr; }},
        {"circle friction", [&] { return PhysicsShapeCircle::create(5, slippery) != nullptr; }},
        {"box size", [&] { return PhysicsShapeBox::create(Size(huge, 5)) != nullptr; }},
        {"box elasticity", [&] { return PhysicsShapeBox::create(Size(5, 5), bouncy) != nullptr; }},
        {"box density", [&] { return PhysicsShapeBox::create(Size(5, 5), nanDense) != nullptr; }},
        {"polygon vertex", [&] { return PhysicsShapePolygon::create(far, 4) != nullptr; }},
        {"polygon not convex", [&] { return PhysicsShapePolygon::create(dent, 4) != nullptr; }},
        {"polygon repeated point", [&] { return PhysicsShapePolygon::create(twice, 4) != nullptr; }},
        {"polygon on a line", [&] { return PhysicsShapePolygon::create(line, 3) != nullptr; }},
        {"polygon offset",
         [&] { return PhysicsShapePolygon::create(square, 4, {}, Vec2(0, inf)) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.made());
    }
    // The control for the rows above: the same square without the infinite offset is accepted.
    EXPECT_NE(PhysicsShapePolygon::create(square, 4), nullptr);

    // Setters keep the last good value.
    RefPtr<Node> b = ball(Vec2(100, 300));
    PhysicsBody* body = b->getPhysicsBody();
    body->setMass(2);
    body->setMoment(50);
    // Zero and negative numbers are refused here as well as those that are not finite; mass and
    // moment must keep the 2 and 50 set before.
    for (float bad : {inf, -inf, NAN, -1.0f, 0.0f}) {
        body->setMass(bad);
        body->setMoment(bad);
    }
    body->setPositionOffset(Vec2(huge, 0));
    body->setPositionOffset(Vec2(0, NAN));
    EXPECT_FLOAT_EQ(body->getMass(), 2);
    EXPECT_FLOAT_EQ(body->getMoment(), 50);
    EXPECT_EQ(body->getPositionOffset(), Vec2());
    auto* shape = body->getShapes().front().get();
    // These three are not read back; the frames stepped below show that the world still runs after
    // them.
    shape->setFriction(-1);
    shape->setRestitution(NAN);
    shape->setDensity(inf);
    // A shape of huge density: its mass does not fit a float.
    auto dense = PhysicsBody::createBox(Size(1000, 1000), PhysicsMaterial(1e36f, 0, 0));
    // An area of 1e6 times a density of 1e36 makes 1e42, beyond a float, yet the body is still
    // made and joins the world.
    ASSERT_NE(dense, nullptr);
    auto n = Node::create();
    n->setPhysicsBody(dense);
    n->setPosition(300, 600);
    layer->addChild(n);
    frames(30);
    EXPECT_LT(b->getPositionY(), 300);  // still falling: the world stepped
}

}  // namespace
