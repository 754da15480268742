/*
 * Draws leftover items into the target's depth under a temporary depth bias. The list is first
 * narrowed to shadow receivers unless all are wanted, and every early return comes before device
 * state is changed.
 */
#include "render/deferred/deferred_leftover_depth.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/pass_selection.h"
#include "render/pipeline/replacement_render_loops.h"
#include "render/render_node.h"
#include "render/shadows/forward_shadows.h"

namespace {

// Pushes the leftovers' depth back a little, so that their forward draws pass the depth test.
constexpr float LeftoverDepthBias = 1.0f;

}  // namespace

void RenderLeftoverReceiversDepth(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& leftovers,
                                  RenderTexture* firstGeometryBuffer, RenderTexture* target, bool allLeftovers,
                                  GlobalShaderProperties& globals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    PreparedRenderNodes* nodes = loop.preparedNodes;
    if (device == nullptr || nodes == nullptr || leftovers.Size() == 0 || firstGeometryBuffer == nullptr)
        return;
    DynamicArray<RenderPassItem> receivers(LabelTempThread);
    if (!allLeftovers) {
        receivers.Reserve(leftovers.Size() / 4);
        // The node index is looked up in the prepared main queue, so the leftovers must come from
        // that queue.
        for (const RenderPassItem& item : leftovers)
            if (ReceivesShadows(nodes->mainQueue.Node(uint32_t(item.nodeIndex))))
                receivers.PushBack(item);
        if (receivers.Size() == 0)
            return;
    }
    // The first geometry buffer serves as the colour surface beside the target's depth; a null
    // target leaves the depth surface null.
    RenderSurface* color = firstGeometryBuffer->GetColorSurface();
    RenderSurface* depth = target != nullptr ? target->GetDepthSurface() : nullptr;
    RenderTexture::SetActiveVariant(1, &color, depth, firstGeometryBuffer, 0, -1, 0, 0);
    // The bias is device state and would carry over to later draws, so it is set just before the
    // leftovers and put back to zero right after.
    device->SetDepthBias(LeftoverDepthBias, 0.0f);
    RenderOpaqueWithReplacement(allLeftovers ? leftovers : receivers, *nodes, ReplacementShader{}, false, globals);
    device->SetDepthBias(0.0f, 0.0f);
}
