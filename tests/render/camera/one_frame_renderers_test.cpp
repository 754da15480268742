// Renderers made for one frame: the scene's list, culled by every camera, and each camera's own,
// culled by that camera alone; a camera's list goes after its render, the scene's when the frame
// is drawn, and the list deletes what it holds.

#include <gtest/gtest.h>

#include <vector>

#include "render/camera/camera_culling_results.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/renderers/renderer.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// A transient renderer of its own box, made with new as the list's renderers are, which
// counts its deletions.
class TransientRenderer : public Renderer {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TransientRenderer(const Vector3f& centre, int32_t& deletions)
        : Renderer(LabelCoreRecords, CreateMode::Normal, 4), deletions(deletions)
    {
        RendererNode& node = GetNode();
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        // With both dirty flags cleared, the box written above counts as current, although this
        // renderer was given no entity or transform.
        node.transformDirty = 0;
        node.boundsDirty = 0;
    }
    ~TransientRenderer() override { ++deletions; }

    // Refers to the fixture's counter, so the fixture has to outlive the renderers it makes.
    int32_t& deletions;
};

class OneFrameRenderersTest : public CameraTest {
protected:
    // Returns a raw owning pointer; the tests pass it straight to a list's Add, and from then on
    // the list deletes it.
    TransientRenderer* Make(const Vector3f& centre) { return new TransientRenderer(centre, deletions); }
    OneFrameRendererList& SceneList() { return RendererScene::Get()->GetOneFrameRenderers(); }

    // Copies the indices that passed culling. They are positions in the given list, so {0} means
    // that list's first entry.
    static std::vector<int32_t> Visible(const CameraCullingResults& results, int32_t list)
    {
        const VisibleIndexList& visible = results.visibleLists[list];
        return std::vector<int32_t>(visible.data, visible.data + visible.size);
    }

    int32_t deletions = 0;
};

TEST_F(OneFrameRenderersTest, EveryCameraCullsTheScenesListAndOnlyItsOwnCameraList)
{
    Camera* first = MakeEntityCamera();
    Camera* second = MakeEntityCamera();
    // The cameras look down +z from the origin: the box behind them is culled.
    ASSERT_TRUE(SceneList().Add(*Make(Vector3f(0, 0, 10)), 0));
    // This becomes entry 1 of the scene's list, which is why the visible indices below hold only 0
    // while the count is 2.
    ASSERT_TRUE(SceneList().Add(*Make(Vector3f(0, 0, -10)), 0));
    ASSERT_TRUE(first->GetOneFrameRenderers().Add(*Make(Vector3f(0, 0, 20)), 0));
    ASSERT_TRUE(first->GetOneFrameRenderers().Add(*Make(Vector3f(0, 0, 30)), 0));
    ASSERT_EQ(SceneList().GetBounds()[0].center, Vector3f(0, 0, 10));

    CameraCullingResults own;
    ASSERT_TRUE(first->Cull(own));
    // The count is what was offered to culling and the visible list is what passed: 2 and 1 here,
    // 2 and 2 for the camera's own list.
    EXPECT_EQ(own.parameters.lists[CullingList::SceneOneFrame].count, 2);
    EXPECT_EQ(Visible(own, CullingList::SceneOneFrame), (std::vector<int32_t>{0}));
    EXPECT_EQ(own.parameters.lists[CullingList::CameraOneFrame].count, 2);
    EXPECT_EQ(Visible(own, CullingList::CameraOneFrame), (std::vector<int32_t>{0, 1}));

    CameraCullingResults other;
    ASSERT_TRUE(second->Cull(other));
    EXPECT_EQ(Visible(other, CullingList::SceneOneFrame), (std::vector<int32_t>{0}));
    // The first camera's renderers are not even offered to the second: the count itself is 0, not
    // just the visible list.
    EXPECT_EQ(other.parameters.lists[CullingList::CameraOneFrame].count, 0);
    // Culling deletes nothing; all four renderers are still alive.
    EXPECT_EQ(deletions, 0);
}

TEST_F(OneFrameRenderersTest, ACameraListGoesAfterItsRenderAndTheScenesWhenTheFrameIsDrawn)
{
    Camera* camera = MakeEntityCamera();
    ASSERT_TRUE(SceneList().Add(*Make(Vector3f(0, 0, 10)), 0));
    ASSERT_TRUE(camera->GetOneFrameRenderers().Add(*Make(Vector3f(0, 0, 10)), 0));
    ASSERT_TRUE(camera->GetOneFrameRenderers().Add(*Make(Vector3f(0, 0, 10)), 0));

    GetCameraRegistry()->RenderDisplayCameras(0);
    EXPECT_EQ(camera->GetOneFrameRenderers().Count(), 0u);
    EXPECT_EQ(deletions, 2);
    // The scene's renderer has to survive this render, since another camera of the same frame may
    // still cull it.
    EXPECT_EQ(SceneList().Count(), 1u);

    GetCameraRegistry()->ClearOneFrameRenderers();
    EXPECT_EQ(SceneList().Count(), 0u);
    EXPECT_EQ(deletions, 3);
}

TEST_F(OneFrameRenderersTest, TruncateDeletesFromItsIndexOnAndACameraLeavingTheRegistryOrDestroyedDropsItsList)
{
    OneFrameRendererList& list = SceneList();
    for (float z : {1.0f, 2.0f, 3.0f})
        ASSERT_TRUE(list.Add(*Make(Vector3f(0, 0, z)), 5));
    // Keeps entry 0 and deletes entries 1 and 2. Entries and bounds shrink together, so index 0
    // still means the box at z = 1 in both.
    list.Truncate(1);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(list.GetEntries()[0].layer, 5);
    EXPECT_EQ(list.GetBounds()[0].center, Vector3f(0, 0, 1));
    // An index past the end is accepted and deletes nothing.
    list.Truncate(4);
    EXPECT_EQ(list.Count(), 1u);

    Camera* camera = MakeEntityCamera();
    ASSERT_TRUE(camera->GetOneFrameRenderers().Add(*Make(Vector3f()), 0));
    // Disabling the camera deletes its pending renderer, taking the count from 2 to 3.
    camera->SetEnabled(false);
    EXPECT_EQ(deletions, 3);
    // A disabled camera still accepts renderers; this one goes with the camera's destruction.
    ASSERT_TRUE(camera->GetOneFrameRenderers().Add(*Make(Vector3f()), 0));
    DestroyObjectById(camera->GetInstanceId());
    EXPECT_EQ(deletions, 4);
    list.Truncate(0);
    EXPECT_EQ(deletions, 5);
}

}  // namespace
