// View box test: QueryView::BoxInFrustum over 100,000 boxes with a six-plane view, beside
// the project's IntersectAABBPlanesSoA over the same boxes and the same six planes.
// Target: at most 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <vector>

#include "math/aabb.h"
#include "math/plane_blocks.h"
#include "modules/visibility/query_view.h"

namespace {

// Runs the view's own box test and a general box-against-planes test over the same random boxes
// and counts the visible ones. The scene sets up a camera, initialises the view from it and copies
// the view's six test planes into blocks for the baseline, so both sides test against identical
// planes. Each box is stored twice, as minimum and maximum corners for the view and as centre and
// extents for the baseline.
constexpr int BoxCount = 100'000;

struct BoxScene {
    Visibility::QueryView view;
    std::vector<float> minimums;  // four lanes per box
    std::vector<float> maximums;
    std::vector<AABB> boxes;
    PlaneBlock blocks[2];
    int blockPlaneCount = 0;

    BoxScene()
    {
        // Looks down -z, near 0.3, far 200, about 60 degrees wide; clip depth in [0, w].
        const float n = 0.3f, f = 200.0f;
        // Written row by row. The last row makes w equal to -z, and the third maps depth so that z
        // = -0.3 gives 0 and z = -200 gives 200, which equals w there.
        const float matrix[16] = {1.0f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, -f / (f - n), -f * n / (f - n), 0, 0, -1, 0};
        Visibility::CameraDesc camera;
        camera.Construct();
        const float position[3] = {0, 0, 0};
        camera.SetMatrix(matrix, position, 0, 1);
        view.Init(camera, 0.0f, 0, 1, 0);
        Plane planes[6];
        // The planes can be read only after the view has been initialised from the camera.
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(view.testPlanes[i][0], view.testPlanes[i][1], view.testPlanes[i][2], view.testPlanes[i][3]);
        blockPlaneCount = PlanesToSoA(planes, 6, blocks);
        uint32_t state = 12345u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly, so the result is at least 0 and always below
            // 1.
            return float(state >> 8) / float(1u << 24);
        };
        for (int i = 0; i < BoxCount; ++i) {
            // Centres range over x -150 to 150, y -100 to 100 and z from 0 to -220. Some boxes lie
            // beyond the far distance of 200 or outside the sides, so the test meets both
            // outcomes.
            const Vector3f centre((next() - 0.5f) * 300.0f, (next() - 0.5f) * 200.0f, -next() * 220.0f);
            const Vector3f extents(0.5f + next() * 3.0f, 0.5f + next() * 3.0f, 0.5f + next() * 3.0f);
            boxes.emplace_back(centre, extents);
            // Each corner takes four floats, the last one set to 1, so box 3 starts at element 12.
            // The three vectors grow together, which keeps index i on the same box in all of them.
            minimums.insert(minimums.end(), {centre.x - extents.x, centre.y - extents.y, centre.z - extents.z, 1.0f});
            maximums.insert(maximums.end(), {centre.x + extents.x, centre.y + extents.y, centre.z + extents.z, 1.0f});
        }
    }
};

const BoxScene& Scene()
{
    static const BoxScene scene;
    return scene;
}

void BM_QueryViewBoxInFrustum(benchmark::State& state)
{
    const BoxScene& scene = Scene();
    for (auto _ : state) {
        int visible = 0;
        for (int i = 0; i < BoxCount; ++i)
            visible += scene.view.BoxInFrustum(&scene.minimums[4 * i], &scene.maximums[4 * i]) ? 1 : 0;
        // Keeps the count alive, so the compiler cannot drop the tests as unused work.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BoxCount);
}
BENCHMARK(BM_QueryViewBoxInFrustum);

void BM_IntersectAABBPlanesSoABaseline(benchmark::State& state)
{
    const BoxScene& scene = Scene();
    for (auto _ : state) {
        int visible = 0;
        for (const AABB& box : scene.boxes)
            visible += IntersectAABBPlanesSoA(box, scene.blocks, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BoxCount);
}
BENCHMARK(BM_IntersectAABBPlanesSoABaseline);

}  // namespace
