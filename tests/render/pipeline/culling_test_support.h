#pragma once
// Hand-made renderable lists for the culling jobs: entries with real renderer nodes (owned by
// one polyline renderer) and boxes laid along the x axis, the planes of the box
// [-50, 50]^3, a plain reference of what a cull keeps, and a visibility runtime fake that
// answers a fixed set of visible indices, split over its query jobs, or fails its queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/threads/job_queue.h"
#include "math/plane_culling.h"
#include "render/camera/camera_culling_results.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/renderers/renderer_node.h"
#include "tests/render/pipeline/fake_visibility_runtime.h"
#include "tests/render/render_test_support.h"

// One renderable list's storage.
struct TestRenderables {
    std::deque<RendererNode> nodes;
    std::vector<RendererSceneEntry> entries;
    std::vector<AABB> bounds;

    // count entries of kind, box i at x = -100 + 200 i / count (so the middle half lies in
    // the test frustum), layer 0, and unit extents.
    void Fill(Renderer& owner, int32_t count, uint32_t kind = 3)
    {
        for (int32_t i = 0; i < count; ++i) {
            nodes.emplace_back(owner, kind);
            RendererSceneEntry entry;
            entry.node = &nodes.back();
            entries.push_back(entry);
            const float x = -100.0f + 200.0f * float(i) / float(std::max(count, 1));
            bounds.push_back(AABB(Vector3f(x, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        }
    }
    RenderableList List() const
    {
        return RenderableList{bounds.data(), entries.data(), int32_t(entries.size())};
    }
};

inline void SetBoxPlanes(CullingParameters& parameters, uint32_t layerMask = 0xFFFFFFFFu)
{
    const Plane planes[6] = {Plane(1, 0, 0, 50), Plane(-1, 0, 0, 50), Plane(0, 1, 0, 50),
                             Plane(0, -1, 0, 50), Plane(0, 0, 1, 50), Plane(0, 0, -1, 50)};
    parameters.SetPlanes(CullingViewDescription(), layerMask, planes, 6);
}

// What a plane cull of the list keeps, in order.
inline std::vector<int32_t> ReferenceCull(const CullingParameters& parameters, const RenderableList& list)
{
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < list.count; ++i)
        if (PassesLayerAndLod(parameters, list.entries[i]) &&
            IntersectAABBPlanes(list.bounds[i], parameters.planes, parameters.planeCount) &&
            PassesLayerDistance(parameters, list.entries[i].layer, list.bounds[i]))
            kept.push_back(i);
    return kept;
}

inline std::vector<int32_t> ListOf(const VisibleIndexList& list)
{
    return std::vector<int32_t>(list.data, list.data + list.size);
}

class FakeQueryRuntime : public FakeVisibilityRuntime {
public:
    int32_t GetObjectCount(const uint8_t*) override { return objectCount; }
    VisibilityContext* CreateContext(const uint8_t*, int32_t* buffer, MemoryLabel) override
    {
        auto owned = std::make_unique<Context>();
        if (buffer == nullptr) {
            owned->ownBuffer.resize(size_t(objectCount));
            buffer = owned->ownBuffer.data();
        }
        owned->list.data = buffer;
        owned->list.capacity = objectCount;
        owned->context.objectList = &owned->list;
        contexts.push_back(std::move(owned));
        ++liveContexts;
        return &contexts.back()->context;
    }
    void DestroyContext(VisibilityContext*, bool, MemoryLabel) override { --liveContexts; }
    void* GetOcclusionBuffer(const VisibilityContext*) override { return &occlusionBuffer; }
    // Job j answers the visible indices at positions j, j + jobCount, ...
    bool QueryCamera(VisibilityContext* context, const CameraCullingInput&, int32_t, int32_t job,
                     int32_t jobCount) override
    {
        // The query jobs run at the same time.
        queryJobCount.store(jobCount);
        if (failingJob == job)
            return true;
        for (size_t k = size_t(job); k < visible.size(); k += size_t(jobCount))
            context->objectList->Append(visible[k]);
        return false;
    }
    void MergeJobResults(VisibilityResultRecord& result, const uint8_t*, VisibilityContext* const* merged,
                         int32_t count) override
    {
        std::vector<int32_t> all;
        for (int32_t c = 0; c < count; ++c)
            all.insert(all.end(), merged[c]->objectList->data,
                       merged[c]->objectList->data + merged[c]->objectList->StoredCount());
        std::sort(all.begin(), all.end());
        for (size_t k = 0; k < all.size() && int32_t(k) < result.objectCapacity; ++k)
            result.objects[k] = all[k];
        result.objectCount = int32_t(all.size());
    }
    // The dynamic lists' occlusion test keeps every box.
    int32_t FilterVisibleBoxes(const float*, const void* buffer, IndexList& list) override
    {
        EXPECT_EQ(buffer, &occlusionBuffer);
        return list.StoredCount();
    }

    struct Context {
        VisibilityContext context{};
        IndexList list;
        std::vector<int32_t> ownBuffer;
    };

    int32_t objectCount = 0;
    std::vector<int32_t> visible;
    int32_t failingJob = -1;
    std::atomic<int32_t> queryJobCount{0};
    int32_t occlusionBuffer = 0;
    std::deque<std::unique_ptr<Context>> contexts;
};

// The render fixture with a main job queue of GetParam() workers (none for 0).
class CullingJobsTest : public RenderTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (GetParam() > 0)
            JobQueue::CreateMain("Test.Culling", GetParam());
        owner = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    }
    void TearDown() override
    {
        if (GetParam() > 0)
            DestroyMainJobQueue();
        SetVisibilityInterface(nullptr);
        RenderTest::TearDown();
    }

    Renderer* owner = nullptr;
};
