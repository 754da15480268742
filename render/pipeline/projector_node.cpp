// The projector's custom render node: which prepared nodes its volume touches, and the draw
// that redraws them with its material. The three per-node projector matrices reach the passes
// as the global matrices named in Projector, which the projector shaders read.

#include <cstring>
#include <new>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_runtime.h"
#include "math/plane_culling.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/camera/frustum_planes.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/projector.h"
#include "render/render_node.h"
#include "render/renderers/renderer.h"

namespace {

// A node's layer: its renderer's, 0 for a standalone node.
int32_t LayerOf(const RenderNode& node)
{
    return node.rendererNode != nullptr ? node.rendererNode->GetRenderer().GetLayer() : 0;
}

// Whether the shader of a slot's material asks not to receive projections.
bool IgnoresProjectors(const MaterialSharedData* data)
{
    if (data == nullptr || data->shader == nullptr || data->shader->GetRuntime() == nullptr)
        return false;
    const int32_t tag = ShaderNameToIndex(Projector::IgnoreTag);
    const int32_t value = data->shader->GetRuntime()->GetTag(tag, true);
    // Tag names and values are compared as name indices; a negative value counts as no request.
    return value >= 0 && value == ShaderNameToIndex(Projector::TrueValue);
}

void SetGlobalMatrix(GlobalShaderProperties& globals, const char* name, const Matrix4x4f& matrix)
{
    globals.sheet.SetMatrix(ShaderPropertyNameToID(name), matrix.data);
}

}  // namespace

bool Projector::BuildRenderNode(Projector& projector, RenderNodeQueue& queue, uint32_t index, BlockBumpBuffer& allocator)
{
    // The per-node lists live in the queue's own frame memory, which its byte blocks align.
    (void)allocator;
    // The tests and both allocations come before the reference is taken and the slot is written,
    // so an early false leaves neither to undo.
    Material* material = projector.GetMaterial();
    if (material == nullptr)
        return false;
    const CameraRegistry* registry = GetCameraRegistry();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    const Entity* entity = projector.GetEntity();
    // An entity on layer 9 gives 1 << 9 = 512. The mask with 31 keeps the shift inside the 32-bit
    // word, beyond which it would be undefined; without an entity, layer 0 is tested.
    const uint32_t layerBit = 1u << (uint32_t(entity != nullptr ? entity->GetLayer() : 0) & 31u);
    if (camera == nullptr || (camera->GetCullingMask() & layerBit) == 0 || camera->GetReplacementShaderId() != 0)
        return false;

    ProjectorDrawData data;
    projector.ComputeMatrices(material, data);
    Plane planes[6];
    // The culling matrix takes world space to clip space, so the planes come out in world space
    // and fit the nodes' world boxes.
    ExtractFrustumPlanes(data.cullingMatrix, planes);
    // Nodes added by earlier projectors lie past the prepared count, so projectors do not project
    // onto each other's nodes.
    const int32_t prepared = queue.GetPreparedCount();
    // Sized for the worst case, in which the volume touches every prepared node; count then tells
    // how much is used.
    auto* indices = static_cast<uint32_t*>(queue.AllocateBytes(uint32_t(sizeof(uint32_t)) * uint32_t(prepared)));
    if (indices == nullptr)
        return false;
    uint32_t count = 0;
    for (int32_t i = 0; i < prepared; ++i) {
        const RenderNode& node = queue.Node(uint32_t(i));
        if ((projector.GetIgnoreLayers() & (1u << (uint32_t(LayerOf(node)) & 31u))) != 0)
            continue;
        // The index is stored, not the node's address, and DrawNodes looks it up again, so the
        // nodes must keep their slots until the draw.
        if (IntersectAABBSixPlanes(node.worldAABB, planes))
            indices[count++] = uint32_t(i);
    }
    if (count == 0)
        return false;
    auto* stored = static_cast<ProjectorDrawData*>(queue.AllocateBytes(sizeof(ProjectorDrawData)));
    if (stored == nullptr)
        return false;
    // This reference belongs to the stored copy from here on, and ReleaseNode gives it back.
    data.materialData = material->AcquireSharedData();
    data.nodeCount = count;
    data.nodeIndices = indices;
    new (stored) ProjectorDrawData(data);

    // The slot past the prepared nodes owns nothing (it is unwritten, or its node was moved
    // away), so it is made afresh rather than released.
    RenderNode& node = *new (&queue.Node(index)) RenderNode();
    node.flags = Projector::NodeFlags;
    node.callbackKind = Projector::NodeFlags;
    node.callbackQueue = ProjectorRenderQueue(material->GetRenderQueue());
    node.callback = &Projector::DrawNodes;
    node.cleanup = &Projector::ReleaseNode;
    node.customData = stored;
    return true;
}

void Projector::DrawNodes(RenderNodeQueue& queue, uint32_t nodeIndex, GlobalShaderProperties& globals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const auto* data = static_cast<const ProjectorDrawData*>(queue.Node(nodeIndex).customData);
    if (device == nullptr || data == nullptr || data->materialData == nullptr || data->materialData->shader == nullptr)
        return;
    // Read before the first draw and written back after the last, so view or projection changes
    // made by the node draws do not outlast this callback.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    MaterialSharedData& materialData = *data->materialData;
    const Shader& shader = *materialData.shader;
    const uint32_t passCount = GetShaderDrawPassCount(shader);
    for (uint32_t k = 0; k < data->nodeCount; ++k) {
        const uint32_t target = data->nodeIndices[k];
        const RenderNode& node = queue.Node(target);
        Matrix4x4f perNode;
        // With the node's world matrix multiplied in, the shader can go from object space to
        // projector space in one step; that is why the three matrices are set again for each node.
        Matrix4x4f::Multiply(data->projectionMatrix, node.worldMatrix, perNode);
        SetGlobalMatrix(globals, Projector::ProjectionMatrixName, perNode);
        Matrix4x4f::Multiply(data->distanceMatrix, node.worldMatrix, perNode);
        SetGlobalMatrix(globals, Projector::DistanceMatrixName, perNode);
        Matrix4x4f::Multiply(data->clipMatrix, node.worldMatrix, perNode);
        SetGlobalMatrix(globals, Projector::ClipMatrixName, perNode);
        SetDeviceWorldMatrix(node.worldMatrix, node.transformType);
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            // Both variables live outside the keyword scope because the draws below use the
            // binding after that scope has ended.
            ShaderPassBoundState bound;
            const ShaderPassBoundState* result = nullptr;
            {
                // The material's keywords join the global ones for the binding only.
                const ShaderKeywordScope keywords(materialData.keywords, globals);
                result = ShaderParameters::BindDrawPass(*device, shader, pass, materialData.parameterState,
                                                        &materialData.sheet, &globals, nullptr, bound);
            }
            if (result == nullptr || node.draw == nullptr)
                continue;
            // The slot's own material is asked for its tag alone; the drawing uses the projector
            // material bound above.
            for (uint32_t slot = 0; slot < node.materialCount; ++slot) {
                if (IgnoresProjectors(node.materialEntries[slot].sharedData))
                    continue;
                // Slots past a batch's last submesh repeat it: with submeshCount 2 and
                // firstSubmesh 5, slots 0, 1 and 2 draw submeshes 5, 6 and 6. With a count of 0
                // the slot is simply added to firstSubmesh.
                const uint32_t batched = node.staticBatch.submeshCount;
                const uint32_t submesh =
                    (batched != 0 && slot >= batched ? batched - 1 : slot) + node.staticBatch.firstSubmesh;
                node.draw(queue.Nodes(), target, result, submesh);
            }
        }
    }
    device->SetViewMatrix(savedView);
    device->SetProjectionMatrix(savedProjection);
}

void Projector::ReleaseNode(RenderNode& node)
{
    auto* data = static_cast<ProjectorDrawData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->materialData != nullptr)
        data->materialData->Release();
    // Clearing both pointers makes a second clean-up of the node return early instead of dropping
    // the reference twice. The record's memory belongs to the queue and is not freed here.
    data->materialData = nullptr;
    node.customData = nullptr;
}
