#include "render/renderers/renderer_node.h"

#include "render/renderers/renderer.h"

RendererNode::RendererNode(Renderer& renderer, uint32_t kind) : owner(&renderer)
{
    flags = (flags & RendererFlags::KeptOnConstruction) | (kind & RendererFlags::KindMask);
}

void RendererNode::GetWorldAABB(AABB& out)
{
    if (transformDirty != 0 || boundsDirty != 0) {
        owner->UpdateBounds();
        transformDirty = 0;
        boundsDirty = 0;
    }
    out = worldAABB;
}

uint32_t RendererNode::GetMaterialCount() const { return owner->materials.Size(); }

int32_t RendererNode::GetMaterialRefAt(uint32_t index) const { return owner->materials[index].instanceId; }

uint32_t RendererNode::GetSubmeshIndex(uint32_t slot) const
{
    const uint32_t first = staticBatch.firstSubmesh;
    const uint32_t count = staticBatch.submeshCount;
    return first + (count != 0 && slot >= count ? count - 1 : slot);
}
