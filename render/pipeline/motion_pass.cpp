/*
 * Draws a camera's motion into a temporary target, first with one full-screen draw for the camera
 * itself, then with a draw per object that needs its own. RenderMotionPass drives the steps. It
 * fills a head record with the built-in motion pass and both view-projections; AppendMotionRecords
 * copies that head for an item and lays the item's own motion pass over it where its shader has
 * one. The filled job goes to the sort, then to the draw chunks, which wait on the sort's fence.
 * The material data's reference must be balanced on every way out.
 */
#include "render/pipeline/motion_pass.h"

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture.h"
#include "math/math_constants.h"
#include "render/camera/camera.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/effects/builtin_material.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/named_temporary_texture.h"
#include "render/render_node.h"
#include "render/renderers/renderer_node.h"

namespace {

constexpr const char* TargetName = "MotionVectors";
// A target of its own depth has 24-bit depth with stencil; one sharing the camera's none.
constexpr int32_t OwnDepthFormat = 2;
// The motion target holds linear values: no sRGB conversion.
constexpr int32_t LinearColorSpace = 1;
constexpr int32_t SingleSample = 1;
constexpr uint32_t ForcedMotionMode = 2;

BuiltinMaterialCache motionMaterial;

// Looks the slot up anew on each call. The object's type is tested before the cast, so a slot
// holding anything but a Shader counts as empty.
Shader* MotionShader()
{
    BuiltinShaderSettings* settings = GetManager6();
    const BuiltinShaderSlot* slot = settings != nullptr ? settings->GetSlot(MotionShaderSlot) : nullptr;
    NativeObject* object = slot != nullptr ? slot->shader.Dereference() : nullptr;
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

// The first pass of the motion type in the shader's active sub-shader; false without one.
bool FindMotionPass(const Shader& shader, MaterialSharedData* materialData, MotionRecord& head)
{
    const ShaderRuntime* runtime = shader.GetRuntime();
    const SubShaderRuntime* sub = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (sub == nullptr)
        return false;
    // The head is written only on a match, so a caller can preset it with a fallback. Null passes
    // are skipped but still counted: with a null pass first and a type 9 pass second, passIndex is
    // 1.
    for (size_t index = 0; index < sub->passes.size(); ++index) {
        const ShaderPassRuntime* pass = sub->passes[index];
        if (pass != nullptr && pass->passType == MotionPassType) {
            head.materialData = materialData;
            head.shader = &shader;
            head.pass = pass;
            head.passIndex = int32_t(index);
            return true;
        }
    }
    return false;
}

MaterialSharedData* ItemMaterial(const RenderNode& node, const RenderPassItem& item)
{
    // The unsigned cast lets one comparison reject both ends: a materialIndex of -1 becomes
    // 4294967295, which is not below the count.
    return uint32_t(item.materialIndex) < node.materialCount ? node.materialEntries[uint32_t(item.materialIndex)].sharedData
                                                             : nullptr;
}

// The camera's motion over the whole target, under the two view-projections.
void DrawCameraMotion(GraphicsDevice& device, Camera& camera, Material& material, const MotionRecord& head,
                      bool ownDepth, GlobalShaderProperties& globals)
{
    material.SetMatrix(ShaderPropertyNameToID(MotionPassProperty::PreviousViewProjection),
                       head.previousViewProjection.data);
    material.SetMatrix(ShaderPropertyNameToID(MotionPassProperty::ViewProjection), head.viewProjection.data);
    DrawDeferredFullScreenPass(device, camera, material, ownDepth ? CameraMotionOwnDepthPass : CameraMotionSharedDepthPass,
                               globals);
}

}  // namespace

bool IsMotionPassAvailable()
{
    const Shader* shader = MotionShader();
    return shader != nullptr && shader->IsSupported() &&
           GetGraphicsCaps().renderTextures.supportsFormat[MotionTargetFormat] != 0;
}

Material* GetMotionMaterial() { return GetBuiltinMaterial(MotionShaderSlot, motionMaterial, MotionMaterialPasses); }

void ComputeMotionViewProjection(Matrix4x4f& out, Camera& camera)
{
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    // Without a main device the projection stays in the camera's own form. The two flags passed
    // are opposites: true and false with reversed depth, false and true otherwise.
    if (GraphicsDevice* device = GetMainGraphicsDevice()) {
        const bool reversed = GetGraphicsCaps().reversedDepthFlag != 0;
        device->CalculateDeviceProjectionMatrix(projection, reversed, !reversed);
    }
    Matrix4x4f::Multiply(projection, camera.GetWorldToCameraMatrix(), out);
}

bool FindMaterialMotionPass(MotionRecord& head, MaterialSharedData& materialData)
{
    return materialData.shader != nullptr && FindMotionPass(*materialData.shader, &materialData, head);
}

bool FindItemMotionPass(const RenderPassItem& item, MaterialSharedData* materialData, MotionRecord& head)
{
    return item.shader != nullptr && materialData != nullptr && FindMotionPass(*item.shader, materialData, head);
}

bool AppendMotionRecords(MotionJob& job, const MotionRecord& head)
{
    const RenderNode* nodes = job.renderLoop->nodeQueue->Nodes();
    const uint32_t count = job.items.Size();
    for (uint32_t index = 0; index < count; ++index) {
        const RenderPassItem& item = job.items[index];
        const RenderNode& node = nodes[item.nodeIndex];
        // Mode 0 rules a node out before the other tests, so even a deforming node or one with its
        // own motion pass gets no record.
        const uint32_t mode = RendererFlags::Field(node.flags, RendererFlags::MotionVectorShift);
        if (mode == 0)
            continue;
        MotionRecord record = head;
        // Looked up before the test below and not inside it, because the call also fills the
        // record. Behind the deforming test in the || chain it would be skipped, and a deforming
        // node would be drawn with the built-in pass despite having its own.
        const bool ownPass = FindItemMotionPass(item, ItemMaterial(node, item), record);
        const bool drawn = (node.flags & RendererFlags::DeformingBit) != 0 || ownPass ||
                           !Matrix4x4f::ApproximatelyEqual(node.worldMatrix, node.previousWorldMatrix,
                                                           Maths::VectorEpsilon) ||
                           mode == ForcedMotionMode;
        // A node of mode 1 that stands still, does not deform and has no pass of its own ends
        // here; the full-screen draw already gave its pixels the camera's motion.
        if (!drawn)
            continue;
        // Indexes the items, not the records: if item 1 of four is skipped, the records hold 0, 2
        // and 3.
        record.itemIndex = int32_t(index);
        record.previousLocalToWorld = node.previousWorldMatrix;
        if (!job.Append(record))
            return false;
    }
    return true;
}

void RenderMotionPass(CameraRenderLoop& loop)
{
    Camera& camera = *loop.camera;
    constexpr uint32_t needed = DepthTextureMode::MotionVectors | DepthTextureMode::Depth;
    // Both bits must be set; a camera asking for motion vectors without depth gets no motion
    // target.
    if ((camera.GetDepthTextureMode() & needed) != needed || !IsMotionPassAvailable())
        return;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Material* material = GetMotionMaterial();
    if (device == nullptr || globals == nullptr || material == nullptr || loop.nodeQueue == nullptr)
        return;
    // Takes a reference, which the returns below must release until MotionJob::Create takes it
    // over.
    MaterialSharedData* materialData = material->AcquireSharedData();
    if (materialData == nullptr)
        return;
    MotionRecord head;
    if (!FindMaterialMotionPass(head, *materialData)) {
        materialData->Release();
        return;
    }
    head.previousViewProjection = camera.GetPreviousViewProjection();
    ComputeMotionViewProjection(head.viewProjection, camera);

    // A multisampled camera target cannot lend its depth to a single-sampled target.
    RenderTexture* cameraTarget = camera.GetCurrentRenderTarget();
    // An antiAliasing of 1 shares the camera's depth, 2 or more does not. A null camera target
    // also lands here, so the branches that dereference cameraTarget run only when ownDepth is
    // false.
    const bool ownDepth = cameraTarget == nullptr || cameraTarget->antiAliasing >= 2;
    int32_t width = 0;
    int32_t height = 0;
    if (ownDepth) {
        const RectInt rect = camera.GetRoundedPixelRect();
        width = rect.width;
        height = rect.height;
    } else {
        // The colour surface is paired with the camera target's depth, so it takes that target's
        // size and not the camera's pixel rect.
        width = cameraTarget->GetWidth();
        height = cameraTarget->GetHeight();
    }
    const TemporaryTextureDescriptor descriptor{width,      height, ownDepth ? OwnDepthFormat : 0, MotionTargetFormat, 0,
                                                LinearColorSpace, 0,     SingleSample};
    RenderTexture* target = TakeNamedTemporary(descriptor, TargetName);
    if (target == nullptr) {
        materialData->Release();
        return;
    }
    if (loop.passState != nullptr)
        loop.passState->SetTarget(CameraPassState::MotionTargetSlot, target);
    RenderSurface* color = target->GetColorSurface();
    RenderSurface* depth = ownDepth ? target->GetDepthSurface() : cameraTarget->GetDepthSurface();
    RenderTexture::SetActiveVariant(1, &color, depth, target, 0, -1, 0, 0);

    // Must come before the object draws, which replace the camera's motion where an object has its
    // own; the other way round it would cover them.
    DrawCameraMotion(*device, camera, *material, head, ownDepth, *globals);

    // Create consumes the material data's reference even when it returns null, so releasing it
    // here as well would drop it twice.
    MotionJob* job = MotionJob::Create(loop, materialData);
    if (job != nullptr) {
        // The order matters: the records index the job's item copy, and its size is the upper
        // bound for Reserve, as an item gives at most one record. If a step fails, nothing is
        // sorted or drawn and the target keeps the camera's motion alone.
        if (AssignRenderPassItems(job->items, loop.opaqueItems.begin(), loop.opaqueItems.end()) &&
            job->Reserve(job->items.Size()) && AppendMotionRecords(*job, head)) {
            // The objects are drawn under the camera's regular projection, while the motion values
            // in the head come from the one without jitter.
            device->SetViewMatrix(loop.worldToCamera);
            device->SetProjectionMatrix(camera.GetProjectionMatrix());
            const JobFence sortFence = ScheduleMotionSort(*job);
            ScheduleMotionDraw(*job, sortFence);
        }
        // Gives up only the pass's own reference; the sort and the chunks hold theirs, so the job
        // outlives this call while they run.
        job->Release();
    }

    // The camera's target is made active again before the motion texture is published for shaders
    // to read.
    RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    globals->sheet.SetTexture(ShaderPropertyNameToID(MotionTextureName), target->GetTextureId(), target->dimension);
}
