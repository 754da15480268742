// Crowd benchmarks over a mesh of 8 x 8 tiles of 8 x 8 unit quads (64 x 64 polygons), the
// floor of the path benchmark, with the main job queue at its default worker count.
//
// Crowd update: microseconds per agent per Crowd::Update of 500 agents (radius 0.4, starts
// and targets from a fixed seed, dt = 1/60) with obstacle avoidance, 300 updates after a
// warm-up of 60. Baseline: the same agents and targets in a second crowd whose update flags
// lack ObstacleAvoidance, so they move straight along their corridors. Target: the
// avoiding crowd at most 20 times the baseline.
//
// Neighbour grid: one ProximityGrid rebuild with the 500 agents' swept boxes, then one
// QueryItems per agent over its neighbour range (at most 64 ids). Baseline: an all-pairs
// box-overlap scan collecting the same ids. Target: at most 0.5 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/modules/navigation/nav_bench_floor.h"
#include "core/threads/job_queue.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/proximity_grid.h"

namespace {

constexpr float World = NavBenchFloor::TileSize * NavBenchFloor::TilesPerSide;
constexpr int AgentCount = 500;
constexpr float Radius = 0.4f;
constexpr float Dt = 1.0f / 60.0f;
constexpr int WarmUpdates = 60;
constexpr int TimedUpdates = 300;
constexpr int MaxIds = 64;

struct Floor {
    NavBenchFloor tiles;
    NavMesh* mesh = tiles.mesh;
    std::vector<Vector3f> starts;
    std::vector<Vector3f> targets;

    Floor()
    {
        CreateMainJobQueue();
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> coordinate(0.5f, World - 0.5f);
        for (int i = 0; i < AgentCount; ++i) {
            starts.push_back(Vector3f(coordinate(random), 0.0f, coordinate(random)));
            targets.push_back(Vector3f(coordinate(random), 0.0f, coordinate(random)));
        }
    }
};

Floor& GetFloor()
{
    EnsureMainThreadMemory();
    static Floor floor;
    return floor;
}

// A crowd made and bound as the navigation manager does, its agents sent to their targets and
// stepped through the warm-up.
Crowd* MakeCrowd(uint8_t updateFlags)
{
    Floor& floor = GetFloor();
    Crowd* crowd = new (NavAlloc(sizeof(Crowd))) Crowd();
    crowd->Init(4);
    crowd->BindNavMesh(floor.mesh, nullptr, Radius, 4096);
    NavAgentParams params;
    params.radius = Radius;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.updateFlags = updateFlags;
    params.obstacleAvoidanceType = 4;
    std::vector<int> handles;
    for (const Vector3f& start : floor.starts) {
        int handle = -1;
        crowd->AddAgent(handle, start, params);
        handles.push_back(handle);
    }
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i] >= 0)
            crowd->RequestMoveTarget(handles[i], floor.targets[i]);
    for (int update = 0; update < WarmUpdates; ++update)
        crowd->Update(Dt);
    return crowd;
}

void RunUpdates(benchmark::State& state, uint8_t updateFlags)
{
    Crowd* crowd = MakeCrowd(updateFlags);
    for (auto _ : state)
        crowd->Update(Dt);
    state.SetItemsProcessed(state.iterations() * AgentCount);
    state.counters["us_per_agent_update"] = benchmark::Counter(
        double(state.iterations()) * AgentCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    crowd->~Crowd();
    NavFree(crowd);
}

void BM_Crowd_UpdateWithAvoidance(benchmark::State& state)
{
    RunUpdates(state, CrowdUpdateFlags::ObstacleAvoidance | CrowdUpdateFlags::AutoBraking);
}
BENCHMARK(BM_Crowd_UpdateWithAvoidance)->Iterations(TimedUpdates)->Unit(benchmark::kMillisecond);

void BM_Baseline_CrowdUpdateStraight(benchmark::State& state)
{
    RunUpdates(state, CrowdUpdateFlags::AutoBraking);
}
BENCHMARK(BM_Baseline_CrowdUpdateStraight)->Iterations(TimedUpdates)->Unit(benchmark::kMillisecond);

// ---- Neighbour grid ----

struct Swept {
    float minX, minZ, maxX, maxZ;
};

struct GridScene {
    std::vector<Vector3f> positions;
    std::vector<Swept> boxes;
    std::vector<Swept> queries;
    float cellX = 1.0f, cellZ = 1.0f;

    GridScene()
    {
        const float horizon = CrowdTuning::DefaultHorizon;
        const float range = 3.5f * horizon + Radius;
        std::mt19937 random(987);
        std::uniform_real_distribution<float> coordinate(0.5f, World - 0.5f);
        std::uniform_real_distribution<float> speed(-2.5f, 2.5f);
        float sumX = 0.0f, sumZ = 0.0f;
        for (int i = 0; i < AgentCount; ++i) {
            const Vector3f p(coordinate(random), 0.0f, coordinate(random));
            const Vector3f v(speed(random), 0.0f, speed(random));
            positions.push_back(p);
            const float ex = p.x + v.x * horizon, ez = p.z + v.z * horizon;
            boxes.push_back({std::min(p.x, ex) - Radius, std::min(p.z, ez) - Radius, std::max(p.x, ex) + Radius,
                             std::max(p.z, ez) + Radius});
            queries.push_back({p.x - range, p.z - range, p.x + range, p.z + range});
            sumX += std::abs(v.x) * horizon + Radius * CrowdTuning::DoublingFactor;
            sumZ += std::abs(v.z) * horizon + Radius * CrowdTuning::DoublingFactor;
        }
        cellX = std::max(sumX / AgentCount, 1.0f);
        cellZ = std::max(sumZ / AgentCount, 1.0f);
    }
};

GridScene& GetGridScene()
{
    static GridScene scene;
    return scene;
}

void BM_ProximityGrid_RebuildAndQuery(benchmark::State& state)
{
    GetFloor();  // the hooks
    GridScene& scene = GetGridScene();
    ProximityGrid* grid = ProximityGrid::Create();
    grid->Init(Crowd::GridEntriesPerSlot * AgentCount);
    uint16_t ids[MaxIds];
    for (auto _ : state) {
        grid->Clear(scene.cellX, scene.cellZ);
        for (int i = 0; i < AgentCount; ++i) {
            const Swept& b = scene.boxes[size_t(i)];
            grid->AddItem(uint16_t(i), b.minX, b.minZ, b.maxX, b.maxZ);
        }
        int total = 0;
        for (const Swept& q : scene.queries)
            total += grid->QueryItems(q.minX, q.minZ, q.maxX, q.maxZ, ids, MaxIds);
        benchmark::DoNotOptimize(total);
    }
    ProximityGrid::Destroy(grid);
    state.SetItemsProcessed(state.iterations() * AgentCount);
}
BENCHMARK(BM_ProximityGrid_RebuildAndQuery)->Unit(benchmark::kMicrosecond);

void BM_Baseline_AllPairsBoxScan(benchmark::State& state)
{
    GridScene& scene = GetGridScene();
    uint16_t ids[MaxIds];
    for (auto _ : state) {
        int total = 0;
        for (const Swept& q : scene.queries) {
            int n = 0;
            for (int i = 0; i < AgentCount && n < MaxIds; ++i) {
                const Swept& b = scene.boxes[size_t(i)];
                if (b.minX <= q.maxX && b.maxX >= q.minX && b.minZ <= q.maxZ && b.maxZ >= q.minZ)
                    ids[n++] = uint16_t(i);
            }
            total += n;
        }
        benchmark::DoNotOptimize(ids);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * AgentCount);
}
BENCHMARK(BM_Baseline_AllPairsBoxScan)->Unit(benchmark::kMicrosecond);

}  // namespace
