// The cloth's write-back of a 10,000-vertex cloth (a 100 x 100 grid) into an interleaved vertex
// buffer of positions and normals, beside memcpy of the same bytes at the same stride. The
// write-back also recomputes the normals from the triangles, so a second pair times positions
// alone. Target: at most 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "core/services/cloth_interface.h"
#include "graphics/mesh/mesh.h"
#include "modules/physics3d/cloth.h"
#include "modules/physics3d/cloth_system.h"
#include "objects/entity.h"

namespace {

// Times a simulated cloth's WriteBack into a strided vertex buffer against per-vertex memcpy loops
// over the same buffer. StartClothBench builds the grid mesh, the entity and the cloth once, and
// the four benchmarks share that one ClothBench. The two cloth benchmarks call Prepare before
// their timed loop to point the cloth at the buffer, with or without normals, while the baselines
// only copy bytes. Side may not pass 256, because the triangle indices are uint16_t; at 100 the
// highest index is 9,999.
constexpr int32_t Side = 100;
constexpr uint32_t Vertices = Side * Side;
// In bytes: the position is at 0, the normal at 12 and the texture coordinate at 24, so 12 + 12 +
// 8 = 32. Prepare's normal pointer and the baselines' copy sizes depend on this layout.
constexpr uint32_t Stride = 32;  // position, normal, a texture coordinate

// One renderer: the cloth's entity, its mesh, and its vertex buffer.
class BenchRenderers final : public SkinnedClothRenderers {
public:
    Entity* entity = nullptr;
    Mesh* mesh = nullptr;
    void* cloth = nullptr;
    // The stub hands itself out as the handle, and only for the bench's entity. The other methods
    // can therefore ignore the Renderer they are given.
    Renderer Find(Entity& e) override { return &e == entity ? this : nullptr; }
    Mesh* GetMesh(Renderer) override { return mesh; }
    Transform* GetRoot(Renderer) override { return entity->GetTransform(); }
    void SetCloth(Renderer, void* c) override { cloth = c; }
    void* GetCloth(Renderer) override { return cloth; }
    // Skinning and upload do nothing here, since Prepare gives the cloth its vertices directly
    // through OnSkinned.
    void SkinForCloth(DynamicArray<Renderer>&) override {}
    void UploadClothVertices(Renderer, const float*, const float*) override {}
};

struct ClothBench {
    BenchRenderers renderers;
    Cloth* cloth = nullptr;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> source;
};

ClothBench& StartClothBench()
{
    // Built on the first call and never deleted, so the renderers registered below, and the buffer
    // handed to the cloth, stay valid for the rest of the process.
    static ClothBench* bench = [] {
        StartPhysics3DBench();
        auto* made = new ClothBench;
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        for (int32_t z = 0; z < Side; ++z)
            for (int32_t x = 0; x < Side; ++x)
                positions.push_back({0.01f * float(x), 0.0f, 0.01f * float(z)});
        for (int32_t z = 0; z + 1 < Side; ++z)
            for (int32_t x = 0; x + 1 < Side; ++x) {
                // For x = 0, z = 0 this gives a = 0, b = 1, c = 100, d = 101, so the triangles (0,
                // 100, 1) and (1, 100, 101). The whole grid has 99 * 99 * 2 = 19,602 triangles.
                const uint16_t a = uint16_t(z * Side + x), b = uint16_t(a + 1), c = uint16_t(a + Side),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        made->renderers.mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        made->renderers.mesh->SetVertices(positions.data(), Vertices);
        made->renderers.mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices.data(), uint32_t(indices.size()));
        made->renderers.entity = Entity::CreateWithComponents("Cloth", {"Transform"});
        // The mesh and the entity are set before this registration, because GetMesh and GetRoot
        // answer from those fields and GetRoot dereferences the entity.
        SetSkinnedClothRenderers(&made->renderers);
        made->cloth = static_cast<Cloth*>(ProduceObject(&Cloth::typeRecord, 0, Label68, CreateMode::Normal));
        made->cloth->Reset();
        made->renderers.entity->AddComponentInternal(made->cloth);
        made->cloth->Create();
        made->buffer.assign(size_t(Vertices) * Stride, 0);
        made->source.assign(size_t(Vertices) * Stride, 1);
        // Only the first 12 bytes of each 32 are filled, with the rest pose; the normals and
        // texture coordinates stay zero.
        for (uint32_t i = 0; i < Vertices; ++i)
            std::memcpy(made->buffer.data() + size_t(i) * Stride, &positions[i], sizeof(Vector3f));
        return made;
    }();
    return *bench;
}

void Prepare(ClothBench& bench, bool normals)
{
    // Without an SDK cloth there would be no write-back to time, so the run stops here instead of
    // reporting a meaningless figure.
    if (bench.cloth->GetSdkCloth() == nullptr)
        std::abort();
    // Fully simulated: no blend with the skinned pose.
    bench.cloth->SetEnabledFading(true, 0.0f);
    bench.cloth->LateUpdateWith(1.0f / 60.0f, 60.0f);
    // WriteBack takes no arguments, so its destination is set here. Each cloth benchmark calls
    // Prepare again, so a null normal pointer from one doesn't carry over to the other.
    bench.cloth->OnSkinned(bench.buffer.data(), normals ? bench.buffer.data() + 12 : nullptr, Stride);
}

void BM_ClothWriteBack(benchmark::State& state)
{
    ClothBench& bench = StartClothBench();
    Prepare(bench, true);
    for (auto _ : state) {
        bench.cloth->WriteBack();
        benchmark::DoNotOptimize(bench.buffer.data());
        // Makes the compiler treat the buffer's writes as observed, so that no iteration's stores
        // are dropped as dead.
        benchmark::ClobberMemory();
    }
}

void BM_ClothWriteBackBaseline(benchmark::State& state)
{
    ClothBench& bench = StartClothBench();
    for (auto _ : state) {
        // Copies 24 of every 32 bytes, the position and the normal, which is 240,000 bytes a pass.
        // One large memcpy would also overwrite the texture coordinates and wouldn't have the
        // stride's cost.
        for (uint32_t i = 0; i < Vertices; ++i)
            std::memcpy(bench.buffer.data() + size_t(i) * Stride, bench.source.data() + size_t(i) * Stride, 24);
        benchmark::DoNotOptimize(bench.buffer.data());
        benchmark::ClobberMemory();
    }
}

void BM_ClothWriteBackPositions(benchmark::State& state)
{
    ClothBench& bench = StartClothBench();
    Prepare(bench, false);
    for (auto _ : state) {
        bench.cloth->WriteBack();
        benchmark::DoNotOptimize(bench.buffer.data());
        benchmark::ClobberMemory();
    }
}

void BM_ClothWriteBackPositionsBaseline(benchmark::State& state)
{
    ClothBench& bench = StartClothBench();
    for (auto _ : state) {
        // 12 bytes is the position alone, 120,000 bytes a pass, to match a cloth that was given no
        // normal pointer.
        for (uint32_t i = 0; i < Vertices; ++i)
            std::memcpy(bench.buffer.data() + size_t(i) * Stride, bench.source.data() + size_t(i) * Stride, 12);
        benchmark::DoNotOptimize(bench.buffer.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ClothWriteBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClothWriteBackBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClothWriteBackPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClothWriteBackPositionsBaseline)->Unit(benchmark::kMicrosecond);
