// Canvas batching over one canvas of 20,000 quads, half of them overlapping others:
// - depth assignment through the grid, beside a brute-force pairwise overlap test that gives
//   the same depths (checked before timing). Target: at most 0.05 times the brute force.
// - the key sort, beside std::sort of the same 20,000 keys with a plain comparator. Target:
//   within 1.2 times std::sort.
// - the vertex fill of 80,000 vertices (4.8 MB of 60-byte vertices and their indices), beside
//   memcpy of the same output bytes. Target: within 1.5 times memcpy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/mesh/vertex_data.h"
#include "graphics/ui_mesh_vertex.h"
#include "modules/ui/canvas/ui_batching.h"
#include "modules/ui/canvas/ui_geometry_fill.h"

namespace {

// Builds one fixed set of quad records once and feeds it to each timed routine and its baseline,
// so both sides of a comparison work on the same input. Records flow through grid depth assignment
// into sort keys, and those keys are the unsorted input that the two sort benchmarks copy. The
// grid's depths are compared with a pairwise reference before they are timed, and a mismatch ends
// the process. The vertex fill has its own input, 20,000 entries that share a single quad mesh,
// and is measured against a copy of as many bytes as it writes.
constexpr int32_t QuadCount = 20000;
constexpr float CanvasWidth = 1920.0f;
constexpr float CanvasHeight = 1080.0f;

// The rectangle is derived from the bounds, so the bounds have to be set first. The counts of 4
// vertices and 6 indices match the mesh that the fill benchmark uses.
UIBatchRecord Quad(int32_t index, float x, float y, float size, int32_t material, int32_t texture)
{
    UIBatchRecord record;
    record.recordIndex = index;
    record.material = material;
    record.texture = texture;
    record.bounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + size, y + size, 0.0f));
    record.rect = RectFormsOfBounds(record.bounds);
    record.submesh.vertexCount = 4;
    record.submesh.indexCount = 6;
    record.visible = 1;
    return record;
}

// Even quads tile the canvas side by side; odd ones are dropped over them at random.
const std::vector<UIBatchRecord>& Records()
{
    // A function-local static, so the records are made on the first call and every later caller
    // gets the same vector by reference.
    static const std::vector<UIBatchRecord> records = [] {
        std::vector<UIBatchRecord> out;
        uint32_t seed = 20261230;
        auto next = [&seed] {
            // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed gives a
            // repeatable sequence. The shift drops the low 8 bits, which repeat with short periods
            // in a generator of this kind.
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const int32_t columns = 160;
        // 1920 / 160 gives cells 12 units wide.
        const float cell = CanvasWidth / float(columns);
        for (int32_t i = 0; i < QuadCount; ++i) {
            if (i % 2 == 0) {
                const int32_t tile = i / 2;
                // Tiles are 10.8 units in size and step 12 across but only 6 down, so neighbours
                // in a row stay apart while each row overlaps the one before it. Tile 161, for
                // example, lands at x 12, y 6 and covers part of tile 1. All of them use material
                // 1 and texture 10, so an overlap between two tiles does not by itself raise a
                // depth.
                out.push_back(Quad(i, float(tile % columns) * cell, float(tile / columns) * cell * 0.5f, cell * 0.9f,
                                   1, 10));
            } else {
                // Sizes run from 4 to 43, materials are 1 or 2 and textures 10 to 12. Some of
                // these quads can therefore share a batch with what lies under them, and others
                // force a new depth.
                out.push_back(Quad(i, float(next() % uint32_t(CanvasWidth)), float(next() % uint32_t(CanvasHeight)),
                                   float(4 + next() % 40), int32_t(1 + next() % 2), int32_t(10 + next() % 3)));
            }
        }
        return out;
    }();
    return records;
}

MinMaxAABB Bounds(const std::vector<UIBatchRecord>& records)
{
    // Starts from the empty bounds so that the first merge is not widened by an unrelated box.
    MinMaxAABB bounds = EmptyCanvasBounds();
    for (const UIBatchRecord& record : records)
        MergeCanvasBounds(bounds, record.bounds);
    return bounds;
}

// Two records can stay at one depth only when all four of these fields match.
bool Shares(const UIBatchRecord& a, const UIBatchRecord& b)
{
    return a.material == b.material && a.texture == b.texture && a.clipEnabled == b.clipEnabled &&
           a.textureKindFlag == b.textureKindFlag;
}

// The grid rule read pairwise: the deepest earlier overlapping records decide.
void BruteForceDepths(const std::vector<UIBatchRecord>& records, std::vector<int32_t>& depths)
{
    // Clears the results of the previous iteration while reusing the vector's storage.
    depths.assign(records.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
        const UIBatchRecord& b = records[i];
        int32_t deepest = -1;
        bool allShare = true;
        // Looks only at earlier records, whose depths are already final. For 20,000 records this
        // makes about 200 million pairs.
        for (size_t j = 0; j < i; ++j) {
            const UIBatchRecord& a = records[j];
            // The comparisons are strict, so quads that merely touch along an edge do not overlap.
            if (!(a.bounds.min.x < b.bounds.max.x && a.bounds.min.y < b.bounds.max.y && a.bounds.max.x > b.bounds.min.x &&
                  a.bounds.max.y > b.bounds.min.y))
                continue;
            const bool shares = Shares(a, b);
            // A deeper record replaces the sharing result gathered so far, because shallower
            // overlaps no longer matter. Records at an equal depth must all share, so one mismatch
            // is enough to clear the flag.
            if (depths[j] > deepest) {
                deepest = depths[j];
                allShare = shares;
            } else if (depths[j] == deepest) {
                allShare = allShare && shares;
            }
        }
        // With no overlap, deepest is still -1 and the depth is 0. If the deepest overlapped
        // records are at 2, the result is 2 when all of those share with this one and 3 when any
        // does not.
        depths[i] = deepest < 0 ? 0 : (allShare ? deepest : deepest + 1);
    }
}

// The check, the timed run and the sort input all take their cell size from here, so they use the
// same grid.
int32_t CellSize() { return UIBatching::ComputeCellSize(QuadCount, Bounds(Records()), 0.1f, 1); }

void CheckDepthsAgree()
{
    // The static initialiser runs the quadratic comparison once per process, however often the
    // benchmark function is entered.
    static const bool checked = [] {
        const std::vector<UIBatchRecord>& records = Records();
        std::vector<UIBatchSortKey> keys(records.size());
        UIBatching::AssignDepths(records.data(), QuadCount, double(CellSize()), Bounds(records), keys.data());
        std::vector<int32_t> brute;
        BruteForceDepths(records, brute);
        // Keys are compared by position, so key i has to belong to record i. This holds before
        // sorting only.
        for (size_t i = 0; i < records.size(); ++i)
            if (keys[i].depth != brute[i])
                std::abort();
        return true;
    }();
    (void)checked;
}

void BM_GridDepths(benchmark::State& state)
{
    CheckDepthsAgree();
    const std::vector<UIBatchRecord>& records = Records();
    // Bounds and cell size are computed ahead of the loop, which leaves only the depth assignment
    // in the measured time.
    const MinMaxAABB bounds = Bounds(records);
    const double cell = double(CellSize());
    std::vector<UIBatchSortKey> keys(records.size());
    for (auto _ : state) {
        UIBatching::AssignDepths(records.data(), QuadCount, cell, bounds, keys.data());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_GridDepths)->Unit(benchmark::kMillisecond);

void BM_BruteForceDepths(benchmark::State& state)
{
    const std::vector<UIBatchRecord>& records = Records();
    std::vector<int32_t> depths;
    for (auto _ : state) {
        BruteForceDepths(records, depths);
        benchmark::DoNotOptimize(depths.data());
    }
}
BENCHMARK(BM_BruteForceDepths)->Unit(benchmark::kMillisecond);

// Holds the keys in record order, as depth assignment leaves them. Callers copy them and must not
// sort this shared vector.
const std::vector<UIBatchSortKey>& Keys()
{
    static const std::vector<UIBatchSortKey> keys = [] {
        const std::vector<UIBatchRecord>& records = Records();
        std::vector<UIBatchSortKey> out(records.size());
        UIBatching::AssignDepths(records.data(), QuadCount, double(CellSize()), Bounds(records), out.data());
        return out;
    }();
    return keys;
}

void BM_SortKeys(benchmark::State& state)
{
    std::vector<UIBatchSortKey> keys;
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting works in place, so without a new copy every iteration after the first would sort
        // input that is already in order. The copy is made while the clock is stopped.
        keys = Keys();
        state.ResumeTiming();
        UIBatching::SortKeys(keys.data(), int32_t(keys.size()));
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMicrosecond);

void BM_StdSortKeys(benchmark::State& state)
{
    std::vector<UIBatchSortKey> keys;
    for (auto _ : state) {
        state.PauseTiming();
        keys = Keys();
        state.ResumeTiming();
        // Orders by depth, then material, then texture. The record index is unique and comes last,
        // so no two keys compare equal and the result is fully determined even though std::sort is
        // not stable.
        std::sort(keys.begin(), keys.end(), [](const UIBatchSortKey& a, const UIBatchSortKey& b) {
            return a.depth != b.depth       ? a.depth < b.depth
                   : a.material != b.material ? a.material < b.material
                   : a.texture != b.texture   ? a.texture < b.texture
                                              : a.recordIndex < b.recordIndex;
        });
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_StdSortKeys)->Unit(benchmark::kMicrosecond);

// One quad mesh with positions, colours and uv0, shared by every entry.
SharedMeshData* QuadMesh()
{
    static SharedMeshData* mesh = [] {
        SharedMeshData* made = SharedMeshData::Create();
        uint32_t streams[VertexStreamCount];
        std::memcpy(streams, DefaultStreamMasks, sizeof(streams));
        const uint32_t mask = (1u << VertexChannel::Position) | (1u << VertexChannel::Color) |
                              (1u << VertexChannel::TexCoord0);
        made->vertexData.Resize(4, mask, 0, streams, DefaultChannelFormats);
        for (uint32_t i = 0; i < 4; ++i) {
            // The low bit of i gives x and the high bit gives y, so the corners are (0,0), (1,0),
            // (0,1) and (1,1). Each write advances by the channel's stride, not by the size of a
            // position.
            const float p[3] = {float(i & 1), float(i >> 1), 0.0f};
            std::memcpy(made->vertexData.GetChannelData(VertexChannel::Position) +
                            i * made->vertexData.GetChannelStride(VertexChannel::Position),
                        p, sizeof(p));
        }
        // Indices are stored as 16-bit values with the low byte first. The high byte can be a
        // constant 0 because no index exceeds 3.
        for (uint16_t index : {0, 1, 2, 2, 3, 0}) {
            made->indexBytes.PushBack(uint8_t(index));
            made->indexBytes.PushBack(0);
        }
        return made;
    }();
    return mesh;
}

// 20,000 quads of four 60-byte vertices make 4,800,000 bytes. Their indices add 240,000.
constexpr uint32_t FillVertexBytes = uint32_t(QuadCount) * 4 * sizeof(UIMeshVertex);
constexpr uint32_t FillIndexBytes = uint32_t(QuadCount) * 6 * 2;

void BM_VertexFill(benchmark::State& state)
{
    SharedMeshData* mesh = QuadMesh();
    std::vector<UIMeshVertexJobEntry> entries(QuadCount);
    std::vector<UIMeshVertex> vertices(size_t(QuadCount) * 4);
    std::vector<uint16_t> indices(size_t(QuadCount) * 6);
    for (auto _ : state) {
        state.PauseTiming();
        // The entries are set up again for every iteration, including one mesh reference each,
        // with the clock stopped so that only the fill is timed.
        for (int32_t i = 0; i < QuadCount; ++i) {
            UIMeshVertexJobEntry& entry = entries[size_t(i)];
            mesh->Retain();
            entry.meshData = mesh;
            entry.vertexCount = 4;
            entry.indexCount = 6;
            entry.matrix.SetTranslate(Vector3f(float(i % 160), float(i / 160), 0.0f));
            // Integer division rounds down to a multiple of 65532, which keeps indices relative to
            // the base within 16 bits. Entries 0 to 16382 get base 0 and reach vertex 65531. Entry
            // 16383 starts at vertex 65532 and gets that as its base, so its indices start again
            // from 0.
            entry.batchBaseVertex = (i * 4) / 65532 * 65532;
            entry.active = 1;
        }
        state.ResumeTiming();
        UIBatching::FillEntries(entries.data(), QuadCount, vertices.data(), indices.data(), UIBatching::FillSettings{});
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FillVertexBytes + FillIndexBytes));
}
BENCHMARK(BM_VertexFill)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFillBytes(benchmark::State& state)
{
    // The buffer is as large as the fill's vertices and indices together, so the two times compare
    // directly.
    static const std::vector<uint8_t> bytes(FillVertexBytes + FillIndexBytes, 0x5A);
    RunMemcpyBaseline(state, bytes);
}
BENCHMARK(BM_MemcpyFillBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
