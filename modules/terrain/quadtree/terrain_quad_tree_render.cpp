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
    StandaloneNodeList* list = TargetList(params.camera);
    if (list == nullptr || heightmap == nullptr || nodes.empty())
        return;
    const Vector3f size = heightmap->GetSize();
    if (size.x == 0.0f || size.z == 0.0f)
        return;
    // A patch whose heights changed with a delayed error carries the mark, scaled like any
    // error: its vertices are refilled.
    Matrix4x4f placement;
    placement.SetTranslate(position);
    const float pendingError = Heightmap::PendingErrorMark * heightmap->GetScale().y;
    // With every state as the last Render left it, the walk would find the same leaves in the
    // same order, each already a leaf with its edge mask: only their draws remain.
    if (EdgeMasksHold()) {
        for (const int32_t index : drawnLeaves)
            DrawLeaf(nodes[size_t(index)], params, placement, pendingError, *list);
        return;
    }
    drawnLeaves.Resize(0);
    UpdateNode(nodes.back(), params, placement, pendingError, *list);
    maskVersion = stateVersion;
    TerrainQuadTree* const sides[4] = {left, top, right, bottom};
    for (int32_t side = 0; side < 4; ++side) {
        maskSides[side] = sides[side];
        maskSideVersions[side] = sides[side] != nullptr ? sides[side]->stateVersion : 0;
    }
}

bool TerrainQuadTree::EdgeMasksHold() const
{
    if (maskVersion != stateVersion)
        return false;
    const TerrainQuadTree* const sides[4] = {left, top, right, bottom};
    for (int32_t side = 0; side < 4; ++side) {
        if (sides[side] != maskSides[side] || (sides[side] != nullptr && sides[side]->stateVersion != maskSideVersions[side]))
            return false;
    }
    return true;
}

void TerrainQuadTree::UpdateNode(TerrainQuadTreeNode& node, const TerrainPatchParams& params,
                                 const Matrix4x4f& placement, float pendingError, StandaloneNodeList& list)
{
    using State = TerrainQuadTreeNode::State;
    if (node.state == State::Leaf) {
        const int32_t mask = EdgeMask(node);
        if (mask != node.edgeMask) {
            node.flags |= TerrainQuadTreeNode::IndicesDirtyFlag;
            node.edgeMask = mask;
        }
        drawnLeaves.PushBack(int32_t(&node - nodes.data()));
        DrawLeaf(node, params, placement, pendingError, list);
        if (node.previousState == State::Split) {
            for (int32_t i = 0; i < 4; ++i)
                ReleaseSubtree(*Child(node, i));
        }
    } else if (node.state == State::Split) {
        if (node.previousState == State::Leaf)
            ReleaseNodeMesh(node);
        for (int32_t i = 0; i < 4; ++i)
            UpdateNode(*Child(node, i), params, placement, pendingError, list);
    } else {
        ReleaseSubtree(node);
    }
    node.previousState = node.state;
}

void TerrainQuadTree::DrawLeaf(TerrainQuadTreeNode& node, const TerrainPatchParams& params,
                               const Matrix4x4f& placement, float pendingError, StandaloneNodeList& list)
{
    if (node.previousState != TerrainQuadTreeNode::Leaf || node.error == pendingError)
        node.flags |= TerrainQuadTreeNode::VerticesDirtyFlag;
    if ((node.flags & TerrainQuadTreeNode::NearFlag) != 0) {
        for (uint32_t i = 0; i < params.splatMaterialCount; ++i)
            DrawPatch(node, params.splatMaterials[i], params, placement, list);
    } else {
        DrawPatch(node, params.baseMapMaterial, params, placement, list);
    }
}

void TerrainQuadTree::DrawPatch(TerrainQuadTreeNode& node, Material* material, const TerrainPatchParams& params,
                                const Matrix4x4f& placement, StandaloneNodeList& list)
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
    list.Add(*patch);
}
