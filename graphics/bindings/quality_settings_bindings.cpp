// Engine.Core.QualitySettings: the current quality level and the fields of the current level
// (the quality settings of slot 11). Getters read the current level's field directly; setters
// go through the settings' own setters, which clamp and re-apply what other systems cache. With
// no settings or no level, getters answer the field's default and setters do nothing.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "math/vector3.h"
#include "runtime/quality_settings.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Returns null in two cases, no settings object and settings without a current level, so callers
// test once for both. The level is looked up again on each call and not kept, because a level
// change between two calls would leave a stored pointer on the old level.
const QualityLevel* Current()
{
    const QualitySettings* settings = QualitySettings::Get();
    return settings != nullptr ? settings->CurrentLevel() : nullptr;
}

// The member pointer is a template argument, so each field gets its own plain function whose
// address the binding table can take. The deduced return type is the field's own type, by value.
template <auto Field>
auto GetField()
{
    const QualityLevel* level = Current();
    // The default is read from a freshly value-initialised QualityLevel, so it follows that
    // struct's initialisers with no second list to keep in step. The value is copied out before
    // the temporary dies.
    return level != nullptr ? level->*Field : QualityLevel{}.*Field;
}

// T has to match the setter's parameter type exactly, or the member pointer does not fit the
// template and the table fails to compile. Only the settings object is tested here; the level is
// left to the setter.
template <class T, void (QualitySettings::*Setter)(T)>
void SetField(T value)
{
    if (QualitySettings* settings = QualitySettings::Get())
        (settings->*Setter)(value);
}

// A bool arrives as a word whose low byte counts, and leaves as 0 or 1.
template <uint8_t QualityLevel::*Field>
bool GetSwitch()
{
    return GetField<Field>() != 0;
}
// Separate from SetField because the script's word must pass through ToBool before it reaches a
// setter that takes bool.
template <void (QualitySettings::*Setter)(bool)>
void SetSwitch(int32_t word)
{
    if (QualitySettings* settings = QualitySettings::Get())
        (settings->*Setter)(Binding::ToBool(word));
}

// The splits cross the script boundary by address, so they have hand-written entries instead of a
// macro line. Without a current level, the default vector is still written to out.
void GetShadowSplits4(Vector3f* out) { *out = GetField<&QualityLevel::shadowCascadeSplits4>(); }
void SetShadowSplits4(const Vector3f* value)
{
    // The script's vector is read only once the settings are known to exist.
    if (QualitySettings* settings = QualitySettings::Get())
        settings->SetShadowCascadeSplits4(*value);
}

// ---- Level selection --------------------------------------------------------------------------

int32_t GetCurrentLevel()
{
    const QualitySettings* settings = QualitySettings::Get();
    // Read from the settings directly and not through Current(), so the index is answered even if
    // no level can be found for it.
    return settings != nullptr ? settings->currentLevel : 0;
}
// The flag stays a raw word up to here, which lets the increase and decrease entries hand it on
// unconverted.
void SetLevel(int32_t index, int32_t applyExpensiveChanges)
{
    if (QualitySettings* settings = QualitySettings::Get())
        settings->SetLevel(index, Binding::ToBool(applyExpensiveChanges));
}
void SetLevelWithExpensiveChanges(int32_t index) { SetLevel(index, 1); }
// The settings clamp the index: the last level stays the last, level 0 stays 0.
void IncreaseLevel(int32_t applyExpensiveChanges) { SetLevel(GetCurrentLevel() + 1, applyExpensiveChanges); }
// From level 0 this asks for -1 and relies on the clamp. Without settings the index reads as 0 and
// SetLevel then ignores the request.
void DecreaseLevel(int32_t applyExpensiveChanges) { SetLevel(GetCurrentLevel() - 1, applyExpensiveChanges); }
ScriptArrayPtr GetLevelNames()
{
    const QualitySettings* settings = QualitySettings::Get();
    // With no settings an empty vector goes through the same conversion, so there is no separate
    // return path.
    return Binding::StringVectorToArray(settings != nullptr ? settings->GetLevelNames() : CoreStringVector{});
}

// Expands to two table elements, getter then setter, with no trailing comma, so a use reads like
// one element. Name is the script's name and may differ from the field: LightLimit registers
// GetLightLimit and SetLightLimit over countOption.
#define QUALITY_INT(Name, field, Setter)                                                                  \
    BindNativeCall<&GetField<&QualityLevel::field>>("Engine.Core.QualitySettings::Get" #Name),             \
        BindNativeCall<&SetField<int32_t, &QualitySettings::Setter>>("Engine.Core.QualitySettings::Set" #Name)
#define QUALITY_FLOAT(Name, field, Setter)                                                               \
    BindNativeCall<&GetField<&QualityLevel::field>>("Engine.Core.QualitySettings::Get" #Name),            \
        BindNativeCall<&SetField<float, &QualitySettings::Setter>>("Engine.Core.QualitySettings::Set" #Name)
// Fits only a uint8_t field whose setter takes bool; other types do not match the two templates.
#define QUALITY_SWITCH(Name, field, Setter)                                                     \
    BindNativeCall<&GetSwitch<&QualityLevel::field>>("Engine.Core.QualitySettings::Get" #Name), \
        BindNativeCall<&SetSwitch<&QualitySettings::Setter>>("Engine.Core.QualitySettings::Set" #Name)

// New entries go before the end mark, which has to stay last.
const NativeCallBinding Calls[] = {
    BindNativeCall<&GetCurrentLevel>("Engine.Core.QualitySettings::GetCurrentLevel"),
    BindNativeCall<&SetLevel>("Engine.Core.QualitySettings::SetLevel"),
    BindNativeCall<&SetLevelWithExpensiveChanges>("Engine.Core.QualitySettings::SetLevelWithExpensiveChanges"),
    BindNativeCall<&IncreaseLevel>("Engine.Core.QualitySettings::IncreaseLevel"),
    BindNativeCall<&DecreaseLevel>("Engine.Core.QualitySettings::DecreaseLevel"),
    BindNativeCall<&GetLevelNames>("Engine.Core.QualitySettings::GetLevelNames"),
    QUALITY_INT(LightLimit, countOption, SetCountOption),
    QUALITY_INT(ShadowMode, shadowMode, SetShadowMode),
    QUALITY_INT(ShadowResolution, shadowResolution, SetShadowResolution),
    QUALITY_INT(ShadowProjection, shadowProjection, SetShadowProjection),
    QUALITY_INT(ShadowCascadeCount, shadowCascades, SetShadowCascades),
    QUALITY_FLOAT(ShadowDistance, shadowDistance, SetShadowDistance),
    QUALITY_FLOAT(ShadowNearOffset, auxDistance, SetAuxDistance),
    QUALITY_FLOAT(ShadowSplit2, shadowCascadeSplit2, SetShadowCascadeSplit2),
    BindNativeCall<&GetShadowSplits4>("Engine.Core.QualitySettings::GetShadowSplits4"),
    BindNativeCall<&SetShadowSplits4>("Engine.Core.QualitySettings::SetShadowSplits4"),
    QUALITY_INT(SkinWeightCount, skinWeights, SetSkinWeights),
    QUALITY_INT(TextureMipLimit, textureMipLimit, SetTextureMipLimit),
    QUALITY_INT(AnisotropicMode, anisotropicMode, SetAnisotropicMode),
    QUALITY_INT(AntiAliasingSamples, msaaSamples, SetMsaaSamples),
    QUALITY_INT(SyncInterval, vSyncCount, SetVSyncCount),
    QUALITY_SWITCH(CameraSwitchA, renderOptionA, SetRenderOptionA),
    QUALITY_SWITCH(ShaderFeatureGate, renderOptionB, SetRenderOptionB),
    QUALITY_SWITCH(ReflectionProbeSwitch, renderOptionC, SetRenderOptionC),
    QUALITY_SWITCH(CameraSwitchB, renderOptionD, SetRenderOptionD),
    QUALITY_FLOAT(LodBias, lodBias, SetLodBias),
    QUALITY_INT(MaximumLodLevel, maximumLodLevel, SetMaximumLodLevel),
    QUALITY_INT(ParticleBudget, particleBudget, SetParticleBudget),
    QUALITY_INT(UploadTimeSlice, uploadSliceLimit, SetUploadSliceLimit),
    QUALITY_INT(UploadBufferSize, uploadBufferLimit, SetUploadBufferLimit),
    NativeCallBinding::EndMark(),
};

#undef QUALITY_INT
#undef QUALITY_FLOAT
#undef QUALITY_SWITCH

}  // namespace

// The span covers the whole array, end mark included, and stays valid because the array has static
// storage.
std::span<const NativeCallBinding> GraphicsBindings::QualitySettingsEntries() { return Calls; }
