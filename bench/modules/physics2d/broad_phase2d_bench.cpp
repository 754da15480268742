// Broad phase: one pair update of unit boxes scattered over a 100 × 100 area, each drifting
// at most 1 unit per second and reflected at the area's edges. One update moves every proxy
// by its displacement over 1/60 s (BroadPhase2D::MoveProxy) and runs BroadPhase2D::FindPairs
// into a counting receiver. Baseline in the same binary: a brute-force test of every pair of
// the same boxes after the same move, over one contiguous array. Target: the tree at most
// 0.1 times the brute force at 1,000 boxes; 100 and 10,000 show the scaling.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "modules/physics2d/engine/broad_phase2d.h"

namespace {

constexpr float AreaSize = 100.0f;
constexpr float StepTime = 1.0f / 60.0f;

struct Scene {
    std::vector<Vector2f> centres;
    std::vector<Vector2f> velocities;

    explicit Scene(int32_t count)
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> position(0.5f, AreaSize - 0.5f);
        std::uniform_real_distribution<float> direction(-1.0f, 1.0f);
        for (int32_t i = 0; i < count; ++i) {
            centres.push_back({position(random), position(random)});
            Vector2f v{direction(random), direction(random)};
            const float length = Length2D(v);
            if (length > 1.0f)
                v = (1.0f / length) * v;
            velocities.push_back(v);
        }
    }

    // Moves every box by its displacement, reflecting at the edges; answers the displacements.
    void Advance(std::vector<Vector2f>& displacements)
    {
        displacements.resize(centres.size());
        for (size_t i = 0; i < centres.size(); ++i) {
            Vector2f next = centres[i] + StepTime * velocities[i];
            if (next.x < 0.5f || next.x > AreaSize - 0.5f)
                velocities[i].x = -velocities[i].x;
            if (next.y < 0.5f || next.y > AreaSize - 0.5f)
                velocities[i].y = -velocities[i].y;
            next = centres[i] + StepTime * velocities[i];
            displacements[i] = next - centres[i];
            centres[i] = next;
        }
    }
};

AABB2D UnitBox(const Vector2f& centre) { return {{centre.x - 0.5f, centre.y - 0.5f}, {centre.x + 0.5f, centre.y + 0.5f}}; }

std::vector<int32_t>& Tags(size_t count)
{
    static std::vector<int32_t> tags;
    if (tags.size() < count) {
        tags.resize(count);
        for (size_t i = 0; i < count; ++i)
            tags[i] = static_cast<int32_t>(i);
    }
    return tags;
}

std::set<std::pair<int32_t, int32_t>> BruteForcePairs(const std::vector<Vector2f>& centres)
{
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = i + 1; j < centres.size(); ++j)
            if (Overlaps(UnitBox(centres[i]), UnitBox(centres[j])))
                pairs.emplace(static_cast<int32_t>(i), static_cast<int32_t>(j));
    return pairs;
}

// Every box of the scene as a proxy tagged with its index; answers the proxy ids.
std::vector<int32_t> InsertScene(BroadPhase2D& broadPhase, const Scene& scene)
{
    const size_t count = scene.centres.size();
    std::vector<int32_t>& tags = Tags(count);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(broadPhase.AddProxy(UnitBox(scene.centres[i]), &tags[i]));
    return ids;
}

// The first update after insertion, while every proxy is still marked moved: the tree's
// pairs, filtered to tight-box overlaps, must be the brute-force pairs.
void CheckFirstUpdate(int32_t count)
{
    Scene scene(count);
    BroadPhase2D broadPhase;
    InsertScene(broadPhase, scene);
    std::set<std::pair<int32_t, int32_t>> tight;
    broadPhase.FindPairs([&](void* a, void* b) {
        const int32_t i = *static_cast<int32_t*>(a);
        const int32_t j = *static_cast<int32_t*>(b);
        if (Overlaps(UnitBox(scene.centres[i]), UnitBox(scene.centres[j])))
            tight.emplace(std::min(i, j), std::max(i, j));
    });
    if (tight != BruteForcePairs(scene.centres)) {
        std::fprintf(stderr, "broad-phase pairs differ from the brute force at %d boxes\n", count);
        std::abort();
    }
}

void BM_BroadPhaseUpdate(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    CheckFirstUpdate(count);
    Scene scene(count);
    BroadPhase2D broadPhase;
    const std::vector<int32_t> ids = InsertScene(broadPhase, scene);
    broadPhase.FindPairs([](void*, void*) {});
    std::vector<Vector2f> displacements;
    int64_t pairs = 0;
    for (auto _ : state) {
        scene.Advance(displacements);
        for (int32_t i = 0; i < count; ++i)
            broadPhase.MoveProxy(ids[i], UnitBox(scene.centres[i]), displacements[i]);
        broadPhase.FindPairs([&](void*, void*) { ++pairs; });
    }
    benchmark::DoNotOptimize(pairs);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BroadPhaseUpdate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Baseline_BruteForcePairs(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    Scene scene(count);
    std::vector<AABB2D> boxes(static_cast<size_t>(count));
    std::vector<Vector2f> displacements;
    int64_t pairs = 0;
    for (auto _ : state) {
        scene.Advance(displacements);
        for (int32_t i = 0; i < count; ++i)
            boxes[i] = UnitBox(scene.centres[i]);
        for (int32_t i = 0; i < count; ++i)
            for (int32_t j = i + 1; j < count; ++j)
                pairs += Overlaps(boxes[i], boxes[j]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(pairs);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Baseline_BruteForcePairs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
