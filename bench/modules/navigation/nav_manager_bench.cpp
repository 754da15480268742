// The navigation manager over the benchmark floor (8 x 8 tiles of 8 x 8 unit quads) loaded as
// one navigation data asset.
//
// Agent write-back: NavMeshManager::WriteBackAgents for 1,000 agents walking to random targets
// (the job split, the jobs and the notifications; the crowd was stepped once before the
// timing and does not move meanwhile). Baseline: one plain loop that computes and writes the
// same positions and yaws into the same transforms and sends the same notifications. Target:
// at most 0.6x the loop with 3 workers, at most 1.1x without workers.
//
// Query overhead: NavMeshManager::CalculatePath and SamplePosition between 1,000 random point
// pairs. Baseline: the raw NavMeshQuery calls the manager makes on the same points (two
// nearest-polygon searches, the sliced search and its result; one nearest-polygon search).
// Target: at most 1.05x each.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <random>
#include <vector>

#include "bench/main_job_queue.h"
#include "bench/main_thread_memory.h"
#include "bench/modules/navigation/nav_bench_floor.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "core/startup/global_run_flag.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/navigation_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

namespace {

constexpr float World = NavBenchFloor::TileSize * NavBenchFloor::TilesPerSide;
constexpr int AgentCount = 1000;
constexpr int PairCount = 1000;
constexpr float Dt = 1.0f / 60.0f;
constexpr int BenchWorkers = 3;
constexpr float Pi = 3.14159265358979323846f;

bool QuietPrint(int32_t, const char*, va_list) { return false; }

// The engine's object model with the navigation module, the floor loaded into the manager,
// the agents placed and sent to their targets, and the crowd stepped once.
struct Scene {
    NavMeshData* asset = nullptr;
    std::vector<NavAgent*> agents;
    std::vector<Vector3f> sources;
    std::vector<Vector3f> targets;

    Scene()
    {
        Log::SetPrintHook(&QuietPrint);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        NavigationModule::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        NavigationModule::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        SetGlobalFlag(true);

        asset = static_cast<NavMeshData*>(
            ProduceObject(&NavMeshData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        asset->params = NavTileBuilder::Params();
        asset->params.tileSize = NavBenchFloor::TileSize;
        for (int ty = 0; ty < NavBenchFloor::TilesPerSide; ++ty) {
            for (int tx = 0; tx < NavBenchFloor::TilesPerSide; ++tx) {
                const std::vector<uint8_t> bytes = NavTileBuilder::Build(
                    NavTileBuilder::Grid(tx, ty, NavBenchFloor::TileSize, NavBenchFloor::QuadsPerTile, {}, {}, true));
                asset->tiles.emplace_back();
                asset->tiles.back().Resize(uint32_t(bytes.size()));
                std::memcpy(asset->tiles.back().Data(), bytes.data(), bytes.size());
            }
        }
        NavMeshManager& manager = *GetNavMeshManager();
        manager.LoadData(*asset);

        std::mt19937 random(2468);
        std::uniform_real_distribution<float> coordinate(0.5f, World - 0.5f);
        for (int i = 0; i < PairCount; ++i) {
            sources.push_back(Vector3f(coordinate(random), 0.0f, coordinate(random)));
            targets.push_back(Vector3f(coordinate(random), 0.0f, coordinate(random)));
        }
        for (int i = 0; i < AgentCount; ++i) {
            Entity* entity = Entity::CreateWithComponents("agent", {"Transform"});
            entity->GetTransform()->SetPosition(sources[size_t(i)]);
            Entity::AddComponentsByName(entity, {"NavAgent"});
            auto* agent = static_cast<NavAgent*>(entity->QueryComponentByTypeRange(NavAgent::typeRecord));
            manager.GetCrowd()->RequestMoveTarget(agent->GetCrowdHandle(), targets[size_t(i)]);
            agents.push_back(agent);
        }
        manager.UpdateAgents(Dt);
    }
};

Scene& GetScene()
{
    EnsureMainThreadMemory();
    static Scene scene;
    return scene;
}

// ---- Agent write-back -----------------------------------------------------------------------

void WriteBack(benchmark::State& state)
{
    Scene& scene = GetScene();
    UseMainJobQueueWorkers(int(state.range(0)), "nav bench");
    NavMeshManager& manager = *GetNavMeshManager();
    for (auto _ : state)
        manager.WriteBackAgents(Dt);
    state.SetItemsProcessed(state.iterations() * AgentCount);
    (void)scene;
}
BENCHMARK(WriteBack)->Arg(0)->Arg(BenchWorkers)->ArgName("workers");

// The same positions and yaws through a plain loop over the same agents: the foot point onto
// the crowd's position, the yaw turned toward the velocity, written without notification, then
// the notifications with the crowd's agents muted.
void WriteBackLoopBaseline(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Crowd& crowd = *GetNavMeshManager()->GetCrowd();
    std::vector<float> yaws(scene.agents.size(), 0.0f);
    for (auto _ : state) {
        for (size_t i = 0; i < scene.agents.size(); ++i) {
            NavAgent& agent = *scene.agents[i];
            Transform& transform = *agent.GetEntity()->GetTransform();
            const CrowdAgent& simulated = crowd.GetAgent(agent.GetCrowdHandle());
            const Vector3f foot = transform.TransformPoint(Vector3f(0.0f, -agent.GetBaseOffset(), 0.0f));
            transform.SetPositionDeferred(simulated.position - (foot - transform.GetPosition()));
            const Vector3f& v = simulated.velocity;
            const float speedSquared = v.x * v.x + v.z * v.z;
            if (speedSquared > NavAgent::MinTurningSpeedSquared) {
                float d = std::atan2(v.x, v.z) - yaws[i];
                d -= 2.0f * Pi * std::floor(d / (2.0f * Pi));
                if (d > Pi)
                    d -= 2.0f * Pi;
                const float maxRate = agent.GetAngularSpeed() * Pi / 180.0f;
                const float rate = std::min(maxRate, (std::sqrt(speedSquared) + 1.0f) * std::fabs(d));
                const float step = std::min(rate * Dt, std::fabs(d));
                yaws[i] += d < 0.0f ? -step : step;
            }
            const float half = yaws[i] * 0.5f;
            transform.SetRotationDeferred(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        }
        const uint32_t agentClass = uint32_t(NavAgent::typeRecord.classIndex);
        MessageTable::Get().SetHandlerBit(agentClass, TransformChangedMessage.id, false);
        for (NavAgent* agent : scene.agents)
            Transform::SendTransformChanged(agent->GetEntity()->GetTransform(),
                                            NavAgent::PositionWritten | NavAgent::RotationWritten);
        MessageTable::Get().SetHandlerBit(agentClass, TransformChangedMessage.id, true);
    }
    state.SetItemsProcessed(state.iterations() * AgentCount);
}
BENCHMARK(WriteBackLoopBaseline);

// ---- Query overhead -------------------------------------------------------------------------

void ManagerCalculatePath(benchmark::State& state)
{
    Scene& scene = GetScene();
    const NavMeshManager& manager = *GetNavMeshManager();
    NavQueryFilter filter;
    NavPath path;
    for (auto _ : state)
        for (int i = 0; i < PairCount; ++i)
            benchmark::DoNotOptimize(
                manager.CalculatePath(path, scene.sources[size_t(i)], scene.targets[size_t(i)], filter));
    state.SetItemsProcessed(state.iterations() * PairCount);
}
BENCHMARK(ManagerCalculatePath);

void RawCalculatePathBaseline(benchmark::State& state)
{
    Scene& scene = GetScene();
    const NavMeshManager& manager = *GetNavMeshManager();
    NavMeshQuery& query = *manager.GetQuery();
    const Vector3f extents = manager.GetQueryExtents();
    NavQueryFilter filter;
    std::vector<NavPolyRef> path(4096);
    for (auto _ : state) {
        for (int i = 0; i < PairCount; ++i) {
            NavPolyRef sourceRef = 0, targetRef = 0;
            Vector3f sourcePoint, targetPoint;
            query.FindNearestPoly(scene.targets[size_t(i)], extents, filter, &targetRef, &targetPoint);
            query.FindNearestPoly(scene.sources[size_t(i)], extents, filter, &sourceRef, &sourcePoint);
            int count = 0;
            query.InitSlicedFindPath(sourceRef, targetRef, sourcePoint, targetPoint, filter);
            query.UpdateSlicedFindPath(NavMeshManager::SlicedPathIterations, nullptr);
            query.FinalizeSlicedFindPath(&count);
            query.GetPathResult(path.data(), &count, int(path.size()));
            benchmark::DoNotOptimize(count);
        }
    }
    state.SetItemsProcessed(state.iterations() * PairCount);
}
BENCHMARK(RawCalculatePathBaseline);

void ManagerSamplePosition(benchmark::State& state)
{
    Scene& scene = GetScene();
    const NavMeshManager& manager = *GetNavMeshManager();
    NavQueryFilter filter;
    NavHit hit;
    for (auto _ : state)
        for (int i = 0; i < PairCount; ++i)
            benchmark::DoNotOptimize(manager.SamplePosition(hit, scene.targets[size_t(i)], filter, 1.0f));
    state.SetItemsProcessed(state.iterations() * PairCount);
}
BENCHMARK(ManagerSamplePosition);

void RawSamplePositionBaseline(benchmark::State& state)
{
    Scene& scene = GetScene();
    const NavMeshQuery& query = *GetNavMeshManager()->GetQuery();
    NavQueryFilter filter;
    const Vector3f extents(1.0f, 1.0f, 1.0f);
    for (auto _ : state) {
        for (int i = 0; i < PairCount; ++i) {
            NavPolyRef ref = 0;
            Vector3f point;
            query.FindNearestPoly(scene.targets[size_t(i)], extents, filter, &ref, &point);
            benchmark::DoNotOptimize(ref);
        }
    }
    state.SetItemsProcessed(state.iterations() * PairCount);
}
BENCHMARK(RawSamplePositionBaseline);

}  // namespace
