// Overlay canvases drawn straight through the graphics device, per display, after the cameras.

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/vertex_format.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// The depth range of the overlay projection, in canvas units either side of the display plane.
constexpr float OverlayNear = -1000.0f;
constexpr float OverlayFar = 1000.0f;

// Gives null when the id no longer names an object or names one of another type; the type test has
// to come before the cast.
Material* ResolveMaterial(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object) : nullptr;
}

}  // namespace

// Orthographic projection of the target display times the root's local-to-world matrix. On a 1920
// by 1080 display, world x from 0 to 1920 and y from 0 to 1080 fill the screen. With the flag at
// zero the last stored matrix is returned unchanged.
Matrix4x4f UICanvas::OverlayMatrix()
{
    if (overlayMatrixFlag != 0) {
        int32_t width = 0;
        int32_t height = 0;
        GetDisplaySize(targetDisplay, width, height);
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, float(width), 0.0f, float(height), OverlayNear, OverlayFar);
        Entity* rootEntity = RootCanvas()->GetEntity();
        Transform* rootTransform = rootEntity != nullptr ? rootEntity->GetTransform() : nullptr;
        if (rootTransform != nullptr)
            projection.MultiplyAssign(rootTransform->GetLocalToWorldMatrix());
        overlayMatrix = projection;
    }
    return overlayMatrix;
}

// Draws all batches of the group once per shader pass, so a material with two passes runs through
// the batches twice.
void UICanvas::DrawGroupPasses(const UIDrawGroup& group)
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    Material* material = ResolveMaterial(group.material);
    if (device == nullptr || material == nullptr)
        return;
    // Paired with the Release at the end. The loop leaves a pass only by continue, so the
    // reference is given back on every path after this check.
    MaterialSharedData* block = material->AcquireSharedData();
    if (block == nullptr)
        return;
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    for (uint32_t pass = 0; block->shader != nullptr && pass < GetShaderDrawPassCount(*block->shader); ++pass) {
        ShaderPassBoundState bound;
        const ShaderPassBoundState* state = ShaderParameters::BindDrawPass(
            *device, *block->shader, pass, block->parameterState, &block->sheet, globals, nullptr, bound);
        if (state == nullptr || state->channelMask == 0)
            continue;
        if (batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr || batchData.vertexFormat == nullptr)
            continue;
        // The declaration depends on the channels this pass reads, so it is fetched again for each
        // pass.
        VertexDeclaration* declaration = batchData.vertexFormat->GetDeclaration(state->channelMask);
        const VertexStreamSource stream{batchData.vertexBuffer->buffer, uint32_t(batchData.vertexStride)};
        for (int32_t b = 0; b < group.batchCount; ++b) {
            // A group with firstBatch 3 and batchCount 2 draws batches 3 and 4.
            const UIDrawBatch& batch = batchData.drawBatches[uint32_t(group.firstBatch + b)];
            device->ApplyPropertySheet(batch.sheet);
            device->DrawBuffers(batchData.indexBuffer->buffer, &stream, 1, &batch.range, 1, declaration, 1);
        }
    }
    block->Release();
}

// Draws the groups in list order and steps into a nested canvas where its marker group stands: for
// group A, marker, group B the order is A, nested[0], B.
void UICanvas::DrawOverlay()
{
    // The groups and buffers read below come from the scheduled batch, so it has to be finished
    // first.
    WaitForBatches();
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return;
    uint32_t nextNested = 0;
    for (const UIDrawGroup& group : batchData.drawGroups) {
        // The markers carry no canvas pointer; the first one stands for nested[0], the second for
        // nested[1]. This relies on nested being sorted in marker order.
        if (group.nested != 0) {
            if (nextNested < nested.Size())
                nested[nextNested++]->DrawOverlay();
            continue;
        }
        Matrix4x4f identity;
        // Set again for each group, because a nested canvas drawn in between sets these matrices
        // itself.
        device->SetProjectionMatrix(OverlayMatrix());
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        if (batchData.vertexBuffer != nullptr && batchData.indexBuffer != nullptr)
            DrawGroupPasses(group);
    }
    // Without groups there are no markers to lead to the nested canvases, so they are drawn
    // directly.
    if (batchData.drawGroups.Size() == 0)
        for (UICanvas* child : nested)
            child->DrawOverlay();
}
