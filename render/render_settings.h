#pragma once
// RenderSettings (persistent id 104, base PerSceneManager): a scene's render settings; the one in
// global manager slot 25 is the active one. It holds the fog, the ambient lighting (three colours,
// a stored probe and the probe rendering uses), the halo and flare strengths, the default
// reflection and the sun. Applying it pushes fog and ambient into the calling thread's device
// (its built-in value block) and the global shader properties, refreshes every light's halo and
// flare and hands the default reflection to the reflection probe manager.
//
// The class's Initialise callback creates LightList, registers the two older field names and
// makes Apply of the slot-25 manager a listener of the active-scene change; its PostInitialise
// makes the built-in textures when a device exists; its Cleanup undoes all that and destroys
// LightList and the flare slots. Main thread.
//
// Stored form (version 7; every context): fogEnabled (byte), align, fogColor, fogMode,
// fogDensity, linearFogStart, linearFogEnd, ambientSkyColor, ambientEquatorColor,
// ambientGroundColor, ambientIntensity, ambientMode, align, skyboxMaterial, haloStrength,
// flareStrength, flareFadeSpeed, globalTexture, namedDefaultTexture, defaultReflectionMode,
// defaultReflectionResolution, reflectionBounces, reflectionIntensity, customReflection,
// ambientProbe, generatedSkyboxReflection, sun, indirectSpecularColor. Older versions are read
// by name (UpgradeByName). AfterRead, which the object store runs after every read, applies
// CheckConsistency.

#include <cstdint>
#include <initializer_list>

#include "math/color.h"
#include "math/color_space.h"
#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"

class Light;
class Material;
class Texture;

// The fog bits of the global keyword set's first word, by fog mode.
namespace FogKeywordBit {
inline constexpr uint32_t Linear = 0x8000;
inline constexpr uint32_t Mode2 = 0x10000;
inline constexpr uint32_t Mode3 = 0x20000;
inline constexpr uint32_t All = Linear | Mode2 | Mode3;
}  // namespace FogKeywordBit

// The device's ambient colour slots: built-in vectors of the sky, equator and ground colours and
// the scaled ambient value.
namespace AmbientBuiltin {
inline constexpr int32_t Sky = 40;
inline constexpr int32_t Equator = 41;
inline constexpr int32_t Ground = 42;
inline constexpr int32_t Value = 43;
}  // namespace AmbientBuiltin

class RenderSettings : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = 104;
    static constexpr int32_t Slot = 25;
    static constexpr int32_t ClassVersion = 7;

    // ---- Modes ------------------------------------------------------------------------------
    static constexpr int32_t AmbientSkybox = 0;
    static constexpr int32_t AmbientThreeColor = 1;
    static constexpr int32_t AmbientFlat = 3;
    static constexpr int32_t AmbientCustomProbe = 4;
    static constexpr int32_t FogOff = 0;
    static constexpr int32_t FogLinear = 1;
    static constexpr int32_t FogDensityMode2 = 2;
    static constexpr int32_t FogDensityMode3 = 3;
    static constexpr int32_t ReflectionFromSkybox = 0;
    static constexpr int32_t ReflectionCustom = 1;

    // ---- Defaults and limits ----------------------------------------------------------------
    static constexpr float Unit = 1.0f;
    static constexpr float SharedGrey = 0.5f;
    static constexpr float DefaultHaloStrength = SharedGrey;
    static constexpr float DefaultFlareStrength = Unit;
    static constexpr float DefaultFlareFadeSpeed = 3.0f;
    // Dim blue-grey sky, darker equator and near-black ground, in gamma space as stored.
    static constexpr ColorRGBAf DefaultAmbientSkyColor{0.212f, 0.227f, 0.259f, Unit};
    static constexpr ColorRGBAf DefaultAmbientEquatorColor{0.114f, 0.125f, 0.133f, Unit};
    static constexpr ColorRGBAf DefaultAmbientGroundColor{0.047f, 0.043f, 0.035f, Unit};
    static constexpr float DefaultLinearFogEnd = 300.0f;
    static constexpr float DefaultFogDensity = 0.01f;
    static constexpr int32_t DefaultReflectionResolution = 128;
    static constexpr int32_t MinimumReflectionResolution = 2;
    static constexpr int32_t MinimumReflectionBounces = 1;
    static constexpr int32_t MaximumReflectionBounces = 5;
    // The linear fog end stays at least this far (world units) past the start after a load.
    static constexpr float FogEndEpsilon = 0.01f;
    // What the scaled ambient colour multiplies the stored one by.
    static constexpr float AmbientScale = 0.5f;
    // A new ambient probe is taken when any coefficient differs by more than this.
    static constexpr float AmbientProbeEpsilon = 1.0e-5f;

    // ---- Fog block constants ----------------------------------------------------------------
    // Start and end of fog that is off: far beyond any scene.
    static constexpr float FogOffStart = 100000.0f;
    static constexpr float FogOffEnd = 100001.0f;
    // density / sqrt(ln 2) and density / ln 2: the two density modes' exponents in base 2.
    static constexpr float FogDensityFactor0 = 1.2011224f;
    static constexpr float FogDensityFactor1 = 1.4426950f;
    // A linear range no wider than this gives the inverse range 0 instead of a division.
    static constexpr float FogRangeEpsilon = 1.0e-4f;

    // Upward and downward directions of the sky and ground lobes of the three-colour ambient.
    static constexpr Vector3f AmbientUp{0.0f, 1.0f, 0.0f};
    static constexpr Vector3f AmbientDown{0.0f, -1.0f, 0.0f};

    // ---- Stored names and versions ----------------------------------------------------------
    // The built-in texture namedDefaultTexture names.
    static constexpr const char* NamedDefaultTextureName = "WhiteTex";
    // Older names of the single ambient colour (now ambientSkyColor) and of ambientIntensity.
    static constexpr const char* OlderAmbientColorFieldName = "ambientLight";
    static constexpr const char* OlderAmbientIntensityFieldName = "ambientSkyboxIntensity";
    static constexpr int32_t LastSingleAmbientColorVersion = 1;
    static constexpr int32_t LastFlatFromEquatorVersion = 4;
    static constexpr int32_t LastLinearIntensityVersion = 5;
    static constexpr int32_t LastUnscaledColorsVersion = 6;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitializeClass();
    // The built-in textures, once a device exists (BuiltinTextures::CreateAll).
    static void PostInitializeClass();
    // Also releases the built-in textures.
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RenderSettings(MemoryLabel label, CreateMode mode);

    // The manager of slot 25, or null.
    static RenderSettings* Get();

    // ---- Stored form ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor);
    void AfterRead() override { CheckConsistency(); }
    // Apply when this is the slot-25 manager and the mode is InPlace.
    void OnLoaded(LoadMode mode) override;

    // ---- Life cycle -------------------------------------------------------------------------
    void Reset() override;
    // fogDensity and haloStrength into [0, 1], the reflection resolution at least 2, the linear
    // fog end at least FogEndEpsilon past the start, reflectionBounces into [1, 5].
    void CheckConsistency();
    void Apply();
    void ApplyFog();
    void UpdateAmbientProbe();
    // In the skybox mode with a sky material, the stored probe becomes the sky's own
    // (ComputeSkyAmbientProbe, through SetAmbientProbe); false, with nothing changed, in any
    // other mode or when the sky cannot be rendered.
    bool UpdateAmbientProbeFromSky();
    void UpdateIndirectSpecularColor();
    // The three ambient colours, the scaled sky colour and the indirect specular colour into
    // the calling thread's device.
    void ApplyAmbientToDevice();

    // ---- Queries ----------------------------------------------------------------------------
    bool GetFogEnabled() const { return fogEnabled != 0; }
    float GetHaloStrength() const { return haloStrength; }
    float GetFlareStrength() const { return flareStrength; }
    float GetFlareFadeSpeed() const { return flareFadeSpeed; }
    // As stored (gamma space).
    ColorRGBAf GetAmbientSkyColor() const { return ambientSkyColor; }
    // The sky colour with r, g and b converted to linear in a linear colour space, then all
    // four channels times AmbientScale.
    ColorRGBAf GetScaledAmbientSkyColor() const;
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return ambientProbeInUse; }
    // sun when it resolves to a light, else the brightest directional light.
    Light* GetSunLight() const;
    // The sky material when it resolves to a material, else null.
    Material* GetSkyboxMaterial() const;
    Texture* GetCustomReflection() const;

    // ---- Setters with their follow-ups ------------------------------------------------------
    void SetFogEnabled(bool value);
    void SetFogMode(int32_t value);
    void SetFogColor(const ColorRGBAf& value);
    void SetFogDensity(float value);
    void SetLinearFogStart(float value);
    void SetLinearFogEnd(float value);
    void SetAmbientSkyColor(const ColorRGBAf& value);
    void SetAmbientEquatorColor(const ColorRGBAf& value);
    void SetAmbientGroundColor(const ColorRGBAf& value);
    void SetAmbientMode(int32_t value);
    void SetAmbientIntensity(float value);
    // Each stores the value, then refreshes the halos (halo strength) or the flares of every
    // light.
    void SetHaloStrength(float value);
    void SetFlareStrength(float value);
    void SetFlareFadeSpeed(float value);
    void SetReflectionBounces(int32_t value);
    void SetDefaultReflectionResolution(int32_t value);
    void SetDefaultReflectionMode(int32_t value);
    void SetCustomReflection(int32_t cubemapInstanceId);
    // Nothing when the intensity is the current one.
    void SetReflectionIntensity(float value);
    void SetSkyboxMaterial(int32_t materialInstanceId);
    void SetSun(int32_t lightInstanceId) { sun.instanceId = lightInstanceId; }
    // Taken only when some coefficient differs by more than AmbientProbeEpsilon; then the
    // indirect specular colour and the probe in use follow.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);

    // ---- Fields (declaration order) ---------------------------------------------------------
    ColorRGBAf ambientSkyColor = DefaultAmbientSkyColor;
    ColorRGBAf ambientEquatorColor = DefaultAmbientEquatorColor;
    ColorRGBAf ambientGroundColor = DefaultAmbientGroundColor;
    SphericalHarmonicsL2 ambientProbe{};
    float ambientIntensity = Unit;
    int32_t ambientMode = AmbientSkybox;
    SphericalHarmonicsL2 ambientProbeInUse{};
    float haloStrength = DefaultHaloStrength;
    float flareStrength = DefaultFlareStrength;
    float flareFadeSpeed = DefaultFlareFadeSpeed;
    uint8_t fogEnabled = 0;
    int32_t fogMode = FogDensityMode3;
    ColorRGBAf fogColor{SharedGrey, SharedGrey, SharedGrey, Unit};
    float linearFogStart = 0.0f;
    float linearFogEnd = DefaultLinearFogEnd;
    float fogDensity = DefaultFogDensity;
    ObjectRef namedDefaultTexture;
    ObjectRef globalTexture;
    ObjectRef skyboxMaterial;
    float reflectionIntensity = Unit;
    int32_t defaultReflectionMode = ReflectionFromSkybox;
    int32_t defaultReflectionResolution = DefaultReflectionResolution;
    int32_t reflectionBounces = MinimumReflectionBounces;
    ObjectRef customReflection;
    ObjectRef generatedSkyboxReflection;
    ObjectRef sun;
    ColorRGBAf indirectSpecularColor{0.0f, 0.0f, 0.0f, Unit};

private:
    // The probe manager's default reflection: the custom cubemap in custom mode, else the
    // generated skybox reflection; nothing without a manager.
    void SendDefaultReflection() const;
};

// LinearToGamma on r, g and b; alpha kept.
ColorRGBAf LinearToGammaColor(const ColorRGBAf& color);
// LinearToGammaColor in the gamma colour space; unchanged otherwise.
ColorRGBAf ConvertLinearColorForActiveSpace(const ColorRGBAf& color);
// 1 - exp(-(distance * density) squared): how much of the fog colour the second density mode
// blends in at a distance.
float Exp2FogFactor(float distance, float density);

// ======== Stored form ========

template <class Visitor>
void RenderSettings::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    visitor.Bool("fogEnabled", fogEnabled);
    visitor.Align();
    visitor.Record("fogColor", fogColor);
    visitor.Int32("fogMode", fogMode);
    visitor.Float("fogDensity", fogDensity);
    visitor.Float("linearFogStart", linearFogStart);
    visitor.Float("linearFogEnd", linearFogEnd);
    visitor.Record("ambientSkyColor", ambientSkyColor);
    visitor.Record("ambientEquatorColor", ambientEquatorColor);
    visitor.Record("ambientGroundColor", ambientGroundColor);
    visitor.Float("ambientIntensity", ambientIntensity);
    visitor.Int32("ambientMode", ambientMode);
    visitor.Align();
    visitor.Ref("skyboxMaterial", "ObjectRef<Material>", skyboxMaterial);
    visitor.Float("haloStrength", haloStrength);
    visitor.Float("flareStrength", flareStrength);
    visitor.Float("flareFadeSpeed", flareFadeSpeed);
    visitor.Ref("globalTexture", "ObjectRef<Texture>", globalTexture);
    visitor.Ref("namedDefaultTexture", "ObjectRef<Texture>", namedDefaultTexture);
    visitor.Int32("defaultReflectionMode", defaultReflectionMode);
    visitor.Int32("defaultReflectionResolution", defaultReflectionResolution);
    visitor.Int32("reflectionBounces", reflectionBounces);
    visitor.Float("reflectionIntensity", reflectionIntensity);
    visitor.Ref("customReflection", "ObjectRef<Cubemap>", customReflection);
    visitor.Record("ambientProbe", ambientProbe);
    visitor.Ref("generatedSkyboxReflection", "ObjectRef<Cubemap>", generatedSkyboxReflection);
    visitor.Ref("sun", "ObjectRef<Light>", sun);
    visitor.Record("indirectSpecularColor", indirectSpecularColor);
}

// After the fields of an older stored form: version 1 kept one ambient colour (read through its
// older name into the sky colour) and meant flat ambient; up to 4 flat ambient took the equator
// colour; up to 5 both intensities were stored linear; up to 6 the colours were not scaled by
// the intensity.
template <class Upgrade>
void RenderSettings::UpgradeByName(Upgrade& visitor)
{
    if (visitor.StoredVersionAtMost(LastSingleAmbientColorVersion)) {
        ambientEquatorColor = ambientSkyColor;
        ambientGroundColor = ambientSkyColor;
        ambientMode = AmbientFlat;
    }
    if (visitor.StoredVersionAtMost(LastFlatFromEquatorVersion) && ambientMode == AmbientFlat)
        ambientSkyColor = ambientEquatorColor;
    if (visitor.StoredVersionAtMost(LastLinearIntensityVersion)) {
        if (ambientMode != AmbientThreeColor && ColorSpace::GetActive() == ColorSpace::Linear)
            ambientIntensity = LinearToGamma(ambientIntensity);
        reflectionIntensity = LinearToGamma(reflectionIntensity);
    }
    if (visitor.StoredVersionAtMost(LastUnscaledColorsVersion)) {
        for (ColorRGBAf* color : {&ambientSkyColor, &ambientEquatorColor, &ambientGroundColor}) {
            color->r *= ambientIntensity;
            color->g *= ambientIntensity;
            color->b *= ambientIntensity;
            color->a *= ambientIntensity;
        }
    }
}
