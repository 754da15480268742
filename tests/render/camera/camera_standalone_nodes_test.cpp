// A camera's own standalone render nodes: its cull keeps those its layer mask, planes and
// layer distances pass; node preparation appends their frame nodes after the scene's; the
// camera's render deletes them afterwards, as does the camera's end. The renderer scene's
// nodes, which every camera draws, come before each camera's own and go at the frame's end.

#include <gtest/gtest.h>

#include <vector>

#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/pipeline/renderer_scene.h"
#include "render/pipeline/standalone_node_list.h"
#include "render/render_node.h"
#include "render/renderers/renderer.h"
#include "render/renderers/standalone_render_node.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// A node of a small box, made with new as the list's nodes may be, which counts how often a
// frame node is asked of it and its deletions.
class CountingNode final : public StandaloneRenderNode {
public:
    CountingNode(const Vector3f& centre, int32_t layer, int32_t& deletions) : deletions(deletions)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(centre);
        Setup(matrix, AABB(Vector3f(), Vector3f(0.5f, 0.5f, 0.5f)), nullptr, layer, 0, 1);
    }
    ~CountingNode() override { ++deletions; }
    int32_t AddToRenderList(RenderNodeQueue& queue) override
    {
        ++listed;
        return BuildRenderNode(queue);
    }

    int32_t listed = 0;
    int32_t& deletions;
};

// A transient renderer of its own box, as the one-frame lists hold.
class SceneBox : public Renderer {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    explicit SceneBox(const Vector3f& centre) : Renderer(LabelCoreRecords, CreateMode::Normal, 4)
    {
        RendererNode& node = GetNode();
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.transformDirty = 0;
        node.boundsDirty = 0;
    }
};

class CameraStandaloneNodesTest : public CameraTest {
protected:
    CountingNode* Add(Camera& camera, const Vector3f& centre, int32_t layer = 0)
    {
        auto* node = new CountingNode(centre, layer, deletions);
        EXPECT_TRUE(camera.GetStandaloneNodes().Add(*node));
        return node;
    }
    static std::vector<int32_t> Kinds(const RenderNodeQueue& queue)
    {
        std::vector<int32_t> kinds;
        for (int32_t index = 0; index < queue.GetPreparedCount(); ++index)
            kinds.push_back(queue.Nodes()[index].rendererKind);
        return kinds;
    }

    int32_t deletions = 0;
};

TEST_F(CameraStandaloneNodesTest, TheCullKeepsNodesInTheMaskThePlanesAndTheLayerDistance)
{
    // The camera looks down +z from the origin.
    Camera* camera = MakeEntityCamera();
    camera->SetCullingMask(~(1u << 7));
    float distances[32] = {};
    distances[4] = 50.0f;
    camera->SetLayerCullDistances(distances);
    CountingNode* ahead = Add(*camera, Vector3f(0, 0, 10));
    Add(*camera, Vector3f(0, 0, -10));      // behind
    Add(*camera, Vector3f(0, 0, 10), 7);    // a layer the camera does not draw
    Add(*camera, Vector3f(0, 0, 60), 4);    // beyond its layer's distance
    CountingNode* near4 = Add(*camera, Vector3f(0, 0, 40), 4);

    CameraCullingResults results;
    ASSERT_TRUE(camera->Cull(results));
    ASSERT_EQ(results.visibleStandaloneNodes.Size(), 2u);
    EXPECT_EQ(results.visibleStandaloneNodes[0], ahead);
    EXPECT_EQ(results.visibleStandaloneNodes[1], near4);
    EXPECT_EQ(deletions, 0) << "culling deletes nothing";
}

TEST_F(CameraStandaloneNodesTest, PreparationAppendsTheVisibleNodesAfterTheScenesWithOrWithoutSceneNodes)
{
    Camera* camera = MakeEntityCamera();
    CountingNode* alone = Add(*camera, Vector3f(0, 0, 10));
    CameraCullingResults only;
    ASSERT_TRUE(camera->Cull(only));
    const RenderNodeQueue& first = only.GetPreparedRenderNodes()->mainQueue;
    EXPECT_EQ(Kinds(first), (std::vector<int32_t>{int32_t(StandaloneRenderNode::Kind)}))
        << "a camera that sees nothing else still draws its nodes";
    EXPECT_EQ(alone->listed, 1);

    ASSERT_TRUE(camera->GetOneFrameRenderers().Add(*new SceneBox(Vector3f(0, 0, 5)), 0));
    CountingNode* second = Add(*camera, Vector3f(0, 0, 20));
    Add(*camera, Vector3f(0, 0, -20));
    CameraCullingResults mixed;
    ASSERT_TRUE(camera->Cull(mixed));
    const RenderNodeQueue& queue = mixed.GetPreparedRenderNodes()->mainQueue;
    const std::vector<int32_t> kinds = Kinds(queue);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_NE(kinds[0], int32_t(StandaloneRenderNode::Kind)) << "the scene's renderer first";
    EXPECT_EQ(kinds[1], int32_t(StandaloneRenderNode::Kind));
    EXPECT_EQ(kinds[2], int32_t(StandaloneRenderNode::Kind));
    EXPECT_EQ(queue.NodeCount(), uint32_t(queue.GetPreparedCount())) << "no projector here";
    EXPECT_EQ(alone->listed, 2);
    EXPECT_EQ(second->listed, 1);
}

TEST_F(CameraStandaloneNodesTest, ACameraRenderDeletesItsNodesAsTheCamerasEndDoes)
{
    Camera* camera = MakeEntityCamera();
    Add(*camera, Vector3f(0, 0, 10));
    GetCameraRegistry()->RenderDisplayCameras(0);
    EXPECT_EQ(camera->GetStandaloneNodes().Count(), 0u);
    EXPECT_EQ(deletions, 1);

    Add(*camera, Vector3f(0, 0, 10));
    Add(*camera, Vector3f(0, 0, -10));
    DestroyObjectById(camera->GetInstanceId());
    EXPECT_EQ(deletions, 3);
}

TEST_F(CameraStandaloneNodesTest, TheScenesNodesComeBeforeEveryCamerasOwnAndGoAtTheFrameEnd)
{
    StandaloneNodeList& shared = RendererScene::Get()->GetStandaloneNodes();
    auto* ahead = new CountingNode(Vector3f(0, 0, 10), 0, deletions);
    ASSERT_TRUE(shared.Add(*ahead));
    ASSERT_TRUE(shared.Add(*new CountingNode(Vector3f(0, 0, -10), 0, deletions)));  // behind both cameras
    Camera* first = MakeEntityCamera();
    Camera* second = MakeEntityCamera(1.0f);
    CountingNode* own = Add(*first, Vector3f(0, 0, 20));
    for (Camera* camera : {first, second}) {
        CameraCullingResults results;
        ASSERT_TRUE(camera->Cull(results));
        const uint32_t expected = camera == first ? 2u : 1u;
        ASSERT_EQ(results.visibleStandaloneNodes.Size(), expected);
        EXPECT_EQ(results.visibleStandaloneNodes[0], ahead);
        if (camera == first) {
            EXPECT_EQ(results.visibleStandaloneNodes[1], own);
        }
    }

    // The cameras' renders delete their own nodes only; the frame's end deletes the scene's.
    GetCameraRegistry()->RenderDisplayCameras(0);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(shared.Count(), 2u);
    GetCameraRegistry()->ClearOneFrameRenderers();
    EXPECT_EQ(shared.Count(), 0u);
    EXPECT_EQ(deletions, 3);
}

}  // namespace
