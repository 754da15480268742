/*
 * Builds the state one camera render works from and turns its visible nodes into draw items.
 * Create must come first, because SetupFromCamera uses the camera and pass state it stores;
 * BuildRenderPassLists then needs the view matrix, position and sort choice that the setup copied.
 * Items go to the lists passed in, unsorted, and refer to nodes by index, so they mean something
 * only alongside the same node queue.
 */
#include "render/pipeline/camera_render_loop.h"

#include <algorithm>

#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/camera/camera.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/render_node.h"

CameraRenderLoop* CameraRenderLoop::Create(Camera& camera, PreparedRenderNodes* nodes, CameraPassState& passState)
{
    CameraRenderLoop* loop = CreateRefCounted<CameraRenderLoop>(LabelTempShared);
    if (loop == nullptr)
        return nullptr;
    // The creation reference goes to the pass state here, so the returned pointer is borrowed; a
    // user that outlives ReleaseTargets must retain the loop.
    passState.SetCurrentLoop(loop);
    if (nodes != nullptr) {
        nodes->Retain();
        loop->preparedNodes = nodes;
        // Both queues are members of the prepared nodes, so the reference taken above keeps these
        // pointers valid until the destructor drops it.
        loop->nodeQueue = &nodes->mainQueue;
        loop->eventNodeQueue = &nodes->extraQueue;
    }
    loop->camera = &camera;
    loop->passState = &passState;
    return loop;
}

CameraRenderLoop::~CameraRenderLoop()
{
    if (preparedNodes != nullptr)
        preparedNodes->Release();
}

void CameraRenderLoop::SetupFromCamera(bool skipCallbacks, bool replacement)
{
    worldToCamera = camera->GetWorldToCameraMatrix();
    cameraPosition = camera->GetPosition();
    camera->GetPixelRect(pixelRect);
    switch (camera->GetTransparencySortMode()) {
    case 1: sortByViewDepth = 0; break;
    case 2: sortByViewDepth = 1; break;
    default: sortByViewDepth = camera->GetOrthographic() ? 1 : 0; break;
    }
    skipNodeCallbacks = skipCallbacks ? 1 : 0;
    replacementActive = replacement ? 1 : 0;
    for (int32_t slot = 0; slot < CameraPassState::TargetCount; ++slot)
        passState->SetTarget(slot, nullptr);
}

bool CameraRenderLoop::InsertGrabPass(const void* pass)
{
    if (std::find(grabPasses.begin(), grabPasses.end(), pass) != grabPasses.end())
        return false;
    grabPasses.PushBack(pass);
    return true;
}

int32_t ShaderRenderQueue(const Shader& shader)
{
    const ShaderRuntime* runtime = shader.GetRuntime();
    return runtime != nullptr ? runtime->renderQueue : DefaultRenderQueue;
}

int32_t SubShaderRenderQueue(const Shader& shader, int32_t subShader)
{
    const ShaderRuntime* runtime = shader.GetRuntime();
    return runtime != nullptr ? runtime->GetSubShaderRenderQueue(subShader) : DefaultRenderQueue;
}

void BuildRenderPassLists(DynamicArray<RenderPassItem>& opaque, DynamicArray<RenderPassItem>& transparent,
                          const CameraRenderLoop& loop, const ReplacementShader& replacement)
{
    if (loop.nodeQueue == nullptr)
        return;
    const RenderNodeQueue& queue = *loop.nodeQueue;
    // The custom nodes count toward NodeCount, so the walk stops short by their number and gives
    // no items for the queue's last indices.
    const uint32_t visibleCount = queue.NodeCount() - uint32_t(queue.GetCustomCount());
    const Matrix4x4f& view = loop.worldToCamera;
    for (uint32_t index = 0; index < visibleCount; ++index) {
        const RenderNode& node = queue.Nodes()[index];
        if (RendererFlags::Field(node.flags, RendererFlags::ShadowCastingShift) == ShadowsOnlyCastingMode)
            continue;
        const Vector3f centre = node.worldAABB.center;
        // Third row of the view applied to the centre with w = 1 (column-major storage).
        const float viewZ = view.data[2] * centre.x + view.data[6] * centre.y + view.data[10] * centre.z + view.data[14];
        const Vector3f offset = centre - loop.cameraPosition;
        // Both keys grow towards the camera. By view depth, a centre 5 units ahead has viewZ -5
        // and beats one at -10; otherwise an offset of (3, 0, 4) gives -25, the negated squared
        // distance.
        const float distanceKey =
            loop.sortByViewDepth != 0 ? viewZ : -(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        // A positive bias lowers the key, so the node sorts as if it were farther away.
        const float sortKey = distanceKey - node.sortingBias;
        const uint32_t rangeCount = node.staticBatch.submeshCount;
        for (uint32_t slot = 0; slot < node.materialCount; ++slot) {
            const RenderNodeMaterialEntry& entry = node.materialEntries[slot];
            if (entry.sharedData == nullptr || entry.sharedData->shader == nullptr)
                continue;
            const Shader& materialShader = *entry.sharedData->shader;
            int32_t subShader = -1;
            if (replacement.shader != nullptr) {
                // The index found here is used with the replacement shader, not the material's,
                // which is why the queue lookup below pairs it with replacement.shader.
                subShader = FindReplacementSubShader(materialShader, replacement, *entry.sharedData);
                if (subShader < 0)
                    continue;
            }
            int32_t queueValue = entry.customRenderQueue;
            if (queueValue < 0)
                queueValue = replacement.shader != nullptr ? SubShaderRenderQueue(*replacement.shader, subShader)
                                                           : ShaderRenderQueue(materialShader);
            // Slots beyond the node's submesh range reuse its last submesh: with firstSubmesh 4
            // and a count of 2, slots 0, 1 and 2 give 4, 5 and 5. A count of 0 leaves the slot
            // unclamped.
            const uint32_t submesh =
                node.staticBatch.firstSubmesh + (rangeCount != 0 && slot >= rangeCount ? rangeCount - 1 : slot);
            RenderPassItem item;
            item.shader = replacement.shader != nullptr ? replacement.shader : &materialShader;
            item.materialKey = entry.sharedData->ownerMaterialId;
            item.nodeIndex = int32_t(index);
            item.renderQueue = int16_t(queueValue);
            item.submesh = uint16_t(submesh);
            item.subShader = int16_t(subShader);
            item.materialIndex = int16_t(slot);
            item.sortKey = sortKey;
            // Points ahead of the camera have a negative view z, so the sign flips to give a
            // positive distance.
            item.viewDepth = -viewZ;
            // No batch group value is kept on nodes here: the high half stays 0.
            item.sortOrder = submesh & 0xFFFFu;
            // Lists grow by doubling from a first capacity of one.
            (queueValue <= LastOpaqueRenderQueue ? opaque : transparent).PushBack(item);
        }
    }
}
