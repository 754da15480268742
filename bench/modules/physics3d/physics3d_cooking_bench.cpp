// A 65,522-vertex grid (181 x 181 vertices, each listed twice, as a mesh split along its seams
// lists them)
// welded and cooked into a triangle mesh the layer makes again from its cooked bytes (its BVH
// tree built), beside a std::unordered_map weld over the position bits and a raw
// btBvhTriangleMeshShape build of the same triangles. Target: at most 1.2 times the baseline.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "modules/physics3d/cooked_data_stream.h"
#include "modules/physics3d/physics3d_module.h"
#include "runtime/vertex_welding.h"

namespace {

// Times welding a doubled grid and building a collision mesh from it, once through the engine's
// weld and cooking and once through a hash map and Bullet alone. GetGrid makes the shared input
// once and both benchmarks only read it, so each iteration works on its own copies or output
// arrays. Side is the largest value whose doubled grid still fits uint16_t indices: 181 * 181 * 2
// = 65,522 vertices, while 182 would give 66,248.
constexpr int Side = 181;
constexpr uint32_t UniqueVertices = Side * Side;

// Positions with each grid vertex twice (the whole grid, then again), and triangles that name
// the second copy on odd rows.
struct Grid {
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
};

const Grid& GetGrid()
{
    static const Grid grid = [] {
        Grid made;
        // The heights repeat over five levels so that the surface isn't flat: x = 1, z = 2 gives
        // (7 + 6) % 5 = 3 and a height of 0.3.
        for (int z = 0; z < Side; ++z)
            for (int x = 0; x < Side; ++x)
                made.positions.push_back({float(x), float((x * 7 + z * 3) % 5) * 0.1f, float(z)});
        // Appends exact copies, so a weld by bits finds every pair. The bound is the fixed count,
        // since the vector's own size grows inside the loop.
        for (uint32_t i = 0; i < UniqueVertices; ++i)
            made.positions.push_back(made.positions[i]);
        // Vertex (3, 1) is on an odd row and becomes 184 + 32,761 = 32,945, while (3, 2) stays
        // 365. Each quad spans one even and one odd row, so its triangles join up with their
        // neighbours only after the weld.
        auto copy = [](int x, int z) {
            return uint16_t(uint32_t(z * Side + x) + (z % 2 == 1 ? UniqueVertices : 0u));
        };
        for (int z = 0; z + 1 < Side; ++z)
            for (int x = 0; x + 1 < Side; ++x) {
                const uint16_t a = copy(x, z), b = copy(x + 1, z), c = copy(x, z + 1), d = copy(x + 1, z + 1);
                made.indices.insert(made.indices.end(), {a, c, b, b, c, d});
            }
        return made;
    }();
    return grid;
}

void BM_WeldAndCookTriangleMesh(benchmark::State& state)
{
    StartPhysics3DBench();
    const Grid& grid = GetGrid();
    for (auto _ : state) {
        // Fresh copies in each iteration, because the weld works on these arrays in place and the
        // shared grid must stay unwelded. The copying is part of the measured time.
        DynamicArray<Vector3f> positions(LabelTempThread);
        DynamicArray<uint16_t> indices(LabelTempThread);
        DynamicArray<uint16_t> remap(LabelTempThread);
        positions.Resize(uint32_t(grid.positions.size()));
        std::memcpy(positions.Data(), grid.positions.data(), grid.positions.size() * sizeof(Vector3f));
        indices.Resize(uint32_t(grid.indices.size()));
        std::memcpy(indices.Data(), grid.indices.data(), grid.indices.size() * sizeof(uint16_t));
        WeldPositions(positions, indices, remap);
        PhysicsSdk::TriangleMeshDescription description;
        // Filled in after the weld, so the pointers and counts are those of the welded arrays.
        description.points = positions.Data();
        description.pointCount = positions.Size();
        description.triangles = indices.Data();
        description.triangleCount = indices.Size() / 3;
        CookedDataStream stream(0u);
        if (!PhysicsSdk::CookTriangleMesh(Physics3D::GetCooking(), description, stream))
            state.SkipWithError("cooking failed");
        PhysicsSdk::TriangleMesh* mesh = PhysicsSdk::CreateTriangleMesh(Physics3D::GetSdk(), stream);
        benchmark::DoNotOptimize(mesh);
        // Released inside the loop, so meshes don't pile up over the iterations; the release is
        // timed as well.
        PhysicsSdk::ReleaseTriangleMesh(mesh);
    }
}
BENCHMARK(BM_WeldAndCookTriangleMesh)->Unit(benchmark::kMillisecond);

// The three floats of a position as raw bits. Equality is therefore exact: 0.0 and -0.0 would
// count as different vertices.
struct PositionBits {
    uint32_t x, y, z;
    bool operator==(const PositionBits& other) const { return x == other.x && y == other.y && z == other.z; }
};
struct PositionBitsHash {
    size_t operator()(const PositionBits& p) const
    {
        return size_t(p.x) * 73856093u ^ size_t(p.y) * 19349663u ^ size_t(p.z) * 83492791u;
    }
};

void BM_WeldAndCookTriangleMeshBaseline(benchmark::State& state)
{
    const Grid& grid = GetGrid();
    for (auto _ : state) {
        std::unordered_map<PositionBits, uint16_t, PositionBitsHash> seen;
        std::vector<btVector3> vertices;
        std::vector<uint16_t> remap(grid.positions.size());
        for (size_t i = 0; i < grid.positions.size(); ++i) {
            PositionBits bits;
            std::memcpy(&bits, &grid.positions[i], sizeof bits);
            // The map keeps the first index stored for a position. For i = 0 it stores 0; for i =
            // 32,761 the same bits are found again, nothing is appended and remap gets 0.
            const auto found = seen.emplace(bits, uint16_t(vertices.size()));
            if (found.second)
                vertices.emplace_back(grid.positions[i].x, grid.positions[i].y, grid.positions[i].z);
            remap[i] = found.first->second;
        }
        std::vector<uint16_t> indices(grid.indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = remap[grid.indices[i]];
        // Bullet keeps these pointers and doesn't copy the arrays, so vertices and indices must
        // outlive the tree. They are declared before it and so are destroyed after it.
        btIndexedMesh indexed;
        indexed.m_numTriangles = int(indices.size() / 3);
        indexed.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        // Three 16-bit indices, to agree with PHY_SHORT below. The vertex stride is
        // sizeof(btVector3) because that type carries a fourth, padding component.
        indexed.m_triangleIndexStride = 6;
        indexed.m_numVertices = int(vertices.size());
        indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
        indexed.m_vertexStride = sizeof(btVector3);
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(indexed, PHY_SHORT);
        // The flags ask for quantized bounds in the tree and for the tree to be built in this
        // constructor, which puts the build inside the timed loop.
        btBvhTriangleMeshShape tree(&array, true, true);
        benchmark::DoNotOptimize(&tree);
    }
}
BENCHMARK(BM_WeldAndCookTriangleMeshBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
