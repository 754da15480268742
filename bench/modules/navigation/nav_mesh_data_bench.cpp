// The navigation data asset and its height query.
//
// Height snap: 10,000 snaps at random points over a height mesh of 100,000 triangles under its
// node tree, beside the same snaps over the same mesh without nodes (every triangle sampled).
// Target: at most 0.02x the baseline.
//
// Byte-swapped asset read: the swapped stream read of an asset of 64 tile blobs of about 50 KB
// each, the tile conversion included, beside memcpy of the same bytes. Target: at most 4x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "bench/serialize/memory_block_provider.h"
#include "fuzz/nav_height_mesh_builder.h"
#include "fuzz/nav_mesh_data_startup.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/height_mesh_query.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_data.h"
#include "serialize/stream_read_transfer.h"

namespace {

// ---- Height snap ----------------------------------------------------------------------------

constexpr int SnapCount = 10000;
constexpr int GridCells = 158;  // two layers of 158 x 158 cells: 99,856 triangles

struct SnapFixture {
    NavDataVector<NavHeightMesh> withNodes;
    NavDataVector<NavHeightMesh> withoutNodes;
    std::vector<Vector3f> points;

    SnapFixture()
    {
        withNodes.push_back(NavHeightMeshBuilder::BumpyLayers(GridCells));
        withoutNodes.push_back(NavHeightMeshBuilder::BumpyLayers(GridCells));
        withoutNodes[0].nodes.ClearAndFree();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(0.0f, float(GridCells));
        std::uniform_real_distribution<float> up(-1.0f, 5.0f);
        for (int index = 0; index < SnapCount; ++index)
            points.emplace_back(across(random), up(random), across(random));
    }
};

SnapFixture& Snaps()
{
    static SnapFixture fixture;
    return fixture;
}

void RunSnaps(benchmark::State& state, const NavDataVector<NavHeightMesh>& meshes)
{
    HeightMeshQuery query;
    query.SetParameters(0.5f, 0.2f);
    query.AddSurface(1, &meshes, nullptr);
    const std::vector<Vector3f>& points = Snaps().points;
    for (auto _ : state) {
        int snapped = 0;
        for (Vector3f point : points)
            snapped += query.SnapHeight(point) ? 1 : 0;
        benchmark::DoNotOptimize(snapped);
    }
    state.SetItemsProcessed(state.iterations() * SnapCount);
}

void BM_HeightSnapWithNodeTree(benchmark::State& state) { RunSnaps(state, Snaps().withNodes); }
BENCHMARK(BM_HeightSnapWithNodeTree)->Unit(benchmark::kMicrosecond);

void BM_Baseline_HeightSnapEveryTriangle(benchmark::State& state) { RunSnaps(state, Snaps().withoutNodes); }
BENCHMARK(BM_Baseline_HeightSnapEveryTriangle)->Unit(benchmark::kMillisecond);

// ---- Byte-swapped asset read ----------------------------------------------------------------

constexpr int TileCount = 64;
constexpr size_t TileBytes = 50 * 1024;

// The asset's stream form in the other byte order, laid out by hand: an empty name, the 64
// blobs, then zero parameters and empty arrays.
const std::vector<uint8_t>& SwappedImage()
{
    static const std::vector<uint8_t> bytes = [] {
        NavMeshDataStartup::StartOnce();
        int cells = 8;
        while (NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, 10.0f, cells + 1)).size() <= TileBytes)
            ++cells;
        std::vector<uint8_t> foreign = NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, 10.0f, cells));
        NavMesh::SwapTileDataEndian(foreign.data(), int32_t(foreign.size()));
        NavMesh::SwapTileHeaderEndian(foreign.data());
        std::vector<uint8_t> image;
        auto word = [&](uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                image.push_back(uint8_t(value >> shift));
        };
        word(0);
        word(TileCount);
        for (int tile = 0; tile < TileCount; ++tile) {
            word(uint32_t(foreign.size()));
            image.insert(image.end(), foreign.begin(), foreign.end());
            image.resize((image.size() + 3) & ~size_t(3), 0);
        }
        for (int index = 0; index < 5; ++index)
            word(0);
        word(0);
        word(0);
        word(0);
        return image;
    }();
    return bytes;
}

void BM_SwappedAssetRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = SwappedImage();
    MemoryBlockProvider provider(bytes);
    NavMeshData* asset = NavMeshDataStartup::NewAsset();
    for (auto _ : state) {
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        asset->TransferReadSwapped(transfer);
        transfer.reader.End();
        benchmark::DoNotOptimize(asset->tiles.data());
    }
    NativeObject::Destroy(asset);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_SwappedAssetRead)->Unit(benchmark::kMicrosecond);

void BM_Baseline_Memcpy(benchmark::State& state)
{
    RunMemcpyBaseline(state, SwappedImage());
}
BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
