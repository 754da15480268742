/*
 * Keeps the blocks shared by the deferred pass and its jobs alive until the last holder lets go,
 * and fills in their lightmaps and receiver box. A block starts with one reference; the last
 * Release gives back the render loop and, for the pass data, the lightmap block before freeing the
 * memory.
 */
#include "render/deferred/deferred_shading_data.h"

#include <algorithm>
#include <cfloat>

#include "core/memory/labelled_new.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/lighting/lighting_settings.h"

DeferredShadingData::DeferredShadingData()
    : receiverMin(FLT_MAX, FLT_MAX, FLT_MAX), receiverMax(-FLT_MAX, -FLT_MAX, -FLT_MAX)
{
}

DeferredShadingData* DeferredShadingData::Create() { return NewLabelled<DeferredShadingData>(LabelTempShared); }

void DeferredShadingData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (renderLoop != nullptr)
        renderLoop->Release();
    if (lightmapBlock != nullptr)
        lightmapBlock->Release();
    DeleteLabelled(this, LabelTempShared);
}

void DeferredShadingData::CaptureLightmaps()
{
    if (lightmapBlock != nullptr)
        lightmapBlock->Release();
    lightmaps = LightmapSet{};
    LightingSettings* settings = LightingSettings::Get();
    lightmapBlock = settings != nullptr ? settings->AcquireSharedData() : nullptr;
    if (lightmapBlock == nullptr)
        return;
    lightmaps.directionalMode = lightmapBlock->lightmapsMode;
    // These pointers lead into the block itself, so they hold only while lightmapBlock keeps its
    // reference.
    lightmaps.bakedPairs = lightmapBlock->lightmapTextureIds.data();
    lightmaps.bakedCount = uint32_t(lightmapBlock->lightmapTextureIds.size());
    lightmaps.realtimeTriples = lightmapBlock->realtimeOutputTextureIds.data();
    lightmaps.realtimeCount = uint32_t(lightmapBlock->realtimeOutputTextureIds.size());
}

bool DeferredShadingData::ReceiverBoundsEmpty() const
{
    return receiverMin == Vector3f(FLT_MAX, FLT_MAX, FLT_MAX) || receiverMax == Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void DeferredShadingData::GrowReceiverBounds(const Vector3f& centre, const Vector3f& extents)
{
    // From the inverted starting box, centre (0, 1, 0) with extents (1, 1, 1) gives (-1, 0, -1) to
    // (1, 2, 1): FLT_MAX loses every min and -FLT_MAX every max.
    const Vector3f low = centre - extents;
    const Vector3f high = centre + extents;
    receiverMin = Vector3f(std::min(receiverMin.x, low.x), std::min(receiverMin.y, low.y), std::min(receiverMin.z, low.z));
    receiverMax =
        Vector3f(std::max(receiverMax.x, high.x), std::max(receiverMax.y, high.y), std::max(receiverMax.z, high.z));
}

DeferredJobChunk* DeferredJobChunk::Create() { return NewLabelled<DeferredJobChunk>(LabelTempShared); }

void DeferredJobChunk::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (renderLoop != nullptr)
        renderLoop->Release();
    DeleteLabelled(this, LabelTempShared);
}

int32_t DeferredItemSubShader(const RenderPassItem& item)
{
    // Index 0 is a valid choice; a negative one falls through to the shader's slot.
    if (item.subShader >= 0)
        return item.subShader;
    const ShaderRuntime* runtime = item.shader != nullptr ? item.shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->slotSubShader[GeometryBufferRenderingSlot] : -1;
}
