// Per-object light lists: ScheduleObjectLightLists for 100,000 nodes and 8 point lights on one
// thread (no job queue), the lists built whole. Baseline BruteForceLists: a double loop that
// scores every node-light pair with the same box and sphere tests and importance, then sorts each
// node's lights with std::sort. Target: at most 1.0 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/render/lighting/light_bench_support.h"
#include "math/sphere_intersection.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/lighting_helpers.h"
#include "render/render_node.h"
#include "render/shadows/object_light_lists.h"

namespace {

constexpr int32_t NodeCount = 100'000;
constexpr int32_t LightCount = 8;

// Nodes and lights are filled in directly, without entities or Light components, so fields that
// depend on each other have to be kept in step by hand.
struct ListScene {
    RenderNodeQueue queue{LabelTempShared};
    ActiveLightList lights;

    ListScene()
    {
        StartLightBench();
        for (int32_t i = 0; i < NodeCount; ++i) {
            RenderNode& node = queue.Node(queue.AddNode());
            // A flat grid at y 0, 400 nodes to a row and 250 rows, 0.25 apart: node 401 lies at x
            // -49.75, z -0.25, and the last one at x 49.75, z -62.25.
            const Vector3f centre(float(i % 400) * 0.25f - 50.0f, 0.0f, -float(i / 400) * 0.25f);
            node.worldAABB = AABB(centre, Vector3f(0.1f, 0.1f, 0.1f));
            // The local box sits at the origin and the matrix only translates, so both boxes
            // describe the same volume; the baseline tests each of them.
            node.localAABB = AABB(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f));
            node.worldMatrix.SetTranslate(centre);
        }
        for (int32_t i = 0; i < LightCount; ++i) {
            ActiveLight* light = lights.Push();
            *light = ActiveLight();
            // The lights run diagonally across the grid, from (-42, 1, -5) to (42, 1, -54).
            const Vector3f position(float(i) * 12.0f - 42.0f, 1.0f, -float(i) * 7.0f - 5.0f);
            light->sharedData = CreateRefCounted<LightSharedData>(Label52);
            light->sharedData->type = int32_t(LightType::Point);
            light->sharedData->range = 15.0f;
            light->sharedData->lightToWorld.SetTranslate(position);
            light->type = int32_t(LightType::Point);
            light->cullingMask = ~0u;
            light->brightness = 1.0f + 0.1f * float(i);
            // Repeats the position and range set in the shared data; the baseline's tests read
            // this copy, so the two must agree.
            light->sphere = Vector4f(position.x, position.y, position.z, 15.0f);
        }
        lights.visiblePointCount = LightCount;
    }
};

ListScene& Scene()
{
    // Built on the first call and shared by both benchmarks; each calls this before its timed
    // loop, which keeps the set-up out of the measurement.
    static ListScene scene;
    return scene;
}

void BM_ScheduleObjectLightLists(benchmark::State& state)
{
    ListScene& scene = Scene();
    ObjectLightLists lists;
    for (auto _ : state) {
        ScheduleObjectLightLists(1, scene.queue, scene.lights, lists);
        // The entries are read only after the fence has been waited on.
        lists.fence.Sync();
        benchmark::DoNotOptimize(lists.entries.Data());
    }
    state.counters["entries"] = double(lists.entries.Size());
}
BENCHMARK(BM_ScheduleObjectLightLists)->Unit(benchmark::kMillisecond);

void BM_BruteForceLists(benchmark::State& state)
{
    ListScene& scene = Scene();
    std::vector<ObjectLightEntry> entries;
    // One word more than there are nodes: node i owns the entries from words[i] up to words[i +
    // 1]. Nodes with 2, 0 and 3 lights give 0, 2, 2, 5.
    std::vector<uint32_t> words(NodeCount + 1);
    std::vector<ObjectLightEntry> node;
    for (auto _ : state) {
        // Clearing keeps the capacity, so later passes append without growing the vector again.
        entries.clear();
        for (int32_t i = 0; i < NodeCount; ++i) {
            const RenderNode& renderNode = scene.queue.Nodes()[i];
            node.clear();
            for (int32_t l = 0; l < LightCount; ++l) {
                const ActiveLight& light = scene.lights[uint32_t(l)];
                const Sphere sphere(Vector3f(light.sphere.x, light.sphere.y, light.sphere.z), light.sphere.w);
                // The world box is tested first; the transformed box is tested only for pairs that
                // pass.
                if (!IntersectSphereAABB(renderNode.worldAABB, sphere) ||
                    !IntersectSphereTransformedAABB(renderNode.localAABB, renderNode.worldMatrix, 0, sphere))
                    continue;
                node.push_back(ObjectLightEntry{l, GetLightImportance(light, renderNode, light.brightness) +
                                                       LightRenderModeBias(light.renderMode)});
            }
            // Highest importance first; lights of equal importance end up in no particular order.
            std::sort(node.begin(), node.end(),
                      [](const ObjectLightEntry& a, const ObjectLightEntry& b) { return a.importance > b.importance; });
            words[size_t(i)] = uint32_t(entries.size());
            entries.insert(entries.end(), node.begin(), node.end());
        }
        // Closes the range of the last node.
        words[NodeCount] = uint32_t(entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = double(entries.size());
}
BENCHMARK(BM_BruteForceLists)->Unit(benchmark::kMillisecond);

}  // namespace
