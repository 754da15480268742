// World memory: the heap bytes per body of a world. The figure is the growth of
// MemoryManager::TotalUsed while 1,000 dynamic bodies with one box part each are added to a
// fresh world, divided by 1,000 (counter "bytes_per_body"). Baseline in the same binary: the
// bytes those records need by sizeof: one body, one part, one polygon shape, one proxy and
// two tree nodes per body (counter "record_bytes_per_body"). Target: at most 1.5 times.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/main_thread_memory.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/world2d.h"

namespace {

constexpr int32_t BodyCount = 1000;

void AddBoxBodies(World2D& world)
{
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    PartDefinition2D part;
    part.shape = &box;
    part.density = 1.0f;
    for (int32_t i = 0; i < BodyCount; ++i) {
        BodyDefinition2D setup;
        setup.type = BodyKind2D::Dynamic;
        setup.position = {static_cast<float>(i % 40) * 2.0f, static_cast<float>(i / 40) * 2.0f};
        world.AddBody(setup)->AttachPart(part, true);
    }
}

void BM_WorldBytesPerBody(benchmark::State& state)
{
    EnsureMainThreadMemory();
    double bytesPerBody = 0.0;
    for (auto _ : state) {
        World2D* world = NewLabelled<World2D>(LabelPhysics2D, Vector2f{0.0f, -10.0f});
        const uint64_t before = MemoryManager::Get().TotalUsed();
        AddBoxBodies(*world);
        const uint64_t after = MemoryManager::Get().TotalUsed();
        bytesPerBody = static_cast<double>(after - before) / BodyCount;
        DeleteLabelled(world, LabelPhysics2D);
    }
    state.counters["bytes_per_body"] = bytesPerBody;
}
BENCHMARK(BM_WorldBytesPerBody)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Baseline_RecordBytesPerBody(benchmark::State& state)
{
    const double recordBytes = static_cast<double>(sizeof(Body2D) + sizeof(BodyPart2D) + sizeof(PolygonShape2D) +
                                                   sizeof(PartProxy2D) + 2 * sizeof(BoxTreeNode2D));
    for (auto _ : state)
        benchmark::DoNotOptimize(recordBytes);
    state.counters["record_bytes_per_body"] = recordBytes;
}
BENCHMARK(BM_Baseline_RecordBytesPerBody);

}  // namespace
