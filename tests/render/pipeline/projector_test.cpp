// Projector: its place in the camera registry, its matrices (checked by hand for one
// orthographic and one perspective projection), the nodes its volume takes for the current
// camera, and the redraw that leaves the device's view and projection as they were.

#include <gtest/gtest.h>

#include <cmath>

#include "core/memory/block_bump_buffer.h"
#include "graphics/materials/material_shared_data.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "math/plane_culling.h"
#include "render/camera/camera_registry.h"
#include "render/camera/frustum_planes.h"
#include "render/pipeline/projector.h"
#include "render/render_node.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

// Puts projectors on entities with a reset transform, so that projector space equals world space,
// the volume opens along +z from the origin, and expected values follow from the settings alone.
// Node queues are filled by hand through Prepare instead of by node preparation. BuildRenderNode
// gets no camera argument, so tests choose one by making it current in the registry.
class ProjectorTest : public SkyTest {
protected:
    void TearDown() override
    {
        // Cleared before the base teardown, so the registry does not go on naming a camera of a
        // finished test.
        GetCameraRegistry()->SetCurrentCamera(nullptr);
        SkyTest::TearDown();
    }

    // The entity is activated last, once the projector has its transform and material. The queue
    // test reads the registry entries straight after this call and expects the material's queue in
    // them.
    Projector* MakeProjector(Material* material, int32_t layer = 0)
    {
        Entity* entity = Produce<Entity>();
        entity->SetLayer(layer);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        Projector* projector = Produce<Projector>();
        projector->Reset();
        // Instance id 0 stands for no material.
        projector->SetMaterialRef(ObjectRef{material != nullptr ? material->GetInstanceId() : 0});
        entity->AddComponentInternal(projector);
        entity->SetActive(true);
        return projector;
    }
    // Chosen for easy arithmetic: the clip range is 10 deep, the orthographic half height is 2,
    // and at 90 degrees the half height of the perspective volume equals the distance, since tan
    // 45 is 1.
    static ProjectorSettings Settings(bool orthographic)
    {
        ProjectorSettings settings;
        settings.nearClip = 1.0f;
        settings.farClip = 11.0f;
        settings.fieldOfView = 90.0f;
        settings.aspectRatio = 1.0f;
        settings.orthographic = orthographic ? 1 : 0;
        settings.orthographicSize = 2.0f;
        return settings;
    }
    // Multiplies by (x, y, z, 1) and does not divide by w, so expected values of a perspective
    // matrix are those before the divide.
    static void ExpectPoint(const Matrix4x4f& m, const Vector3f& p, const float (&expected)[4])
    {
        for (int row = 0; row < 4; ++row) {
            const float value = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
            EXPECT_NEAR(value, expected[row], 1e-5f) << "row " << row;
        }
    }
    // A queue of prepared nodes with the given boxes, drawn by the counting callback.
    static void Prepare(RenderNodeQueue& queue, const std::vector<AABB>& boxes)
    {
        // The projector's slot is added after the prepared count is set, so it is not one of the
        // nodes the volume is tested against. Its index equals the number of boxes: 1 in the test
        // without nodes, 4 in the redraw test.
        for (const AABB& box : boxes) {
            RenderNode& node = queue.Node(queue.AddNode());
            node.worldAABB = box;
            node.draw = &CountDraw;
        }
        queue.SetPreparedCount(int32_t(boxes.size()));
        queue.AddNode();  // the projector's slot
    }
    static void CountDraw(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t)
    {
        drawnNodes.push_back(nodeIndex);
    }
    Camera* MakeCurrentCamera(uint32_t cullingMask = 0xFFFFFFFFu)
    {
        Camera* camera = MakeEntityCamera();
        camera->SetCullingMask(cullingMask);
        GetCameraRegistry()->SetCurrentCamera(camera);
        return camera;
    }
    // Static because the draw callback is a plain function without access to the fixture. It
    // survives from test to test, so it has to be cleared before a draw whose calls are compared.
    static inline std::vector<uint32_t> drawnNodes;
};

TEST_F(ProjectorTest, TheGeometryQueueAndNoMaterialBothSortAfterTheOpaqueGeometry)
{
    Material* geometry = MakeMaterial(1);
    geometry->SetCustomRenderQueue(2000);
    Material* overlay = MakeMaterial(1);
    overlay->SetCustomRenderQueue(3100);
    Projector* first = MakeProjector(geometry);
    Projector* second = MakeProjector(nullptr);
    Projector* third = MakeProjector(overlay);
    const std::vector<ProjectorEntry>& entries = GetCameraRegistry()->GetProjectors();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].projector, first);
    // Queue 2000 is raised to 2501, the value a projector without a material gets, while 3100
    // stays as it is. With equal queues the projector made first stays first.
    EXPECT_EQ(entries[0].queue, 2501);
    EXPECT_EQ(entries[1].projector, second);
    EXPECT_EQ(entries[1].queue, 2501);
    EXPECT_EQ(entries[2].projector, third);
    EXPECT_EQ(entries[2].queue, 3100);
    // Disabling and destroying each take exactly one entry out, 3 to 2 to 1, so the registry holds
    // no pointer to a destroyed projector.
    first->SetEnabled(false);
    EXPECT_EQ(GetCameraRegistry()->GetProjectors().size(), 2u);
    DestroyObjectChecked(second, true);
    EXPECT_EQ(GetCameraRegistry()->GetProjectors().size(), 1u);
}

TEST_F(ProjectorTest, MatricesMapPointsOfTheVolumeOntoTextureSpaceDistanceAndClipRange)
{
    Projector* projector = MakeProjector(nullptr);
    ProjectorDrawData data;

    // Orthographic, size 2, depth 1 to 11: the point (2, 0, 6) in front of the projector.
    projector->SetSettings(Settings(true));
    projector->ComputeMatrices(nullptr, data);
    // x is 2 / 2 = 1 in clip space and 1 * 0.5 + 0.5 = 1 in texture space; y = 0 becomes 0.5.
    // Depth is not moved to the 0 to 1 range: 6 is halfway from 1 to 11, which is 0 between -1 and
    // 1.
    ExpectPoint(data.projectionMatrix, Vector3f(2, 0, 6), {1.0f, 0.5f, 0.0f, 1.0f});
    // The first and third rows are z / far and the second is y / far, so depth comes out in the x
    // component.
    ExpectPoint(data.distanceMatrix, Vector3f(2, 0, 6), {6.0f / 11.0f, 0.0f, 6.0f / 11.0f, 1.0f});
    // Same row layout as the distance matrix, but measured from the near plane over the clip
    // range: (6 - 1) / 10 = 0.5 and (0 - 1) / 10 = -0.1.
    ExpectPoint(data.clipMatrix, Vector3f(2, 0, 6), {0.5f, -0.1f, 0.5f, 1.0f});

    // Perspective, 90 degrees: (0, 2, 4) lands at texture (0.5, 0.75) after the divide by 4.
    projector->SetSettings(Settings(false));
    projector->ComputeMatrices(nullptr, data);
    // Before the divide, w is the distance 4, x is 0.5 * 4 = 2 and y is 0.5 * 2 + 0.5 * 4 = 3. The
    // third row is 1.2 * 4 - 2.2 = 2.6, from near 1 and far 11.
    ExpectPoint(data.projectionMatrix, Vector3f(0, 2, 4), {2.0f, 3.0f, 2.6f, 4.0f});
    ExpectPoint(data.distanceMatrix, Vector3f(0, 2, 4), {4.0f / 11.0f, 2.0f / 11.0f, 4.0f / 11.0f, 1.0f});
    ExpectPoint(data.clipMatrix, Vector3f(0, 2, 4), {0.3f, 0.1f, 0.3f, 1.0f});
    // The culling volume holds the point and not one behind the projector.
    Plane planes[6];
    ExtractFrustumPlanes(data.cullingMatrix, planes);
    EXPECT_TRUE(IntersectAABBSixPlanes(AABB(Vector3f(0, 2, 4), Vector3f(0.1f, 0.1f, 0.1f)), planes));
    EXPECT_FALSE(IntersectAABBSixPlanes(AABB(Vector3f(0, 0, -4), Vector3f(0.1f, 0.1f, 0.1f)), planes));
}

TEST_F(ProjectorTest, CamerasThatCannotShowItAndVolumesThatTouchNothingAddNoNode)
{
    Material* material = MakeMaterial(1);
    Projector* projector = MakeProjector(material, 3);
    projector->SetSettings(Settings(false));
    const AABB inside(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB behind(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f));
    // Baseline for the check after the loop: a build that adds no node must not keep a reference
    // to the material's shared data. It is 0 while the material has no such data.
    const int32_t materialReferences = material->PeekSharedData() != nullptr ? material->PeekSharedData()->GetRefCount() : 0;
    struct Case {
        const char* what;
        uint32_t cullingMask;
        bool replacement;
        AABB box;
    };
    // Each row breaks one condition and meets the others, so its refusal has a single cause. The
    // first two use a box that lies inside the volume.
    const Case cases[] = {
        {"the culling mask lacks the layer", ~(1u << 3), false, inside},
        {"a replacement shader", 0xFFFFFFFFu, true, inside},
        {"no prepared node touched", 0xFFFFFFFFu, false, behind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new camera for each case, so the replacement shader set in the second does not carry
        // over to the third.
        Camera* camera = MakeCurrentCamera(c.cullingMask);
        if (c.replacement)
            camera->SetReplacementShader(MakeShader(1)->GetInstanceId(), "");
        RenderNodeQueue queue;
        Prepare(queue, {c.box});
        BlockBumpBuffer bump(queue.GetBlockAllocator());
        EXPECT_FALSE(Projector::BuildRenderNode(*projector, queue, 1, bump));
        // A refused build leaves the slot without a callback, so there is nothing in it to run.
        EXPECT_EQ(queue.Node(1).callback, nullptr);
    }
    if (material->PeekSharedData() != nullptr) {
        EXPECT_EQ(material->PeekSharedData()->GetRefCount(), materialReferences);
    }
}

TEST_F(ProjectorTest, TheNodeRedrawsTheTouchedNodesOutsideIgnoredLayersAndRestoresTheMatrices)
{
    // Two passes, which is why each collected node shows up twice in drawnNodes.
    Material* material = MakeMaterial(2);
    Projector* projector = MakeProjector(material);
    projector->SetSettings(Settings(false));
    // Node 2 is in layer 4 through its renderer, which the projector ignores.
    PolylineRenderer* ignored = MakePolyline({{0, 0, 5}, {0, 1, 5}});
    ignored->GetEntity()->SetLayer(4);
    projector->SetIgnoreLayers(1u << 4);
    MakeCurrentCamera();

    RenderNodeQueue queue;
    const AABB inside(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    // Node 1 lies behind the projector and node 2 will be in the ignored layer, which leaves 0 and
    // 3. The gap shows that original queue indices are stored, not positions among the nodes kept.
    Prepare(queue, {inside, AABB(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f)), inside, inside});
    // The layer is found through the renderer behind rendererNode; node 2 is the only one given a
    // renderer here.
    queue.Node(2).rendererNode = &ignored->GetNode();
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0, 0, 1));
    queue.Node(3).worldMatrix = moved;
    queue.Node(3).materialCount = 1;
    // One local entry serves nodes 0 and 3, giving each a single material slot to draw.
    RenderNodeMaterialEntry entry;
    queue.Node(3).materialEntries = &entry;
    queue.Node(0).materialCount = 1;
    queue.Node(0).materialEntries = &entry;
    BlockBumpBuffer bump(queue.GetBlockAllocator());
    ASSERT_TRUE(Projector::BuildRenderNode(*projector, queue, 4, bump));
    const RenderNode& node = queue.Node(4);
    EXPECT_EQ(node.callbackKind, 1);
    EXPECT_EQ(node.callbackQueue, ProjectorRenderQueue(material->GetRenderQueue()));
    const auto* data = static_cast<const ProjectorDrawData*>(node.customData);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->nodeCount, 2u);
    EXPECT_EQ(data->nodeIndices[0], 0u);
    EXPECT_EQ(data->nodeIndices[1], 3u);

    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f projection;
    // Unlike the projector's own matrices, so a redraw that forgot to restore them would show. The
    // comparison below has a tolerance of 0: the old values must come back exactly.
    projection.SetPerspective(50.0f, 1.5f, 0.3f, 30.0f);
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
    drawnNodes.clear();
    node.callback(queue, 4, *globals);
    // Two passes over each collected node's one slot.
    EXPECT_EQ(drawnNodes, (std::vector<uint32_t>{0, 0, 3, 3}));
    EXPECT_TRUE(Matrix4x4f::ApproximatelyEqual(device->GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(Matrix4x4f::ApproximatelyEqual(device->GetProjectionMatrix(), projection, 0.0f));
    // The last node's matrices are the projector's times its world matrix.
    Matrix4x4f expected;
    // Node 3 is drawn last and is moved by 1 along z, so the value left in the global sheet shows
    // that the matrix is set anew for each node and in which order the two are multiplied.
    Matrix4x4f::Multiply(data->projectionMatrix, moved, expected);
    const PropertySheet* sheets[] = {&globals->sheet};
    const PropertyLookup lookup(sheets, 1, nullptr);
    const PropertyLookupResult found = lookup.FindMatrix(ShaderPropertyNameToID(Projector::ProjectionMatrixName));
    ASSERT_EQ(found.status, PropertyLookupStatus::Sheet);
    const auto* values = static_cast<const float*>(found.values);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(values[i], expected.data[i]) << i;
    // The queue was declared before entry and so is destroyed after it. The pointers are taken out
    // here so that the queue does not end up holding the address of a dead local.
    queue.Node(0).materialEntries = nullptr;
    queue.Node(0).materialCount = 0;
    queue.Node(3).materialEntries = nullptr;
    queue.Node(3).materialCount = 0;
}

}  // namespace
