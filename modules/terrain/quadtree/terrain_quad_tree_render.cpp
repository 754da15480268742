// The quadtree's per-frame draw: leaves become patch nodes in the camera's node list (or the
// scene's, for every camera), and the buffers of nodes that left the leaf state go back exactly
// once per change.

#include "math/matrix4x4.h"
#include "modules/terrain/drawing/terrain_patch_node.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/pipeline/renderer_scene.h"
#include "render/pipeline/standalone_node_list.h"

namespace {

constexpr uint32_t TwoSidedShadows = 2;
constexpr uint32_t NoShadows = 0;

// A camera's own list, or without one the list every camera draws; null when neither exists.
StandaloneNodeList* TargetList(Camera* camera)
{
    if (camera != nullptr)
        return &camera->GetStandaloneNodes();
    RendererScene* scene = RendererScene::Get();
    return scene != nullptr ? &scene->GetStandaloneNodes() : nullptr;
}

}  // namespace

void TerrainQuadTree::Render(const TerrainPatchParams& params)
{
    const Heightmap* heightmap = GetHeightmap();
    if (TargetList(params.camera) == nullptr || heightmap == nullptr || nodes.empty())
        return;
    const Vector3f size = heightmap->GetSize();
    if (size.x == 0.0f || size.z == 0.0f)
        return;
    // A patch whose heights changed with a delayed error carries the mark, scaled like any
    // error: its vertices are refilled.
    Matrix4x4f placement;
    placement.SetTranslate(position);
    UpdateNode(nodes.back(), params, placement, Heightmap::PendingErrorMark * heightmap->GetScale().y);
}

void TerrainQuadTree::UpdateNode(TerrainQuadTreeNode& node, const TerrainPatchParams& params,
                                 const Matrix4x4f& placement, float pendingError)
{
    using State = TerrainQuadTreeNode::State;
    if (node.state == State::Leaf) {
        if (node.previousState != State::Leaf || node.error == pendingError)
            node.flags |= TerrainQuadTreeNode::VerticesDirtyFlag;
        const int32_t mask = EdgeMask(node);
        if (mask != node.edgeMask) {
            node.flags |= TerrainQuadTreeNode::IndicesDirtyFlag;
            node.edgeMask = mask;
        }
        if ((node.flags & TerrainQuadTreeNode::NearFlag) != 0) {
            for (uint32_t i = 0; i < params.splatMaterialCount; ++i)
                DrawPatch(node, params.splatMaterials[i], params, placement);
        } else {
            DrawPatch(node, params.baseMapMaterial, params, placement);
        }
        if (node.previousState == State::Split) {
            for (int32_t i = 0; i < 4; ++i)
                ReleaseSubtree(*Child(node, i));
        }
    } else if (node.state == State::Split) {
        if (node.previousState == State::Leaf)
            ReleaseNodeMesh(node);
        for (int32_t i = 0; i < 4; ++i)
            UpdateNode(*Child(node, i), params, placement, pendingError);
    } else {
        ReleaseSubtree(node);
    }
    node.previousState = node.state;
}

void TerrainQuadTree::DrawPatch(TerrainQuadTreeNode& node, Material* material, const TerrainPatchParams& params,
                                const Matrix4x4f& placement)
{
    TerrainPatchNode* patch = TerrainPatchNode::Create();
    if (patch == nullptr)
        return;
    const AABB local(node.bounds.center - position, node.bounds.extents);
    patch->Setup(placement, local, material, params.layer, params.castShadows ? TwoSidedShadows : NoShadows, 1);
    patch->Bind(this, &node, params.reflectionProbeUsage,
                params.probeAnchor != nullptr ? params.probeAnchor->GetInstanceId() : 0);
    for (int32_t slot = 0; slot < 2; ++slot)
        patch->SetLightmap(lightmapSlots[slot], lightmapTransforms[slot], slot);
    patch->SetPropertyBlock(splatPropertySheet);
    TargetList(params.camera)->Add(*patch);
}
