// Per-object light assignment over sorted pairs: the main light, the per-pixel limit, the four
// vertex lights, the spherical-harmonics remainder, the fades around the limits, the flags,
// and the colour that reaches an object's bounds.

#include "render/lighting/object_light_assignment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/lighting/light_test_support.h"

namespace {

float ShEnergy(const SphericalHarmonicsL2& sh)
{
    float sum = 0.0f;
    for (const float c : sh.sh)
        sum += std::fabs(c);
    return sum;
}

class ObjectLightAssignmentTest : public LightTest {
protected:
    // Records of the lights in order (directional ones with InitDirectional); the first is the
    // main light when mainFirst is set.
    void MakeRecords(const std::vector<Light*>& lights, bool mainFirst = false)
    {
        records.Clear();
        const CameraCullingState state;
        const CameraLightParams params = CameraLightParams::FromCullingState(state);
        for (Light* light : lights) {
            ActiveLight* record = records.Push();
            if (light->GetSharedData()->Is(LightType::Directional)) {
                ActiveLight::InitDirectional(*record, *light);
            } else {
                const Vector3f p = light->GetSharedData()->GetPosition();
                const Rectf rects[2] = {Rectf(0, 0, 1, 1), Rectf()};
                InitLocalLight(params, state, *light, Vector4f(p.x, p.y, p.z, light->GetEffectiveRange()), rects,
                               false, true, 1.0f, *record);
            }
        }
        records.hasMainLight = mainFirst ? 1 : 0;
    }

    // Pairs in record order with importances falling by step.
    static std::vector<SortedLight> Pairs(int32_t count, float step = 1.0f)
    {
        std::vector<SortedLight> pairs;
        for (int32_t i = 0; i < count; ++i)
            pairs.push_back({i, 100.0f - step * float(i)});
        return pairs;
    }

    ObjectLightData& Assign(const std::vector<SortedLight>& pairs, uint32_t flags, int32_t maxPixel,
                            bool dropOuter = false)
    {
        ObjectLightSettings settings;
        settings.flags = flags;
        settings.maxPixelLights = maxPixel;
        settings.ambientSH.Clear();
        const int64_t offset = AssignObjectLights(buffer, pairs.data(), int32_t(pairs.size()), records, target, dropOuter,
                                                  settings);
        EXPECT_GE(offset, 0);
        return buffer.RecordAt(uint32_t(offset));
    }

    std::vector<Light*> Points(int32_t count, LightRenderMode mode = LightRenderMode::Automatic)
    {
        std::vector<Light*> lights;
        for (int32_t i = 0; i < count; ++i) {
            lights.push_back(MakeLight(LightType::Point, Vector3f(float(i), 0, 2)));
            lights.back()->UnshareData()->renderMode = static_cast<int32_t>(mode);
        }
        return lights;
    }

    const ActiveLight* At(int32_t index) const { return &records[uint32_t(index)]; }

    ActiveLightList records;
    ObjectLightBuffer buffer{LabelTempThread};
    ObjectLightTarget target{0, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), false};
};

TEST_F(ObjectLightAssignmentTest, WithoutPixelLightsOnlyAlwaysPixelStaysPerPixel)
{
    std::vector<Light*> lights = Points(3);
    lights[1]->UnshareData()->renderMode = static_cast<int32_t>(LightRenderMode::AlwaysPixel);
    MakeRecords(lights);
    const ObjectLightData& data = Assign(Pairs(3), 0, 0);
    ASSERT_EQ(data.pixelLightCount, 1);
    EXPECT_EQ(data.Lights()[0], At(1));
    ASSERT_EQ(data.vertexLightCount, 2);
    EXPECT_EQ(data.Lights()[1], At(0));
    EXPECT_EQ(data.Lights()[2], At(2));
    EXPECT_EQ(data.mainLight, nullptr);
}

TEST_F(ObjectLightAssignmentTest, SevenPointLightsWithTwoPixelLights)
{
    MakeRecords(Points(7));
    const ObjectLightData& data = Assign(Pairs(7), 0, 2);
    EXPECT_EQ(data.pixelLightCount, 2);
    EXPECT_EQ(data.vertexLightCount, 4);
    EXPECT_EQ(data.pixelFade, 1.0f);  // importances a whole step apart: no fade
    EXPECT_EQ(data.Lights()[0], At(0));
    EXPECT_EQ(data.Lights()[5], At(5));
    EXPECT_GT(ShEnergy(data.objectSH), 0.0f);  // the seventh
    EXPECT_EQ(buffer.Size(), uint32_t(ObjectLightData::LightsOffset + 6 * sizeof(void*)));
}

TEST_F(ObjectLightAssignmentTest, DirectionalLightsAreMainOrPixelOrHarmonics)
{
    Light* sun = MakeLight(LightType::Directional);
    Light* second = MakeLight(LightType::Directional);
    Light* withCookie = MakeLight(LightType::Directional);
    withCookie->SetCookie(MakeCookie(8, 8));
    MakeRecords({withCookie, sun, second});
    // The first record has a cookie: never the main light, even with hasMainLight.
    records.hasMainLight = 1;
    const ObjectLightData& data = Assign(Pairs(3), 0, 0);
    EXPECT_EQ(data.mainLight, At(1));
    EXPECT_EQ(data.vertexLightCount, 0);
    EXPECT_EQ(data.pixelLightCount, 0);
    EXPECT_GT(ShEnergy(data.objectSH), 0.0f);

    // With a pixel light allowed, the cookie light is drawn per pixel.
    buffer.Clear();
    const ObjectLightData& again = Assign(Pairs(3), 0, 1);
    ASSERT_EQ(again.pixelLightCount, 1);
    EXPECT_EQ(again.Lights()[0], At(0));
}

TEST_F(ObjectLightAssignmentTest, CloseImportancesFadeTheLastPixelLightIntoTheVertexLights)
{
    MakeRecords(Points(7));
    // Around the limit (position 1 of a maximum of 2) the importances lie within the gap.
    std::vector<SortedLight> pairs = {{0, 10.0f}, {1, 9.95f}, {2, 9.9f}, {3, 5.0f}, {4, 4.0f}, {5, 3.0f}, {6, 2.0f}};
    const ObjectLightData& data = Assign(pairs, 0, 2);
    EXPECT_GT(data.pixelFade, 0.0f);
    EXPECT_LT(data.pixelFade, 1.0f);
    EXPECT_EQ(data.pixelLightCount, 2);
    ASSERT_EQ(data.vertexLightCount, 4);  // the fifth was dropped
    EXPECT_EQ(data.Lights()[2], data.Lights()[1]);  // the last pixel light again, first per vertex
    EXPECT_EQ(data.Lights()[3], At(2));
    EXPECT_EQ(data.Lights()[5], At(4));
}

TEST_F(ObjectLightAssignmentTest, FlagsChangeWhatIsAssigned)
{
    std::vector<Light*> lights = Points(6);
    MakeRecords(lights);
    // Lightmapped: what would go per vertex or into the harmonics is dropped.
    const ObjectLightData& lightmapped = Assign(Pairs(6), ObjectLightFlags::Lightmapped, 1);
    EXPECT_EQ(lightmapped.pixelLightCount, 1);
    EXPECT_EQ(lightmapped.vertexLightCount, 0);
    EXPECT_EQ(ShEnergy(lightmapped.objectSH), 0.0f);

    // A vertex-lit list: at most eight, no main light, no harmonics.
    buffer.Clear();
    std::vector<Light*> many = Points(10);
    many.insert(many.begin(), MakeLight(LightType::Directional));
    MakeRecords(many, true);
    const ObjectLightData& list = Assign(Pairs(11), ObjectLightFlags::VertexLitList, 4);
    EXPECT_EQ(list.vertexLightCount, 8);
    EXPECT_EQ(list.pixelLightCount, 0);
    EXPECT_EQ(list.mainLight, nullptr);
    EXPECT_EQ(ShEnergy(list.objectSH), 0.0f);
    EXPECT_EQ(list.Lights()[0], At(0));

    // Ambient only: the main light but nothing else.
    buffer.Clear();
    const ObjectLightData& ambient = Assign(Pairs(11), ObjectLightFlags::AmbientOnly, 4);
    EXPECT_EQ(ambient.mainLight, At(0));
    EXPECT_EQ(ambient.pixelLightCount + ambient.vertexLightCount, 0);
}

TEST_F(ObjectLightAssignmentTest, OffScreenRecordsAreDroppedWhenAsked)
{
    MakeRecords(Points(3));
    records[1].offScreen = 1;
    const ObjectLightData& data = Assign(Pairs(3), 0, 4, /*dropOuter=*/true);
    ASSERT_EQ(data.pixelLightCount, 2);
    EXPECT_EQ(data.Lights()[0], At(0));
    EXPECT_EQ(data.Lights()[1], At(2));
    buffer.Clear();
    EXPECT_EQ(Assign(Pairs(3), 0, 4, false).pixelLightCount, 3);

    // A long list is filtered the same way (beyond what is kept on the stack): every other
    // record is off screen, and the pixel lights are the first on-screen ones.
    MakeRecords(Points(40));
    for (uint32_t i = 0; i < 40; i += 2)
        records[i].offScreen = 1;
    buffer.Clear();
    const ObjectLightData& many = Assign(Pairs(40), 0, 3, /*dropOuter=*/true);
    ASSERT_EQ(many.pixelLightCount, 3);
    EXPECT_EQ(many.Lights()[0], At(1));
    EXPECT_EQ(many.Lights()[2], At(5));
    ASSERT_EQ(many.vertexLightCount, 4);
    EXPECT_EQ(many.Lights()[3 + 3], At(13));
}

TEST_F(ObjectLightAssignmentTest, TheColourAtLargeBoundsIsScaledDown)
{
    Light* point = MakeLight(LightType::Point, Vector3f(0, 0, 0));
    point->SetRange(1.0f);
    const LightSharedData& data = *point->GetSharedData();
    const AABB small(Vector3f(3, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
    const float K = LightConstants::AttenuationK;
    EXPECT_NEAR(LightColorAtBounds(data, small).x, data.finalColor.r / (9.0f * K + 1.0f), 1e-6f);
    // Extents longer than the range: r2 / e2 on top (e2 = 12 > r2 = 1, and above d2 = 9).
    const AABB large(Vector3f(3, 0, 0), Vector3f(2, 2, 2));
    EXPECT_NEAR(LightColorAtBounds(data, large).x, data.finalColor.r / (12.0f * K + 1.0f) / 12.0f, 1e-7f);
    // A light at the bounds' centre adds only to the constant band.
    SphericalHarmonicsL2 sh;
    sh.Clear();
    AddLightToSH(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), data, sh, 1.0f);
    EXPECT_EQ(sh.Coefficient(0, 1), 0.0f);
}

}  // namespace
