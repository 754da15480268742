// The render settings: their stored order, the repairs after a read, the older stored forms read
// by name, the fog block and keyword bits on the recording device, the ambient probe of each
// mode and the default reflection handed to a fake probe manager.

#include "render/render_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/texture2d.h"
#include "render/probes/reflection_probe_manager_interface.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_by_name.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

class CountingProbeManager final : public ReflectionProbeManagerInterface {
public:
    void SetDefaultReflection(Texture* cubemap, float intensity) override
    {
        ++calls;
        lastCubemap = cubemap;
        lastIntensity = intensity;
    }
    int32_t calls = 0;
    // Null is also the starting value, so a check for null means something only together with the
    // call count.
    Texture* lastCubemap = nullptr;
    float lastIntensity = 0.0f;
};

class RenderSettingsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Noted before Create, so that TearDown destroys the globals only when this fixture was
        // the one to make them.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        globals = GlobalShaderProperties::Create();
    }

    void TearDown() override
    {
        // A test's manager is a local of its body and no longer exists at this point, so the
        // pointer is cleared before the base tear-down runs.
        SetReflectionProbeManager(nullptr);
        // The slot is emptied before the base tear-down, so it does not go on pointing at settings
        // that are destroyed there.
        SetGlobalManager(RenderSettings::Slot, nullptr);
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
        RenderTest::TearDown();
        // The globals go last, after the objects that may still use them.
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
    }

    static RenderSettings* MakeSettings()
    {
        RenderSettings* settings = Produce<RenderSettings>();
        settings->Reset();
        return settings;
    }

    // A stream write of source read into a fresh object, then the object store's after-read step.
    static RenderSettings* RoundTrip(RenderSettings& source)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(bytes, source, 0));
        RenderSettings* read = MakeSettings();
        EXPECT_TRUE(ReadObjectFromBuffer(*read, bytes, 0));
        read->AfterRead();
        bytes.ClearAndFree();
        return read;
    }

    // The form must be finished before it comes here, because its size marks the end of the range
    // to read. A failed ASSERT leaves just this helper; the calling test carries on.
    static void ReadByName(RenderSettings& settings, StoredFormWriter& form)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(bytes.Resize(uint32_t(form.bytes.size())));
        // The provider reads from a DynamicArray, so the form's bytes are copied into one first.
        std::memcpy(bytes.Data(), form.bytes.data(), form.bytes.size());
        ByteArrayReadProvider provider(bytes);
        ReadObjectByName(settings, form.tree, provider, 0, form.size, 0);
        settings.AfterRead();
        bytes.ClearAndFree();
    }

    // The channels are nested between Begin and End in the order r, g, b, a, which makes one
    // colour field with four floats inside.
    static void WriteColor(StoredFormWriter& form, const char* name, const ColorRGBAf& color)
    {
        form.Begin(name, "ColorRGBAf");
        form.Float("r", color.r);
        form.Float("g", color.g);
        form.Float("b", color.b);
        form.Float("a", color.a);
        form.End();
    }

    // Fetched from the device on each call, so a check after a setter sees the block as it is
    // then.
    const BuiltinFogValues& Fog() const { return device->GetBuiltinValues().fog; }

    GlobalShaderProperties* globals = nullptr;
    bool hadGlobals = false;
};

TEST_F(RenderSettingsTest, TheStoredOrderIsVersionSevens)
{
    RenderSettings* settings = MakeSettings();
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*settings, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "RenderSettings");
    EXPECT_EQ(root.Node().version, 7);
    std::vector<std::string> names;
    // Only direct children are walked, so the channels inside a colour do not appear among the
    // names.
    for (FieldTreeIterator field = root.FirstChild(); !field.IsEnd(); field = field.NextSibling())
        names.push_back(field.FieldName());
    const std::vector<std::string> expected = {
        "fogEnabled", "fogColor", "fogMode", "fogDensity", "linearFogStart", "linearFogEnd", "ambientSkyColor",
        "ambientEquatorColor", "ambientGroundColor", "ambientIntensity", "ambientMode", "skyboxMaterial",
        "haloStrength", "flareStrength", "flareFadeSpeed", "globalTexture", "namedDefaultTexture",
        "defaultReflectionMode", "defaultReflectionResolution", "reflectionBounces", "reflectionIntensity",
        "customReflection", "ambientProbe", "generatedSkyboxReflection", "sun", "indirectSpecularColor"};
    // The whole list is compared, so a field added, removed or moved fails here: stream data has
    // no names to recover the order from.
    EXPECT_EQ(names, expected);
    // Second-order spherical harmonics have 9 coefficients for each of 3 channels: 27 floats, 108
    // bytes.
    EXPECT_EQ(FieldTree::FindByPath(root, "ambientProbe").Node().byteSize, 27 * 4);
}

TEST_F(RenderSettingsTest, AReadEndsWithTheRepairsApplied)
{
    struct Case {
        const char* what;
        int32_t bounces;
        int32_t resolution;
        float fogStart;
        float fogEnd;
        float density;
        int32_t expectedBounces;
        int32_t expectedResolution;
        float expectedFogEnd;
        float expectedDensity;
    };
    constexpr float Eps = RenderSettings::FogEndEpsilon;
    // Bounces end between 1 and 5, the resolution at 2 or more and the density between 0 and 1.
    // The fog end is held at least Eps beyond the start: 10 + Eps / 2 and 3 both become 10 + Eps
    // for a start of 10, while 50 stays for a start of 0.
    const Case cases[] = {
        {"bounces 0, resolution 1, fog end inside the epsilon", 0, 1, 10.0f, 10.0f + Eps / 2, 0.5f, 1, 2,
         10.0f + Eps, 0.5f},
        {"bounces 9, fog end before the start", 9, 128, 10.0f, 3.0f, 2.0f, 5, 128, 10.0f + Eps, 1.0f},
        {"bounces 200, density below 0", 200, 2, 0.0f, 50.0f, -1.0f, 5, 2, 50.0f, 0.0f},
        {"values in range stay", 3, 256, 1.0f, 9.0f, 0.25f, 3, 256, 9.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderSettings* source = MakeSettings();
        source->reflectionBounces = c.bounces;
        source->defaultReflectionResolution = c.resolution;
        source->linearFogStart = c.fogStart;
        source->linearFogEnd = c.fogEnd;
        source->fogDensity = c.density;
        // Each row stores 4 and expects 1, so this clamp is checked beside whatever the row itself
        // tests.
        source->haloStrength = 4.0f;
        const RenderSettings* read = RoundTrip(*source);
        EXPECT_EQ(read->reflectionBounces, c.expectedBounces);
        EXPECT_EQ(read->defaultReflectionResolution, c.expectedResolution);
        // The repaired fog end is the result of an addition and gets a float tolerance; the
        // clamped values can be compared exactly.
        EXPECT_FLOAT_EQ(read->linearFogEnd, c.expectedFogEnd);
        EXPECT_EQ(read->fogDensity, c.expectedDensity);
        EXPECT_EQ(read->haloStrength, 1.0f);
    }
}

TEST_F(RenderSettingsTest, OlderFormsConvertByName)
{
    const ColorRGBAf old(0.2f, 0.4f, 0.6f, 1.0f);
    const ColorRGBAf sky(0.9f, 0.8f, 0.7f, 1.0f);
    const ColorRGBAf equator(0.1f, 0.2f, 0.3f, 1.0f);
    {
        SCOPED_TRACE("version 1: one ambient colour under its older name, flat ambient");
        StoredFormWriter form("RenderSettings", 1, LabelTempThread);
        WriteColor(form, RenderSettings::OlderAmbientColorFieldName, old);
        // The stored mode is 0, yet flat is expected: for version 1 the version decides the mode,
        // not the stored value.
        form.Int("ambientMode", 0);
        form.Finish();
        RenderSettings* settings = MakeSettings();
        ReadByName(*settings, form);
        EXPECT_EQ(settings->ambientMode, RenderSettings::AmbientFlat);
        // A single old colour has to fill all three ambient colours, otherwise two of them would
        // keep their defaults.
        EXPECT_EQ(settings->ambientSkyColor, old);
        EXPECT_EQ(settings->ambientEquatorColor, old);
        EXPECT_EQ(settings->ambientGroundColor, old);
    }
    {
        SCOPED_TRACE("the intensity under its older name");
        // The current version is used on purpose: accepting the older field name does not depend
        // on the version.
        StoredFormWriter form("RenderSettings", RenderSettings::ClassVersion, LabelTempThread);
        form.Float(RenderSettings::OlderAmbientIntensityFieldName, 0.75f);
        form.Finish();
        RenderSettings* settings = MakeSettings();
        ReadByName(*settings, form);
        EXPECT_EQ(settings->ambientIntensity, 0.75f);
    }
    struct Case {
        const char* what;
        int32_t version;
        int32_t colorSpace;
        int32_t mode;
        float intensity;
        float reflectionIntensity;
        ColorRGBAf expectedSky;
        float expectedIntensity;
        float expectedReflectionIntensity;
    };
    // Alpha is scaled like the other channels, and the alpha check below relies on it.
    const auto scaled = [](const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); };
    // In the first version 5 row the order matters: the intensity is converted before it scales
    // the sky, so red is 0.9 * LinearToGamma(0.25) and not 0.9 * 0.25 = 0.225. The three-colour
    // row keeps its ambient intensity and does give 0.225. For version 6 red is 0.9 * 2 = 1.8 and
    // alpha 2. The version 4 rows use intensity 1, so scaling cannot hide which colour was taken.
    const Case cases[] = {
        {"version 4, flat: the sky takes the equator", 4, ColorSpace::Gamma, 3, 1.0f, 1.0f, equator, 1.0f, 1.0f},
        {"version 4, three colours keep the sky", 4, ColorSpace::Gamma, 1, 1.0f, 1.0f, sky, 1.0f, 1.0f},
        {"version 5, linear: both intensities to gamma, then the colours scaled", 5, ColorSpace::Linear, 0, 0.25f,
         0.25f, scaled(sky, LinearToGamma(0.25f)), LinearToGamma(0.25f), LinearToGamma(0.25f)},
        {"version 5, linear, three colours: only the reflection intensity", 5, ColorSpace::Linear, 1, 0.25f, 0.25f,
         scaled(sky, 0.25f), 0.25f, LinearToGamma(0.25f)},
        {"version 6: colours scaled by the intensity", 6, ColorSpace::Gamma, 0, 2.0f, 0.5f, scaled(sky, 2.0f), 2.0f,
         0.5f},
        {"version 7: as stored", 7, ColorSpace::Linear, 0, 2.0f, 0.5f, sky, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the read, because the version 5 conversion looks at the active space. The
        // version 7 row is also linear, to show that current data is left as stored.
        ColorSpace::SetActive(c.colorSpace);
        StoredFormWriter form("RenderSettings", c.version, LabelTempThread);
        WriteColor(form, "ambientSkyColor", sky);
        WriteColor(form, "ambientEquatorColor", equator);
        form.Float("ambientIntensity", c.intensity);
        form.Int("ambientMode", c.mode);
        form.Float("reflectionIntensity", c.reflectionIntensity);
        form.Finish();
        RenderSettings* settings = MakeSettings();
        ReadByName(*settings, form);
        // Red is 0.9 in the sky and 0.1 in the equator, so it tells which colour was used; alpha
        // is 1 in both and shows the scale alone.
        EXPECT_FLOAT_EQ(settings->ambientSkyColor.r, c.expectedSky.r);
        EXPECT_FLOAT_EQ(settings->ambientSkyColor.a, c.expectedSky.a);
        EXPECT_FLOAT_EQ(settings->ambientIntensity, c.expectedIntensity);
        EXPECT_FLOAT_EQ(settings->reflectionIntensity, c.expectedReflectionIntensity);
    }
}

TEST_F(RenderSettingsTest, FogSetsOneKeywordBitAndTheDeviceBlock)
{
    struct Case {
        const char* what;
        bool enabled;
        int32_t mode;
        uint32_t bits;
        float density;
    };
    const Case cases[] = {
        {"linear", true, RenderSettings::FogLinear, FogKeywordBit::Linear, 0.2f},
        {"mode 2", true, RenderSettings::FogDensityMode2, FogKeywordBit::Mode2, 0.2f},
        {"mode 3", true, RenderSettings::FogDensityMode3, FogKeywordBit::Mode3, 0.2f},
        {"disabled", false, RenderSettings::FogDensityMode3, 0, 0.0f},
    };
    RenderSettings* settings = MakeSettings();
    settings->fogDensity = 0.2f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All fog bits start set together with one other bit, so each row shows both that stale
        // fog bits are cleared and that 0x1 survives. The disabled row must end at exactly 0x1.
        globals->keywords.words[0] = FogKeywordBit::All | 0x1u;
        settings->fogMode = c.mode;
        // The mode is written first, as this setter is what applies it. Rows two and three pass
        // the value already set, so the setter must apply the fog even when the flag does not
        // change.
        settings->SetFogEnabled(c.enabled);
        EXPECT_EQ(globals->keywords.words[0], c.bits | 0x1u);
        // The density fills each lane of the vector. Disabled fog sends 0 although the settings
        // still hold 0.2.
        for (float lane : Fog().density)
            EXPECT_EQ(lane, c.density);
    }
}

TEST_F(RenderSettingsTest, LinearFogOfNoWidthHasInverseRangeZero)
{
    RenderSettings* settings = MakeSettings();
    settings->fogEnabled = 1;
    settings->fogMode = RenderSettings::FogLinear;
    settings->SetLinearFogStart(10.0f);
    settings->SetLinearFogEnd(20.0f);
    // For fog from 10 to 20 the scale is -1 / (20 - 10) = -0.1 and the offset 20 / (20 - 10) = 2.
    // Distance * scale + offset is then 1 at the start and 0 at the end.
    EXPECT_FLOAT_EQ(Fog().parameters[2], -0.1f);
    EXPECT_FLOAT_EQ(Fog().parameters[3], 2.0f);
    EXPECT_EQ(Fog().start[3], 10.0f);
    EXPECT_EQ(Fog().end[0], 20.0f);
    // Start and end are now equal, which would divide by zero; both parameters must come out as 0
    // instead of infinity. The epsilon that a read enforces plays no part in this path.
    settings->SetLinearFogEnd(10.0f);
    EXPECT_EQ(Fog().parameters[2], 0.0f);
    EXPECT_EQ(Fog().parameters[3], 0.0f);
}

TEST_F(RenderSettingsTest, TheAmbientProbeFollowsTheMode)
{
    RenderSettings* settings = MakeSettings();
    // Each of the 27 coefficients gets its own value, from 0.01 to 0.27, so a swapped or dropped
    // one shows in the byte comparison.
    SphericalHarmonicsL2 stored{};
    for (int32_t index = 0; index < 27; ++index)
        stored.sh[index] = 0.01f * float(index + 1);
    settings->ambientProbe = stored;
    // Far enough from 1 that a probe wrongly weighted by it could not compare equal.
    settings->ambientIntensity = 3.0f;
    settings->SetAmbientMode(RenderSettings::AmbientCustomProbe);
    EXPECT_EQ(std::memcmp(&settings->GetAmbientProbeInUse(), &stored, sizeof(stored)), 0)
        << "the custom probe is copied without the intensity";

    // Without a sky material the skybox mode is flat ambient of the sky colour.
    settings->ambientSkyColor = ColorRGBAf(0.6f, 0.3f, 0.1f, 1.0f);
    settings->SetAmbientMode(RenderSettings::AmbientFlat);
    // Copied by value, because the next mode change replaces the probe in use and a reference
    // would compare it with itself.
    const SphericalHarmonicsL2 flat = settings->GetAmbientProbeInUse();
    settings->SetAmbientMode(RenderSettings::AmbientSkybox);
    EXPECT_EQ(std::memcmp(&settings->GetAmbientProbeInUse(), &flat, sizeof(flat)), 0);
    // The constant term is the sky's red taken to linear. The intensity of 3 does not enter it.
    EXPECT_FLOAT_EQ(flat.Coefficient(0, 0), GammaToLinear(0.6f));
    EXPECT_EQ(flat.Coefficient(1, 1), 0.0f) << "one colour has no directional terms";

    // With one: the stored probe weighted by the intensity taken to linear.
    Material* sky = Produce<Material>();
    settings->SetSkyboxMaterial(sky->GetInstanceId());
    settings->SetAmbientMode(RenderSettings::AmbientSkybox);
    // The last coefficient is enough to tell this path from flat ambient, which has no directional
    // terms.
    EXPECT_FLOAT_EQ(settings->GetAmbientProbeInUse().sh[26], stored.sh[26] * GammaToLinear(3.0f));
    NativeObject::Destroy(sky);
}

TEST_F(RenderSettingsTest, TheSameReflectionIntensityReachesTheProbeManagerOnce)
{
    CountingProbeManager manager;
    SetReflectionProbeManager(&manager);
    // The manager is installed before the settings are made, so a call from Reset would be counted
    // too; the total of 1 rules that out.
    RenderSettings* settings = MakeSettings();
    settings->SetReflectionIntensity(0.5f);
    settings->SetReflectionIntensity(0.5f);
    EXPECT_EQ(manager.calls, 1);
    EXPECT_EQ(manager.lastIntensity, 0.5f);
    // The intensity is unchanged here, so the second call has to come from the mode change.
    settings->SetDefaultReflectionMode(RenderSettings::ReflectionCustom);
    EXPECT_EQ(manager.calls, 2);
    EXPECT_EQ(manager.lastCubemap, nullptr) << "no custom cubemap resolves";
}

TEST_F(RenderSettingsTest, TheActiveSceneChangeAppliesTheSlotManager)
{
    RenderSettings* settings = MakeSettings();
    settings->fogEnabled = 1;
    settings->fogMode = RenderSettings::FogDensityMode2;
    settings->fogDensity = 0.125f;
    settings->fogColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    // The fields above were written directly. The callback gets no settings object, so it has to
    // find this one through the slot.
    SetGlobalManager(RenderSettings::Slot, settings);
    // With linear active the fog colour must be converted before it reaches the device.
    ColorSpace::SetActive(ColorSpace::Linear);
    GlobalCallbacks::Get().Invoke<GlobalList::ActiveSceneChanged>(nullptr, nullptr);
    EXPECT_EQ(Fog().density[2], 0.125f);
    EXPECT_FLOAT_EQ(Fog().color[1], GammaToLinear(0.25f));
    // Alpha is not a colour value and passes through unconverted.
    EXPECT_EQ(Fog().color[3], 0.75f);
    EXPECT_EQ(globals->keywords.words[0] & FogKeywordBit::All, FogKeywordBit::Mode2);
}

TEST_F(RenderSettingsTest, ApplyBindsTheBuiltInTexturesThatTheStartUpMadeOnceADeviceExists)
{
    EXPECT_FALSE(BuiltinTextures::AreCreated()) << "the start-up ran before this test's device existed";
    // Called by hand now that a device exists, and before Apply, which needs the textures' ids to
    // bind them.
    RenderSettings::PostInitializeClass();
    ASSERT_TRUE(BuiltinTextures::AreCreated());
    ASSERT_NE(BuiltinTextures::GetDefault2D(), nullptr);
    EXPECT_NE(device->GetBuiltinValues().textures[0].words[0], 0) << "the device's built-in slots are bound";

    RenderSettings* settings = MakeSettings();
    settings->Apply();
    const auto boundId = [&](const char* name) {
        const int32_t position = globals->sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID(name));
        // An absent property gives ~0u rather than 0, so it cannot be mistaken for a property
        // bound to texture 0.
        return position >= 0 ? globals->sheet.GetTextureAt(position).textureId : ~0u;
    };
    EXPECT_EQ(boundId("_SceneDefaultTexture0"), BuiltinTextures::GetDefault2D()->GetTextureId());
    EXPECT_EQ(boundId("_SceneDefaultTexture1"), BuiltinTextures::GetBlack2DId());
    EXPECT_EQ(boundId("_SceneDefaultTexture2"), BuiltinTextures::GetBlack2DId());
    // No scene global texture resolves: the 2D default stands in.
    EXPECT_EQ(boundId("_SceneGlobalTexture"), BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Tex2D));
    // Rules out that the comparison above held merely because both ids were 0.
    EXPECT_NE(boundId("_SceneGlobalTexture"), 0u);
    // The fixture's stop destroys every object, then the class clean-up releases what is left.
}

TEST(Exp2FogFactor, GrowsWithTheSquareOfDistanceTimesDensity)
{
    struct Case {
        float distance;
        float density;
        float expected;
    };
    // The expected value is 1 - exp(-(distance * density)^2): 10 * 0.1 gives 1 - exp(-1), about
    // 0.632, and twice the distance gives 1 - exp(-4), about 0.982. At 1000 the exponent is
    // -10000, the exponential vanishes and the factor is 1. Zero distance or zero density gives no
    // fog.
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f},
        {10.0f, 0.1f, 1.0f - std::exp(-1.0f)},
        {20.0f, 0.1f, 1.0f - std::exp(-4.0f)},
        {1000.0f, 0.1f, 1.0f},
        {5.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Exp2FogFactor(c.distance, c.density), c.expected) << c.distance << " " << c.density;
}

}  // namespace
