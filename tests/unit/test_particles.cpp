/*
 * Steps each particle a second time with the motion formula written out in the test, and demands
 * exactly the floats the particle system produced. For each mix of pulls, a burst is filled by one
 * update and then followed for 30 steps, each compared with a copy of the state before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/ParticleSystem.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using ParticleTest = testing_support::EngineTest;

// Each step moves a particle by its acceleration (radial and tangential
// pulls along and across its direction from the emitter, plus the gravity),
// bit for bit as the formula gives it, whichever pulls are zero and whatever
// the sign of a zero gravity component.
TEST_F(ParticleTest, StepsFollowTheAccelerationFormulaExactly) {
    struct Case {
        const char* name;
        Vec2 gravity;
        float radial, tangential;
    };
    // Adding a zero can change only the sign of another zero: -0 + 0 is 0, but -0 + -0 stays -0.
    // The rows with -0 catch a shortcut that skips a zero term and loses that.
    const Case cases[] = {
        {"gravity alone", Vec2(0, -260), 0, 0},
        {"gravity alone, -0 across", Vec2(-0.0f, -260), 0, 0},
        {"gravity alone, -0 down", Vec2(3, -0.0f), 0, 0},
        {"no pull at all", Vec2(), 0, 0},
        {"radial and tangential pulls", Vec2(0, -260), 40, -25},
    };
    const float dt = 1.0f / 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto burst = ParticleSystem::createWithTotalParticles(40);
        ASSERT_TRUE(burst);
        burst->setDuration(1);
        // In one step of 1/60 s about 666 births fall due, far more than the 40 places, so the
        // first update fills the system.
        burst->setEmissionRate(40000);
        // The 31 updates take about 0.52 s, so no particle dies and index i means the same
        // particle before and after a step.
        burst->setLife(2);
        burst->setSpeed(200);
        burst->setAngleVar(360);
        burst->setGravity(c.gravity);
        burst->setRadialAccel(c.radial);
        burst->setTangentialAccel(c.tangential);
        scene->addChild(burst);
        burst->update(dt);  // every particle born
        ASSERT_EQ(burst->getParticleCount(), 40);
        for (int step = 0; step < 30; ++step) {
            // This must be a copy, because update changes the live particles that the reference
            // below reads.
            std::vector<ParticleSystem::Particle> before = burst->particles();
            burst->update(dt);
            const auto& after = burst->particles();
            for (int i = 0; i < burst->getParticleCount(); ++i) {
                const auto& p = before[static_cast<size_t>(i)];
                Vec2 radial;
                // A particle exactly at the emitter has no direction, so both its pulls are zero.
                if (p.pos.x != 0 || p.pos.y != 0) radial = p.pos.normalized();
                const Vec2 tangential(-radial.y, radial.x);
                // The order of the terms matters: float sums depend on it, and the comparison
                // allows no rounding difference.
                const Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + c.gravity;
                const Vec2 dir = p.dir + accel * dt;
                // The position moves with the new velocity, not the old one.
                const Vec2 pos = p.pos + dir * dt;
                const auto& q = after[static_cast<size_t>(i)];
                // Equality treats 0 and -0 as the same, so the sign needs a check of its own.
                ASSERT_EQ(std::signbit(q.dir.x), std::signbit(dir.x)) << "step " << step << " particle " << i;
                ASSERT_EQ(q.dir.x, dir.x) << "step " << step << " particle " << i;
                ASSERT_EQ(q.dir.y, dir.y) << "step " << step << " particle " << i;
                ASSERT_EQ(q.pos.x, pos.x) << "step " << step << " particle " << i;
                ASSERT_EQ(q.pos.y, pos.y) << "step " << step << " particle " << i;
            }
        }
        burst->removeFromParent();
    }
}

}  // namespace
