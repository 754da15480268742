/*
 * Setup stores placement, flags and material in the object, and BuildRenderNode copies that state
 * into a frame's queue, so one Setup can serve many frames. Per-draw properties run through two
 * counted pointers: ownSheet is the one written to, propertyBlock the one handed to the draw.
 * SetProperties points both at one sheet, which then carries at least two references, so the next
 * differing write goes to a fresh copy.
 */
#include "render/renderers/standalone_render_node.h"

#include <new>

#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/property_sheet.h"
#include "math/aabb_transform.h"
#include "render/render_node.h"
#include "render/renderers/default_material_data.h"

namespace {

// The sheets a node owns live under the renderers' property-block label.
constexpr MemoryLabel SheetLabel = Label20;

}  // namespace

StandaloneRenderNode::StandaloneRenderNode()
{
    data.flags = (data.flags & ~RendererFlags::KindMask) | Kind;
}

StandaloneRenderNode::~StandaloneRenderNode()
{
    data.flags &= ~RendererFlags::VisibleBit;
    // Each non-null pointer stands for one reference, so a sheet held by both is released twice.
    if (ownSheet != nullptr)
        ownSheet->Release();
    if (propertyBlock != nullptr)
        propertyBlock->Release();
    ownSheet = nullptr;
    propertyBlock = nullptr;
}

void StandaloneRenderNode::Setup(const Matrix4x4f& matrix, const AABB& localBounds, Material* nodeMaterial,
                                 int32_t nodeLayer, uint32_t shadowMode, uint8_t receiveShadows)
{
    material = nodeMaterial;
    layer = nodeLayer >= 0 && nodeLayer < LayerCount ? nodeLayer : 0;
    data.flags = (data.flags & ~SetupFlagBits) | ((shadowMode & 3u) << RendererFlags::ShadowCastingShift) |
                 ((receiveShadows & 1u) << RendererFlags::ReceiveShadowsShift);
    data.worldMatrix = matrix;
    data.worldScaleFlags = uint32_t(matrix.ClassifyScale(ScaleTolerance));
    data.localAABB = localBounds;
    data.worldAABB = TransformAABB(localBounds, matrix);
    // The hook runs before the dirty flags are cleared, so a flag that an override sets on this
    // node does not survive Setup.
    OnDataChanged();
    transformDirty = 0;
    boundsDirty = 0;
}

void StandaloneRenderNode::SetPropertyBlock(PropertySheet* sheet)
{
    // The new reference is taken before the old one is dropped; passing the current sheet could
    // otherwise destroy it when this node holds the last reference.
    if (sheet != nullptr)
        sheet->AddRef();
    if (propertyBlock != nullptr)
        propertyBlock->Release();
    propertyBlock = sheet;
}

PropertySheet* StandaloneRenderNode::GetOwnSheetForWrite()
{
    if (ownSheet == nullptr) {
        ownSheet = PropertySheet::Construct(SheetLabel);
    } else if (ownSheet->GetRefCount() != 1) {
        // Copying comes before the release, so a failed copy leaves ownSheet as it was.
        PropertySheet* copy = PropertySheet::CopyConstruct(SheetLabel, *ownSheet);
        if (copy == nullptr)
            return nullptr;
        ownSheet->Release();
        ownSheet = copy;
    }
    return ownSheet;
}

void StandaloneRenderNode::SetProperties(const PropertySheet& sheet)
{
    // Equal hashes skip the copy only; the call below still runs, since propertyBlock may point at
    // another sheet.
    if (ownSheet == nullptr || ownSheet->GetFullHash() != sheet.GetFullHash()) {
        PropertySheet* own = GetOwnSheetForWrite();
        if (own == nullptr)
            return;
        own->CopyFrom(sheet);
    }
    SetPropertyBlock(ownSheet);
}

int32_t StandaloneRenderNode::BuildRenderNode(RenderNodeQueue& queue)
{
    // Allocated before AddNode, so running out of memory here returns without leaving an unfilled
    // node in the queue.
    auto* entry = static_cast<RenderNodeMaterialEntry*>(queue.AllocateBytes(sizeof(RenderNodeMaterialEntry)));
    if (entry == nullptr)
        return -1;
    new (entry) RenderNodeMaterialEntry();
    entry->sharedData = material != nullptr ? material->AcquireSharedData() : nullptr;
    if (entry->sharedData == nullptr)
        entry->sharedData = AcquireDefaultMaterialData();
    const uint32_t index = queue.AddNode();
    RenderNode& node = queue.Node(index);
    // Copies the whole data block, so the assignments that differ from it have to follow.
    static_cast<RendererNodeData&>(node) = data;
    // The block's shared geometry is not the node's to hand on: a standalone node has none.
    node.sharedGeometry = nullptr;
    node.rendererKind = int32_t(Kind);
    node.ownerId = 0;
    node.materialEntries = entry;
    node.materialCount = 1;
    node.perDrawSheet = propertyBlock;
    node.ResetProbeFields();
    return int32_t(index);
}
