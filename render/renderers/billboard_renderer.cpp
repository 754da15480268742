/*
 * Ties a renderer to one billboard asset and turns the pair into bounds and a frame node.
 * RefreshAsset caches the asset that the reference resolves to, marks the renderer changed and
 * moves userNode between the assets' user lists. UpdateBounds derives scale, yaw and boxes, and
 * PrepareRenderNode copies those stored values into the node's record, so a node shows the
 * transform as of the last bounds update.
 */
#include "render/renderers/billboard_renderer.h"

#include <cmath>

#include "graphics/materials/material.h"
#include "math/aabb_transform.h"
#include "math/quaternion.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/render_node.h"
#include "render/renderers/billboard_batcher.h"
#include "render/renderers/render_node_materials.h"
#include "render/renderers/renderer_node_run.h"

namespace {

constexpr float FullTurn = 6.28318530717958647692f;

// An id can name an object of another class, so the type is checked before the cast; such an id
// resolves to null like a missing asset.
BillboardAsset* ResolveAsset(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(BillboardAsset::typeRecord) ? static_cast<BillboardAsset*>(object)
                                                                                  : nullptr;
}

}  // namespace

void BillboardRenderer::RegisterClass()
{
    RegisterNativeClass<BillboardRenderer, Renderer>("BillboardRenderer", {.flags = ClassFlags});
}

BillboardRenderer::BillboardRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, RendererKind)
{
    userNode.user = this;
    GetNode().flags &= KeptOptionBits;
}

BillboardRenderer::~BillboardRenderer() { ListNode::Unlink(userNode); }

void BillboardRenderer::WillDestroy()
{
    ListNode::Unlink(userNode);
    Renderer::WillDestroy();
}

void BillboardRenderer::SetAsset(int32_t instanceId)
{
    if (instanceId == asset.instanceId)
        return;
    asset.instanceId = instanceId;
    RefreshAsset();
}

void BillboardRenderer::RefreshAsset()
{
    BillboardAsset* resolved = ResolveAsset(asset);
    // Also ends the null-to-null case, so an asset that stays missing does not mark the renderer
    // dirty at every refresh.
    if (resolved == cachedAsset)
        return;
    cachedAsset = resolved;
    OnAssetChanged();
    // The single node can sit in one list at a time, so it leaves the old asset's list before
    // joining the new one. With a null result it stays unlinked.
    ListNode::Unlink(userNode);
    if (resolved != nullptr)
        resolved->AddUser(userNode);
}

uint32_t BillboardRenderer::GetAssetMaterialCount() const
{
    return cachedAsset != nullptr && cachedAsset->GetMaterial().instanceId != 0 ? 1 : 0;
}

int32_t BillboardRenderer::GetAssetMaterialRef() const
{
    return cachedAsset != nullptr ? cachedAsset->GetMaterial().instanceId : 0;
}

void BillboardRenderer::OnAssetChanged()
{
    // Counting the transform as moved makes the next UpdateBounds recompute scale, yaw and matrix
    // too, not only the boxes.
    GetNode().transformDirty = 1;
    MarkDirty();
}

void BillboardRenderer::OnLoaded(LoadMode mode)
{
    Renderer::OnLoaded(mode);
    // Loading fills the reference without going through SetAsset, so it is resolved here.
    RefreshAsset();
    MarkDirty();
}

void BillboardRenderer::UpdateBounds()
{
    RendererNode& node = GetNode();
    Transform* transform = GetRenderTransform();
    if (node.transformDirty != 0 && transform != nullptr) {
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f scale = transform->GetWorldScaleDiagonal();
        const Vector3f position = transform->GetPosition();
        scaleX = scale.x;
        scaleY = scale.y;
        const float turn = Quaternionf::ToEulerOrdered(rotation, RotationOrder::ZXY).y;
        // The floor handles negative turns as well: -1.5708 is -0.25 of a turn, its floor is -1,
        // and the result is 4.7124.
        yaw = turn - std::floor(turn / FullTurn) * FullTurn;
        // A scale of (2, 3, 5) enters the matrix as (2, 3, 2), giving both horizontal axes the
        // same width.
        node.worldMatrix.SetTRS(position, Quaternionf::Identity(), Vector3f(scale.x, scale.y, scale.x));
        node.worldScaleFlags = transform->GetWorldScaleFlags();
    }
    node.localAABB = cachedAsset != nullptr ? cachedAsset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    node.worldAABB = TransformAABB(node.localAABB, node.worldMatrix);
}

int32_t BillboardRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    Material* material = Material::FromInstanceId(GetAssetMaterialRef());
    if (material == nullptr || cachedAsset == nullptr || cachedAsset->GetData() == nullptr)
        return -1;
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [&](RenderNode& node, BlockBumpBuffer& allocator) {
                                if (!ReplaceNodeMaterials(allocator, node, material))
                                    return false;
                                BillboardNodeData* record = BumpAligned<BillboardNodeData>(allocator);
                                if (record == nullptr)
                                    return false;
                                BillboardData* data = cachedAsset->GetData();
                                // Taken only after the last step that can fail, so an abandoned
                                // node owes no reference; ReleaseBillboardNode pairs with it.
                                data->Retain();
                                *record = {data, scaleX, scaleY, yaw, extra, GetInstanceId()};
                                node.customData = record;
                                node.draw = &DrawBillboardNode;
                                node.batchedDraw = &DrawBillboardNodes;
                                node.cleanup = &ReleaseBillboardNode;
                                return true;
                            });
}
