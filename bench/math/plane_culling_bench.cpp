// Plane culling: IntersectAABBPlanesSoA over 100,000 boxes against the six planes of a
// view frustum, beside the scalar IntersectAABBPlanes over the same boxes and planes in the
// same run. Target: the block form at most 0.5 times the scalar loop.
//
// The boxes are scattered around the frustum so that about half of them pass and the
// rejected ones fail at different planes, as in a scene seen from inside.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/matrix4x4.h"
#include "math/plane_blocks.h"
#include "math/plane_culling.h"

namespace {

constexpr int BoxCount = 100'000;

struct CullingScene {
    std::vector<AABB> boxes;
    Plane planes[6];
    PlaneBlock blocks[2];
    int blockPlaneCount = 0;

    CullingScene()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 200.0f);
        // Inward frustum planes from the projection's rows, normalised.
        int index = 0;
        for (int row = 0; row < 3; ++row)
            for (float sign : {1.0f, -1.0f}) {
                float p[4];
                for (int column = 0; column < 4; ++column)
                    p[column] = projection.Get(3, column) + sign * projection.Get(row, column);
                const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                planes[index++] = Plane(p[0] / length, p[1] / length, p[2] / length, p[3] / length);
            }
        blockPlaneCount = PlanesToSoA(planes, 6, blocks);

        // A deterministic scatter through a volume twice the frustum's width around the view.
        uint32_t state = 12345u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        boxes.reserve(BoxCount);
        for (int i = 0; i < BoxCount; ++i) {
            const float z = -next() * 220.0f + 10.0f;
            const float spread = std::fabs(z) * 1.2f + 2.0f;
            boxes.emplace_back(Vector3f((next() * 2.0f - 1.0f) * spread, (next() * 2.0f - 1.0f) * spread * 0.6f, z),
                               Vector3f(0.2f + next() * 2.0f, 0.2f + next() * 2.0f, 0.2f + next() * 2.0f));
        }
    }
};

const CullingScene& Scene()
{
    static const CullingScene scene;
    return scene;
}

void BM_IntersectAABBPlanesSoA(benchmark::State& state)
{
    const CullingScene& scene = Scene();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const AABB& box : scene.boxes)
            visible += IntersectAABBPlanesSoA(box, scene.blocks, scene.blockPlaneCount) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * BoxCount);
}
BENCHMARK(BM_IntersectAABBPlanesSoA);

void BM_Baseline_ScalarIntersectAABBPlanes(benchmark::State& state)
{
    const CullingScene& scene = Scene();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const AABB& box : scene.boxes)
            visible += IntersectAABBPlanes(box, scene.planes, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * BoxCount);
}
BENCHMARK(BM_Baseline_ScalarIntersectAABBPlanes);

}  // namespace
