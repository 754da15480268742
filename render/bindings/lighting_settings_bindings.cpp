// The scene's lighting settings (slot 26), the light probe asset and the probe volume queries.
// The static entries work on whatever settings slot 26 holds; with the slot empty the getters
// answer what fresh settings hold (mode 1, no probes, no lightmaps) and the setters do nothing,
// where the entries would otherwise read through a null manager.

#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "render/bindings/render_bindings.h"
#include "render/bindings/render_script_classes.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/lighting/lighting_settings.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/render_settings.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_object_fields.h"

namespace {

using Binding::ThisOrThrow;

// This must match the mode that fresh settings hold, because scripts get it when the slot is
// empty.
constexpr int32_t FreshLightmapsMode = 1;
constexpr int32_t LargestLightmapsMode = 2;

// ---- Lighting settings --------------------------------------------------------------------------

int32_t GetLightmapsMode()
{
    // The settings are fetched anew in each call rather than cached, because the slot can be empty
    // or hold different settings from one call to the next.
    const LightingSettings* settings = LightingSettings::Get();
    return settings != nullptr ? settings->GetLightmapsMode() : FreshLightmapsMode;
}

void SetLightmapsMode(int32_t mode)
{
    // The mode is checked before the settings are looked up, so a mode of 3 raises even when the
    // slot is empty; only a valid mode is silently dropped there.
    if (mode < 0 || mode > LargestLightmapsMode)
        ScriptException::ThrowC("%d is not a valid lightmaps mode (0 to %d)", mode, LargestLightmapsMode);
    if (LightingSettings* settings = LightingSettings::Get())
        settings->SetLightmapsMode(mode);
}

ScriptObjectPtr GetLightProbes()
{
    const LightingSettings* settings = LightingSettings::Get();
    return settings != nullptr ? Binding::WrapperOf(settings->GetLightProbeData()) : nullptr;
}

void SetLightProbes(ScriptObjectPtr probes)
{
    // The argument is converted only when there are settings to receive it, so with the slot empty
    // it is not looked at.
    if (LightingSettings* settings = LightingSettings::Get())
        settings->SetLightProbeData(Binding::ObjectOrNull<LightProbeData>(probes));
}

// Shared by the getter and the setter so that both use the same cached class and raise the same
// name when it is missing.
ScriptClassPtr LightmapClass()
{
    return RenderScript::ClassOrRaise(RenderScriptClassCache::Get().lightmapClass,
                                      RenderScriptClassCache::LightmapClassName);
}

// New lightmap objects each call, holding the wrappers of the pairs' textures.
ScriptArrayPtr GetLightmaps()
{
    // The class is resolved before the count, so a missing class raises even if the scene has no
    // lightmaps.
    const ScriptClassPtr klass = LightmapClass();
    const LightingSettings* settings = LightingSettings::Get();
    // Without settings the count is 0, which gives scripts an empty array and also keeps the loop
    // below from ever using the null settings pointer.
    const uint32_t count = settings != nullptr ? settings->GetLightmaps().Size() : 0;
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(void*), count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        const LightmapPair& pair = settings->GetLightmaps()[index];
        // Dereferencing may load a texture, and a load may run scripts: take both first.
        ScriptObjectPtr color = Binding::WrapperOf(pair.color.Dereference());
        ScriptObjectPtr auxiliary = Binding::WrapperOf(pair.auxiliary.Dereference());
        ScriptObjectPtr object = ScriptObject::New(klass);
        // An object that could not be made leaves its slot unset and the loop goes on, so the
        // indices of the later lightmaps still match those in the settings.
        if (object == nullptr)
            continue;
        ScriptObjectFields::SetReference(object, klass, RenderScriptClassCache::LightmapColorField, color);
        ScriptObjectFields::SetReference(object, klass, RenderScriptClassCache::LightmapAuxiliaryField, auxiliary);
        ScriptArray::SetRef(array, index, object);
    }
    return array;
}

// A field the class does not have gives a null address and so a null reference, not an error. The
// pointer is copied out with memcpy because the address is a plain byte pointer into the object.
ScriptObjectPtr ReadReference(ScriptObjectPtr object, ScriptClassPtr klass, const char* name)
{
    ScriptObjectPtr value = nullptr;
    if (const char* address = ScriptObjectFields::Address(object, klass, name))
        std::memcpy(&value, address, sizeof(value));
    return value;
}

// Every element is checked before the settings change: a null one raises naming its index.
void SetLightmaps(ScriptArrayPtr array)
{
    // The pairs are built in a temporary list and handed over in one call at the end, so a raise
    // halfway leaves the scene's lightmaps as they were.
    DynamicArray<LightmapPair> pairs(LabelTempThread);
    // A null array is treated like an empty one: the list stays empty and the settings receive
    // zero pairs.
    if (array != nullptr) {
        const ScriptClassPtr klass = LightmapClass();
        const uint32_t count = ScriptArray::Length(array);
        // The list is sized up front because the loop writes by index; a refused allocation raises
        // here, before any element is read.
        if (!pairs.Resize(count))
            ScriptException::ThrowD("No memory for %u lightmaps", count);
        for (uint32_t index = 0; index < count; ++index) {
            ScriptObjectPtr element = ScriptArray::GetRef(array, index);
            if (element == nullptr)
                ScriptException::ThrowNullReference("The lightmap at index %u is null", index);
            // Only the textures' instance ids are stored, so setting lightmaps does not itself
            // dereference a texture; GetLightmaps does that when it is called.
            pairs[index].color.instanceId =
                ScriptWrapper::InstanceId(ReadReference(element, klass, RenderScriptClassCache::LightmapColorField));
            pairs[index].auxiliary.instanceId = ScriptWrapper::InstanceId(
                ReadReference(element, klass, RenderScriptClassCache::LightmapAuxiliaryField));
        }
    }
    if (LightingSettings* settings = LightingSettings::Get())
        settings->SetLightmaps(pairs.Data(), pairs.Size());
}

void ResetLightingSettings()
{
    if (LightingSettings* settings = LightingSettings::Get()) {
        // Reset must come first: OnLoaded then runs on the reset values, as if they had just been
        // loaded in place, and not on the ones being discarded.
        settings->Reset();
        settings->OnLoaded(LoadMode::InPlace);
    }
}

// ---- Light probe asset --------------------------------------------------------------------------

LightProbeData& ProbesOf(ScriptObjectPtr self) { return ThisOrThrow<LightProbeData>(self); }

// The class of one coefficient record; a missing class raises, so GetCoefficients never makes an
// array with a null element type.
ScriptClassPtr CoefficientClass()
{
    return RenderScript::ClassOrRaise(RenderScriptClassCache::Get().coefficientClass,
                                      RenderScriptClassCache::CoefficientClassName);
}

// The points are copied byte for byte, so the script's vector type must have the same size and
// field order as Vector3f. The result is a copy: editing it does not change the probes.
ScriptArrayPtr VectorArray(const Vector3f* points, uint32_t count)
{
    const ScriptClassPtr klass = RenderScript::ClassOrRaise(RenderScriptClassCache::Get().vectorClass,
                                                            RenderScriptClassCache::VectorClassName);
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(Vector3f), count);
    // With a count of 0 there is no element 0 to take the address of, and points may be null, as
    // GetEmptyPositions passes it; the copy must be skipped then.
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Vector3f)), points, count * sizeof(Vector3f));
    return array;
}

ScriptArrayPtr GetPositions(ScriptObjectPtr self)
{
    const DynamicArray<Vector3f>& positions = ProbesOf(self).GetMesh().positions;
    return VectorArray(positions.Data(), positions.Size());
}

ScriptArrayPtr GetCoefficients(ScriptObjectPtr self)
{
    // As with the positions, scripts get a copied array of values; a changed one takes effect only
    // when it is given back through SetCoefficients.
    const DynamicArray<SphericalHarmonicsL2>& coefficients = ProbesOf(self).GetCoefficients();
    const ScriptClassPtr klass = CoefficientClass();
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(SphericalHarmonicsL2), coefficients.Size());
    if (array != nullptr && coefficients.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(SphericalHarmonicsL2)), coefficients.Data(),
                    coefficients.Size() * sizeof(SphericalHarmonicsL2));
    return array;
}

// The length is read before the receiver is looked at; the count must be the probe count.
void SetCoefficients(ScriptObjectPtr self, ScriptArrayPtr records)
{
    const uint32_t length = records != nullptr ? ScriptArray::Length(records) : 0;
    LightProbeData& probes = ProbesOf(self);
    // Both sides are widened so that they compare by value. In 32 bits a signed -1 would turn into
    // 4294967295 and could equal an unsigned length. A null array counts as length 0 and passes
    // only when there are no probes.
    if (int64_t(length) != int64_t(probes.GetProbeCount()))
        ScriptException::ThrowC("The coefficient count (%u) must equal the probe count (%d)", length,
                                probes.GetProbeCount());
    // Element 0 is addressed only when there is one; an empty or null array hands over a null
    // pointer with length 0.
    const auto* data = length != 0 ? reinterpret_cast<const SphericalHarmonicsL2*>(
                                         ScriptArray::ElementAddress(records, 0, sizeof(SphericalHarmonicsL2)))
                                   : nullptr;
    // The narrowing cannot lose anything: the length has just been found equal to the signed probe
    // count.
    probes.SetCoefficients(data, int32_t(length));
}

// Counts the mesh positions, so it matches the length of the array GetPositions returns.
int32_t GetCount(ScriptObjectPtr self) { return int32_t(ProbesOf(self).GetMesh().positions.Size()); }

// The scene's probes blended at the position, or the render settings' ambient probe without
// probes. Renderers keep no probe cell of their own here, so every search starts afresh.
void GetInterpolatedProbe(const Vector3f* position, ScriptObjectPtr renderer, SphericalHarmonicsL2* out)
{
    (void)renderer;
    // Either settings object may be missing. Without render settings the ambient probe is a
    // default-built one; without lighting settings there are simply no scene probes.
    const RenderSettings* renderSettings = RenderSettings::Get();
    const LightingSettings* lightingSettings = LightingSettings::Get();
    const LightProbeData* probes = lightingSettings != nullptr ? lightingSettings->GetLightProbeData() : nullptr;
    // An asset with no probes is passed as a null view, the same as having no asset, so both cases
    // lead to the ambient answer.
    const SceneLightingContext context = SceneLightingContext::Capture(
        renderSettings != nullptr ? renderSettings->GetAmbientProbeInUse() : SphericalHarmonicsL2{}, 0.0f,
        probes != nullptr && probes->GetProbeCount() != 0 ? &probes->GetRenderView() : nullptr);
    // The search fills this in and the blend below reads it, so the two calls must stay in this
    // order and use the same context.
    ProbeInterpolation at;
    context.FindProbeTetrahedron(*position, -1, at);
    GetProbeSHOrAmbient(context, at, *out);
}

// ---- Probe volumes --------------------------------------------------------------------------------

bool IsSupported() { return IsProbeVolumeSupported(); }
// Answers an array of length zero rather than null, so scripts can loop over the result.
ScriptArrayPtr GetEmptyPositions() { return VectorArray(nullptr, 0); }

// Three script classes share this table, so each entry spells out its full name. The names need
// not match the functions: ResetLightingSettings is bound as "Reset".
const NativeCallBinding Entries[] = {
    BindNativeCall<&GetLightmapsMode>("Engine.Core.LightingSettings::GetLightmapsMode"),
    BindNativeCall<&SetLightmapsMode>("Engine.Core.LightingSettings::SetLightmapsMode"),
    BindNativeCall<&GetLightProbes>("Engine.Core.LightingSettings::GetLightProbes"),
    BindNativeCall<&SetLightProbes>("Engine.Core.LightingSettings::SetLightProbes"),
    BindNativeCall<&GetLightmaps>("Engine.Core.LightingSettings::GetLightmaps"),
    BindNativeCall<&SetLightmaps>("Engine.Core.LightingSettings::SetLightmaps"),
    BindNativeCall<&ResetLightingSettings>("Engine.Core.LightingSettings::Reset"),
    BindNativeCall<&GetPositions>("Engine.Core.LightProbes::GetPositions"),
    BindNativeCall<&GetCoefficients>("Engine.Core.LightProbes::GetCoefficients"),
    BindNativeCall<&SetCoefficients>("Engine.Core.LightProbes::SetCoefficients"),
    BindNativeCall<&GetCount>("Engine.Core.LightProbes::GetCount"),
    BindNativeCall<&GetInterpolatedProbe>("Engine.Core.LightProbes::GetInterpolatedProbe"),
    BindNativeCall<&IsSupported>("Engine.Core.ProbeVolumes::IsSupported"),
    BindNativeCall<&GetEmptyPositions>("Engine.Core.ProbeVolumes::GetEmptyPositions"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The whole static array is returned, end mark included, so a loop over the span must stop at the
// mark and not treat it as a call.
std::span<const NativeCallBinding> RenderBindings::LightingSettingsEntries() { return Entries; }
