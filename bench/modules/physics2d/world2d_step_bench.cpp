// World step: World2D::Step (1/60, 8, 3) on a pyramid of 20 rows (210 unit boxes) on a static
// ground box, auto-sleep off so the pyramid stays awake, settled by 120 steps before the timed
// steps. Baseline in the same binary: the same pyramid, settled the same way, stepped with
// (1/60, 1, 1). Target: at most 3 times the baseline; the difference divided by the seven
// extra velocity and two extra position iterations is the cost of one iteration.
//
// Settled memory: the growth of MemoryManager::TotalUsed from the empty world to the settled
// pyramid, contacts included, per box (counter "bytes_per_body"). Baseline in the same
// binary: the bytes the live records need by sizeof: bodies, parts, shapes, proxies, tree
// nodes in use and contacts (counter "record_bytes_per_body"). Target: at most 2 times.

#include <benchmark/benchmark.h>

#include "bench/main_thread_memory.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/world2d.h"

namespace {

constexpr int32_t PyramidRows = 20;
constexpr int32_t SettleSteps = 120;
constexpr int32_t TimedSteps = 30;
constexpr float StepDt = 1.0f / 60.0f;

// Answers the number of boxes.
int32_t BuildPyramid(World2D& world)
{
    PolygonShape2D groundShape;
    groundShape.SetBox(40.0f, 0.5f);
    PartDefinition2D groundPart;
    groundPart.shape = &groundShape;
    groundPart.friction = 0.6f;
    BodyDefinition2D groundSetup;
    groundSetup.position = {0.0f, -0.5f};
    world.AddBody(groundSetup)->AttachPart(groundPart, false);

    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    PartDefinition2D part;
    part.shape = &box;
    part.density = 1.0f;
    part.friction = 0.6f;
    int32_t count = 0;
    for (int32_t row = 0; row < PyramidRows; ++row) {
        const int32_t inRow = PyramidRows - row;
        for (int32_t i = 0; i < inRow; ++i) {
            BodyDefinition2D setup;
            setup.type = BodyKind2D::Dynamic;
            setup.mayRest = false;
            setup.position = {(static_cast<float>(i) - 0.5f * static_cast<float>(inRow - 1)) * 1.05f,
                             0.52f + static_cast<float>(row) * 1.02f};
            world.AddBody(setup)->AttachPart(part, true);
            ++count;
        }
    }
    return count;
}

void Settle(World2D& world)
{
    for (int32_t i = 0; i < SettleSteps; ++i)
        world.Step(StepDt, 8, 3);
}

void StepPyramid(benchmark::State& state, int32_t velocityIterations, int32_t positionIterations)
{
    EnsureMainThreadMemory();
    World2D* world = NewLabelled<World2D>(LabelPhysics2D, Vector2f{0.0f, -9.81f});
    BuildPyramid(*world);
    Settle(*world);
    for (auto _ : state) {
        for (int32_t i = 0; i < TimedSteps; ++i)
            world->Step(StepDt, velocityIterations, positionIterations);
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(TimedSteps) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
    DeleteLabelled(world, LabelPhysics2D);
}

void BM_PyramidStep(benchmark::State& state)
{
    StepPyramid(state, 8, 3);
}
BENCHMARK(BM_PyramidStep)->Unit(benchmark::kMillisecond);

void BM_Baseline_PyramidStepOneIteration(benchmark::State& state)
{
    StepPyramid(state, 1, 1);
}
BENCHMARK(BM_Baseline_PyramidStepOneIteration)->Unit(benchmark::kMillisecond);

void BM_SettledPyramidBytesPerBody(benchmark::State& state)
{
    EnsureMainThreadMemory();
    double bytesPerBody = 0.0;
    double recordBytesPerBody = 0.0;
    for (auto _ : state) {
        World2D* world = NewLabelled<World2D>(LabelPhysics2D, Vector2f{0.0f, -9.81f});
        const uint64_t before = MemoryManager::Get().TotalUsed();
        const int32_t boxes = BuildPyramid(*world);
        Settle(*world);
        const uint64_t after = MemoryManager::Get().TotalUsed();
        bytesPerBody = static_cast<double>(after - before) / boxes;

        const int32_t bodies = world->bodyCount;
        const double records = static_cast<double>(bodies) * static_cast<double>(sizeof(Body2D) + sizeof(BodyPart2D) +
                                                                                   sizeof(PolygonShape2D) + sizeof(PartProxy2D)) +
                               static_cast<double>(world->collisionManager.broadPhase.Tree().NodeCount()) *
                                   static_cast<double>(sizeof(BoxTreeNode2D)) +
                               static_cast<double>(world->collisionManager.contactCount) * static_cast<double>(sizeof(Contact2D));
        recordBytesPerBody = records / boxes;
        DeleteLabelled(world, LabelPhysics2D);
    }
    state.counters["bytes_per_body"] = bytesPerBody;
    state.counters["record_bytes_per_body"] = recordBytesPerBody;
}
BENCHMARK(BM_SettledPyramidBytesPerBody)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
