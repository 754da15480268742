// Placing one million new particles by the shape module, beside its baselines in the same run:
// - ParticleShape::Emit of the cone base and the sphere volume, four particles per step on
//   SSE lanes (what the emission step runs);
//   baseline: a scalar loop of the same shapes with std::sin, std::cos, std::cbrt and one
//   scalar xorshift step per draw, writing the same streams. Target: at most 0.25x.
// - ParticleShape::Emit in triangle mode over a mesh of 10,000 triangles of equal areas, where
//   a scan of the running area sums from the front would walk half of them per particle;
//   baseline: the same sampling in a scalar loop that picks each triangle by std::lower_bound
//   over the same sums (the same triangles), interpolates position and normal and writes
//   the same streams. Target: at most 1.1x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/modules/particles/particle_bench_startup.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "modules/particles/modules/shape_module.h"
#include "modules/particles/particle_data.h"

namespace {

// Times ParticleShape::Emit against scalar loops that fill the same kind of ParticleData store.
// The shape pair takes its shape type from the benchmark argument, while the area-pick pair shares
// GridEmission, which prepares mesh, triangle cache and vertex data before timing starts. The
// store is filled once per benchmark call, not per iteration: the scalar loops keep adding to the
// positions, and they read each particle's speed from its old velocity before giving it a new
// direction.
constexpr uint32_t ParticleCount = 1u << 20;

void FillStore(ParticleData& data)
{
    data.Reserve(ParticleCount);
    data.Resize(ParticleCount);
    for (uint32_t i = 0; i < ParticleCount; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = 0.0f;
            // Unit speed along +z gives the loops a nonzero speed to carry over into the new
            // direction.
            data.velocity[axis].Floats()[i] = axis == 2 ? 1.0f : 0.0f;
        }
}

void BM_ShapeEmit(benchmark::State& state)
{
    ParticleData data;
    FillStore(data);
    ParticleShape shape;
    // The value comes from the Arg calls at the registration, one run per shape type.
    shape.type = int32_t(state.range(0));
    shape.Reseed(1u);
    const ShapeEmitterFrame frame;
    for (auto _ : state) {
        shape.Emit(data, frame, 0, ParticleCount, false);
        benchmark::DoNotOptimize(data.position[0].Floats());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleCount);
}

// The fixed seeds make each run draw the same sequence. The four words must not all be zero, or
// the state would stay zero and so would each draw.
struct Xorshift {
    uint32_t x = 123456789u, y = 362436069u, z = 521288629u, w = 88675123u;
    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The low 23 bits divided by 2^23 are exact in a float and give [0, 1): 0x400000 becomes
        // 0.5. As 1 is never returned, 1 - Next() stays above 0.
        return float(w & 0x7FFFFFu) * (1.0f / 8388608.0f);
    }
};

void BM_ScalarShapeLoop(benchmark::State& state)
{
    ParticleData data;
    FillStore(data);
    // Any argument other than ConeBase runs the sphere branch.
    const bool cone = state.range(0) == int32_t(ParticleShapeType::ConeBase);
    const float angle = ParticleShape::DefaultConeAngle * ParticleShape::DegreesToRadians;
    const float sa = std::sin(angle);
    const float ca = std::cos(angle);
    const float turn = 6.28318530718f;
    Xorshift random;
    float* p[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    float* v[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    for (auto _ : state) {
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            float offset[3];
            float direction[3];
            if (cone) {
                const float phi = random.Next() * turn;
                // The square root spreads points evenly over the disc: a draw of 0.5 gives k =
                // 0.707, the radius that encloses half of the area.
                const float k = std::sqrt(1.0f - random.Next());
                offset[0] = k * std::cos(phi);
                offset[1] = k * std::sin(phi);
                offset[2] = 0.0f;
                // The offset already contains k, so the lean grows from none at the centre to the
                // full cone angle at the rim. Inside the rim the vector is shorter than 1, hence
                // the normalisation below.
                direction[0] = offset[0] * sa;
                direction[1] = offset[1] * sa;
                direction[2] = ca;
            } else {
                // A height drawn evenly from (-1, 1] gives even coverage of the sphere's surface;
                // s is the radius of the ring at that height.
                const float z = 1.0f - 2.0f * random.Next();
                const float phi = random.Next() * turn;
                const float s = std::sqrt(1.0f - z * z);
                // The cube root makes the density even through the volume: a draw of 0.875 leaves
                // 0.125 and k = 0.5, and the half-radius ball holds an eighth of the volume.
                const float k = std::cbrt(1.0f - random.Next());
                offset[0] = k * s * std::cos(phi);
                offset[1] = k * s * std::sin(phi);
                offset[2] = k * z;
                for (int a = 0; a < 3; ++a)
                    direction[a] = offset[a];
            }
            const float q = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
            // A direction too short to normalise gets inverse 0, and so a zero velocity instead of
            // a division by zero.
            const float inverse = q > ParticleShape::SmallLength ? 1.0f / std::sqrt(q) : 0.0f;
            // Must be read before the loop below overwrites the velocity.
            const float speed = std::sqrt(v[0][i] * v[0][i] + v[1][i] * v[1][i] + v[2][i] * v[2][i]);
            for (int a = 0; a < 3; ++a) {
                p[a][i] += offset[a];
                v[a][i] = direction[a] * inverse * speed;
            }
        }
        benchmark::DoNotOptimize(p[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleCount);
}

// A grid of 100 x 50 unit squares in the xy plane, each split into two triangles of area 0.5,
// with +z normals.
constexpr uint32_t GridColumns = 100;
// The grid has 101 x 51 = 5151 corners, which fit the 16-bit indices; a larger grid must keep
// (columns + 1) * (rows + 1) within 65536.
constexpr uint32_t GridRows = 50;

Mesh* MakeGridMesh()
{
    ParticleBenchStartup::StartClassesOnce();
    std::vector<float> vertices;
    // Both bounds are inclusive because a row of squares has one more corner than squares. Each
    // corner is six floats, position then normal.
    for (uint32_t y = 0; y <= GridRows; ++y)
        for (uint32_t x = 0; x <= GridColumns; ++x)
            for (const float value : {float(x), float(y), 0.0f, 0.0f, 0.0f, 1.0f})
                vertices.push_back(value);
    std::vector<uint16_t> indices;
    for (uint32_t y = 0; y < GridRows; ++y)
        for (uint32_t x = 0; x < GridColumns; ++x) {
            const uint16_t a = uint16_t(y * (GridColumns + 1) + x);
            // b is the corner one row above a. The first square has a = 0 and b = 101 and yields
            // triangles 0, 1, 101 and 1, 102, 101, both counter-clockwise seen from +z, in
            // agreement with the normals.
            const uint16_t b = uint16_t(a + GridColumns + 1);
            for (const uint16_t k : {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b})
                indices.push_back(k);
        }
    ChannelInfo layout[VertexChannel::Count];
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    // The normal starts 12 bytes in, after the three position floats; this must match the order of
    // the pushes above.
    layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
    mesh->SetVertexData(layout, vertices.data(), uint32_t(vertices.size() / 6));
    mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices.data(), uint32_t(indices.size()));
    return mesh;
}

// A store of particles and a shape whose cache covers the grid, held as one emission pass
// holds it.
struct GridEmission {
    Mesh* mesh = MakeGridMesh();
    ParticleData data;
    ParticleShape shape;

    GridEmission()
    {
        FillStore(data);
        shape.type = int32_t(ParticleShapeType::MeshSurface);
        shape.meshMode = int32_t(MeshEmissionMode::Triangle);
        shape.normalOffset = 0.1f;
        shape.useMeshColors = 0;
        shape.Reseed(1u);
        // The mesh has to be set before the triangle cache is rebuilt from it.
        shape.resolvedMesh = mesh;
        shape.RebuildTriangleCache();
        shape.sharedData = mesh->AcquireSharedData();
    }
    ~GridEmission()
    {
        // The shape still refers to the mesh and its shared data, so its emission ends before the
        // mesh is destroyed.
        shape.EndEmission();
        NativeObject::Destroy(mesh);
    }
};

void BM_AreaPickEmit(benchmark::State& state)
{
    GridEmission grid;
    const ShapeEmitterFrame frame;
    for (auto _ : state) {
        grid.shape.Emit(grid.data, frame, 0, ParticleCount, false);
        benchmark::DoNotOptimize(grid.data.position[0].Floats());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleCount);
}

void BM_AreaPickLowerBound(benchmark::State& state)
{
    GridEmission grid;
    const ParticleShape& shape = grid.shape;
    ParticleData& data = grid.data;
    const VertexData& vertexData = shape.sharedData->vertexData;
    const StridedView positions =
        GetChannelView(vertexData, VertexChannel::Position, VertexChannelFormat::Float32, 3);
    const StridedView normals = GetChannelView(vertexData, VertexChannel::Normal, VertexChannelFormat::Float32, 3);
    const float* sums = shape.areaSums.begin();
    const uint32_t count = shape.areaSums.Size();
    const EmissionTriangle* triangles = shape.triangles.begin();
    Xorshift random;
    float* p[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    float* v[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    for (auto _ : state) {
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            // The target lies in (0, totalArea]. Excluding 0 means a triangle without area cannot
            // be picked, since its sum equals the one before it.
            const float target = (1.0f - random.Next()) * shape.totalArea;
            // Finds the first sum not below the target: with sums 0.5, 1.0, 1.5 a target of 0.7
            // picks triangle 1. The min covers a target above the last sum; count must not be 0,
            // or count - 1 would wrap.
            const uint32_t t = std::min(uint32_t(std::lower_bound(sums, sums + count, target) - sums), count - 1);
            float a = random.Next();
            float b = random.Next();
            // Folds the far half of the unit square back into the triangle, so no draw is
            // rejected: 0.8 and 0.7 become 0.2 and 0.3, leaving 0.5 for the first corner.
            // Unfolded, that weight would be negative and the point outside.
            if (a + b > 1.0f) {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            const float w[3] = {1.0f - a - b, a, b};
            const uint16_t corner[3] = {triangles[t].index0, triangles[t].index1, triangles[t].index2};
            float offset[3] = {0.0f, 0.0f, 0.0f};
            float direction[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 3; ++k) {
                const float* position = positions.At<const float>(corner[k]);
                const float* normal = normals.At<const float>(corner[k]);
                for (int axis = 0; axis < 3; ++axis) {
                    offset[axis] += w[k] * position[axis];
                    direction[axis] += w[k] * normal[axis];
                }
            }
            const float q = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
            const float inverse = q > ParticleShape::SmallLength ? 1.0f / std::sqrt(q) : 0.0f;
            const float speed = std::sqrt(v[0][i] * v[0][i] + v[1][i] * v[1][i] + v[2][i] * v[2][i]);
            for (int axis = 0; axis < 3; ++axis) {
                // The offset along the normal uses the interpolated direction before
                // normalisation; on this grid it has length 1, so points rise by 0.1 in z.
                p[axis][i] += offset[axis] * shape.meshScale + direction[axis] * shape.normalOffset;
                v[axis][i] = direction[axis] * inverse * speed;
            }
        }
        benchmark::DoNotOptimize(p[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleCount);
}

}  // namespace

BENCHMARK(BM_AreaPickEmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaPickLowerBound)->Unit(benchmark::kMillisecond);
// Both shape benchmarks need the same arguments, so that each Emit run has its scalar counterpart.
BENCHMARK(BM_ShapeEmit)->Arg(int32_t(ParticleShapeType::ConeBase))->Arg(int32_t(ParticleShapeType::SphereVolume))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarShapeLoop)->Arg(int32_t(ParticleShapeType::ConeBase))->Arg(int32_t(ParticleShapeType::SphereVolume))->Unit(benchmark::kMillisecond);
