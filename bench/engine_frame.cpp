// One frame of a scene with many nodes, each running an action: the cost of
// the scheduler, the action manager and the scene graph without drawing.
#include <benchmark/benchmark.h>

#include "engine/action/Actions.h"
#include "engine/base/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

using namespace engine;

static void BM_FrameWithActions(benchmark::State& state) {
    Director::destroyInstance();
    Clock::reset();
    Director* d = Director::getInstance();
    auto scene = Scene::create();
    d->runWithScene(scene);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto n = Node::create();
        n->setPosition(static_cast<float>(i % 750), static_cast<float>(i % 1334));
        scene->addChild(n, i % 7);
        // A mix of what the game runs: moves, fades and a rotation that loop for ever.
        RefPtr<ActionInterval> step;
        switch (i % 3) {
            case 0:
                step =
                    Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(-10, 0)));
                break;
            case 1:
                step = Sequence::create(FadeTo::create(0.5f, 64), FadeTo::create(0.5f, 255));
                break;
            default:
                step = RotateBy::create(1.0f, 360);
                break;
        }
        n->runAction(RepeatForever::create(step));
    }
    d->stepFrame(1.0 / 60);
    for (auto _ : state) d->stepFrame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * count);
    scene.reset();
    Director::destroyInstance();
}
BENCHMARK(BM_FrameWithActions)->Arg(1000)->Unit(benchmark::kMicrosecond);
