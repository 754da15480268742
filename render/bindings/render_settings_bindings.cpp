// Engine.Core.RenderSettings (static): the fog, ambient, probe, halo and flare, default
// reflection, sky and sun of the render settings in slot 25. The setters of RenderSettings keep
// what follows from each value current; the entries only pass values on. With the slot empty
// (no scene's settings loaded) every getter answers what fresh settings hold and every setter
// does nothing, where the entries would otherwise read and write through a null manager.

#include <cstdint>

#include "graphics/materials/material.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "math/spherical_harmonics_l2.h"
#include "render/bindings/render_bindings.h"
#include "render/lighting/light.h"
#include "render/lighting/light_list.h"
#include "render/render_settings.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// The field of the settings in slot 25, or the value fresh settings give it.
template <class T>
T FieldOr(T RenderSettings::*field, T fresh)
{
    // The slot is read anew on every call and the pointer is not kept, so a getter follows
    // whatever settings are in the slot at that moment. The field is returned by value, so a
    // caller holds no reference into the settings.
    const RenderSettings* settings = RenderSettings::Get();
    // T is deduced from both the member pointer and the fresh value, so the two types must match
    // exactly. That is why callers write uint8_t(0) for the fog flag and 0.0f for the fog start: a
    // plain 0 would be an int and would not compile.
    return settings != nullptr ? settings->*field : fresh;
}

// The setter of the settings in slot 25 with the value; nothing without settings.
template <class Setter, class T>
void SetIfPresent(Setter setter, const T& value)
{
    // The value goes through a setter and not straight into the field, because a direct write
    // would skip what the setter keeps current. Setter is deduced from the member pointer, so an
    // overloaded setter cannot be passed without a cast. T is deduced apart from it, so the value
    // converts to the setter's parameter type only at this call.
    if (RenderSettings* settings = RenderSettings::Get())
        (settings->*setter)(value);
}

// FieldOr needs one value of the field's own type, so the grey is put together here from its
// channels: the same SharedGrey for red, green and blue, and Unit for alpha. The ambient colours
// need no such constant, as RenderSettings already holds theirs whole.
constexpr ColorRGBAf FreshFogColor{RenderSettings::SharedGrey, RenderSettings::SharedGrey, RenderSettings::SharedGrey,
                                   RenderSettings::Unit};

// ---- Fog ------------------------------------------------------------------------------------------

bool GetFogEnabled() { return FieldOr(&RenderSettings::fogEnabled, uint8_t(0)) != 0; }
// A bool arrives as a word whose low byte counts.
void SetFogEnabled(int32_t word) { SetIfPresent(&RenderSettings::SetFogEnabled, Binding::ToBool(word)); }
// Nothing set while the slot is empty is remembered: a script that sets another mode and reads it
// back without settings still gets FogDensityMode3. The same holds for the other values here.
int32_t GetFogMode() { return FieldOr(&RenderSettings::fogMode, RenderSettings::FogDensityMode3); }
// The script's number is passed on as it came; which modes are accepted is for
// RenderSettings::SetFogMode to decide.
void SetFogMode(int32_t value) { SetIfPresent(&RenderSettings::SetFogMode, value); }
// Values larger than a register word are returned through out, which is written on both paths, so
// the caller need not clear it first. It is dereferenced untested and must not be null.
void GetFogColor(ColorRGBAf* out) { *out = FieldOr(&RenderSettings::fogColor, FreshFogColor); }
// The pointer is dereferenced before the slot is looked at, so it must point to a colour even when
// there are no settings to change.
void SetFogColor(const ColorRGBAf* value) { SetIfPresent(&RenderSettings::SetFogColor, *value); }
float GetFogDensity() { return FieldOr(&RenderSettings::fogDensity, RenderSettings::DefaultFogDensity); }
void SetFogDensity(float value) { SetIfPresent(&RenderSettings::SetFogDensity, value); }
float GetLinearFogStart() { return FieldOr(&RenderSettings::linearFogStart, 0.0f); }
// Start and end arrive in separate calls, so between the two the settings hold the new start with
// the old end. Code that reacts to one of them must cope with such a pair.
void SetLinearFogStart(float value) { SetIfPresent(&RenderSettings::SetLinearFogStart, value); }
float GetLinearFogEnd() { return FieldOr(&RenderSettings::linearFogEnd, RenderSettings::DefaultLinearFogEnd); }
void SetLinearFogEnd(float value) { SetIfPresent(&RenderSettings::SetLinearFogEnd, value); }

// ---- Ambient ----------------------------------------------------------------------------------------

int32_t GetAmbientMode() { return FieldOr(&RenderSettings::ambientMode, RenderSettings::AmbientSkybox); }
void SetAmbientMode(int32_t value) { SetIfPresent(&RenderSettings::SetAmbientMode, value); }
// The script's primary, secondary and tertiary colours are the settings' sky, equator and ground
// colours. Getter and setter of a pair must name the same field, or a script would read back
// another colour than the one it set.
void GetAmbientPrimaryColor(ColorRGBAf* out)
{
    *out = FieldOr(&RenderSettings::ambientSkyColor, RenderSettings::DefaultAmbientSkyColor);
}
void SetAmbientPrimaryColor(const ColorRGBAf* value) { SetIfPresent(&RenderSettings::SetAmbientSkyColor, *value); }
void GetAmbientSecondaryColor(ColorRGBAf* out)
{
    *out = FieldOr(&RenderSettings::ambientEquatorColor, RenderSettings::DefaultAmbientEquatorColor);
}
void SetAmbientSecondaryColor(const ColorRGBAf* value)
{
    SetIfPresent(&RenderSettings::SetAmbientEquatorColor, *value);
}
void GetAmbientTertiaryColor(ColorRGBAf* out)
{
    *out = FieldOr(&RenderSettings::ambientGroundColor, RenderSettings::DefaultAmbientGroundColor);
}
void SetAmbientTertiaryColor(const ColorRGBAf* value) { SetIfPresent(&RenderSettings::SetAmbientGroundColor, *value); }
// Fresh settings hold Unit and not zero, so a script that scales the value it reads does not end
// up with nothing when the slot is empty.
float GetAmbientIntensity() { return FieldOr(&RenderSettings::ambientIntensity, RenderSettings::Unit); }
void SetAmbientIntensity(float value) { SetIfPresent(&RenderSettings::SetAmbientIntensity, value); }
// The whole probe is copied out, so a script changes its own copy and must hand it back through
// SetAmbientProbe. Without settings the copy is a value-initialised SphericalHarmonicsL2.
void GetAmbientProbe(SphericalHarmonicsL2* out) { *out = FieldOr(&RenderSettings::ambientProbe, SphericalHarmonicsL2{}); }
void SetAmbientProbe(const SphericalHarmonicsL2* value) { SetIfPresent(&RenderSettings::SetAmbientProbe, *value); }

// ---- Halos and flares -------------------------------------------------------------------------------

float GetHaloStrength() { return FieldOr(&RenderSettings::haloStrength, RenderSettings::DefaultHaloStrength); }
void SetHaloStrength(float value) { SetIfPresent(&RenderSettings::SetHaloStrength, value); }
float GetFlareStrength() { return FieldOr(&RenderSettings::flareStrength, RenderSettings::DefaultFlareStrength); }
void SetFlareStrength(float value) { SetIfPresent(&RenderSettings::SetFlareStrength, value); }
float GetFlareFadeSpeed() { return FieldOr(&RenderSettings::flareFadeSpeed, RenderSettings::DefaultFlareFadeSpeed); }
void SetFlareFadeSpeed(float value) { SetIfPresent(&RenderSettings::SetFlareFadeSpeed, value); }

// ---- Default reflection -----------------------------------------------------------------------------

float GetReflectionIntensity() { return FieldOr(&RenderSettings::reflectionIntensity, RenderSettings::Unit); }
void SetReflectionIntensity(float value) { SetIfPresent(&RenderSettings::SetReflectionIntensity, value); }
// The pass count of the script is the bounce count of the settings: one number under two names.
// Without settings it is the lowest count the settings name, MinimumReflectionBounces.
int32_t GetReflectionPassCount()
{
    return FieldOr(&RenderSettings::reflectionBounces, RenderSettings::MinimumReflectionBounces);
}
void SetReflectionPassCount(int32_t value) { SetIfPresent(&RenderSettings::SetReflectionBounces, value); }
int32_t GetDefaultReflectionMode()
{
    return FieldOr(&RenderSettings::defaultReflectionMode, RenderSettings::ReflectionFromSkybox);
}
void SetDefaultReflectionMode(int32_t value) { SetIfPresent(&RenderSettings::SetDefaultReflectionMode, value); }
int32_t GetDefaultReflectionSize()
{
    // Size on the script's side is resolution in the settings; the number is passed through
    // unscaled in both directions.
    return FieldOr(&RenderSettings::defaultReflectionResolution, RenderSettings::DefaultReflectionResolution);
}
void SetDefaultReflectionSize(int32_t value)
{
    SetIfPresent(&RenderSettings::SetDefaultReflectionResolution, value);
}

ScriptObjectPtr GetCustomReflection()
{
    // FieldOr does not fit here: the texture comes from a member function, not from a field, and
    // has to be wrapped for the script. The slot is therefore tested by hand, and an empty one
    // gives a null reference.
    const RenderSettings* settings = RenderSettings::Get();
    return settings != nullptr ? Binding::WrapperOf(settings->GetCustomReflection()) : nullptr;
}
void SetCustomReflection(ScriptObjectPtr texture)
{
    // The setter takes an instance id, not a pointer, so the wrapper is resolved to its native
    // texture and then to that texture's id, with 0 standing for no texture. Arguments are
    // evaluated first, so this conversion runs even when the slot is empty.
    SetIfPresent(&RenderSettings::SetCustomReflection,
                 NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Texture>(texture)));
}

// ---- Sky and sun ------------------------------------------------------------------------------------

ScriptObjectPtr GetSkybox()
{
    // The same shape as GetCustomReflection: GetSkyboxMaterial is called only on settings that
    // exist, and an empty slot answers null.
    const RenderSettings* settings = RenderSettings::Get();
    return settings != nullptr ? Binding::WrapperOf(settings->GetSkyboxMaterial()) : nullptr;
}
void SetSkybox(ScriptObjectPtr material)
{
    // A null material is handed on as id 0, so a script can take the skybox away by setting null.
    SetIfPresent(&RenderSettings::SetSkyboxMaterial,
                 NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Material>(material)));
}

// Fresh settings name no sun, so they too answer the brightest directional light.
ScriptObjectPtr GetSun()
{
    const RenderSettings* settings = RenderSettings::Get();
    // Both branches yield a light that is wrapped once. Unlike the skybox and the custom
    // reflection, the sun can be a real object with the slot empty, because the light list is
    // searched without the settings.
    return Binding::WrapperOf(settings != nullptr ? settings->GetSunLight() : LightList::FindBrightestDirectional(false));
}
void SetSun(ScriptObjectPtr light)
{
    // As the setter does nothing without settings, a light set then is forgotten, and GetSun goes
    // on answering from the light list.
    SetIfPresent(&RenderSettings::SetSun, NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Light>(light)));
}

// ---- The settings object ----------------------------------------------------------------------------

// The defaults, then applied as after a load.
void Reset()
{
    // The pointer is fetched once, so both steps act on the same settings. The object itself stays
    // in the slot; only its contents change.
    if (RenderSettings* settings = RenderSettings::Get()) {
        settings->Reset();
        // This must follow Reset: run before it, it would apply the old values and leave the
        // restored defaults unapplied.
        settings->OnLoaded(LoadMode::InPlace);
    }
}

// No member is read here, so the pointer goes to WrapperOf untested. The other object getters test
// it first because they call through it.
ScriptObjectPtr GetSettingsObject() { return Binding::WrapperOf(RenderSettings::Get()); }

// Each row ties a script name to a function. The names are written out in full, so renaming a
// function leaves the script's name alone, while a wrong string still compiles. A new function
// needs a row of its own, placed before the end mark, which must stay last.
const NativeCallBinding Entries[] = {
    BindNativeCall<&GetFogEnabled>("Engine.Core.RenderSettings::GetFogEnabled"),
    BindNativeCall<&SetFogEnabled>("Engine.Core.RenderSettings::SetFogEnabled"),
    BindNativeCall<&GetFogMode>("Engine.Core.RenderSettings::GetFogMode"),
    BindNativeCall<&SetFogMode>("Engine.Core.RenderSettings::SetFogMode"),
    BindNativeCall<&GetFogColor>("Engine.Core.RenderSettings::GetFogColor"),
    BindNativeCall<&SetFogColor>("Engine.Core.RenderSettings::SetFogColor"),
    BindNativeCall<&GetFogDensity>("Engine.Core.RenderSettings::GetFogDensity"),
    BindNativeCall<&SetFogDensity>("Engine.Core.RenderSettings::SetFogDensity"),
    BindNativeCall<&GetLinearFogStart>("Engine.Core.RenderSettings::GetLinearFogStart"),
    BindNativeCall<&SetLinearFogStart>("Engine.Core.RenderSettings::SetLinearFogStart"),
    BindNativeCall<&GetLinearFogEnd>("Engine.Core.RenderSettings::GetLinearFogEnd"),
    BindNativeCall<&SetLinearFogEnd>("Engine.Core.RenderSettings::SetLinearFogEnd"),
    BindNativeCall<&GetAmbientMode>("Engine.Core.RenderSettings::GetAmbientMode"),
    BindNativeCall<&SetAmbientMode>("Engine.Core.RenderSettings::SetAmbientMode"),
    BindNativeCall<&GetAmbientPrimaryColor>("Engine.Core.RenderSettings::GetAmbientPrimaryColor"),
    BindNativeCall<&SetAmbientPrimaryColor>("Engine.Core.RenderSettings::SetAmbientPrimaryColor"),
    BindNativeCall<&GetAmbientSecondaryColor>("Engine.Core.RenderSettings::GetAmbientSecondaryColor"),
    BindNativeCall<&SetAmbientSecondaryColor>("Engine.Core.RenderSettings::SetAmbientSecondaryColor"),
    BindNativeCall<&GetAmbientTertiaryColor>("Engine.Core.RenderSettings::GetAmbientTertiaryColor"),
    BindNativeCall<&SetAmbientTertiaryColor>("Engine.Core.RenderSettings::SetAmbientTertiaryColor"),
    BindNativeCall<&GetAmbientIntensity>("Engine.Core.RenderSettings::GetAmbientIntensity"),
    BindNativeCall<&SetAmbientIntensity>("Engine.Core.RenderSettings::SetAmbientIntensity"),
    BindNativeCall<&GetAmbientProbe>("Engine.Core.RenderSettings::GetAmbientProbe"),
    BindNativeCall<&SetAmbientProbe>("Engine.Core.RenderSettings::SetAmbientProbe"),
    BindNativeCall<&GetReflectionIntensity>("Engine.Core.RenderSettings::GetReflectionIntensity"),
    BindNativeCall<&SetReflectionIntensity>("Engine.Core.RenderSettings::SetReflectionIntensity"),
    BindNativeCall<&GetReflectionPassCount>("Engine.Core.RenderSettings::GetReflectionPassCount"),
    BindNativeCall<&SetReflectionPassCount>("Engine.Core.RenderSettings::SetReflectionPassCount"),
    BindNativeCall<&GetHaloStrength>("Engine.Core.RenderSettings::GetHaloStrength"),
    BindNativeCall<&SetHaloStrength>("Engine.Core.RenderSettings::SetHaloStrength"),
    BindNativeCall<&GetFlareStrength>("Engine.Core.RenderSettings::GetFlareStrength"),
    BindNativeCall<&SetFlareStrength>("Engine.Core.RenderSettings::SetFlareStrength"),
    BindNativeCall<&GetFlareFadeSpeed>("Engine.Core.RenderSettings::GetFlareFadeSpeed"),
    BindNativeCall<&SetFlareFadeSpeed>("Engine.Core.RenderSettings::SetFlareFadeSpeed"),
    BindNativeCall<&GetSun>("Engine.Core.RenderSettings::GetSun"),
    BindNativeCall<&SetSun>("Engine.Core.RenderSettings::SetSun"),
    BindNativeCall<&GetDefaultReflectionMode>("Engine.Core.RenderSettings::GetDefaultReflectionMode"),
    BindNativeCall<&SetDefaultReflectionMode>("Engine.Core.RenderSettings::SetDefaultReflectionMode"),
    BindNativeCall<&GetDefaultReflectionSize>("Engine.Core.RenderSettings::GetDefaultReflectionSize"),
    BindNativeCall<&SetDefaultReflectionSize>("Engine.Core.RenderSettings::SetDefaultReflectionSize"),
    BindNativeCall<&GetCustomReflection>("Engine.Core.RenderSettings::GetCustomReflection"),
    BindNativeCall<&SetCustomReflection>("Engine.Core.RenderSettings::SetCustomReflection"),
    BindNativeCall<&GetSkybox>("Engine.Core.RenderSettings::GetSkybox"),
    BindNativeCall<&SetSkybox>("Engine.Core.RenderSettings::SetSkybox"),
    BindNativeCall<&Reset>("Engine.Core.RenderSettings::Reset"),
    BindNativeCall<&GetSettingsObject>("Engine.Core.RenderSettings::GetSettingsObject"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span covers the whole array, end mark included, so its size is one more than the number of
// calls. The array has static storage, so the span stays valid after the return.
std::span<const NativeCallBinding> RenderBindings::RenderSettingsEntries() { return Entries; }
