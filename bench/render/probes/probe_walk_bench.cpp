// The probe tetrahedron walk: LightProbeMesh::FindTetrahedron over the Delaunay tetrahedra of
// 10,000 and 100,000 seeded probes, for coherent positions (small steps, each query starting
// from the last hit) and random positions inside the probes' box (also from the last hit).
// Baselines in the same binary: CGAL's Delaunay_triangulation_3::locate with the same hint, and
// a scan of every tetrahedron as the floor. Targets: at most 1.0 times CGAL on coherent
// queries and at most 1.5 times on random ones.

#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "render/lighting/light_probe_mesh.h"
#include "tests/render/lighting/probe_mesh_builder.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<int32_t, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_3<VertexBase, CGAL::Delaunay_triangulation_cell_base_3<Kernel>>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, DataStructure>;

constexpr float BoxSize = 100.0f;
constexpr int32_t QueryCount = 4096;

struct ProbeScene {
    std::vector<Vector3f> positions;
    Delaunay delaunay;
    std::unique_ptr<LightProbeMesh> mesh;
    std::vector<Vector3f> coherent;
    std::vector<Vector3f> random;
};

// One scene per probe count, built once: the points, their triangulation, the probe mesh of its
// finite cells and the two query paths.
ProbeScene& Scene(int32_t probeCount)
{
    static std::map<int32_t, std::unique_ptr<ProbeScene>> scenes;
    std::unique_ptr<ProbeScene>& slot = scenes[probeCount];
    if (slot != nullptr)
        return *slot;
    slot = std::make_unique<ProbeScene>();
    ProbeScene& scene = *slot;
    std::mt19937 generator(20261229u + uint32_t(probeCount));
    std::uniform_real_distribution<float> inBox(0.0f, BoxSize);
    std::vector<std::pair<Kernel::Point_3, int32_t>> points;
    for (int32_t i = 0; i < probeCount; ++i) {
        const Vector3f p(inBox(generator), inBox(generator), inBox(generator));
        scene.positions.push_back(p);
        points.push_back({Kernel::Point_3(p.x, p.y, p.z), i});
    }
    scene.delaunay.insert(points.begin(), points.end());
    std::vector<std::array<int32_t, 4>> cells;
    for (auto cell = scene.delaunay.finite_cells_begin(); cell != scene.delaunay.finite_cells_end(); ++cell)
        cells.push_back({cell->vertex(0)->info(), cell->vertex(1)->info(), cell->vertex(2)->info(),
                         cell->vertex(3)->info()});
    scene.mesh = std::make_unique<LightProbeMesh>(ProbeMeshBuilder::Build(scene.positions, cells));

    // Coherent: a wandering point moving a tenth of the mean probe spacing a step, kept in the
    // inner part of the box.
    const float spacing = BoxSize / std::cbrt(float(probeCount));
    std::uniform_real_distribution<float> step(-0.1f * spacing, 0.1f * spacing);
    Vector3f at(BoxSize / 2, BoxSize / 2, BoxSize / 2);
    for (int32_t i = 0; i < QueryCount; ++i) {
        at = at + Vector3f(step(generator), step(generator), step(generator));
        for (float* c : {&at.x, &at.y, &at.z})
            *c = std::min(std::max(*c, 0.1f * BoxSize), 0.9f * BoxSize);
        scene.coherent.push_back(at);
    }
    std::uniform_real_distribution<float> inner(0.05f * BoxSize, 0.95f * BoxSize);
    for (int32_t i = 0; i < QueryCount; ++i)
        scene.random.push_back(Vector3f(inner(generator), inner(generator), inner(generator)));
    return scene;
}

const std::vector<Vector3f>& Queries(ProbeScene& scene, bool coherent) { return coherent ? scene.coherent : scene.random; }

void BM_ProbeWalk(benchmark::State& state)
{
    ProbeScene& scene = Scene(int32_t(state.range(0)));
    const std::vector<Vector3f>& queries = Queries(scene, state.range(1) != 0);
    int32_t index = -1;
    float weights[4];
    float t = 0.0f;
    for (auto _ : state) {
        for (const Vector3f& query : queries) {
            scene.mesh->FindTetrahedron(query, index, weights, t);
            benchmark::DoNotOptimize(index);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

void BM_CgalLocate(benchmark::State& state)
{
    ProbeScene& scene = Scene(int32_t(state.range(0)));
    const std::vector<Vector3f>& queries = Queries(scene, state.range(1) != 0);
    Delaunay::Cell_handle hint = scene.delaunay.finite_cells_begin();
    for (auto _ : state) {
        for (const Vector3f& query : queries) {
            hint = scene.delaunay.locate(Kernel::Point_3(query.x, query.y, query.z), hint);
            benchmark::DoNotOptimize(hint);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

// The floor: every inner tetrahedron's weights until one holds the point.
void BM_BruteForceScan(benchmark::State& state)
{
    ProbeScene& scene = Scene(int32_t(state.range(0)));
    const std::vector<Vector3f>& queries = Queries(scene, state.range(1) != 0);
    const LightProbeMesh& mesh = *scene.mesh;
    size_t next = 0;
    for (auto _ : state) {
        const Vector3f& query = queries[next++ % queries.size()];
        int32_t found = -1;
        for (uint32_t cell = 0; cell < mesh.tetrahedra.Size() && found < 0; ++cell) {
            const LightProbeTetrahedron& tetrahedron = mesh.tetrahedra[cell];
            if (tetrahedron.vertices[3] < 0)
                continue;
            const Vector3f d = query - mesh.positions[uint32_t(tetrahedron.vertices[3])];
            float sum = 0.0f;
            bool inside = true;
            for (int32_t row = 0; row < 3 && inside; ++row) {
                const float w = tetrahedron.Element(row, 0) * d.x + tetrahedron.Element(row, 1) * d.y +
                                tetrahedron.Element(row, 2) * d.z;
                inside = w >= 0.0f;
                sum += w;
            }
            if (inside && sum <= 1.0f)
                found = int32_t(cell);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void Cases(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t count : {10000, 100000})
        for (const int64_t coherent : {1, 0})
            benchmark->Args({count, coherent});
    benchmark->ArgNames({"probes", "coherent"});
}

}  // namespace

BENCHMARK(BM_ProbeWalk)->Apply(Cases);
BENCHMARK(BM_CgalLocate)->Apply(Cases);
BENCHMARK(BM_BruteForceScan)->Apply(Cases);
