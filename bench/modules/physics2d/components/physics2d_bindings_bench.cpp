// The single-hit ray cast through the script binding against the native query it calls.
//
// Binding: 1,000,000 calls of the registered Engine.Core.Physics2D::Raycast entry (through its
// native-call boundary, on the fake script runtime), each hitting one of 100 box colliders and
// copying the hit into the script's record with its collider's wrapper looked up. Baseline:
// 1,000,000 calls of Physics2DQuery::CastRay with capacity 1 for the same rays. Target: at
// most 1.2 times.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/modules/physics2d/components/physics2d_components_bench_support.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_query.h"
#include "objects/object_destruction.h"
#include "platform/script_fake/script_fake_runtime.h"

namespace {

constexpr int32_t RayCount = 1000000;
constexpr int32_t TargetCount = 100;
constexpr float Inf = INFINITY;

using RaycastEntry = int32_t (*)(const Vector2f*, const Vector2f*, float, int32_t, float, float, QueryHit2D*);

// A row of boxes along y = 0, 2 units apart, each hit from straight above.
std::vector<Entity*> Targets()
{
    std::vector<Entity*> entities;
    for (int32_t index = 0; index < TargetCount; ++index)
        entities.push_back(MakeBenchEntity2D(2.0f * static_cast<float>(index), 0.0f, {"BoxCollider2D"}));
    Physics2DWorld::Get()->FixedStep();
    return entities;
}

Vector2f RayOrigin(int32_t index) { return Vector2f(2.0f * static_cast<float>(index % TargetCount), 5.0f); }

void Casts(benchmark::State& state, bool throughBinding)
{
    StartPhysics2DBench();
    Physics2DWorldHolder::ResetIfEmpty();
    static ScriptFakeRuntime fake;
    static const bool installed = [] {
        const bool done = fake.Install();
        Physics2DBindings::RegisterAll();
        return done;
    }();
    const auto entry = reinterpret_cast<RaycastEntry>(const_cast<void*>(fake.FindInternalCall("Engine.Core.Physics2D::Raycast")));
    if (!installed || entry == nullptr) {
        state.SkipWithError("the binding is not registered");
        return;
    }
    std::vector<Entity*> entities = Targets();
    const Vector2f down(0.0f, -1.0f);
    QueryFilter2D filter;
    int64_t hits = 0;
    for (auto _ : state) {
        for (int32_t index = 0; index < RayCount; ++index) {
            const Vector2f origin = RayOrigin(index);
            QueryHit2D hit;
            if (throughBinding)
                hits += entry(&origin, &down, 10.0f, -1, -Inf, Inf, &hit);
            else
                hits += Physics2DQuery::CastRay(origin, down, 10.0f, filter, false, &hit, 1);
            benchmark::DoNotOptimize(hit);
        }
    }
    state.counters["hits"] = static_cast<double>(hits);
    for (Entity* entity : entities)
        DestroyObjectChecked(entity, false);
}

void BM_BindingRaycasts(benchmark::State& state) { Casts(state, true); }
void BM_NativeRaycasts(benchmark::State& state) { Casts(state, false); }

}  // namespace

BENCHMARK(BM_BindingRaycasts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeRaycasts)->Unit(benchmark::kMillisecond);
