// Portal rasterisation: RasterisePortal of 10,000 seeded random quads into a full-screen
// coverage rectangle, beside a brute-force loop that evaluates the four edge functions at
// every pixel of the same clip rectangles and sets the same masks.
// Target: at most 0.3 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/visibility/coverage.h"

namespace {

using namespace Visibility;

// Rasterises the same random convex quads in two ways into one 64 by 64 pixel coverage target. The
// scene, built once, holds the projected quads, a clip rectangle for each, a fully covered source
// and the target allocated from the pool. Both benchmarks clear the target at the start of every
// iteration and then add all quads to it. They share that target, so neither may rely on what the
// other left there.
constexpr int QuadCount = 10'000;

struct RasterScene {
    std::vector<ProjectedQuad> quads;
    std::vector<std::array<int32_t, 4>> clips;
    std::unique_ptr<CoverageBlockPool> pool{new CoverageBlockPool};
    uint32_t full[CoverageMaskCount];
    CoverageRect target;
    CoverageRect source;

    RasterScene()
    {
        // Every mask is filled before the pool is initialised with this array, which also serves
        // as the source's coverage.
        for (uint32_t& mask : full)
            mask = 0xFFFFFFFFu;
        pool->Init(full);
        // The extent is in mask blocks of 8 by 4 pixels, so 8 by 16 blocks cover 64 by 64 pixels.
        const uint8_t screen[4] = {0, 0, 8, 16};
        CoverageRect::Allocate(*pool, target, screen, false);
        source.x1 = 8;
        source.y1 = 16;
        source.masks = full;
        uint32_t state = 777u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        for (int i = 0; i < QuadCount; ++i) {
            const float cx = next() * 64.0f, cy = next() * 64.0f, radius = 2.0f + next() * 20.0f;
            float angles[4];
            for (float& angle : angles)
                angle = next() * 6.2831853f;
            // Sorting the angles puts the corners in order around the circle, so the quad is
            // convex and its edges do not cross.
            std::sort(angles, angles + 4);
            ProjectedQuad quad;
            for (int k = 0; k < 4; ++k) {
                const float w = 1.0f + next();
                // The position is multiplied by w, which lies between 1 and 2, so that dividing by
                // w gives back the intended pixel position.
                quad.vertices[k][0] = (cx + radius * std::cos(angles[k])) * w;
                quad.vertices[k][1] = (cy + radius * std::sin(angles[k])) * w;
                quad.vertices[k][2] = w;
            }
            quads.push_back(quad);
            // The clip rectangle is the circle's bounding square, cut to the 64 pixel target. The
            // end is exclusive and truncated, hence the added 1. A centre of 10 with radius 3.5
            // gives 6 to 14, so pixels 6 to 13 are visited.
            const int32_t x0 = int32_t(std::fmax(0.0f, cx - radius)), y0 = int32_t(std::fmax(0.0f, cy - radius));
            const int32_t x1 = int32_t(std::fmin(64.0f, cx + radius + 1)), y1 = int32_t(std::fmin(64.0f, cy + radius + 1));
            clips.push_back({x0, y0, x1, y1});
        }
    }
};

RasterScene& Scene()
{
    static RasterScene scene;
    return scene;
}

void BM_RasterisePortal(benchmark::State& state)
{
    RasterScene& scene = Scene();
    for (auto _ : state) {
        std::memset(scene.target.masks, 0, sizeof(uint32_t) * CoverageMaskCount);
        bool changed = false;
        // The |= operator does not short-circuit, so every quad is rasterised even after one has
        // reported a change.
        for (int i = 0; i < QuadCount; ++i)
            changed |= RasterisePortal(scene.target, scene.clips[i].data(), scene.quads[i], scene.source, *scene.pool);
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QuadCount);
}
BENCHMARK(BM_RasterisePortal);

// Four edge functions from consecutive vertices, evaluated at every pixel of the clip
// rectangle with no half-block walk and no shared increments.
void BM_BruteForceEdgeBaseline(benchmark::State& state)
{
    RasterScene& scene = Scene();
    for (auto _ : state) {
        std::memset(scene.target.masks, 0, sizeof(uint32_t) * CoverageMaskCount);
        for (int i = 0; i < QuadCount; ++i) {
            const ProjectedQuad& quad = scene.quads[i];
            float a[4], b[4], c[4];
            double area = 0;
            for (int k = 0; k < 4; ++k) {
                const float* v = quad.vertices[k];
                const float* w = quad.vertices[(k + 1) % 4];
                // Sums twice the signed area from the divided positions. Only its sign is used, to
                // tell the winding.
                area += double(v[0]) / v[2] * (double(w[1]) / w[2]) - double(w[0]) / w[2] * (double(v[1]) / v[2]);
            }
            // Random quads may wind either way. Flipping the edges when the area is positive makes
            // the inside negative in both cases.
            const float orientation = area > 0 ? -1.0f : 1.0f;
            for (int k = 0; k < 4; ++k) {
                const float* v = quad.vertices[k];
                const float* w = quad.vertices[(k + 1) % 4];
                // The cross product of the two homogeneous corners gives the edge without dividing
                // by w. Its extra positive factor cancels when it is divided by the norm.
                float ea = v[1] * w[2] - v[2] * w[1], eb = v[2] * w[0] - v[0] * w[2], ec = v[0] * w[1] - v[1] * w[0];
                const float norm = std::fabs(ea) + std::fabs(eb);
                // The offset widens the quad. For an edge parallel to the x axis, a pixel centre
                // still passes until it is 0.515625 pixels outside.
                ea = orientation * ea / norm, eb = orientation * eb / norm, ec = orientation * ec / norm - 0.515625f;
                a[k] = ea, b[k] = eb, c[k] = ec;
            }
            const auto& clip = scene.clips[i];
            for (int32_t y = clip[1]; y < clip[3]; ++y)
                for (int32_t x = clip[0]; x < clip[2]; ++x) {
                    bool inside = true;
                    for (int k = 0; k < 4; ++k)
                        inside = inside && a[k] * (x + 0.5f) + (b[k] * (y + 0.5f) + c[k]) < 0.0f;
                    if (inside)
                        scene.target.masks[(y / 4) * 8 + x / 8] |= 1u << CoverageBit(x, y);
                }
        }
        benchmark::DoNotOptimize(scene.target.masks[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QuadCount);
}
BENCHMARK(BM_BruteForceEdgeBaseline);

}  // namespace
