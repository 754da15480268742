// Engine.Core.Renderer: the settings every drawing component shares, as scripts change them:
// whether it is enabled, its materials (reading one gives the renderer its own copy once), the
// shadow, motion-vector and probe modes, lightmap indices and scale-offsets, the sorting layer
// and order, and its property block. Every entry tests its receiver; the null-array and
// null-block refusals come first.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "math/vector4.h"
#include "objects/tag_layer_manager.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

Renderer& RendererOf(ScriptObjectPtr self) { return ThisOrThrow<Renderer>(self); }

ScriptClassPtr MaterialClass()
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr klass = core != nullptr ? core->ScriptClassOfNative(Material::typeRecord) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The script class of materials is not known");
    return klass;
}

// ---- Materials --------------------------------------------------------------------------------

ScriptObjectPtr GetMaterial(ScriptObjectPtr self)
{
    return Binding::WrapperOf(RendererOf(self).GetInstancedMaterial(0, false));
}

// The first slot is replaced; the other slots stay.
void SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    Renderer& renderer = RendererOf(self);
    renderer.SetMaterialCount(renderer.GetMaterialCount() != 0 ? renderer.GetMaterialCount() : 1);
    renderer.SetMaterialRefAt(ScriptWrapper::InstanceId(material), 0);
}

ScriptArrayPtr GetMaterials(ScriptObjectPtr self)
{
    Renderer& renderer = RendererOf(self);
    const uint32_t count = renderer.GetMaterialCount();
    ScriptArrayPtr array = ScriptArray::New(MaterialClass(), int32_t(sizeof(ScriptObjectPtr)), count);
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
        ScriptArray::SetRef(array, i, Binding::WrapperOf(renderer.GetInstancedMaterial(int32_t(i), false)));
    return array;
}

ScriptArrayPtr GetSharedMaterials(ScriptObjectPtr self)
{
    const Renderer& renderer = RendererOf(self);
    const uint32_t count = renderer.GetMaterialCount();
    ScriptArrayPtr array = ScriptArray::New(MaterialClass(), int32_t(sizeof(ScriptObjectPtr)), count);
    if (array == nullptr)
        return nullptr;
    std::vector<int32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = renderer.GetMaterialRefAt(i).instanceId;
    ScriptArray::FromInstanceIds(array, ids.data(), count, 0);
    return array;
}

// A null array is refused before the receiver is looked at; null elements store no material.
void SetMaterials(ScriptObjectPtr self, ScriptArrayPtr materials)
{
    if (materials == nullptr)
        ScriptException::ThrowNullReference("The materials array is null");
    Renderer& renderer = RendererOf(self);
    const uint32_t count = ScriptArray::Length(materials);
    renderer.SetMaterialCount(count);
    for (uint32_t i = 0; i < count; ++i)
        renderer.SetMaterialRefAt(ScriptWrapper::InstanceId(ScriptArray::GetRef(materials, i)), i);
}

// ---- Enabled and options ----------------------------------------------------------------------

void SetEnabled(ScriptObjectPtr self, bool enabled) { RendererOf(self).SetEnabled(enabled); }

// The two-bit modes keep the low two bits of the script's value.
int32_t GetShadowCastingMode(ScriptObjectPtr self) { return int32_t(RendererOf(self).GetShadowCastingMode()); }
void SetShadowCastingMode(ScriptObjectPtr self, int32_t mode)
{
    RendererOf(self).SetShadowCastingMode(uint32_t(mode) & 3u);
}
// Casting as a flag: any mode but none casts; setting it stores mode 1 or none.
bool GetCastShadows(ScriptObjectPtr self) { return RendererOf(self).GetShadowCastingMode() != 0; }
void SetCastShadows(ScriptObjectPtr self, bool casts) { RendererOf(self).SetShadowCastingMode(casts ? 1u : 0u); }
bool GetReceiveShadows(ScriptObjectPtr self) { return RendererOf(self).GetReceiveShadows(); }
void SetReceiveShadows(ScriptObjectPtr self, bool receives) { RendererOf(self).SetReceiveShadows(receives); }
int32_t GetMotionVectorMode(ScriptObjectPtr self) { return int32_t(RendererOf(self).GetMotionVectorMode()); }
void SetMotionVectorMode(ScriptObjectPtr self, int32_t mode)
{
    RendererOf(self).SetMotionVectorMode(uint32_t(mode) & 3u);
}
// Whether some camera saw the renderer in its last culling; the cameras set it.
bool GetIsVisible(ScriptObjectPtr self) { return RendererOf(self).IsVisible(); }

// ---- Probes and lightmaps ---------------------------------------------------------------------

int32_t GetLightProbeMode(ScriptObjectPtr self) { return int32_t(RendererOf(self).GetLightProbeMode()); }
void SetLightProbeMode(ScriptObjectPtr self, int32_t mode) { RendererOf(self).SetLightProbeMode(uint32_t(mode) & 3u); }
bool GetUsesLightProbes(ScriptObjectPtr self) { return RendererOf(self).GetLightProbeMode() != 0; }
void SetUsesLightProbes(ScriptObjectPtr self, bool uses) { RendererOf(self).SetLightProbeMode(uses ? 1u : 0u); }
int32_t GetReflectionProbeMode(ScriptObjectPtr self) { return int32_t(RendererOf(self).GetReflectionProbeMode()); }
void SetReflectionProbeMode(ScriptObjectPtr self, int32_t mode)
{
    RendererOf(self).SetReflectionProbeMode(uint32_t(mode) & 3u);
}
int32_t GetLightmapIndex(ScriptObjectPtr self) { return RendererOf(self).GetLightmapIndex(0); }
void SetLightmapIndex(ScriptObjectPtr self, int32_t index) { RendererOf(self).SetLightmapIndex(index, 0); }
int32_t GetRealtimeLightmapIndex(ScriptObjectPtr self) { return RendererOf(self).GetLightmapIndex(1); }
void SetRealtimeLightmapIndex(ScriptObjectPtr self, int32_t index) { RendererOf(self).SetLightmapIndex(index, 1); }
void GetLightmapScaleOffset(ScriptObjectPtr self, Vector4f* out) { *out = RendererOf(self).GetLightmapScaleOffset(0); }
void GetRealtimeLightmapScaleOffset(ScriptObjectPtr self, Vector4f* out)
{
    *out = RendererOf(self).GetLightmapScaleOffset(1);
}
// A statically batched renderer is warned about, and changed all the same.
void SetLightmapScaleOffset(ScriptObjectPtr self, const Vector4f* value)
{
    Renderer& renderer = RendererOf(self);
    if (renderer.GetStaticBatchSubmeshCount() != 0)
        ReportAt(FormatString("The lightmap scale-offset of the statically batched renderer '%s' should not change",
                              renderer.GetName())
                     .c_str(),
                 ReportMode::Warning, renderer.GetInstanceId());
    renderer.SetLightmapScaleOffset(*value, 0);
}
void SetRealtimeLightmapScaleOffset(ScriptObjectPtr self, const Vector4f* value)
{
    RendererOf(self).SetLightmapScaleOffset(*value, 1);
}
bool IsPartOfStaticBatch(ScriptObjectPtr self) { return RendererOf(self).GetStaticBatchSubmeshCount() != 0; }

// ---- Sorting ----------------------------------------------------------------------------------

int32_t GetSortingLayerId(ScriptObjectPtr self) { return RendererOf(self).GetSortingLayerId(); }
void SetSortingLayerId(ScriptObjectPtr self, int32_t id) { RendererOf(self).SetSortingLayerId(id); }
ScriptStringPtr GetSortingLayerName(ScriptObjectPtr self)
{
    return ScriptString::NewFromUtf8(RendererOf(self).GetSortingLayerName().Data());
}
// A name no sorting layer has is reported and keeps the layer, as an unknown id does.
void SetSortingLayerName(ScriptObjectPtr self, ScriptStringArg name)
{
    Renderer& renderer = RendererOf(self);
    const std::string text = name.ToStdString();
    const TagLayerManager* layers = TagLayerManager::Get();
    const uint32_t id = layers != nullptr ? layers->SortingLayerIdFromName(text.c_str()) : 0;
    if (layers == nullptr || !layers->IsValidSortingLayerId(id) ||
        std::strcmp(layers->SortingLayerNameFromId(id).Data(), text.c_str()) != 0) {
        ReportAt(FormatString("There is no sorting layer named '%s'", text.c_str()).c_str(), ReportMode::Error,
                 renderer.GetInstanceId());
        return;
    }
    renderer.SetSortingLayerId(int32_t(id));
}
int32_t GetSortingOrder(ScriptObjectPtr self) { return RendererOf(self).GetSortingOrder(); }
// The order is a 16-bit value: the low 16 bits are kept.
void SetSortingOrder(ScriptObjectPtr self, int32_t order) { RendererOf(self).SetSortingOrder(int16_t(order)); }

// ---- Property block ---------------------------------------------------------------------------

PropertySheet* BlockSheetOrRaise(ScriptObjectPtr block)
{
    auto* sheet = static_cast<PropertySheet*>(HandleStyle::RecordWord(block));
    if (sheet == nullptr)
        ScriptException::ThrowNullReference("The property block is null");
    return sheet;
}

// The block becomes a copy of the renderer's, or empty when the renderer has none.
void GetPropertyBlock(ScriptObjectPtr self, ScriptObjectPtr block)
{
    PropertySheet* sheet = BlockSheetOrRaise(block);
    const Renderer& renderer = RendererOf(self);
    if (renderer.propertyBlock == nullptr)
        sheet->Clear(true);
    else
        sheet->CopyFrom(*renderer.propertyBlock);
}

// A null block removes the renderer's.
void SetPropertyBlock(ScriptObjectPtr self, ScriptObjectPtr block)
{
    auto* sheet = static_cast<const PropertySheet*>(HandleStyle::RecordWord(block));
    Renderer& renderer = RendererOf(self);
    if (sheet == nullptr)
        renderer.ReleasePropertyBlock();
    else
        renderer.SetPropertyBlock(*sheet);
}

// The reflection probe query is not reachable from here yet: the list is emptied (its size 0,
// its version moved on) so that a script never reads stale probes.
void GetClosestReflectionProbes(ScriptObjectPtr self, ScriptObjectPtr list)
{
    RendererOf(self);
    ScriptList::FromRecords(list, nullptr, nullptr, 0, 2 * sizeof(void*));
}

#define RENDERER_CALL(function) BindNativeCall<&function>("Engine.Core.Renderer::" #function)

const NativeCallBinding Calls[] = {
    RENDERER_CALL(SetEnabled),
    RENDERER_CALL(GetShadowCastingMode),
    RENDERER_CALL(SetShadowCastingMode),
    RENDERER_CALL(GetCastShadows),
    RENDERER_CALL(SetCastShadows),
    RENDERER_CALL(GetReceiveShadows),
    RENDERER_CALL(SetReceiveShadows),
    RENDERER_CALL(GetMotionVectorMode),
    RENDERER_CALL(SetMotionVectorMode),
    RENDERER_CALL(GetIsVisible),
    RENDERER_CALL(GetMaterial),
    RENDERER_CALL(SetMaterial),
    RENDERER_CALL(GetMaterials),
    RENDERER_CALL(GetSharedMaterials),
    RENDERER_CALL(SetMaterials),
    RENDERER_CALL(GetLightProbeMode),
    RENDERER_CALL(SetLightProbeMode),
    RENDERER_CALL(GetUsesLightProbes),
    RENDERER_CALL(SetUsesLightProbes),
    RENDERER_CALL(GetReflectionProbeMode),
    RENDERER_CALL(SetReflectionProbeMode),
    RENDERER_CALL(GetLightmapIndex),
    RENDERER_CALL(SetLightmapIndex),
    RENDERER_CALL(GetRealtimeLightmapIndex),
    RENDERER_CALL(SetRealtimeLightmapIndex),
    RENDERER_CALL(GetLightmapScaleOffset),
    RENDERER_CALL(SetLightmapScaleOffset),
    RENDERER_CALL(GetRealtimeLightmapScaleOffset),
    RENDERER_CALL(SetRealtimeLightmapScaleOffset),
    RENDERER_CALL(IsPartOfStaticBatch),
    RENDERER_CALL(GetSortingLayerId),
    RENDERER_CALL(SetSortingLayerId),
    RENDERER_CALL(GetSortingLayerName),
    RENDERER_CALL(SetSortingLayerName),
    RENDERER_CALL(GetSortingOrder),
    RENDERER_CALL(SetSortingOrder),
    RENDERER_CALL(GetPropertyBlock),
    RENDERER_CALL(SetPropertyBlock),
    RENDERER_CALL(GetClosestReflectionProbes),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::RendererEntries() { return Calls; }
