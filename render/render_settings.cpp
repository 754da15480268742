/*
 * Holds a scene's fog, ambient, reflection, halo and flare settings and pushes them to the places
 * that use them: the global shader properties, the device's built-in values, the lights and the
 * reflection probe manager. Apply sends nearly everything at once, when the active scene changes
 * or the current settings are loaded in place, and the setters store a value and refresh just what
 * depends on it. Two results are derived and kept: the ambient probe in use and the indirect
 * specular colour. The ambient colours reach the device separately, through ApplyAmbientToDevice,
 * which copies the specular colour as last computed. The class callbacks also create and destroy
 * the light, probe volume and reflection probe managers that Apply relies on.
 */
#include "render/render_settings.h"

#include <cmath>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "objects/native_class_registration.h"
#include "render/flare_list.h"
#include "render/lighting/light.h"
#include "render/lighting/light_list.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/lighting/sky_ambient_probe.h"
#include "render/probes/reflection_probe_manager.h"
#include "runtime/builtin_resources.h"
#include "serialize/transfer_rename.h"

namespace {

// The global textures, float and five vectors every scene starts from, and the property the
// scene's global texture is bound to. The first texture is the built-in white, the other two
// the built-in black.
constexpr const char* SceneTextureNames[3] = {"_SceneDefaultTexture0", "_SceneDefaultTexture1",
                                              "_SceneDefaultTexture2"};
constexpr const char* SceneFloatName = "_SceneDefaultFloat";
constexpr const char* SceneVectorNames[5] = {"_SceneDefaultVector0", "_SceneDefaultVector1", "_SceneDefaultVector2",
                                             "_SceneDefaultVector3", "_SceneDefaultVector4"};
// Rows pair with SceneVectorNames by index; an empty row is four zeros.
constexpr float SceneVectorValues[5][4] = {
    {0.0f, 0.0f, 0.0f, RenderSettings::Unit},
    {0.0f, 0.0f, RenderSettings::Unit, 0.0f},
    {},
    {},
    {},
};
constexpr const char* GlobalTextureName = "_SceneGlobalTexture";
// The dimension a global texture is bound with.
constexpr int32_t GlobalTextureDimension = 2;

// Follows a reference and checks the type before the cast, so a reference to an object of another
// class counts as missing, just like one that leads nowhere.
template <class T>
T* Resolve(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

// A clamp that also brings NaN into the range (to its lower end): the values reach the device.
float ClampToRange(float value, float low, float high)
{
    // Negated on purpose: every ordered comparison with NaN is false, so a plain value < low would
    // let NaN pass both tests and be returned.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Converts whatever the active colour space is, unlike GammaToActiveColorSpace. Alpha is not a
// colour channel and passes through unchanged.
ColorRGBAf GammaToLinearColor(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}

Vector3f Rgb(const ColorRGBAf& color) { return Vector3f(color.r, color.g, color.b); }

void Fill4(float (&out)[4], float value) { out[0] = out[1] = out[2] = out[3] = value; }

void CopyColor(float (&out)[4], const ColorRGBAf& color)
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// The built-in texture's id, or 0 without it; nothing is loaded (the reference loads it when
// followed) and nothing is reported before the built-in table is ready.
int32_t FindNamedDefaultTexture()
{
    const BuiltinResources* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return 0;
    return resources->FindInstanceId(&Texture2D::typeRecord, RenderSettings::NamedDefaultTextureName);
}

// Ignores both scenes it is handed and applies whichever settings the manager slot holds at the
// time of the call.
void ApplyActiveSettings(Scene*, Scene*)
{
    if (RenderSettings* settings = RenderSettings::Get())
        settings->Apply();
}

}  // namespace

// ======== Class ========

void RenderSettings::RegisterClass()
{
    RegisterNativeClass<RenderSettings, PerSceneManager>(
        GlobalManagerTable::SlotClassNames[Slot],
        {.initialise = &InitializeClass, .postInitialise = &PostInitializeClass, .cleanup = &CleanupClass});
}

// After the device exists in the start-up order; a start without a device makes nothing.
void RenderSettings::PostInitializeClass()
{
    if (GetThreadOrRealGraphicsDevice() != nullptr)
        BuiltinTextures::CreateAll();
}

void RenderSettings::InitializeClass()
{
    // Data saved under the older field names is read into the present fields; the target strings
    // must therefore match the names the fields are transferred under.
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, OlderAmbientColorFieldName, "ambientSkyColor");
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, OlderAmbientIntensityFieldName,
                                                     "ambientIntensity");
    LightList::Create();
    LightProbeVolumeManager::Create();
    ReflectionProbeManager::Create();
    // Registered last, so that the light list and both managers exist by the time a scene change
    // can call Apply.
    GlobalCallbacks::Get().Register<GlobalList::ActiveSceneChanged>(&ApplyActiveSettings);
}

void RenderSettings::CleanupClass()
{
    // The callback goes first, so no scene change can run Apply over lists that are being
    // destroyed. The managers then go in the reverse order of their creation, and the textures
    // made in PostInitializeClass go last.
    GlobalCallbacks::Get().Unregister<GlobalList::ActiveSceneChanged>(&ApplyActiveSettings);
    ReflectionProbeManager::Destroy();
    LightProbeVolumeManager::Destroy();
    LightList::Destroy();
    FlareList::Destroy();
    BuiltinTextures::ReleaseAll();
}

RenderSettings::RenderSettings(MemoryLabel label, CreateMode mode) : PerSceneManager(label, mode)
{
    ambientProbe.Clear();
    ambientProbeInUse.Clear();
}

// Null when the slot is empty or holds an object of another class, so callers must test the
// result.
RenderSettings* RenderSettings::Get()
{
    NativeObject* manager = GetGlobalManager(Slot);
    if (manager == nullptr || !manager->IsDerivedFrom(typeRecord))
        return nullptr;
    return static_cast<RenderSettings*>(manager);
}

// Writes defaults into the fields only. Nothing reaches the device, the lights or the shader
// properties until Apply runs, and ambientProbeInUse keeps its old value until UpdateAmbientProbe
// rebuilds it.
void RenderSettings::Reset()
{
    PerSceneManager::Reset();
    ambientSkyColor = DefaultAmbientSkyColor;
    ambientEquatorColor = DefaultAmbientEquatorColor;
    ambientGroundColor = DefaultAmbientGroundColor;
    ambientProbe.Clear();
    ambientIntensity = Unit;
    ambientMode = AmbientSkybox;
    haloStrength = DefaultHaloStrength;
    flareStrength = DefaultFlareStrength;
    flareFadeSpeed = DefaultFlareFadeSpeed;
    fogEnabled = 0;
    fogMode = FogDensityMode3;
    fogColor = ColorRGBAf(SharedGrey, SharedGrey, SharedGrey, Unit);
    linearFogStart = 0.0f;
    linearFogEnd = DefaultLinearFogEnd;
    fogDensity = DefaultFogDensity;
    namedDefaultTexture.instanceId = FindNamedDefaultTexture();
    globalTexture = ObjectRef{};
    skyboxMaterial = ObjectRef{};
    reflectionIntensity = Unit;
    defaultReflectionMode = ReflectionFromSkybox;
    defaultReflectionResolution = DefaultReflectionResolution;
    reflectionBounces = MinimumReflectionBounces;
    customReflection = ObjectRef{};
    generatedSkyboxReflection = ObjectRef{};
    sun = ObjectRef{};
    indirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, Unit);
}

void RenderSettings::OnLoaded(LoadMode mode)
{
    // Settings that are not in the manager slot must not overwrite the global state, so they are
    // applied only once their scene becomes the active one.
    if (mode == LoadMode::InPlace && Get() == this)
        Apply();
}

void RenderSettings::CheckConsistency()
{
    fogDensity = ClampToRange(fogDensity, 0.0f, Unit);
    haloStrength = ClampToRange(haloStrength, 0.0f, Unit);
    if (defaultReflectionResolution < MinimumReflectionResolution)
        defaultReflectionResolution = MinimumReflectionResolution;
    // Keeps the end beyond the start: with start 50 and end 20, the end becomes 50 +
    // FogEndEpsilon. The start is never moved.
    const float end = linearFogStart + FogEndEpsilon;
    if (end > linearFogEnd)
        linearFogEnd = end;
    if (reflectionBounces < MinimumReflectionBounces)
        reflectionBounces = MinimumReflectionBounces;
    else if (reflectionBounces > MaximumReflectionBounces)
        reflectionBounces = MaximumReflectionBounces;
}

// ======== Applying ========

void RenderSettings::Apply()
{
    // These go back to their starting values on each Apply, so values bound for the previous scene
    // do not carry over.
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get()) {
        globals->sheet.SetTexture(ShaderPropertyNameToID(SceneTextureNames[0]), BuiltinTextures::GetDefault2D());
        globals->sheet.SetTexture(ShaderPropertyNameToID(SceneTextureNames[1]), BuiltinTextures::GetBlack2D());
        globals->sheet.SetTexture(ShaderPropertyNameToID(SceneTextureNames[2]), BuiltinTextures::GetBlack2D());
        globals->sheet.SetFloat(ShaderPropertyNameToID(SceneFloatName), 0.0f);
        for (int32_t index = 0; index < 5; ++index)
            globals->sheet.SetVector(ShaderPropertyNameToID(SceneVectorNames[index]), SceneVectorValues[index]);
    }
    // A reference that no longer resolves is looked up again by name. The lookup gives 0 while the
    // built-in table is missing, and the next Apply tries again.
    if (Resolve<Texture>(namedDefaultTexture) == nullptr)
        namedDefaultTexture.instanceId = FindNamedDefaultTexture();
    UpdateAmbientProbe();
    ApplyFog();
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get()) {
        const ShaderPropertyId id = ShaderPropertyNameToID(GlobalTextureName);
        // Without a texture of its own the scene binds the default one, which replaces whatever
        // the last scene left under this name.
        if (const Texture* texture = Resolve<Texture>(globalTexture))
            globals->sheet.SetTexture(id, texture);
        else
            globals->sheet.SetTextureRaw(id, DefaultTextures::GetId(GlobalTextureDimension), GlobalTextureDimension);
    }
    // Halos and flares depend on the strengths and fade speed held here, so every listed light has
    // to recompute both.
    LightList::ForEach([](Light& light) {
        light.UpdateHalo();
        light.UpdateFlare();
    });
    SendDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::ApplyFog()
{
    // Switching fog off leaves fogMode stored, so switching it on again brings back the same mode.
    const int32_t mode = fogEnabled != 0 ? fogMode : FogOff;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device != nullptr) {
        BuiltinFogValues& fog = device->GetBuiltinValues().fog;
        if (mode == FogOff) {
            Fill4(fog.start, FogOffStart);
            Fill4(fog.end, FogOffEnd);
            Fill4(fog.density, 0.0f);
            Fill4(fog.parameters, 0.0f);
        } else {
            const bool linear = mode == FogLinear;
            const float range = linear ? linearFogEnd - linearFogStart : 0.0f;
            // A range close to zero gives an inverse of 0 instead of a division that blows up; the
            // two linear parameters below are then 0 as well.
            const float inverse = std::fabs(range) > FogRangeEpsilon ? 1.0f / range : 0.0f;
            Fill4(fog.start, linearFogStart);
            Fill4(fog.end, linearFogEnd);
            Fill4(fog.density, fogDensity);
            fog.parameters[0] = fogDensity * FogDensityFactor0;
            fog.parameters[1] = fogDensity * FogDensityFactor1;
            // These two make distance * [2] + [3] fall from 1 at the start to 0 at the end. With
            // start 10 and end 60 the inverse is 0.02, so they are -0.02 and 1.2: distance 10
            // gives 1, and distance 60 gives 0.
            fog.parameters[2] = linear ? -inverse : 0.0f;
            fog.parameters[3] = linear ? inverse * linearFogEnd : 0.0f;
        }
        CopyColor(fog.color, GammaToActiveColorSpace(fogColor));
    }
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get()) {
        uint32_t& keywords = globals->keywords.words[0];
        // All fog bits are cleared before one is set, so at most one fog keyword is on and off
        // mode leaves none. This runs even without a device.
        keywords &= ~FogKeywordBit::All;
        if (mode == FogLinear)
            keywords |= FogKeywordBit::Linear;
        else if (mode == FogDensityMode2)
            keywords |= FogKeywordBit::Mode2;
        else if (mode == FogDensityMode3)
            keywords |= FogKeywordBit::Mode3;
    }
}

void RenderSettings::UpdateAmbientProbe()
{
    // The stored sky probe is used only while a sky material resolves; without one, skybox mode
    // falls through to the flat case below and uses the sky colour.
    if (ambientMode == AmbientSkybox && GetSkyboxMaterial() != nullptr) {
        ambientProbeInUse.Clear();
        // The intensity is a gamma-space value and is made linear before it scales the linear
        // probe. Scaling goes into the copy in use, so ambientProbe stays unscaled and repeated
        // calls do not compound.
        ambientProbeInUse.AddWeighted(ambientProbe, GammaToLinear(ambientIntensity));
        return;
    }
    if (ambientMode == AmbientCustomProbe) {
        // A custom probe is taken as it is; ambientIntensity has no effect on it.
        ambientProbeInUse = ambientProbe;
        return;
    }
    // Whatever the colour space: the probe is always computed in linear space.
    const ColorRGBAf sky = GammaToLinearColor(ambientSkyColor);
    // With one colour for all three, both differences below are zero and only the constant ambient
    // term remains.
    const bool flat = ambientMode == AmbientSkybox || ambientMode == AmbientFlat;
    const ColorRGBAf equator = flat ? sky : GammaToLinearColor(ambientEquatorColor);
    const ColorRGBAf ground = flat ? sky : GammaToLinearColor(ambientGroundColor);
    ambientProbeInUse.Clear();
    // The equator colour is the base from all directions, and the sky and ground add only their
    // difference from it. With linear reds of 0.8, 0.5 and 0.2 for sky, equator and ground, the
    // base is 0.5, the upward light +0.3 and the downward light -0.3; negative light is expected
    // here.
    ambientProbeInUse.AddAmbient(Rgb(equator));
    ambientProbeInUse.AddDirectionalLight(AmbientUp, Rgb(sky) - Rgb(equator));
    ambientProbeInUse.AddDirectionalLight(AmbientDown, Rgb(ground) - Rgb(equator));
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr) {
        indirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, Unit);
        return;
    }
    // Takes the first coefficient of each channel from ambientProbe, not from the probe in use, so
    // ambientIntensity does not affect it. Alpha carries the reflection intensity itself.
    const ColorRGBAf color(ambientProbe.Coefficient(0, 0) * reflectionIntensity,
                           ambientProbe.Coefficient(1, 0) * reflectionIntensity,
                           ambientProbe.Coefficient(2, 0) * reflectionIntensity, reflectionIntensity);
    indirectSpecularColor = ConvertLinearColorForActiveSpace(color);
}

void RenderSettings::ApplyAmbientToDevice()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    BuiltinValueBlock& block = device->GetBuiltinValues();
    // The ambient colours are stored in gamma space and converted on the way out.
    // indirectSpecularColor was already converted when it was computed, and a second conversion
    // would distort it.
    CopyColor(block.vectors[AmbientBuiltin::Value], GetScaledAmbientSkyColor());
    CopyColor(block.vectors[AmbientBuiltin::Sky], GammaToActiveColorSpace(ambientSkyColor));
    CopyColor(block.vectors[AmbientBuiltin::Equator], GammaToActiveColorSpace(ambientEquatorColor));
    CopyColor(block.vectors[AmbientBuiltin::Ground], GammaToActiveColorSpace(ambientGroundColor));
    CopyColor(block.indirectSpecularColor, indirectSpecularColor);
}

// ======== Queries ========

ColorRGBAf RenderSettings::GetScaledAmbientSkyColor() const
{
    const ColorRGBAf color = GammaToActiveColorSpace(ambientSkyColor);
    // The scale is applied after the conversion, which is not linear, so swapping the two would
    // give another colour. Alpha is scaled too.
    return ColorRGBAf(color.r * AmbientScale, color.g * AmbientScale, color.b * AmbientScale, color.a * AmbientScale);
}

// The light chosen in the scene wins; if it is unset, gone or not a Light, the light list picks
// the brightest directional one.
Light* RenderSettings::GetSunLight() const
{
    if (Light* light = Resolve<Light>(sun))
        return light;
    return LightList::FindBrightestDirectional(false);
}

Texture* RenderSettings::GetCustomReflection() const { return Resolve<Texture>(customReflection); }

Material* RenderSettings::GetSkyboxMaterial() const { return Resolve<Material>(skyboxMaterial); }

void RenderSettings::SendDefaultReflection() const
{
    ReflectionProbeManagerInterface* manager = GetReflectionProbeManager();
    if (manager == nullptr)
        return;
    // A source that does not resolve is sent as null, so the manager does not keep an earlier
    // cubemap.
    Texture* cubemap = defaultReflectionMode != ReflectionFromSkybox ? GetCustomReflection()
                                                                      : Resolve<Texture>(generatedSkyboxReflection);
    manager->SetDefaultReflection(cubemap, reflectionIntensity);
}

// ======== Setters ========

void RenderSettings::SetFogEnabled(bool value)
{
    // Each fog setter reruns the whole of ApplyFog, since the device values and the keywords both
    // follow from the combination of fields.
    fogEnabled = value ? 1 : 0;
    ApplyFog();
}

void RenderSettings::SetFogMode(int32_t value)
{
    fogMode = value;
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& value)
{
    fogColor = value;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float value)
{
    fogDensity = value;
    ApplyFog();
}

void RenderSettings::SetLinearFogStart(float value)
{
    linearFogStart = value;
    ApplyFog();
}

void RenderSettings::SetLinearFogEnd(float value)
{
    linearFogEnd = value;
    ApplyFog();
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& value)
{
    // Only the probe is rebuilt here; the device's own copy of the colour changes at the next
    // ApplyAmbientToDevice. The equator and ground setters work the same way.
    ambientSkyColor = value;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& value)
{
    ambientEquatorColor = value;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& value)
{
    ambientGroundColor = value;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientMode(int32_t value)
{
    ambientMode = value;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientIntensity(float value)
{
    ambientIntensity = value;
    UpdateAmbientProbe();
}

void RenderSettings::SetHaloStrength(float value)
{
    haloStrength = value;
    LightList::ForEach([](Light& light) { light.UpdateHalo(); });
}

void RenderSettings::SetFlareStrength(float value)
{
    flareStrength = value;
    LightList::ForEach([](Light& light) { light.UpdateFlare(); });
}

void RenderSettings::SetFlareFadeSpeed(float value)
{
    flareFadeSpeed = value;
    // The strength and the fade speed both feed a light's flare, so both setters refresh it
    // through the same call.
    LightList::ForEach([](Light& light) { light.UpdateFlare(); });
}

void RenderSettings::SetReflectionBounces(int32_t value)
{
    reflectionBounces = value;
    // The value is stored first and then clamped in place, so the field may end up different from
    // the argument. The resolution setter does the same.
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionResolution(int32_t value)
{
    defaultReflectionResolution = value;
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionMode(int32_t value)
{
    defaultReflectionMode = value;
    SendDefaultReflection();
}

void RenderSettings::SetCustomReflection(int32_t cubemapInstanceId)
{
    customReflection.instanceId = cubemapInstanceId;
    SendDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float value)
{
    // An unchanged value returns early and spares the manager and the colour, both of which depend
    // on it.
    if (value == reflectionIntensity)
        return;
    reflectionIntensity = value;
    SendDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetSkyboxMaterial(int32_t materialInstanceId)
{
    skyboxMaterial.instanceId = materialInstanceId;
    // With no sky left, the reflection generated from a sky is forgotten before sending; otherwise
    // SendDefaultReflection would resolve it and pass it on again. In custom mode the reflection
    // does not come from the sky, so nothing is sent.
    if (GetSkyboxMaterial() == nullptr && defaultReflectionMode != ReflectionCustom) {
        if (Resolve<Texture>(generatedSkyboxReflection) != nullptr)
            generatedSkyboxReflection = ObjectRef{};
        SendDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

// False leaves the stored probe untouched: the mode is not skybox, no sky material resolves, or
// the computation failed. True means a probe was computed, even if SetAmbientProbe then finds it
// too close to the old one to store.
bool RenderSettings::UpdateAmbientProbeFromSky()
{
    Material* sky = GetSkyboxMaterial();
    if (ambientMode != AmbientSkybox || sky == nullptr)
        return false;
    SphericalHarmonicsL2 probe;
    if (!ComputeSkyAmbientProbe(sky, probe))
        return false;
    SetAmbientProbe(probe);
    return true;
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    bool changed = false;
    for (int32_t index = 0; index < SphericalHarmonicsL2::CoefficientCount * SphericalHarmonicsL2::ChannelCount;
         ++index)
        changed = changed || std::fabs(probe.sh[index] - ambientProbe.sh[index]) > AmbientProbeEpsilon;
    // Differences are measured against the last stored probe, which stays as it is when skipped.
    // Slow drift is therefore still picked up once it adds up to more than the epsilon in a single
    // coefficient.
    if (!changed)
        return;
    ambientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// ======== Colour helpers ========

ColorRGBAf LinearToGammaColor(const ColorRGBAf& color)
{
    return ColorRGBAf(LinearToGamma(color.r), LinearToGamma(color.g), LinearToGamma(color.b), color.a);
}

ColorRGBAf ConvertLinearColorForActiveSpace(const ColorRGBAf& color)
{
    // Linear results are stored gamma-encoded when the active space is gamma and passed through
    // unchanged otherwise; alpha is the same either way.
    return ColorSpace::GetActive() == ColorSpace::Gamma ? LinearToGammaColor(color) : color;
}

// The share of fog, from 0 at no distance towards 1 far away. Distance 100 at density 0.01 gives
// scaled = 1 and 1 - exp(-1), about 0.63. It rises with distance, whereas the linear parameters in
// ApplyFog describe a value that falls.
float Exp2FogFactor(float distance, float density)
{
    const float scaled = distance * density;
    return 1.0f - std::exp(-(scaled * scaled));
}
