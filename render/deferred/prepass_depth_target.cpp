/*
 * Draws the pre-pass items a second time, into a depth target of their own that the lights can
 * read. It takes the target from the temporary pool, clears it, and walks the items in the given
 * order, binding and drawing their pre-pass passes. The target is left active, and the caller has
 * to set its own again. Null means that no target could be had.
 */
#include "render/deferred/prepass_depth_target.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/named_temporary_texture.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/replacement_render_loops.h"
#include "render/render_node.h"

namespace {

constexpr const char* TargetName = "PrePassDepthTarget";
// The camera's size, 24-bit depth with stencil, the depth colour format, no sRGB conversion.
constexpr TemporaryTextureDescriptor TargetDescriptor{-1, -1, 2, 1, 0, 1, 0, 1};
constexpr uint32_t ClearAll = 7;
constexpr float FarClearDepth = 1.0f;

}  // namespace

RenderTexture* RenderPrePassDepthTarget(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& items,
                                        const DynamicArray<uint32_t>& order, GlobalShaderProperties& globals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    RenderTexture* target = device != nullptr ? TakeNamedTemporary(TargetDescriptor, TargetName) : nullptr;
    if (target == nullptr)
        return nullptr;
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // The pass state keeps the target so that it goes back to the pool with the camera's other
    // targets.
    if (loop.passState != nullptr)
        loop.passState->SetTarget(CameraPassState::PrePassDepthSlot, target);
    // Depth 1 is the far plane, so pixels that no item covers read as farthest away.
    Graphics::ClearTarget(ClearAll, ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}, FarClearDepth, 0, &globals.sheet);
    device->SetViewMatrix(loop.worldToCamera);
    // Without a node queue the caller still gets a valid target, cleared and holding no items.
    if (loop.nodeQueue == nullptr)
        return target;
    RenderNodeQueue& queue = *loop.nodeQueue;
    // Order holds indices into items; one past the end is skipped, as are items without a pre-pass
    // sub-shader or a material.
    for (const uint32_t index : order) {
        if (index >= items.Size())
            continue;
        const RenderPassItem& item = items[index];
        const ShaderRuntime* runtime = item.shader != nullptr ? item.shader->GetRuntime() : nullptr;
        const int32_t subShader = runtime != nullptr ? runtime->slotSubShader[PrePassRenderingSlot] : -1;
        if (subShader < 0 || size_t(subShader) >= runtime->subShaders.size())
            continue;
        const RenderNode& node = queue.Node(uint32_t(item.nodeIndex));
        MaterialSharedData* material = NodeSlotMaterial(node, item.materialIndex);
        if (material == nullptr)
            continue;
        // The fade belongs to the node, so it is set again for each item before its passes choose
        // their keywords.
        SetLodFadeAndSign(*device, globals.keywords, node.fadeValue);
        const SubShaderRuntime& sub = *runtime->subShaders[size_t(subShader)];
        for (uint32_t pass = 0; pass < sub.passes.size(); ++pass) {
            // Only the type is tested, so geometry and final passes both draw here.
            if (sub.passes[pass] == nullptr || sub.passes[pass]->passType != PrePassPassType)
                continue;
            ShaderPassBoundState state;
            // The scope lasts until the end of this loop turn, so the material's keywords cover
            // both the bind and the draw, and do not carry over to the next pass.
            const ShaderKeywordScope keywords(material->keywords, globals);
            const ShaderPassBoundState* bound = ShaderParameters::BindDrawPass(
                *device, *item.shader, pass, material->parameterState, &material->sheet, &globals, nullptr, state);
            // A pass that could not be bound is left out; the item's other passes still draw.
            if (bound == nullptr)
                continue;
            SetDeviceWorldMatrix(node.worldMatrix, node.transformType);
            // The node's own callback issues the draw, so the pass state and world matrix must be
            // set by this point.
            if (node.draw != nullptr)
                node.draw(queue.Nodes(), uint32_t(item.nodeIndex), bound, uint32_t(item.submesh));
        }
    }
    return target;
}
