// The render settings' script calls on the fake runtime: the values the consistency check
// clamps and the one it leaves, the sun found among the lights, the equal ambient probe that
// recomputes nothing, the reset that re-applies the defaults, and every call with slot 25 empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graphics/builtin_property_tables.h"
#include "graphics/texture/texture2d.h"
#include "math/color.h"
#include "math/spherical_harmonics_l2.h"
#include "render/lighting/light_list.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Script name prefix that Name puts before a member, so the tables below can list bare member
// names.
constexpr const char* Class = "Engine.Core.RenderSettings::";

std::string Name(const char* member) { return std::string(Class) + member; }

class RenderSettingsBindingsTest : public RenderBindingsTest {
protected:
    // Result has to be named by the caller, while the argument types are deduced and passed on by
    // value. The type written at the call site is therefore the type Call receives, which is why
    // the flags below are given as int32_t(1) and not as true. The string made by Name lives until
    // the full expression ends, so its c_str() stays valid during the call.
    template <class Result, class... Arguments>
    Result Entry(const char* member, Arguments... arguments)
    {
        return Call<Result>(Name(member).c_str(), arguments...);
    }

    // Reads what was applied to the device, not what the settings store; the two can differ, as
    // the reset test shows.
    float DeviceFogStart() const { return device->GetBuiltinValues().fog.start[0]; }
};

TEST_F(RenderSettingsBindingsTest, OnlyTheCheckedSettersClampWhatTheyStore)
{
    // The pass count is held to 1 through 5: 9 is stored as 5, 0 as 1, and 3 is kept. The
    // reflection size has a lower bound of 2, so 1 becomes 2 while 256 passes unchanged.
    const struct {
        const char* setter;
        const char* getter;
        int32_t given;
        int32_t stored;
    } counts[] = {
        {"SetReflectionPassCount", "GetReflectionPassCount", 9, 5},
        {"SetReflectionPassCount", "GetReflectionPassCount", 0, 1},
        {"SetReflectionPassCount", "GetReflectionPassCount", 3, 3},
        {"SetDefaultReflectionSize", "GetDefaultReflectionSize", 1, 2},
        {"SetDefaultReflectionSize", "GetDefaultReflectionSize", 256, 256},
    };
    // The rows share one settings object. The row giving 3 follows one that stored 1, so reading 3
    // shows that the setter really wrote.
    for (const auto& c : counts) {
        Entry<void>(c.setter, c.given);
        EXPECT_EQ(Entry<int32_t>(c.getter), c.stored) << c.setter << " " << c.given;
    }
    // The density setter has no check of its own: 2 stays until the next check.
    Entry<void>("SetFogDensity", 2.0f);
    EXPECT_EQ(Entry<float>("GetFogDensity"), 2.0f);
    // Running the check by hand brings the density down from 2 to 1. Between a setter call and the
    // next check, code that reads the density can meet a value above 1.
    renderSettings->CheckConsistency();
    EXPECT_EQ(Entry<float>("GetFogDensity"), 1.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(RenderSettingsBindingsTest, WithoutASunTheBrightestDirectionalLightIsTheSun)
{
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSun"), nullptr) << "no lights";
    Light* dim = MakeLight(LightType::Directional);
    dim->SetIntensity(0.5f);
    Light* bright = MakeLight(LightType::Directional);
    bright->SetIntensity(2.0f);
    // The spot light has the highest intensity, 8 against 2, so a search that ignored the light
    // type would pick it. The dim light was made first, so taking the first directional light
    // would fail as well.
    Light* brighterSpot = MakeLight(LightType::Spot);
    brighterSpot->SetIntensity(8.0f);
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSun"), WrapperOf(bright));

    // A sun that was set wins over the brightest one: 0.5 is returned although a directional light
    // of 2 exists.
    Entry<void>("SetSun", WrapperOf(dim));
    EXPECT_EQ(renderSettings->sun.instanceId, dim->GetInstanceId());
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSun"), WrapperOf(dim));
    // A null light, or an object that is no light, names none.
    for (ScriptObjectPtr none : {ScriptObjectPtr(nullptr), WrapperOf(Produce<Texture2D>())}) {
        // Names a sun again in each round, so that the next call has something to clear. Without
        // this the texture round would start at id 0 and pass even if the setter ignored the
        // texture.
        Entry<void>("SetSun", WrapperOf(dim));
        Entry<void>("SetSun", none);
        // Id 0 means that no sun is named, and the getter falls back to the search for the
        // brightest directional light.
        EXPECT_EQ(renderSettings->sun.instanceId, 0);
        EXPECT_EQ(Entry<ScriptObjectPtr>("GetSun"), WrapperOf(bright));
    }
}

TEST_F(RenderSettingsBindingsTest, AnAmbientProbeWithinTheToleranceRecomputesNothing)
{
    SphericalHarmonicsL2 probe{};
    probe.sh[0] = 0.25f;
    Entry<void>("SetAmbientProbe", &probe);
    SphericalHarmonicsL2 read{};
    Entry<void>("GetAmbientProbe", &read);
    EXPECT_EQ(read.sh[0], 0.25f);

    // A marker in the derived values shows whether anything was recomputed.
    renderSettings->indirectSpecularColor = ColorRGBAf(9.0f, 9.0f, 9.0f, 9.0f);
    SphericalHarmonicsL2 near = probe;
    // The probe's last coefficient is 0 from the value initialisation, so this one differs from
    // the stored probe by half the tolerance, in one place.
    near.sh[26] += RenderSettings::AmbientProbeEpsilon * 0.5f;
    Entry<void>("SetAmbientProbe", &near);
    EXPECT_EQ(renderSettings->indirectSpecularColor.r, 9.0f);
    // An exact 0 shows that the setter left before storing, not merely before recomputing.
    EXPECT_EQ(renderSettings->ambientProbe.sh[26], 0.0f) << "the stored probe is kept";

    SphericalHarmonicsL2 far = probe;
    // The difference again sits in the last coefficient alone, so a comparison that stopped before
    // index 26 would take this probe for equal and leave the marker at 9.
    far.sh[26] += 0.5f;
    Entry<void>("SetAmbientProbe", &far);
    EXPECT_NE(renderSettings->indirectSpecularColor.r, 9.0f);
    EXPECT_EQ(renderSettings->ambientProbe.sh[26], 0.5f);
}

TEST_F(RenderSettingsBindingsTest, ResetRestoresTheDefaultsAndAppliesThemAsAfterALoad)
{
    // Mode, start and the enabled flag are moved off the defaults that are expected after the
    // reset, so those checks cannot pass on values that never changed.
    Entry<void>("SetFogMode", RenderSettings::FogLinear);
    Entry<void>("SetLinearFogStart", 5.0f);
    Entry<void>("SetFogEnabled", int32_t(1));
    Entry<void>("SetHaloStrength", 0.9f);
    // An assertion, because the last check means something only if the device held another fog
    // start before the reset.
    ASSERT_EQ(DeviceFogStart(), 5.0f) << "the fog setters apply the fog";

    Entry<void>("Reset");
    EXPECT_FALSE(Entry<bool>("GetFogEnabled"));
    EXPECT_EQ(Entry<int32_t>("GetFogMode"), RenderSettings::FogDensityMode3);
    EXPECT_EQ(Entry<float>("GetLinearFogStart"), 0.0f);
    EXPECT_EQ(Entry<float>("GetHaloStrength"), RenderSettings::DefaultHaloStrength);
    // The stored start is 0 after the reset, yet the device holds FogOffStart, because the default
    // fog is disabled.
    EXPECT_EQ(DeviceFogStart(), RenderSettings::FogOffStart) << "the defaults reached the device";
}

TEST_F(RenderSettingsBindingsTest, ColoursGoToTheirOwnFieldsBothWays)
{
    // The script side counts the ambient colours as primary, secondary and tertiary where the
    // settings name sky, equator and ground. The member pointer ties each pair of calls to its
    // field.
    const struct {
        const char* setter;
        const char* getter;
        ColorRGBAf RenderSettings::*field;
    } colours[] = {
        {"SetFogColor", "GetFogColor", &RenderSettings::fogColor},
        {"SetAmbientPrimaryColor", "GetAmbientPrimaryColor", &RenderSettings::ambientSkyColor},
        {"SetAmbientSecondaryColor", "GetAmbientSecondaryColor", &RenderSettings::ambientEquatorColor},
        {"SetAmbientTertiaryColor", "GetAmbientTertiaryColor", &RenderSettings::ambientGroundColor},
    };
    // Red runs through about 0.1, 0.3, 0.5 and 0.7, so a colour left over from an earlier row does
    // not match.
    float value = 0.1f;
    for (const auto& c : colours) {
        const ColorRGBAf given(value, value + 0.01f, value + 0.02f, 1.0f);
        Entry<void>(c.setter, &given);
        // Looking at the field itself catches a setter and getter that agree with each other but
        // use the wrong field.
        EXPECT_EQ((renderSettings->*c.field).r, given.r) << c.setter;
        ColorRGBAf read{};
        Entry<void>(c.getter, &read);
        EXPECT_EQ(read.g, given.g) << c.getter;
        value += 0.2f;
    }
}

// The settings are missing between scenes: nothing may read or write through the empty slot.
TEST_F(RenderSettingsBindingsTest, WithSlot25EmptyGettersAnswerTheDefaultsAndSettersDoNothing)
{
    // Stored while the slot is still filled, and different from the 0.75 given later, so the end
    // of the test can tell whether the object was touched.
    Entry<void>("SetFogDensity", 0.5f);
    // This empties the slot without destroying the object, which the test puts back at the end.
    SetGlobalManager(RenderSettings::Slot, nullptr);
    const struct {
        const char* getter;
        float fresh;
    } floats[] = {
        {"GetFogDensity", RenderSettings::DefaultFogDensity},
        {"GetLinearFogStart", 0.0f},
        {"GetLinearFogEnd", RenderSettings::DefaultLinearFogEnd},
        {"GetAmbientIntensity", RenderSettings::Unit},
        {"GetHaloStrength", RenderSettings::DefaultHaloStrength},
        {"GetFlareStrength", RenderSettings::DefaultFlareStrength},
        {"GetFlareFadeSpeed", RenderSettings::DefaultFlareFadeSpeed},
        {"GetReflectionIntensity", RenderSettings::Unit},
    };
    for (const auto& c : floats)
        EXPECT_EQ(Entry<float>(c.getter), c.fresh) << c.getter;
    const struct {
        const char* getter;
        int32_t fresh;
    } integers[] = {
        {"GetFogMode", RenderSettings::FogDensityMode3},
        {"GetAmbientMode", RenderSettings::AmbientSkybox},
        {"GetReflectionPassCount", RenderSettings::MinimumReflectionBounces},
        {"GetDefaultReflectionMode", RenderSettings::ReflectionFromSkybox},
        {"GetDefaultReflectionSize", RenderSettings::DefaultReflectionResolution},
    };
    for (const auto& c : integers)
        EXPECT_EQ(Entry<int32_t>(c.getter), c.fresh) << c.getter;
    EXPECT_FALSE(Entry<bool>("GetFogEnabled"));
    ColorRGBAf colour{};
    Entry<void>("GetAmbientPrimaryColor", &colour);
    EXPECT_EQ(colour.r, RenderSettings::DefaultAmbientSkyColor.r);
    SphericalHarmonicsL2 probe{};
    // Filled with 3 beforehand, so reading 0 proves that the getter wrote the caller's probe and
    // did not just return.
    probe.sh[4] = 3.0f;
    Entry<void>("GetAmbientProbe", &probe);
    EXPECT_EQ(probe.sh[4], 0.0f);
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSkybox"), nullptr);
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetCustomReflection"), nullptr);
    // Values have defaults to answer with, but there is no settings object to hand out, so this
    // one is null.
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSettingsObject"), nullptr);
    Light* light = MakeLight(LightType::Directional);
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSun"), WrapperOf(light)) << "fresh settings name no sun";

    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    Entry<void>("SetFogDensity", 0.75f);
    Entry<void>("SetFogEnabled", int32_t(1));
    Entry<void>("SetFogColor", &red);
    Entry<void>("SetAmbientProbe", &probe);
    Entry<void>("SetReflectionPassCount", int32_t(3));
    Entry<void>("SetSun", WrapperOf(light));
    Entry<void>("SetSkybox", ScriptObjectPtr(nullptr));
    Entry<void>("Reset");
    EXPECT_EQ(Raised(), "");
    // A setter that had written into the fallback values would show here as 0.75.
    EXPECT_EQ(Entry<float>("GetFogDensity"), RenderSettings::DefaultFogDensity);

    SetGlobalManager(RenderSettings::Slot, renderSettings);
    EXPECT_EQ(renderSettings->fogDensity, 0.5f) << "the settings out of the slot were not touched";
    EXPECT_EQ(renderSettings->fogEnabled, 0);
    EXPECT_EQ(renderSettings->sun.instanceId, 0);
    EXPECT_EQ(Entry<ScriptObjectPtr>("GetSettingsObject"), WrapperOf(renderSettings));
}

}  // namespace
