// The runtime's entries on the large block (100 rooms with doors, 10,000 objects), camera in
// a corner room looking across the grid:
// - camera query, one job with a depth buffer, beside plain frustum culling of the same
//   boxes with the camera's six planes (PlanesToSoA, IntersectAABBPlanesSoA). The query must
//   list fewer objects. Target: at most 3 times the frustum-only time.
// - box filter of 10,000 seeded boxes against the finished buffer, beside the brute-force
//   test (project the eight corners, compare every pixel of the rectangle). Target: at most
//   0.7 times the brute force.
// - the same camera query as 6 jobs on the main job queue and their merge, beside the single
//   job. Target: wall time at most 0.5 times with at least 6 workers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/threads/job_queue.h"
#include "fuzz/visibility_camera.h"
#include "math/aabb.h"
#include "math/plane_blocks.h"
#include "modules/visibility/visibility_runtime.h"
#include "modules/visibility/work_area.h"
#include "tests/modules/visibility/support/visibility_block_builder.h"

namespace {

using namespace Visibility;

constexpr int32_t FilterBoxCount = 10'000;

// Everything the benchmarks below share, built once. Members initialise in declaration order, so
// scene must stay above built, which is made from it.
struct LargeScene {
    VisibilityRuntime runtime;
    VisibilityFixture::Scene scene = VisibilityFixture::LargeBlock(100);
    VisibilityFixture::Built built = VisibilityFixture::BuildBlock(scene);
    uint8_t* block = nullptr;
    CameraDesc camera = VisibilityFixture::LookingCamera(Vector3f(3, 2, 3), Vector3f(1, 0, 1), 60.0f, 1.0f, 0.1f, 200.0f);
    CameraCullingInput input;
    VisibilityContext* context = nullptr;
    std::vector<AABB> objectBoxes;
    PlaneBlock blocks[2];
    // Six floats a box, so box i starts at float 6 * i. filterIndices names the boxes by i.
    std::vector<float> filterBoxes;  // centre, half-extents
    std::vector<int32_t> filterIndices;

    LargeScene()
    {
        block = runtime.LoadBlock(built.bytes.data(), built.bytes.size());
        input = VisibilityFixture::CameraInputFor(camera, block);
        context = runtime.CreateContext(block, nullptr, LabelTempShared);
        // One whole query runs here so that the occlusion buffer is already filled when a filter
        // benchmark runs on its own, without a query benchmark before it.
        runtime.QueryCamera(context, input, 0, 0, 1);

        QueryView view;
        // A view set up from the same camera, only to take its six planes for the frustum
        // baseline.
        view.Init(camera, 0.0f, 0, 1, 0);
        Plane planes[6];
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(view.testPlanes[i][0], view.testPlanes[i][1], view.testPlanes[i][2], view.testPlanes[i][3]);
        PlanesToSoA(planes, 6, blocks);
        for (const VisibilityFixture::Object& object : scene.objects) {
            const Vector3f& lo = object.box.minimum;
            const Vector3f& hi = object.box.maximum;
            // AABB takes centre and half-extents, not corners: 2 to 4 on an axis becomes centre 3,
            // half-extent 1.
            objectBoxes.emplace_back(Vector3f((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f),
                                     Vector3f((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f));
        }
        // The fixed seed gives the same boxes on every run, so timings and kept counts can be
        // compared between runs.
        uint32_t state = 2024u;
        const auto next = [&state] {
            // The unsigned product wraps modulo 2^32, which is well defined.
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays
            // below 1: at most 16777215 / 16777216.
            return float(state >> 8) / float(1u << 24);
        };
        for (int32_t i = 0; i < FilterBoxCount; ++i) {
            // A braced list is evaluated left to right, which fixes the draw that each field gets.
            // Centres fall in 0 to 100 across and 0 to 4 in height, half-extents in 0.2 to 1.2.
            filterBoxes.insert(filterBoxes.end(), {next() * 100.0f, next() * 4.0f, next() * 100.0f, 0.2f + next(),
                                                   0.2f + next(), 0.2f + next()});
            filterIndices.push_back(i);
        }
    }
};

LargeScene& Scene()
{
    // Must come before the static, whose constructor runs on the first call and already needs
    // memory.
    EnsureMainThreadMemory();
    static LargeScene scene;
    return scene;
}

void BM_RuntimeQueryCamera(benchmark::State& state)
{
    // Fetched before the loop, so building the scene on first use is not timed.
    LargeScene& scene = Scene();
    for (auto _ : state) {
        const bool dropped = scene.runtime.QueryCamera(scene.context, scene.input, 0, 0, 1);
        benchmark::DoNotOptimize(dropped);
    }
    state.counters["visible"] = double(scene.context->objectList->count);
}
BENCHMARK(BM_RuntimeQueryCamera);

void BM_FrustumOnlyBaseline(benchmark::State& state)
{
    LargeScene& scene = Scene();
    int visible = 0;
    for (auto _ : state) {
        // Reset each pass, so the counter reports one pass and not the sum of all iterations.
        visible = 0;
        for (const AABB& box : scene.objectBoxes)
            visible += IntersectAABBPlanesSoA(box, scene.blocks, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = double(visible);
}
BENCHMARK(BM_FrustumOnlyBaseline);

void BM_RuntimeFilterVisibleBoxes(benchmark::State& state)
{
    LargeScene& scene = Scene();
    const void* buffer = scene.runtime.GetOcclusionBuffer(scene.context);
    std::vector<int32_t> indices = scene.filterIndices;
    int32_t kept = 0;
    for (auto _ : state) {
        // The list points into this working copy. Refilling it starts each pass from all 10,000
        // indices, whatever the last call wrote there; the copy is part of the timed work.
        std::copy(scene.filterIndices.begin(), scene.filterIndices.end(), indices.begin());
        IndexList list{indices.data(), FilterBoxCount, FilterBoxCount, 0};
        kept = scene.runtime.FilterVisibleBoxes(scene.filterBoxes.data(), buffer, list);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["visible"] = double(kept);
}
BENCHMARK(BM_RuntimeFilterVisibleBoxes);

// Every pixel of the box's projected rectangle against its nearest projected depth.
bool BruteForceBoxVisible(const OcclusionBuffer& buffer, const float* box)
{
    const float* m = buffer.view.clipMatrix;
    // The rectangle starts inside out and the corners widen it. The start values also act as
    // limits: a box spanning 1.5 to 1.8 in x keeps lowX at 1, so x0 and x1 both become 64 and no
    // pixel is read.
    float lowX = 1.0f, lowY = 1.0f, highX = -1.0f, highY = -1.0f, nearest = 1.0f;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of corner picks the sign on one axis: corner 5 (binary 101) is +x, -y, +z.
        const float p[3] = {box[0] + ((corner & 1) != 0 ? box[3] : -box[3]), box[1] + ((corner & 2) != 0 ? box[4] : -box[4]),
                            box[2] + ((corner & 4) != 0 ? box[5] : -box[5])};
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
        // A corner at or behind the camera plane has no usable projection, as the divide would
        // mirror it or divide by zero, so the whole box counts as visible.
        if (clip[3] <= 0.0f)
            return true;
        lowX = std::min(lowX, clip[0] / clip[3]);
        highX = std::max(highX, clip[0] / clip[3]);
        lowY = std::min(lowY, clip[1] / clip[3]);
        highY = std::max(highY, clip[1] / clip[3]);
        nearest = std::min(nearest, clip[2] / clip[3]);
    }
    // Maps -1..1 onto 64 pixels, rounding outwards so partly covered pixels count. The upper bound
    // is exclusive: -0.5 to 0.1 gives x0 = 16 and x1 = 36, pixels 16 to 35.
    const int x0 = std::clamp(int(std::floor((std::max(lowX, -1.0f) + 1.0f) * 32.0f)), 0, 64);
    const int x1 = std::clamp(int(std::ceil((std::min(highX, 1.0f) + 1.0f) * 32.0f)), 0, 64);
    const int y0 = std::clamp(int(std::floor((std::max(lowY, -1.0f) + 1.0f) * 32.0f)), 0, 64);
    const int y1 = std::clamp(int(std::ceil((std::min(highY, 1.0f) + 1.0f) * 32.0f)), 0, 64);
    // One pixel with a stored depth at or beyond the box's nearest point is enough. A hidden box
    // costs its full rectangle.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (buffer.depth[DepthIndex(x, y)] >= nearest)
                return true;
    // Also reached with an empty rectangle, so a box off to the side of the view is not visible.
    return false;
}

void BM_BruteForceBoxBaseline(benchmark::State& state)
{
    LargeScene& scene = Scene();
    const OcclusionBuffer& buffer = *static_cast<const OcclusionBuffer*>(scene.runtime.GetOcclusionBuffer(scene.context));
    int32_t kept = 0;
    for (auto _ : state) {
        kept = 0;
        for (int32_t i = 0; i < FilterBoxCount; ++i)
            kept += BruteForceBoxVisible(buffer, &scene.filterBoxes[6 * size_t(i)]) ? 1 : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["visible"] = double(kept);
}
BENCHMARK(BM_BruteForceBoxBaseline);

// Shared by the six jobs. They read the same scene and input, but each job queries into its own
// context.
struct SplitJobs {
    LargeScene* scene = nullptr;
    VisibilityContext* contexts[6] = {};
    static void Run(void* data, uint32_t index)
    {
        SplitJobs& jobs = *static_cast<SplitJobs*>(data);
        // The index picks both the context and the part of the query, out of 6; the single job
        // passes 0 of 1.
        jobs.scene->runtime.QueryCamera(jobs.contexts[index], jobs.scene->input, 0, int32_t(index), 6);
    }
};

void BM_RuntimeSplitQuery6Jobs(benchmark::State& state)
{
    EnsureMainThreadMemory();
    if (!JobQueue::Exists())
        CreateMainJobQueue();
    LargeScene& scene = Scene();
    SplitJobs jobs;
    jobs.scene = &scene;
    // Made anew on each call, since the library may call this function several times while it
    // settles the iteration count; the loop at the end destroys them.
    for (VisibilityContext*& context : jobs.contexts)
        context = scene.runtime.CreateContext(scene.block, nullptr, LabelTempShared);
    VisibilityResultRecord record;
    // The merged list goes into the first context's own storage, so that context must outlive the
    // record.
    record.objects = jobs.contexts[0]->objectList->data;
    record.objectCapacity = jobs.contexts[0]->objectList->capacity;
    record.mainContext = jobs.contexts[0];
    for (auto _ : state) {
        JobFence fence;
        JobQueue::Get()->ScheduleJobForEach(fence, &SplitJobs::Run, &jobs, 6, nullptr, 0);
        // The merge reads all six contexts, so every job must have finished first.
        fence.Sync();
        scene.runtime.MergeJobResults(record, scene.block, jobs.contexts, 6);
        benchmark::DoNotOptimize(record.objectCount);
    }
    state.counters["visible"] = double(record.objectCount);
    state.counters["workers"] = double(JobQueue::GetWorkerCount());
    for (VisibilityContext* context : jobs.contexts)
        scene.runtime.DestroyContext(context, true, LabelTempShared);
}
// Wall time, because the main thread's CPU time would miss work done on the workers.
BENCHMARK(BM_RuntimeSplitQuery6Jobs)->UseRealTime();

// The same work as BM_RuntimeQueryCamera, but measured in wall time so that it can be set against
// the split query.
void BM_RuntimeSingleJobBaseline(benchmark::State& state)
{
    LargeScene& scene = Scene();
    for (auto _ : state) {
        const bool dropped = scene.runtime.QueryCamera(scene.context, scene.input, 0, 0, 1);
        benchmark::DoNotOptimize(dropped);
    }
    state.counters["visible"] = double(scene.context->objectList->count);
}
BENCHMARK(BM_RuntimeSingleJobBaseline)->UseRealTime();

}  // namespace
