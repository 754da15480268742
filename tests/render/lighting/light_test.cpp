// The light component: its block and copy-on-write, validation, the halo and flare slots that
// follow it, the setters' clamps, a light without a block, and the render settings' walks
// (the stored form: tests/serialize/transfers/light_transfer_test.cpp).

#include "render/lighting/light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "math/color_space.h"
#include "render/flare_list.h"
#include "render/halo_list.h"
#include "tests/render/lighting/light_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// NaN compares false with every number, so whether a clamp lets it through depends on how its
// comparisons are written. The setter test below pins that down.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

using LightComponentTest = LightTest;

TEST_F(LightComponentTest, ConstructionAndResetGiveTheDefaults)
{
    EXPECT_EQ(Light::typeRecord.size, static_cast<int32_t>(sizeof(Light)));
    EXPECT_EQ(Light::typeRecord.persistentId, 108);
    Light* light = Produce<Light>();
    ASSERT_NE(light->GetSharedData(), nullptr);
    // The two empty marks differ. A flare handle is an index into the flare list, where 0 is a
    // real slot, so -1 means none; a halo handle of 0 means none.
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_FALSE(light->IsLinked());
    EXPECT_EQ(light->GetSharedData()->Label(), light->GetMemoryLabel());
    // Changed first, so that the check after Reset shows the value being restored and not simply
    // never touched.
    light->auxiliaryScale = 3.0f;
    light->Reset();
    const LightSharedData& data = *light->GetSharedData();
    EXPECT_EQ(light->auxiliaryScale, 1.0f);
    EXPECT_TRUE(data.Is(LightType::Point));
    EXPECT_EQ(data.bakeMode, 4);
    EXPECT_EQ(data.bakeResultIndex, -1);
    EXPECT_EQ(data.cullingMask.bits, 0xFFFFFFFFu);
    EXPECT_EQ(data.shadows.resolution, -1);
    EXPECT_EQ(data.range, data.cookieSize);
    // The secant belongs to half the spot angle: 1 / cos(15 degrees) is about 1.0353.
    EXPECT_NEAR(data.spotSecant, 1.0f / std::cos(15.0f * 3.14159265f / 180.0f), 1e-5f);
}

// Checks the copy-on-write rule of the shared block: a setter writes in place while the light is
// the only holder, and otherwise moves the light to a copy and leaves the old block to those who
// still hold it.
TEST_F(LightComponentTest, AHeldBlockKeepsItsValuesAndTheLastReleaseFreesIt)
{
    Light* light = MakeLight(LightType::Point);
    LightSharedData* held = light->GetSharedData();
    held->Retain();  // as a render job's record does
    light->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    ASSERT_NE(light->GetSharedData(), held);
    EXPECT_EQ(held->color.r, 1.0f);
    EXPECT_EQ(light->GetSharedData()->color.r, 0.25f);
    // The light gave up its own reference when it moved to the copy, so the one left is the
    // reference taken by Retain above. Releasing that one frees the block.
    EXPECT_EQ(held->RefCount(), 1);
    EXPECT_EQ(held->Label(), light->GetMemoryLabel());
    // The job releases it on its own thread, after the light moved on.
    std::thread job([held] { held->Release(); });
    // The join comes before anything else is checked, so the block's last release has finished by
    // then.
    job.join();

    // A block held once is written in place.
    LightSharedData* own = light->GetSharedData();
    light->SetIntensity(2.0f);
    EXPECT_EQ(light->GetSharedData(), own);
}

TEST_F(LightComponentTest, SettingTheCurrentCookieOrBakedIndexCopiesNothing)
{
    Light* light = MakeLight(LightType::Spot);
    TestCookie* cookie = MakeCookie(32, 32);
    light->SetCookie(cookie);
    EXPECT_EQ(light->GetSharedData()->hasCookie, 1);
    light->SetBakeResultIndex(3);
    LightSharedData* held = light->GetSharedData();
    // The extra reference turns any write into a copy, so an unchanged block pointer proves that
    // the two repeated setters wrote nothing.
    held->Retain();
    light->SetCookie(cookie);
    light->SetBakeResultIndex(3);
    EXPECT_EQ(light->GetSharedData(), held);
    // A value that really differs does make a copy: the light holds 4 from here on and the held
    // block keeps 3.
    light->SetBakeResultIndex(4);
    EXPECT_NE(light->GetSharedData(), held);
    EXPECT_EQ(held->bakeResultIndex, 3);
    // Gives back the reference taken above. The light has moved on, so nobody else would free this
    // block.
    held->Release();
}

TEST_F(LightComponentTest, ValidateDropsCookiesOfTheWrongKindAndMendsTheBakeMode)
{
    Light* spot = MakeLight(LightType::Spot);
    ReportCapture reports;
    // The id is written straight into the block, past SetCookie, so that Validate is what meets
    // the bad cookie. At 64 by 32 it is not square, which is dropped with one report naming the
    // light.
    spot->GetSharedData()->cookie.instanceId = MakeCookie(64, 32)->GetInstanceId();
    spot->Validate();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].context, spot->GetInstanceId());
    EXPECT_EQ(spot->GetSharedData()->cookie.instanceId, 0);

    reports.Clear();
    // A cube on a spot light is dropped as well, but without a report, unlike the cookie that is
    // not square.
    spot->GetSharedData()->cookie.instanceId = MakeCookie(64, 64, TextureDimension::Cube)->GetInstanceId();
    spot->GetSharedData()->bakeMode = 3;
    spot->Validate();
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(spot->GetSharedData()->cookie.instanceId, 0);
    EXPECT_EQ(spot->GetSharedData()->bakeMode, 4);

    // A point light takes only a cube.
    Light* point = MakeLight(LightType::Point);
    TestCookie* cube = MakeCookie(16, 16, TextureDimension::Cube);
    point->SetCookie(cube);
    EXPECT_EQ(point->GetSharedData()->cookie.instanceId, cube->GetInstanceId());
    // A flat cookie on a point light does not leave the earlier cube in place: the light ends up
    // with no cookie, and hasCookie follows the reference.
    point->SetCookie(MakeCookie(16, 16));
    EXPECT_EQ(point->GetSharedData()->cookie.instanceId, 0);
    EXPECT_EQ(point->GetSharedData()->hasCookie, 0);
}

TEST_F(LightComponentTest, NaNFromASetterTakesTheLowerBound)
{
    Light* light = MakeLight(LightType::Spot);
    light->SetIntensity(NaN);
    light->SetSpotAngle(NaN);
    light->SetCookieSize(NaN);
    light->SetRange(NaN);
    // Taken after the last setter, since a setter may move the light to another block and leave an
    // earlier reference behind.
    const LightSharedData& data = *light->GetSharedData();
    EXPECT_EQ(data.intensity, 0.0f);
    // The spot angle's lower bound is 1, while the other three values go down to 0.
    EXPECT_EQ(data.spotAngle, 1.0f);
    EXPECT_EQ(data.cookieSize, 0.0f);
    EXPECT_EQ(data.range, 0.0f);
    // The final colour is derived from the intensity, so a NaN let through there would have spread
    // into it.
    EXPECT_FALSE(std::isnan(data.finalColor.r));
    light->SetIntensity(100.0f);
    EXPECT_EQ(light->GetSharedData()->intensity, LightConstants::MaximumIntensity);
    light->SetSpotAngle(500.0f);
    EXPECT_EQ(light->GetSharedData()->spotAngle, LightConstants::MaximumSpotAngle);
}

TEST_F(LightComponentTest, ADimAreaLightHasRangeZeroNotNaN)
{
    Light* light = MakeLight(LightType::Area);
    light->SetIntensity(1.0f);  // below the attenuation constant
    EXPECT_EQ(light->GetSharedData()->areaRange, 0.0f);
    EXPECT_EQ(light->GetEffectiveRange(), 0.0f);
    // Even the greatest intensity that the setter allows gives range 0, so the test calls
    // ComputeAreaRange directly to see one above 0.
    light->SetIntensity(LightConstants::MaximumIntensity);
    EXPECT_EQ(light->GetSharedData()->areaRange, 0.0f);
    // The expected 2 fits the square root of 5 - 1, and the 3 half of the longer side 6. For an
    // intensity below the constant the same root would be taken of a negative number, which is
    // where the NaN would come from.
    EXPECT_NEAR(ComputeAreaRange(LightConstants::AttenuationK * 5.0f, Vector2f(2.0f, 6.0f)), 2.0f * 3.0f, 1e-5f);
}

// ---- Halo and flare slots ----------------------------------------------------------------

TEST_F(LightComponentTest, TheHaloFollowsColourSizeAndLayer)
{
    settings->SetHaloStrength(0.5f);
    Light* light = MakeLight(LightType::Area, Vector3f(1, 2, 3));
    light->GetEntity()->SetLayer(5);
    // The size and range go into the block directly, without a setter. UnshareData gives a block
    // that is the light's own to write, and the halo made further down by SetDrawHalo picks the
    // values up.
    light->UnshareData()->areaSize = Vector2f(2.0f, 6.0f);
    light->UnshareData()->range = 10.0f;
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetIntensity(0.8f);
    light->SetDrawHalo(true);
    ASSERT_NE(light->GetHaloHandle(), 0);
    const Halo* halo = HaloList::Get()->Find(light->GetHaloHandle());
    ASSERT_NE(halo, nullptr);
    // For an area light the longer side counts: strength 0.5 times 6 gives 3.
    EXPECT_FLOAT_EQ(halo->size, 3.0f);
    // Intensity and strength scale all four channels, alpha included. The strength is converted to
    // gamma for the colour but is used as it stands for the size.
    const float scale = 0.8f * LinearToGamma(0.5f);
    EXPECT_EQ(halo->color.r, FloatToIntRounded(0.5f * scale));
    EXPECT_EQ(halo->color.g, FloatToIntRounded(0.25f * scale));
    EXPECT_EQ(halo->color.b, FloatToIntRounded(1.0f * scale));
    EXPECT_EQ(halo->color.a, FloatToIntRounded(1.0f * scale));
    EXPECT_EQ(halo->layerBit, 1u << 5);
    EXPECT_EQ(halo->position, Vector3f(1, 2, 3));

    // A point light's halo is sized by its range; the settings' strength reaches every light.
    light->SetType(static_cast<int32_t>(LightType::Point));
    settings->SetHaloStrength(0.25f);
    // The handle stays valid through the change of type and strength, and the size is now 0.25 *
    // 10 = 2.5.
    EXPECT_FLOAT_EQ(HaloList::Get()->Find(light->GetHaloHandle())->size, 2.5f);
    light->SetDrawHalo(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(HaloList::Get()->Size(), 0u);
}

TEST_F(LightComponentTest, OnlyAnEnabledLightOnAnActiveEntityHoldsSlots)
{
    TestCookie* flareAsset = MakeCookie(8, 8);  // any object stands for a flare asset here
    for (const bool disableLight : {true, false}) {
        SCOPED_TRACE(disableLight ? "disabled light" : "inactive entity");
        // The flag picks which of the two conditions fails. When true, the entity is active and
        // the light gets disabled; when false, the light is enabled but its entity is inactive.
        Light* light = MakeLight(LightType::Point, {}, /*active=*/disableLight);
        if (disableLight)
            light->SetEnabled(false);
        light->SetDrawHalo(true);
        light->SetFlare(flareAsset);
        // Even a direct call must not take a flare slot for a light that is out of use.
        light->UpdateFlare();
        EXPECT_EQ(light->GetHaloHandle(), 0);
        EXPECT_EQ(light->GetFlareHandle(), -1);
        EXPECT_FALSE(light->IsLinked());
        if (disableLight)
            light->SetEnabled(true);
        else
            light->GetEntity()->SetActive(true);
        // The halo and flare asked for earlier were remembered, so both slots are taken as soon as
        // the light comes into use, without calling the setters again.
        EXPECT_NE(light->GetHaloHandle(), 0);
        ASSERT_NE(light->GetFlareHandle(), -1);
        EXPECT_TRUE(light->IsLinked());
        light->SetEnabled(false);
        EXPECT_EQ(light->GetHaloHandle(), 0);
        EXPECT_EQ(light->GetFlareHandle(), -1);
        EXPECT_FALSE(light->IsLinked());
    }
}

TEST_F(LightComponentTest, TheFlareCarriesTheAxisOrThePosition)
{
    settings->SetFlareStrength(0.75f);
    settings->SetFlareFadeSpeed(4.0f);
    TestCookie* flareAsset = MakeCookie(8, 8);
    // Turned so that its forward axis is +x.
    const Quaternionf turn(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    // The quaternion is 90 degrees about y, with sin(45) and cos(45) as its parts, which takes +z
    // to +x. The position (5, 5, 5) is there to show that a directional flare does not use it.
    Light* sun = MakeLight(LightType::Directional, Vector3f(5, 5, 5), true, turn);
    sun->GetEntity()->SetLayer(3);
    sun->SetIntensity(2.0f);
    sun->SetFlare(flareAsset);
    ASSERT_NE(sun->GetFlareHandle(), -1);
    const FlareItem& item = (*FlareList::Get())[static_cast<uint32_t>(sun->GetFlareHandle())];
    EXPECT_EQ(item.directional, 1);
    EXPECT_NEAR(item.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(item.position.z, 0.0f, 1e-5f);
    EXPECT_EQ(item.ignoreLayers, 6u);
    EXPECT_EQ(item.layerBit, 1u << 3);
    EXPECT_EQ(item.flare, flareAsset->GetInstanceId());
    // The brightness is the settings' strength alone. The light's intensity of 2 goes into the
    // colour instead, which may therefore rise above 1.
    EXPECT_EQ(item.brightness, 0.75f);
    EXPECT_EQ(item.fadeSpeed, 4.0f);
    EXPECT_EQ(item.color.r, 2.0f);
    EXPECT_EQ(item.inUse, 1);

    Light* point = MakeLight(LightType::Point, Vector3f(1, 2, 3));
    point->SetFlare(flareAsset);
    const FlareItem& pointItem = (*FlareList::Get())[static_cast<uint32_t>(point->GetFlareHandle())];
    EXPECT_EQ(pointItem.directional, 0);
    EXPECT_EQ(pointItem.position, Vector3f(1, 2, 3));

    // No flare: the slot is freed and the next light takes it again.
    const int32_t slot = sun->GetFlareHandle();
    sun->SetFlare(nullptr);
    EXPECT_EQ(sun->GetFlareHandle(), -1);
    EXPECT_EQ((*FlareList::Get())[static_cast<uint32_t>(slot)].inUse, 0);
    // The point light still holds its own slot, so getting the same index back shows that a freed
    // slot is used again before the list grows.
    EXPECT_EQ(FlareList::AddItem(FlareList::Get()), slot);
}

TEST_F(LightComponentTest, TheTransformMessageIgnoresALightNotAdded)
{
    Light* light = MakeLight(LightType::Point, Vector3f(1, 2, 3), /*active=*/false);
    // A copy and not a reference, as the block is compared with it after the message. The
    // comparison is byte for byte, so even a rewrite with slightly different values would show.
    const Matrix4x4f before = light->GetSharedData()->lightToWorld;
    light->GetEntity()->GetTransform()->SetPosition(Vector3f(7, 8, 9));
    light->OnTransformChanged();
    EXPECT_EQ(std::memcmp(&before, &light->GetSharedData()->lightToWorld, sizeof(Matrix4x4f)), 0);

    light->GetEntity()->SetActive(true);
    // Joining the scene reads the transform afresh, so the move that was ignored while the entity
    // was inactive is not lost.
    EXPECT_EQ(light->GetSharedData()->GetPosition(), Vector3f(7, 8, 9));
    light->GetEntity()->GetTransform()->SetPosition(Vector3f(1, 1, 1));
    light->OnTransformChanged();
    EXPECT_EQ(light->GetSharedData()->GetPosition(), Vector3f(1, 1, 1));
    // The shader record has its own copy of the position, which has to be brought up to date
    // together with the matrix.
    EXPECT_EQ(light->GetSharedData()->shaderRecord.position.x, 1.0f);
}

// A light whose block was refused: nothing crashes and it never joins the list.
TEST_F(LightComponentTest, ALightWithoutABlockDoesNothing)
{
    // The light starts on an inactive entity so that it is not in the list when its block is taken
    // away. Setting the pointer to null after the release puts it in the state of a light that
    // never got a block.
    Light* light = MakeLight(LightType::Point, {}, /*active=*/false);
    light->GetSharedData()->Release();
    light->sharedData = nullptr;
    light->SetFlare(MakeCookie(4, 4));
    // Activation is the moment when a light would join the list and take its slots, so it runs
    // with the block already gone and a flare already asked for.
    light->GetEntity()->SetActive(true);
    light->SetColor(ColorRGBAf(1, 0, 0, 1));
    light->SetIntensity(2.0f);
    light->SetDrawHalo(true);
    light->SetCookie(MakeCookie(4, 4));
    light->SetBakeResultIndex(2);
    light->Reset();
    light->Validate();
    light->OnLoaded(LoadMode::AfterRead);
    light->OnTransformChanged();
    EXPECT_FALSE(light->IsLinked());
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_EQ(light->GetEffectiveRange(), 0.0f);
}

}  // namespace
