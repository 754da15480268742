// Carving benchmarks.
//
// Tile rebuild: RebuildCarvedTile of one 8 x 8-quad tile (8 units a side, agent radius 0.5,
// height 2) under 1, 8 and 32 box obstacles (half size 0.3 x 0.5 x 0.3, centres from a fixed
// seed), the new block freed after each rebuild. Baseline: Boost.Geometry's difference of the
// same 64 quads minus the obstacles' outlines widened by the agent radius, one obstacle after
// the other, the bare 2D cut without heights or detail. Target: at most 1.0x in each case.
//
// Carving batch: 64 dirty tiles (the 8 x 8 tiles of the floor), each under 8 resting box
// obstacles, made into jobs by the manager's carving, scheduled on the main job queue with 7
// workers and completed into the mesh. Baseline: the same 64 rebuilds in a plain loop on one
// thread. Target: at most 0.2x.

#include <benchmark/benchmark.h>

// Boost.Geometry's box expansion trips a false maybe-uninitialized warning at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include <cstdarg>
#include <cstring>
#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/modules/navigation/nav_bench_floor.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/job_queue.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/carving/carved_tile_rebuild.h"
#include "modules/navigation/carving/nav_carving.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/navigation_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

namespace {

namespace bg = boost::geometry;
using Point = bg::model::d2::point_xy<double>;
using Polygon = bg::model::polygon<Point>;
using MultiPolygon = bg::model::multi_polygon<Polygon>;

constexpr float TileSize = NavBenchFloor::TileSize;
constexpr int Quads = NavBenchFloor::QuadsPerTile;
constexpr float AgentRadius = 0.5f;
constexpr float AgentHeight = 2.0f;
const Vector3f BoxHalf(0.3f, 0.5f, 0.3f);
constexpr int ObstaclesPerTile = 8;
constexpr int BatchWorkers = 7;
// Obstacle centres keep this far from their tile's sides, so no obstacle reaches a
// neighbouring tile's widened box.
constexpr float Inset = 2.0f;

CarveShape Box(const Vector3f& centre)
{
    CarveShape shape;
    shape.kind = CarveShape::Box;
    shape.centre = centre;
    shape.extents = BoxHalf;
    shape.bounds = MinMaxAABB(centre - BoxHalf, centre + BoxHalf);
    return shape;
}

// Centres inside the tile at (tx, ty), standing on the floor.
std::vector<Vector3f> Centres(int count, int tx, int ty, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(Inset, TileSize - Inset);
    std::vector<Vector3f> centres;
    for (int i = 0; i < count; ++i)
        centres.push_back(Vector3f(tx * TileSize + coordinate(random), BoxHalf.y, ty * TileSize + coordinate(random)));
    return centres;
}

// ---- Tile rebuild ---------------------------------------------------------------------------

const std::vector<uint8_t>& SourceTile()
{
    static const std::vector<uint8_t> tile = [] {
        EnsureMainThreadMemory();
        NavTileBuilder::InstallCountingHooks();
        return NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, TileSize, Quads, {}, {}, true));
    }();
    return tile;
}

void TileRebuild(benchmark::State& state)
{
    const std::vector<uint8_t>& source = SourceTile();
    std::vector<CarveShape> shapes;
    for (const Vector3f& centre : Centres(int(state.range(0)), 0, 0, 1357))
        shapes.push_back(Box(centre));
    for (auto _ : state) {
        uint8_t* data = nullptr;
        int32_t size = 0;
        const CarveStatus status = RebuildCarvedTile(data, size, source.data(), int32_t(source.size()),
                                                     int32_t(shapes.size()), shapes.data(), AgentHeight, AgentRadius,
                                                     TileSize);
        benchmark::DoNotOptimize(status);
        if (data != nullptr)
            NavFree(data);
    }
}
BENCHMARK(TileRebuild)->Arg(1)->Arg(8)->Arg(32)->ArgName("obstacles");

Polygon Square(double x0, double z0, double x1, double z1)
{
    Polygon square;
    bg::append(square.outer(), Point(x0, z0));
    bg::append(square.outer(), Point(x0, z1));
    bg::append(square.outer(), Point(x1, z1));
    bg::append(square.outer(), Point(x1, z0));
    bg::append(square.outer(), Point(x0, z0));
    bg::correct(square);
    return square;
}

void BoostDifferenceBaseline(benchmark::State& state)
{
    MultiPolygon quads;
    const double step = TileSize / Quads;
    for (int z = 0; z < Quads; ++z)
        for (int x = 0; x < Quads; ++x)
            quads.push_back(Square(x * step, z * step, (x + 1) * step, (z + 1) * step));
    std::vector<Polygon> outlines;
    const double reach = AgentRadius;
    for (const Vector3f& centre : Centres(int(state.range(0)), 0, 0, 1357))
        outlines.push_back(Square(centre.x - BoxHalf.x - reach, centre.z - BoxHalf.z - reach,
                                  centre.x + BoxHalf.x + reach, centre.z + BoxHalf.z + reach));
    for (auto _ : state) {
        MultiPolygon remaining = quads;
        for (const Polygon& outline : outlines) {
            MultiPolygon cut;
            bg::difference(remaining, outline, cut);
            remaining.swap(cut);
        }
        benchmark::DoNotOptimize(remaining.size());
    }
}
BENCHMARK(BoostDifferenceBaseline)->Arg(1)->Arg(8)->Arg(32)->ArgName("obstacles");

// ---- Carving batch --------------------------------------------------------------------------

bool QuietPrint(int32_t, const char*, va_list) { return false; }

// The engine's object model with the navigation module, the floor loaded into the manager, and
// the obstacles resting on it, carved once with the play flag clear.
struct Scene {
    NavMeshData* asset = nullptr;
    int32_t surfaceId = 0;
    std::vector<NavObstacle*> obstacles;

    Scene()
    {
        Log::SetPrintHook(&QuietPrint);
        EnsureMainThreadMemory();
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
        SetGlobalFlag(false);

        asset = static_cast<NavMeshData*>(
            ProduceObject(&NavMeshData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        asset->params = NavTileBuilder::Params();
        asset->params.tileSize = TileSize;
        asset->params.agentRadius = AgentRadius;
        asset->params.agentHeight = AgentHeight;
        for (int ty = 0; ty < NavBenchFloor::TilesPerSide; ++ty) {
            for (int tx = 0; tx < NavBenchFloor::TilesPerSide; ++tx) {
                const std::vector<uint8_t> bytes =
                    NavTileBuilder::Build(NavTileBuilder::Grid(tx, ty, TileSize, Quads, {}, {}, true));
                asset->tiles.emplace_back();
                asset->tiles.back().Resize(uint32_t(bytes.size()));
                std::memcpy(asset->tiles.back().Data(), bytes.data(), bytes.size());
            }
        }
        NavMeshManager& manager = *GetNavMeshManager();
        surfaceId = manager.LoadData(*asset);
        for (int ty = 0; ty < NavBenchFloor::TilesPerSide; ++ty)
            for (int tx = 0; tx < NavBenchFloor::TilesPerSide; ++tx)
                for (const Vector3f& centre : Centres(ObstaclesPerTile, tx, ty, uint32_t(100 + ty * 8 + tx))) {
                    Entity* entity = Entity::CreateWithComponents("obstacle", {"Transform"});
                    entity->GetTransform()->SetPosition(centre);
                    Entity::AddComponentsByName(entity, {"NavObstacle"});
                    auto* obstacle =
                        static_cast<NavObstacle*>(entity->QueryComponentByTypeRange(NavObstacle::typeRecord));
                    obstacle->SetShape(NavObstacle::Box);
                    obstacle->SetExtents(BoxHalf);
                    obstacle->SetCarveOnlyStationary(false);
                    obstacle->SetCarving(true);
                    obstacles.push_back(obstacle);
                }
        // With the play flag clear the late update carves and completes at once.
        manager.LateUpdate();
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void UseWorkers(int workers)
{
    if (JobQueue::Get() != nullptr && JobQueue::GetWorkerCount() != workers)
        DestroyMainJobQueue();
    if (JobQueue::Get() == nullptr)
        JobQueue::CreateMain("carve bench", workers);
}

// Every tile is dirty again: the instance is told new, so each tile under an obstacle is rebuilt.
void CarvingBatch(benchmark::State& state)
{
    Scene& scene = GetScene();
    UseWorkers(BatchWorkers);
    NavCarving& carving = *GetNavMeshManager()->GetCarving();
    size_t jobs = 0;
    for (auto _ : state) {
        carving.AddNewInstance(scene.surfaceId);
        carving.Update();
        jobs = carving.GetJobs().size();
        carving.ScheduleJobs();
        carving.CompleteJobs();
    }
    if (jobs != size_t(NavBenchFloor::TilesPerSide * NavBenchFloor::TilesPerSide))
        state.SkipWithError("the batch did not hold one job per tile");
}
BENCHMARK(CarvingBatch)->UseRealTime();

void CarvingLoopBaseline(benchmark::State& state)
{
    Scene& scene = GetScene();
    const NavMeshManager& manager = *GetNavMeshManager();
    std::vector<std::vector<CarveShape>> shapes(size_t(NavBenchFloor::TilesPerSide * NavBenchFloor::TilesPerSide));
    for (size_t i = 0; i < scene.obstacles.size(); ++i) {
        CarveShape shape;
        scene.obstacles[i]->GetCarveShape(shape);
        shapes[i / ObstaclesPerTile].push_back(shape);
    }
    for (auto _ : state) {
        for (int ty = 0; ty < NavBenchFloor::TilesPerSide; ++ty)
            for (int tx = 0; tx < NavBenchFloor::TilesPerSide; ++tx) {
                const DynamicArray<uint8_t>* source = manager.FindSourceTile(scene.surfaceId, tx, ty);
                const std::vector<CarveShape>& tileShapes = shapes[size_t(ty * NavBenchFloor::TilesPerSide + tx)];
                uint8_t* data = nullptr;
                int32_t size = 0;
                benchmark::DoNotOptimize(RebuildCarvedTile(data, size, source->Data(), int32_t(source->Size()),
                                                           int32_t(tileShapes.size()), tileShapes.data(),
                                                           AgentHeight, AgentRadius, TileSize));
                if (data != nullptr)
                    NavFree(data);
            }
    }
}
BENCHMARK(CarvingLoopBaseline)->UseRealTime();

}  // namespace
