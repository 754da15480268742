// The billboard renderer: following its asset, the yaw and scale of its world data, and the
// node it builds with the asset's material and data.

#include "render/renderers/billboard_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/materials/material.h"
#include "math/quaternion.h"
#include "render/render_node.h"
#include "render/renderers/billboard_batcher.h"
#include "tests/render/render_test_support.h"

namespace {

// Exercises a billboard renderer through its asset link, its cached yaw and scale, and the render
// node it appends to a queue. The fixture supplies a small quad asset and a renderer on an active
// entity; each test then changes the asset or the transform and reads the effect back from the
// renderer's node. Dirty flags on that node are set or cleared by hand, so a test controls exactly
// what the next call has to react to.
constexpr float Pi = 3.14159265358979f;

class BillboardRendererTest : public RenderTest {
protected:
    // The size is chosen so its parts can be told apart: bottom 1 and height 4 span y from 1 to 5,
    // hence a centre at y = 3. No material is set, which the drawing test relies on.
    BillboardAsset* MakeAsset()
    {
        BillboardAsset* asset = Produce<BillboardAsset>();
        asset->SetWidth(2.0f);
        asset->SetHeight(4.0f);
        asset->SetBottom(1.0f);
        // A unit quad, x from -0.5 to 0.5 and y from 0 to 1; the two triangles share the edge
        // between vertices 1 and 2.
        const Vector2f vertices[4] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {-0.5f, 1.0f}, {0.5f, 1.0f}};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        asset->SetVertices(vertices, 4);
        asset->SetIndices(indices, 6);
        return asset;
    }
    // Hands the transform back through the reference parameter, since the entity itself is not
    // returned. The renderer has no asset yet.
    BillboardRenderer* MakeRenderer(Transform*& transform)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        BillboardRenderer* renderer = Produce<BillboardRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        return renderer;
    }
};

TEST_F(BillboardRendererTest, ConstructionClearsShadowsAndProbes)
{
    BillboardRenderer* renderer = Produce<BillboardRenderer>();
    EXPECT_EQ(renderer->GetNode().GetKind(), BillboardRenderer::RendererKind);
    // Bits inside the mask are left out of the check; every other flag bit must be zero.
    EXPECT_EQ(renderer->GetNode().flags & ~BillboardRenderer::KeptOptionBits, 0u);
}

TEST_F(BillboardRendererTest, TheSameAssetTwiceNeitherRelinksNorDirtiesAndADestroyedAssetIsForgotten)
{
    Transform* transform = nullptr;
    BillboardRenderer* renderer = MakeRenderer(transform);
    BillboardAsset* asset = MakeAsset();
    renderer->SetAsset(asset->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedAsset(), asset);

    RendererNode& node = renderer->GetNode();
    // Cleared first, because linking the asset may have set them; a 1 seen later can then only
    // come from the calls below.
    node.boundsDirty = 0;
    node.transformDirty = 0;
    renderer->SetAsset(asset->GetInstanceId());
    EXPECT_EQ(node.boundsDirty, 0);
    EXPECT_EQ(node.transformDirty, 0);

    // A change of the asset's size marks the renderer.
    asset->SetWidth(3.0f);
    EXPECT_EQ(node.boundsDirty, 1);
    EXPECT_EQ(node.transformDirty, 1);

    // The pointer in asset is dead after this, so the remaining checks go through the renderer
    // alone.
    DestroyObjectById(asset->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedAsset(), nullptr);
    EXPECT_NE(renderer->GetAsset().instanceId, 0) << "the reference stays";
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AppendRenderNode(queue), -1) << "nothing drawn without the asset";
    EXPECT_EQ(renderer->GetAssetMaterialCount(), 0u);
}

TEST_F(BillboardRendererTest, WorldDataKeepsOnlyTheYawOfTheRotationAndScalesDepthByX)
{
    Transform* transform = nullptr;
    BillboardRenderer* renderer = MakeRenderer(transform);
    renderer->SetAsset(MakeAsset()->GetInstanceId());
    Quaternionf turn;
    // A yaw of -90 degrees: with the rotation kept, element (0, 0) of the world matrix would be
    // near 0 instead of 2.
    Quaternionf::FromEulerOrdered(Vector3f(0.0f, -Pi / 2, 0.0f), RotationOrder::ZXY, turn);
    transform->SetRotation(turn);
    transform->SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    transform->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    renderer->GetNode().transformDirty = 1;
    renderer->UpdateBounds();

    // The yaw is reported as a positive angle: -Pi/2 + 2 Pi = 3 Pi/2.
    EXPECT_NEAR(renderer->GetYaw(), 3 * Pi / 2, 1e-4f);
    EXPECT_NEAR(renderer->GetScaleX(), 2.0f, 1e-5f);
    EXPECT_NEAR(renderer->GetScaleY(), 3.0f, 1e-5f);
    const Matrix4x4f& world = renderer->GetNode().worldMatrix;
    EXPECT_NEAR(world.Get(0, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(world.Get(1, 1), 3.0f, 1e-5f);
    // Depth takes the x scale of 2, not the transform's z scale of 4.
    EXPECT_NEAR(world.Get(2, 2), 2.0f, 1e-5f);
    EXPECT_NEAR(world.Get(0, 2), 0.0f, 1e-5f) << "no rotation";
    EXPECT_NEAR(world.Get(0, 3), 5.0f, 1e-5f);
    // The asset's box (centre (0, 3, 0), extents (1, 2, 1)) scaled by (2, 3, 2) at x = 5.
    const AABB& box = renderer->GetNode().worldAABB;
    EXPECT_NEAR(box.center.x, 5.0f, 1e-4f);
    // 3 * 3 = 9 for the centre, and below 3 * 2 = 6 for the half height.
    EXPECT_NEAR(box.center.y, 9.0f, 1e-4f);
    EXPECT_NEAR(box.extents.x, 2.0f, 1e-4f);
    EXPECT_NEAR(box.extents.y, 6.0f, 1e-4f);
    EXPECT_NEAR(box.extents.z, 2.0f, 1e-4f);
}

TEST_F(BillboardRendererTest, ANodeDrawsWithTheAssetsMaterialAndHoldsItsDataUntilCleanUp)
{
    Transform* transform = nullptr;
    BillboardRenderer* renderer = MakeRenderer(transform);
    BillboardAsset* asset = MakeAsset();
    renderer->SetAsset(asset->GetInstanceId());
    RenderNodeQueue empty;
    EXPECT_EQ(renderer->AppendRenderNode(empty), -1) << "an asset without a material draws nothing";

    Material* material = Produce<Material>();
    asset->SetMaterial(material->GetInstanceId());
    EXPECT_EQ(renderer->GetAssetMaterialCount(), 1u);
    transform->SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    renderer->GetNode().transformDirty = 1;
    renderer->UpdateBounds();
    BillboardData* data = asset->GetData();
    // Counted before the node exists, so the later comparison isolates the one reference the node
    // adds.
    const int32_t before = data->RefCount();
    {
        RenderNodeQueue queue;
        ASSERT_EQ(renderer->AppendRenderNode(queue), 0);
        const RenderNode& node = queue.Node(0);
        EXPECT_EQ(node.materialCount, 1u);
        const auto* record = static_cast<const BillboardNodeData*>(node.customData);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->data, data);
        EXPECT_NEAR(record->scaleX, 2.0f, 1e-5f);
        EXPECT_NEAR(record->scaleY, 3.0f, 1e-5f);
        EXPECT_EQ(record->instanceId, renderer->GetInstanceId());
        EXPECT_EQ(data->RefCount(), before + 1);
        // The asset changes while the node holds the block: the node keeps the old one.
        asset->SetHeight(8.0f);
        // The size change gives the asset a different data block, so the record's height is still
        // the 4 set by MakeAsset.
        EXPECT_NE(asset->GetData(), data);
        EXPECT_EQ(record->data->height, 4.0f);
    }
}

}  // namespace
