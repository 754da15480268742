// Terrain benchmarks, each beside its baseline in this binary.
//
// Patch refresh: Heightmap::RecomputePatches over a whole 4097 x 4097 map (levels 8) of rough
// heights. Baseline: a plain loop that sums every sample once per level, eight passes over the
// same 33.5 MB. Target: at most 1.5 times the baseline.
//
// Level choice: TerrainQuadTree::UpdateLOD and BalanceAll on a 4097 x 4097 terrain (87,381
// nodes) with four neighbour terrains, over a recorded flight of 64 camera positions.
// Baseline: a flat pass over every node that tests its distance against its projected error.
// Target: at most 0.2 times the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fuzz/terrain_data_startup.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"

namespace {

constexpr int32_t Resolution = 4097;

void FillRough(Heightmap& map)
{
    map.SetResolution(Resolution);
    map.SetSize(Vector3f(4096.0f, 600.0f, 4096.0f));
    std::vector<float> values(size_t(Resolution) * Resolution);
    std::mt19937 random(77);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    for (int32_t z = 0; z < Resolution; ++z)
        for (int32_t x = 0; x < Resolution; ++x)
            values[size_t(z) * Resolution + x] =
                0.5f + 0.25f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f) + noise(random);
    map.SetHeights(0, 0, Resolution, Resolution, values.data(), false);
}

Heightmap& RoughMap()
{
    static Heightmap* map = [] {
        auto* made = new Heightmap(nullptr);
        FillRough(*made);
        return made;
    }();
    return *map;
}

void PatchRefresh(benchmark::State& state)
{
    Heightmap& map = RoughMap();
    for (auto _ : state)
        map.RecomputePatches(0, 0, Resolution, Resolution, false);
    benchmark::DoNotOptimize(map.PatchErrors()[0]);
}
BENCHMARK(PatchRefresh)->Unit(benchmark::kMillisecond);

void PatchRefreshBaseline(benchmark::State& state)
{
    const Heightmap& map = RoughMap();
    const int16_t* samples = map.Samples().Data();
    const size_t count = map.Samples().Size();
    for (auto _ : state) {
        int64_t total = 0;
        for (int32_t level = 1; level <= map.GetLevels(); ++level)
            for (size_t i = 0; i < count; ++i)
                total += samples[i];
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(PatchRefreshBaseline)->Unit(benchmark::kMillisecond);

// ---- level choice

struct Terrains {
    std::vector<TerrainData*> data;
    std::vector<TerrainQuadTree*> trees;  // centre, then left, top, right, bottom
    std::vector<Vector3f> flight;

    Terrains()
    {
        TerrainDataStartup::StartOnce();
        const Vector3f offsets[5] = {{0, 0, 0}, {-4096, 0, 0}, {0, 0, 4096}, {4096, 0, 0}, {0, 0, -4096}};
        for (const Vector3f& offset : offsets) {
            TerrainData* asset = TerrainDataStartup::NewAsset();
            FillRough(asset->heightmap);
            data.push_back(asset);
            trees.push_back(new TerrainQuadTree(ObjectRef{asset->GetInstanceId()}, offset));
        }
        trees[0]->SetNeighbors(trees[1], trees[2], trees[3], trees[4]);
        trees[1]->SetNeighbors(nullptr, nullptr, trees[0], nullptr);
        trees[2]->SetNeighbors(nullptr, nullptr, nullptr, trees[0]);
        trees[3]->SetNeighbors(trees[0], nullptr, nullptr, nullptr);
        trees[4]->SetNeighbors(nullptr, trees[0], nullptr, nullptr);
        for (int i = 0; i < 64; ++i) {
            float t = float(i) / 64.0f;
            flight.push_back(Vector3f(200.0f + 3600.0f * t, 350.0f + 100.0f * std::sin(t * 6.0f), 2048.0f + 1500.0f * std::cos(t * 3.0f)));
        }
    }
};

Terrains& Flight()
{
    static Terrains* terrains = new Terrains;
    return *terrains;
}

constexpr float PixelError = 5.0f;
constexpr float FieldOfView = 60.0f;
constexpr float PixelHeight = 1080.0f;

void LevelChoice(benchmark::State& state)
{
    Terrains& terrains = Flight();
    for (auto _ : state) {
        for (const Vector3f& camera : terrains.flight) {
            const TerrainLodView view{camera, FieldOfView, PixelHeight};
            for (TerrainQuadTree* tree : terrains.trees)
                tree->UpdateLOD(view, 0, PixelError, 1000.0f);
            for (TerrainQuadTree* tree : terrains.trees)
                tree->BalanceAll();
        }
        benchmark::DoNotOptimize(terrains.trees[0]->Nodes().back().state);
    }
}
BENCHMARK(LevelChoice)->Unit(benchmark::kMillisecond);

void LevelChoiceBaseline(benchmark::State& state)
{
    Terrains& terrains = Flight();
    const float lodScale = PixelHeight / (2.0f * PixelError * std::tan(FieldOfView * 0.5f * 0.017453292f));
    for (auto _ : state) {
        int64_t near = 0;
        for (const Vector3f& camera : terrains.flight) {
            for (TerrainQuadTree* tree : terrains.trees) {
                for (const TerrainQuadTreeNode& node : tree->Nodes()) {
                    float d2 = 0.0f;
                    const float p[3] = {camera.x - node.bounds.center.x, camera.y - node.bounds.center.y,
                                        camera.z - node.bounds.center.z};
                    const float e[3] = {node.bounds.extents.x, node.bounds.extents.y, node.bounds.extents.z};
                    for (int axis = 0; axis < 3; ++axis) {
                        const float outside = std::fabs(p[axis]) - e[axis];
                        d2 += outside > 0.0f ? outside * outside : 0.0f;
                    }
                    const float projected = lodScale * node.error;
                    near += d2 <= projected * projected ? 1 : 0;
                }
            }
        }
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(LevelChoiceBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

