// Camera and world-space canvases submitted to cameras as canvas draw nodes: which cameras get
// which roots through the capture hooks and the one-shot callback list, what each node carries
// (buffers, one entry per batch, bounds, matrix, layer, sort key, draw order), and the canvases
// that submit nothing.

#include <gtest/gtest.h>

#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "render/camera/camera_registry.h"
#include "render/lighting/canvas_draw_node.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "runtime/frame_hook_table.h"
#include "tests/modules/ui/canvas/canvas_test_support.h"

namespace {

// Submitted nodes share buffers and property sheets with the canvases, so the fixture's clean-up
// has an order to keep.
class UICanvasSubmissionTest : public CanvasTest {
protected:
    void TearDown() override
    {
        // The nodes in the cameras' lists still hold references to canvas buffers. Clearing them
        // first lets those go before the base tears down the rest.
        GetCameraRegistry()->ClearOneFrameRenderers();
        CanvasTest::TearDown();
    }
    // Adds one quad that is ready to draw. The material count has to be set before the material,
    // because an index at or past the count is refused with an error.
    UICanvasRenderer* Quad(UICanvas* canvas, Material* material, float lo, float hi)
    {
        UICanvasRenderer* renderer = MakeRenderer("quad", TransformOf(canvas));
        renderer->SetMesh(MakeQuadMesh(1, lo, hi));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        return renderer;
    }
    // Returns the camera's one-frame nodes in the order they were submitted. The cast is unchecked
    // and holds only while canvas nodes are all that a test submits. The pointers are borrowed
    // from the list, so they must not be used after ClearOneFrameRenderers.
    static std::vector<CanvasDrawNode*> Nodes(Camera* camera)
    {
        const OneFrameRendererList& list = camera->GetOneFrameRenderers();
        std::vector<CanvasDrawNode*> nodes;
        for (uint32_t i = 0; i < list.Count(); ++i)
            nodes.push_back(static_cast<CanvasDrawNode*>(&list.GetEntries()[i].node->GetRenderer()));
        return nodes;
    }
    // Compares all 16 elements without a tolerance: the node must carry the root's matrix exactly,
    // also when the geometry comes from a nested canvas.
    static bool PlacedAtRoot(const CanvasDrawNode* node, UICanvas* root)
    {
        const Matrix4x4f expected = TransformOf(root)->GetLocalToWorldMatrix();
        for (int32_t i = 0; i < 16; ++i)
            if (node->GetNode().worldMatrix.data[i] != expected.data[i])
                return false;
        return true;
    }
};

TEST_F(UICanvasSubmissionTest, CameraAndWorldRootsGiveEachCameraOfTheListOneNodePerGroup)
{
    Camera* a = MakeCamera("a");
    Camera* b = MakeCamera("b");
    ASSERT_EQ(GetCameraRegistry()->GetOnscreenCameras().size(), 2u);
    Material* material = MakeMaterial();
    UICanvas* cameraRoot = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    cameraRoot->SetWorldCamera(a->GetInstanceId());
    Quad(cameraRoot, material, 0.0f, 10.0f);
    // Both quads share one material, but the clip rectangle on this one keeps them from merging.
    // That gives two batches in a single draw group, hence one node with two entries.
    Quad(cameraRoot, material, 20.0f, 30.0f)->EnableRectClipping({20.0f, 20.0f, 5.0f, 5.0f});
    UICanvas* world = MakeCanvas("world", nullptr, UICanvasRenderMode::WorldSpace);
    TransformOf(world)->SetPosition(Vector3f(0, 0, 40));
    world->GetEntity()->SetLayer(4);
    Quad(world, material, 0.0f, 10.0f);
    // An overlay canvas, there to show that it reaches neither camera: the node counts below leave
    // no room for it.
    Quad(MakeCanvas("overlay"), material, 0.0f, 10.0f);
    // Placement moves the camera root's transform, so it comes before the update and before nodes
    // take their matrix from it.
    UICanvasManager::Get()->PlaceCameraCanvases();
    UICanvasManager::Get()->UpdateAllCanvases();
    ASSERT_EQ(cameraRoot->BatchData().batchesUsed, 2);
    ASSERT_EQ(cameraRoot->BatchData().drawGroups.Size(), 1u);

    // The capture pair: the off-screen list (empty here), then the on-screen one.
    FrameHookTable::Get().Call(FrameHookSlot::CanvasHook103);
    EXPECT_TRUE(Nodes(a).empty());
    FrameHookTable::Get().Call(FrameHookSlot::CanvasHook102);
    const std::vector<CanvasDrawNode*> ofA = Nodes(a);
    const std::vector<CanvasDrawNode*> ofB = Nodes(b);
    ASSERT_EQ(ofA.size(), 2u) << "the camera root and the world root";
    ASSERT_EQ(ofB.size(), 1u) << "the world root only";

    const UIBatchData& data = cameraRoot->BatchData();
    // The camera root's node comes first in this camera's list, the world root's second.
    CanvasDrawNode* own = ofA[0];
    EXPECT_EQ(own->GetVertexBuffer().buffer, data.vertexBuffer->buffer);
    EXPECT_EQ(own->GetIndexBuffer().buffer, data.indexBuffer->buffer);
    EXPECT_EQ(own->GetVertexStride(), 60u);
    EXPECT_EQ(own->GetMaterialRefAt(0).instanceId, material->GetInstanceId());
    // The low half is the sorting order plus 0x8000, so order 0 gives 8000; the last test here
    // gets 8005 from order 5.
    EXPECT_EQ(own->GetSortKey(), 0x80008000u);
    ASSERT_EQ(own->GetDrawEntries().Size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(own->GetDrawEntries()[i].sheet, data.drawBatches[i].sheet);
        EXPECT_EQ(own->GetDrawEntries()[i].range.firstIndexByte, data.drawBatches[i].range.firstIndexByte);
        EXPECT_EQ(own->GetDrawEntries()[i].range.baseVertex, data.drawBatches[i].range.baseVertex);
    }
    EXPECT_TRUE(PlacedAtRoot(own, cameraRoot));
    // The node's local bounds are those of the whole root, not of one quad or batch.
    const AABB bounds = cameraRoot->ContentBounds().ToAABB();
    EXPECT_EQ(own->GetNode().localAABB.center, bounds.center);
    EXPECT_EQ(own->GetNode().localAABB.extents, bounds.extents);

    // One counter for the whole call: the camera root's group, then the world root's per camera.
    EXPECT_EQ(own->GetDrawOrder(), 1);
    EXPECT_EQ(ofA[1]->GetDrawOrder(), 2);
    EXPECT_EQ(ofB[0]->GetDrawOrder(), 3);
    // The layer is the one set on the world canvas's entity, not a property of the camera.
    EXPECT_EQ(ofB[0]->GetNodeLayer(), 4);
    // The quad is flat and the canvas stands at z = 40, so the world bounds are centred there.
    EXPECT_EQ(ofB[0]->GetNode().worldAABB.center.z, 40.0f);
    // The canvas holds one reference and each node one more: 1 + 1 for the camera root, seen by
    // one camera, and 1 + 2 for the world root, seen by both.
    EXPECT_EQ(data.vertexBuffer->RefCount(), 2);
    EXPECT_EQ(world->BatchData().vertexBuffer->RefCount(), 3);

    GetCameraRegistry()->ClearOneFrameRenderers();
    // Clearing the lists drops the nodes' references, and only the canvas's own remain on buffer
    // and sheet.
    EXPECT_EQ(data.vertexBuffer->RefCount(), 1);
    EXPECT_EQ(data.drawBatches[0].sheet->GetRefCount(), 1);
}

TEST_F(UICanvasSubmissionTest, ADisabledCameraGetsNothingUnlessAOneShotRenderAsksForIt)
{
    Camera* a = MakeCamera("a");
    Camera* b = MakeCamera("b");
    Material* material = MakeMaterial();
    UICanvas* cameraRoot = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    cameraRoot->SetWorldCamera(a->GetInstanceId());
    Quad(cameraRoot, material, 0.0f, 10.0f);
    Quad(MakeCanvas("world", nullptr, UICanvasRenderMode::WorldSpace), material, 0.0f, 10.0f);
    UICanvasManager::Get()->UpdateAllCanvases();
    a->SetEnabled(false);

    // Both capture lists are asked for, yet the disabled camera is in neither, so the canvas bound
    // to it goes nowhere either.
    UICanvasManager::Get()->RenderForAllCameras(CaptureLists::OnscreenCameras | CaptureLists::OffscreenCameras);
    EXPECT_TRUE(Nodes(a).empty());
    EXPECT_EQ(Nodes(b).size(), 1u);
    // Cleared between the steps, since nodes pile up in a camera's list and would spoil the next
    // count.
    GetCameraRegistry()->ClearOneFrameRenderers();

    // The callbacks a one-shot render runs before it renders: disabled or not, the camera gets
    // the world root and the roots of its own; another camera gets only the world root.
    GlobalCallbacks::Get().Invoke<GlobalList::CameraWillRenderNow>(a);
    EXPECT_EQ(Nodes(a).size(), 2u);
    // The camera root is bound to the other camera, so only the world root is left for this one.
    GlobalCallbacks::Get().Invoke<GlobalList::CameraWillRenderNow>(b);
    EXPECT_EQ(Nodes(b).size(), 1u);
    GetCameraRegistry()->ClearOneFrameRenderers();

    // A one-shot render submits through the list and draws what it submitted once: nothing is
    // left for the frame's own render of the camera to draw again.
    b->RenderNow(0, nullptr, nullptr);
    EXPECT_TRUE(Nodes(b).empty());
}

TEST_F(UICanvasSubmissionTest, AnEmptyCanvasSubmitsNothingAndANestedCanvasGoesAtItsGroupUnderTheRootsKey)
{
    Camera* camera = MakeCamera("camera");
    Material* material = MakeMaterial();
    UICanvas* empty = MakeCanvas("empty", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    // This canvas has a camera but no renderers, so its empty bounds are the only reason for it to
    // be left out.
    empty->SetWorldCamera(camera->GetInstanceId());
    UICanvas* root = MakeCanvas("root", nullptr, UICanvasRenderMode::WorldSpace);
    // The nested canvas does not override sorting, so this order ends up in its node's key:
    // 0x80008000 + 5.
    root->SetSortingOrder(5);
    UICanvas* nested = MakeCanvas("nested", root);
    // The only geometry sits in the nested canvas. The root has none of its own, so one node is
    // expected for the whole tree.
    Quad(nested, material, 0.0f, 10.0f);
    UICanvasManager::Get()->UpdateAllCanvases();
    ASSERT_TRUE(IsEmptyCanvasBounds(empty->ContentBounds()));

    UICanvasManager::Get()->RenderForCamera(camera);
    const std::vector<CanvasDrawNode*> nodes = Nodes(camera);
    ASSERT_EQ(nodes.size(), 1u) << "the empty camera canvas submits nothing";
    // The node mixes two sources: buffers from the nested canvas, but bounds and matrix from the
    // root.
    EXPECT_EQ(nodes[0]->GetVertexBuffer().buffer, nested->BatchData().vertexBuffer->buffer);
    EXPECT_EQ(nodes[0]->GetSortKey(), 0x80008005u) << "the nearest sorting canvas's order";
    const AABB bounds = root->ContentBounds().ToAABB();
    EXPECT_FALSE(IsEmptyCanvasBounds(root->ContentBounds())) << "the root's bounds hold the nested canvas's";
    EXPECT_EQ(nodes[0]->GetNode().localAABB.center, bounds.center);
    EXPECT_TRUE(PlacedAtRoot(nodes[0], root));
}

}  // namespace
