// Navigation queries over a mesh of 8 x 8 tiles of 8 x 8 unit quads each (64 x 64 polygons),
// with BV trees and border links between the tiles.
//
// Path query: 1,000 start and goal pairs from a fixed seed, each a whole sliced search
// (InitSlicedFindPath, one UpdateSlicedFindPath with an unbounded budget,
// FinalizeSlicedFindPath, GetPathResult), beside a plain A* over the same polygon graph for
// the same pairs: adjacency and portal midpoints taken from the mesh once, outside the
// timing, a binary heap and a straight-line heuristic. Target: at most 1.2 times the plain A*.
//
// Nearest polygon: 10,000 FindNearestPoly at random points of the mesh, beside a brute-force
// loop over every polygon with the same closest-point rule. Target: at most 0.1 times the
// brute force.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "bench/modules/navigation/nav_bench_floor.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"

namespace {

constexpr int TilesPerSide = NavBenchFloor::TilesPerSide;
constexpr int QuadsPerTile = NavBenchFloor::QuadsPerTile;
constexpr float TileSize = NavBenchFloor::TileSize;
constexpr int PolyCount = NavBenchFloor::PolyCount;
constexpr int PairCount = 1000;
constexpr int NearestCount = 10000;

struct Scene {
    NavBenchFloor floor;
    NavMesh* mesh = floor.mesh;
    NavMeshQuery* query = nullptr;
    std::vector<NavPolyRef> refs;  // every polygon, graph index order
    std::vector<Vector3f> centres;
    // The plain A*'s graph: per polygon its neighbours and the portal midpoints.
    std::vector<std::vector<std::pair<int, Vector3f>>> adjacency;
    std::vector<std::pair<int, int>> pairs;
    std::vector<Vector3f> points;
    NavQueryFilter filter;

    Scene()
    {
        for (NavPolyRef tileRef : floor.tileRefs) {
            const NavMeshTile* tile = mesh->GetTileByRef(tileRef);
            for (int p = 0; p < tile->header->polyCount; ++p) {
                refs.push_back(tileRef | NavPolyRef(p));
                Vector3f sum;
                for (int k = 0; k < 4; ++k)
                    sum += tile->Vertex(tile->polys[p].verts[k]);
                centres.push_back(sum * 0.25f);
            }
        }
        query = NavMeshQuery::Create(mesh, PolyCount);
        // Tiles went into slots 0 to 63 in order, so a polygon's graph index follows from its
        // reference.
        auto index = [](NavPolyRef ref) { return int(NavRefTile(ref)) * QuadsPerTile * QuadsPerTile + int(NavRefPoly(ref)); };
        adjacency.resize(refs.size());
        for (size_t i = 0; i < refs.size(); ++i) {
            for (const NavLink* link = mesh->GetFirstLink(refs[i]); link != nullptr; link = mesh->GetLink(link->next)) {
                Vector3f left, right;
                query->GetPortalPoints(refs[i], link->ref, &left, &right);
                adjacency[i].push_back({index(link->ref), (left + right) * 0.5f});
            }
        }
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> pick(0, PolyCount - 1);
        for (int i = 0; i < PairCount; ++i)
            pairs.push_back({pick(random), pick(random)});
        std::uniform_real_distribution<float> coordinate(0.0f, TileSize * TilesPerSide);
        for (int i = 0; i < NearestCount; ++i)
            points.push_back(Vector3f(coordinate(random), 0.2f, coordinate(random)));
    }
    ~Scene()
    {
        NavMeshQuery::Destroy(query);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_NavMeshQuery_SlicedPath(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<NavPolyRef> path(PolyCount);
    for (auto _ : state) {
        int total = 0;
        for (const auto& [from, to] : scene.pairs) {
            scene.query->InitSlicedFindPath(scene.refs[size_t(from)], scene.refs[size_t(to)],
                                            scene.centres[size_t(from)], scene.centres[size_t(to)], scene.filter);
            scene.query->UpdateSlicedFindPath(INT_MAX, nullptr);
            int count = 0;
            scene.query->FinalizeSlicedFindPath(&count);
            scene.query->GetPathResult(path.data(), &count, PolyCount);
            total += count;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * PairCount);
}
BENCHMARK(BM_NavMeshQuery_SlicedPath)->Unit(benchmark::kMillisecond);

void BM_Baseline_PlainAStar(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<float> cost(PolyCount);
    std::vector<int> parent(PolyCount);
    std::vector<Vector3f> position(PolyCount);
    std::vector<char> closed(PolyCount);
    using Entry = std::pair<float, int>;
    for (auto _ : state) {
        int total = 0;
        for (const auto& [from, to] : scene.pairs) {
            std::fill(cost.begin(), cost.end(), FLT_MAX);
            std::fill(closed.begin(), closed.end(), 0);
            const Vector3f goal = scene.centres[size_t(to)];
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
            cost[size_t(from)] = 0.0f;
            parent[size_t(from)] = -1;
            position[size_t(from)] = scene.centres[size_t(from)];
            open.push({Magnitude(goal - position[size_t(from)]), from});
            while (!open.empty()) {
                const int cur = open.top().second;
                open.pop();
                if (closed[size_t(cur)] != 0)
                    continue;
                closed[size_t(cur)] = 1;
                if (cur == to)
                    break;
                for (const auto& [next, portal] : scene.adjacency[size_t(cur)]) {
                    const float g = cost[size_t(cur)] + Magnitude(portal - position[size_t(cur)]);
                    if (closed[size_t(next)] != 0 || g >= cost[size_t(next)])
                        continue;
                    cost[size_t(next)] = g;
                    parent[size_t(next)] = cur;
                    position[size_t(next)] = portal;
                    open.push({g + Magnitude(goal - portal), next});
                }
            }
            for (int at = to; at != -1 && closed[size_t(to)] != 0; at = parent[size_t(at)])
                ++total;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * PairCount);
}
BENCHMARK(BM_Baseline_PlainAStar)->Unit(benchmark::kMillisecond);

void BM_NavMeshQuery_FindNearestPoly(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Vector3f extents(0.5f, 1.0f, 0.5f);
    for (auto _ : state) {
        NavPolyRef sum = 0;
        for (const Vector3f& point : scene.points) {
            NavPolyRef ref = 0;
            scene.query->FindNearestPoly(point, extents, scene.filter, &ref, nullptr);
            sum += ref;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * NearestCount);
}
BENCHMARK(BM_NavMeshQuery_FindNearestPoly)->Unit(benchmark::kMillisecond);

void BM_Baseline_BruteForceNearestPoly(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state) {
        NavPolyRef sum = 0;
        for (const Vector3f& point : scene.points) {
            NavPolyRef best = 0;
            float bestDistance = FLT_MAX;
            for (const NavPolyRef ref : scene.refs) {
                Vector3f closest;
                scene.query->ClosestPointOnPoly(ref, point, &closest);
                const float d = SqrMagnitude(closest - point);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = ref;
                }
            }
            sum += best;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * NearestCount);
}
BENCHMARK(BM_Baseline_BruteForceNearestPoly)->Unit(benchmark::kMillisecond);

}  // namespace
