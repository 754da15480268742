// Strip adjacency: TriangleStripper::Init on a 100,000-triangle grid mesh, beside building
// the same adjacency by std::sort of the 300,000 edge records and one pairing walk in the
// same run. Target: Init at most 0.6 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "math/triangle_stripper.h"

namespace {

constexpr uint32_t Columns = 250;
constexpr uint32_t Rows = 200;  // 250 x 200 quads, two triangles each
constexpr uint32_t TriangleCount = Columns * Rows * 2;

const std::vector<uint32_t>& GridIndices()
{
    static const std::vector<uint32_t> indices = [] {
        std::vector<uint32_t> list;
        list.reserve(TriangleCount * 3);
        for (uint32_t y = 0; y < Rows; ++y)
            for (uint32_t x = 0; x < Columns; ++x) {
                // A row of 250 quads has 251 vertices, so v is the quad's first corner and v +
                // Columns + 1 is the corner beside it in the next row.
                const uint32_t v = y * (Columns + 1) + x;
                // Both triangles hold the diagonal from v to v + Columns + 2. The first quad gives
                // (0, 1, 252) and (0, 252, 251), which share edge 0-252.
                const uint32_t quad[6] = {v, v + 1, v + Columns + 2, v, v + Columns + 2, v + Columns + 1};
                list.insert(list.end(), quad, quad + 6);
            }
        return list;
    }();
    return indices;
}

void BM_TriangleStripperInit(benchmark::State& state)
{
    StripInput input;
    input.triangleCount = TriangleCount;
    // The input borrows the pointer. The list is a function static, so it outlives each run that
    // reads it.
    input.indices32 = GridIndices().data();
    for (auto _ : state) {
        // A new stripper in each iteration keeps one Init from starting on the results of the
        // last; its construction and destruction are timed too.
        TriangleStripper stripper;
        benchmark::DoNotOptimize(stripper.Init(input));
    }
    state.SetItemsProcessed(state.iterations() * TriangleCount);
}
BENCHMARK(BM_TriangleStripperInit)->Unit(benchmark::kMillisecond);

void BM_Baseline_SortedEdgeAdjacency(benchmark::State& state)
{
    struct Edge {
        uint32_t ref0;
        uint32_t ref1;
        uint32_t triangle;
    };
    const std::vector<uint32_t>& indices = GridIndices();
    std::vector<Edge> edges(TriangleCount * 3);
    std::vector<uint32_t> links(TriangleCount * 3);
    for (auto _ : state) {
        for (uint32_t t = 0; t < TriangleCount; ++t) {
            const uint32_t a = indices[t * 3];
            const uint32_t b = indices[t * 3 + 1];
            const uint32_t c = indices[t * 3 + 2];
            // The smaller vertex goes first, so an edge gives the same ref0 and ref1 whichever way
            // a triangle walks it. Edge 0-252 is stored as {0, 252, 0} by triangle 0 and as {0,
            // 252, 1} by triangle 1.
            edges[t * 3] = {std::min(a, b), std::max(a, b), t};
            edges[t * 3 + 1] = {std::min(a, c), std::max(a, c), t};
            edges[t * 3 + 2] = {std::min(b, c), std::max(b, c), t};
        }
        // Equal edges must end up side by side for the pairing walk. The triangle number breaks
        // ties, which fixes the order although std::sort is not stable.
        std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) {
            return l.ref1 != r.ref1 ? l.ref1 < r.ref1 : (l.ref0 != r.ref0 ? l.ref0 < r.ref0 : l.triangle < r.triangle);
        });
        // Zero is a valid triangle number, so the empty mark has all bits set. The refill clears
        // the links of the previous iteration.
        std::fill(links.begin(), links.end(), ~0u);
        // The bound i + 1 keeps the look-ahead inside the array. After a match the extra step
        // skips the partner, so no record is paired twice.
        for (size_t i = 0; i + 1 < edges.size(); ++i)
            if (edges[i].ref0 == edges[i + 1].ref0 && edges[i].ref1 == edges[i + 1].ref1) {
                links[edges[i].triangle * 3] = edges[i + 1].triangle;
                links[edges[i + 1].triangle * 3] = edges[i].triangle;
                ++i;
            }
        benchmark::DoNotOptimize(links.data());
    }
    state.SetItemsProcessed(state.iterations() * TriangleCount);
}
BENCHMARK(BM_Baseline_SortedEdgeAdjacency)->Unit(benchmark::kMillisecond);

}  // namespace
