// The forward light setup, read back from the recording device's built-in values: the type
// keywords, the light matrix and texture, the vertex lights of the base pass, the vertex-lit
// pass, the scissor and the attenuation curve.

#include "render/lighting/light_shader_setup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/lighting/object_light_assignment.h"
#include "tests/render/lighting/light_test_support.h"

namespace {

// Each test drives a setup function against the recording device and then reads the device's
// built-in values through Vector and BoundTexture. The lights come from the base fixture's
// MakeLight, and MakeRecords turns them into the culled form that the base pass and the vertex-lit
// pass take.
class LightShaderSetupTest : public LightTest {
protected:
    // The pointer goes straight into the device's storage, so a value kept across a second setup
    // call shows what that call wrote.
    const float* Vector(int32_t index) const { return device->GetBuiltinValues().vectors[index]; }
    int32_t BoundTexture() const { return device->GetBuiltinValues().textures[LightBuiltins::LightTexture].words[0]; }

    static TextureBindInfo Info(uint32_t id)
    {
        TextureBindInfo info;
        info.textureId = id;
        return info;
    }

    // Records of the lights, in order, on screen.
    void MakeRecords(const std::vector<Light*>& lights)
    {
        const CameraCullingState state;
        const CameraLightParams params = CameraLightParams::FromCullingState(state);
        for (Light* light : lights) {
            ActiveLight* record = records.Push();
            if (light->GetSharedData()->Is(LightType::Directional)) {
                ActiveLight::InitDirectional(*record, *light);
            } else {
                // The light's position and effective range make up the sphere that goes into the
                // record. Both rectangles cover the whole 0 to 1 area, so a local light is never
                // narrowed on screen here.
                const Vector3f p = light->GetSharedData()->GetPosition();
                const Rectf rects[2] = {Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1)};
                InitLocalLight(params, state, *light, Vector4f(p.x, p.y, p.z, light->GetEffectiveRange()), rects,
                               false, true, 1.0f, *record);
            }
        }
    }

    ActiveLightList records;
    // The two fallback textures have different ids, so the id read back by BoundTexture tells
    // which of them the setup picked.
    const TextureBindInfo spotTexture = Info(501);
    const TextureBindInfo attenuationTexture = Info(502);
};

TEST_F(LightShaderSetupTest, KeywordBitsByTypeAndCookie)
{
    struct Case {
        LightType type;
        TextureDimension cookie;  // None: no cookie
        uint32_t bits;
    };
    // The area light expects no type bit at all, so its row checks that the function clears the
    // type bits even when it has none to set.
    const Case cases[] = {
        {LightType::Spot, TextureDimension::None, LightKeywords::Spot},
        {LightType::Directional, TextureDimension::None, LightKeywords::Directional},
        {LightType::Directional, TextureDimension::Tex2D, LightKeywords::DirectionalCookie},
        {LightType::Point, TextureDimension::None, LightKeywords::Point},
        {LightType::Point, TextureDimension::Cube, LightKeywords::PointCookie},
        {LightType::Area, TextureDimension::None, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Light* light = MakeLight(c.type);
        if (c.cookie != TextureDimension::None)
            light->SetCookie(MakeCookie(16, 16, c.cookie));
        // Starting with all bits set makes both halves of the rule visible: stale type bits have
        // to go, and the bits outside TypeMask have to survive. For the spot row the result must
        // be exactly ~TypeMask with the Spot bit added.
        uint32_t keywords = 0xFFFFFFFFu;
        SetLightTypeKeywords(*light->GetSharedData(), keywords);
        EXPECT_EQ(keywords & LightKeywords::TypeMask, c.bits);
        EXPECT_EQ(keywords & ~LightKeywords::TypeMask, ~LightKeywords::TypeMask);
    }
}

TEST_F(LightShaderSetupTest, ADirectionalLightWithoutCookieLeavesTheMatrixAndTexture)
{
    Light* sun = MakeLight(LightType::Directional, Vector3f(3, 4, 5));
    Matrix4x4f& matrix = GetLightPassValues().lightMatrix;
    // 42 marks an entry of the shared light matrix. If the setup wrote a matrix for a directional
    // light without a cookie, the mark would be lost.
    matrix.Get(0, 3) = 42.0f;
    uint32_t keywords = 0;
    SetupForwardAddLight(*sun->GetSharedData(), 1.0f, keywords, TextureBindInfo(), spotTexture, attenuationTexture,
                         *device);
    EXPECT_EQ(matrix.Get(0, 3), 42.0f);
    EXPECT_EQ(BoundTexture(), 0);
    // The position is the direction towards the light.
    EXPECT_EQ(Vector(LightBuiltins::LightPosition)[2], -1.0f);
    // The fourth component tells the two kinds apart: 0 for a direction, 1 for a position, as the
    // point light test below expects.
    EXPECT_EQ(Vector(LightBuiltins::LightPosition)[3], 0.0f);

    // With a cookie of size 2: world to cookie coordinates, scaled by 0.5 and centred.
    TestCookie* cookie = MakeCookie(16, 16);
    // The id has to be stored before TextureBindInfo::Set fills the binding from the cookie,
    // because 77 is what BoundTexture must return afterwards.
    cookie->SetStoredId(77);
    sun->SetCookie(cookie);
    sun->SetCookieSize(2.0f);
    TextureBindInfo cookieInfo;
    TextureBindInfo::Set(cookieInfo, cookie, true);
    SetupForwardAddLight(*sun->GetSharedData(), 1.0f, keywords, cookieInfo, spotTexture, attenuationTexture, *device);
    EXPECT_EQ(BoundTexture(), 77);
    // World (3 + 1, 4 + 2, 5) is light-space (1, 2, 0): cookie (0.5 + 0.5, 0.5 + 1).
    const float* m = matrix.data;
    const Vector3f p(4.0f, 6.0f, 5.0f);
    // The matrix data lies column by column, so the first row is elements 0, 4, 8 and the
    // translation 12. For x this is 4 * 0.5 - 1.5 + 0.5 = 1, with the light at x = 3.
    EXPECT_NEAR(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], 1.0f, 1e-5f);
    EXPECT_NEAR(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13], 1.5f, 1e-5f);
    EXPECT_EQ(keywords & LightKeywords::TypeMask, LightKeywords::DirectionalCookie);
}

TEST_F(LightShaderSetupTest, APointLightWithoutCookieBindsTheAttenuationTexture)
{
    Light* point = MakeLight(LightType::Point, Vector3f(1, 2, 3));
    point->SetRange(4.0f);
    point->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    uint32_t keywords = 0;
    SetupForwardAddLight(*point->GetSharedData(), 0.5f, keywords, TextureBindInfo(), spotTexture, attenuationTexture,
                         *device);
    EXPECT_EQ(BoundTexture(), 502);
    // The scale passed to the setup multiplies the colour: green 0.5 times 0.5 gives 0.25.
    EXPECT_EQ(Vector(LightBuiltins::LightColor)[1], 0.25f);
    EXPECT_EQ(Vector(LightBuiltins::LightPosition)[0], 1.0f);
    EXPECT_EQ(Vector(LightBuiltins::LightPosition)[3], 1.0f);
    // The matrix scales by 1 / range around the light.
    const float* m = GetLightPassValues().lightMatrix.data;
    // The point x = 5 lies one full range of 4 away from the light at x = 1, so it must map to 5/4
    // - 1/4 = 1, the edge of the light.
    EXPECT_NEAR(m[0] * 5.0f + m[12], 1.0f, 1e-5f);

    Light* spot = MakeLight(LightType::Spot);
    // The device still has 502 bound from the point light, so reading 501 afterwards shows that
    // the spot light replaced it with its own fallback.
    SetupForwardAddLight(*spot->GetSharedData(), 1.0f, keywords, TextureBindInfo(), spotTexture, attenuationTexture,
                         *device);
    EXPECT_EQ(BoundTexture(), 501);
}

TEST_F(LightShaderSetupTest, VertexLightsOfTheBasePass)
{
    std::vector<Light*> lights;
    for (int32_t i = 0; i < 3; ++i) {
        lights.push_back(MakeLight(LightType::Point, Vector3f(float(i), 0, -5)));
        lights.back()->SetRange(2.0f);
    }
    // The records are all pushed before their addresses are taken below, so the pointers do not
    // depend on whether a later Push moves earlier records.
    MakeRecords(lights);
    ObjectLightBuffer buffer(LabelTempThread);
    // The data has a variable size: a fixed head up to LightsOffset, then one pointer per light.
    // It is taken from the buffer as raw bytes, which is why the test assigns each head field it
    // relies on.
    ObjectLightData& data = *reinterpret_cast<ObjectLightData*>(
        buffer.Append(static_cast<uint32_t>(ObjectLightData::LightsOffset + 3 * sizeof(void*))));
    data.mainLight = nullptr;
    data.pixelLightCount = 0;
    data.vertexLightCount = 3;
    data.vertexFade = 0.5f;
    data.mainLightScale = 1.0f;
    for (uint32_t i = 0; i < 3; ++i)
        data.Lights()[i] = &records[i];

    uint32_t keywords = 0;
    SetupForwardBaseLights(data, keywords, spotTexture, attenuationTexture, *device);
    // 0x80000 is 1 << 19, the bit that switches the vertex lights on.
    EXPECT_EQ(keywords & LightKeywords::VertexLights, 0x80000u);
    EXPECT_EQ(Vector(LightBuiltins::VertexLightPositionX)[2], 2.0f);
    // The stored factor is the attenuation constant divided by the squared range, here 2 * 2 = 4,
    // so it can be multiplied by a squared distance.
    EXPECT_EQ(Vector(LightBuiltins::VertexLightAttenuation)[0], LightConstants::AttenuationK / 4.0f);
    // Three lights leave the fourth lane unused. It gets attenuation 1 and colour 0, so the lane
    // adds no light whatever its position holds.
    EXPECT_EQ(Vector(LightBuiltins::VertexLightAttenuation)[3], 1.0f);
    EXPECT_EQ(Vector(LightBuiltins::LightColor0 + 3)[0], 0.0f);
    // Only the last of the three lights takes vertexFade, 1.0 * 0.5, while the one before it keeps
    // its full colour.
    EXPECT_EQ(Vector(LightBuiltins::LightColor0 + 2)[0], 0.5f);  // the last one fades
    EXPECT_EQ(Vector(LightBuiltins::LightColor0 + 1)[0], 1.0f);
    // No main light: position and colour zero.
    EXPECT_EQ(Vector(LightBuiltins::LightColor)[0], 0.0f);

    // None: bit 19 cleared, the values left.
    data.vertexLightCount = 0;
    // The keywords still carry the bit from the first call, so this checks that it is cleared, not
    // merely left unset.
    SetupForwardBaseLights(data, keywords, spotTexture, attenuationTexture, *device);
    EXPECT_EQ(keywords & LightKeywords::VertexLights, 0u);
    EXPECT_EQ(Vector(LightBuiltins::VertexLightPositionX)[2], 2.0f);
}

TEST_F(LightShaderSetupTest, TheVertexLitPass)
{
    std::vector<Light*> lights;
    Light* spot = MakeLight(LightType::Spot, Vector3f(0, 0, -3));
    spot->SetSpotAngle(60.0f);
    lights.push_back(spot);
    // With the spot in front this makes nine lights, one more than the pass takes. The count of 8
    // checked below means that the last point light is dropped.
    for (int32_t i = 0; i < 8; ++i)
        lights.push_back(MakeLight(LightType::Point, Vector3f(float(i), 1, -5)));
    MakeRecords(lights);
    uint32_t keywords = 0;
    SetupVertexLitLightsFromActive(9, records.lights.Data(), keywords, *device);
    EXPECT_EQ(GetLightPassValues().lightCount, 8.0f);
    EXPECT_EQ(keywords & LightKeywords::TypeMask, LightKeywords::Spot);
    // The first component holds the cosine of half the spot angle: 60 degrees gives cos(30) =
    // 0.866. The point light in the next slot has no cone and holds the marker there instead.
    const float* spotAttenuation = Vector(LightBuiltins::LightAttenuation0);
    EXPECT_NEAR(spotAttenuation[0], std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_EQ(Vector(LightBuiltins::LightAttenuation0 + 1)[0], LightConstants::Marker);
    EXPECT_EQ(Vector(LightBuiltins::LightColor0 + 1)[3], 1.0f);

    // A spot whose inner and outer cosines coincide: y is 1.
    LightShaderRecord entry = spot->GetSharedData()->shaderRecord;
    // The entry is a copy, so the light's own block stays as it was. The cosine of so small an
    // angle rounds to 1 in float, which leaves no difference between the inner and outer cosines
    // to divide by.
    entry.recordSpotAngle = 0.0001f;
    SetupVertexLitLights(1, &entry, keywords, *device);
    EXPECT_EQ(Vector(LightBuiltins::LightAttenuation0)[1], 1.0f);
    EXPECT_EQ(GetLightPassValues().lightCount, 1.0f);
    // Slot 1 held a point light after the previous call. A shorter list has to blank the slots
    // behind it, or old lights would go on shining.
    EXPECT_EQ(Vector(LightBuiltins::LightColor0 + 1)[0], 0.0f);

    // No lights: nothing set, no type bit.
    SetupVertexLitLights(0, nullptr, keywords, *device);
    // The spot bit was still set from the call before, so an empty list must clear it. A null
    // pointer is accepted together with a count of 0.
    EXPECT_EQ(keywords & LightKeywords::TypeMask, 0u);
}

TEST_F(LightShaderSetupTest, TheVertexLitPassFromComponentsTakesTheScaledAmbientColour)
{
    Light* first = MakeLight(LightType::Point, Vector3f(1, 2, 3));
    Light* second = MakeLight(LightType::Directional);
    first->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // The null sits in the middle so that the count shows the list being closed up: two lights
    // from three entries.
    const Light* lights[] = {first, nullptr, second};
    settings->ambientSkyColor = ColorRGBAf(0.5f, 0.2f, 1.0f, 0.8f);

    struct Case {
        int32_t space;
        float r, g, b;  // before halving
    };
    // The sky colour is converted in linear space only and halved in both. Red 0.5 becomes 0.25 in
    // gamma space, while 1.0 is the same in either space.
    const Case cases[] = {
        {ColorSpace::Gamma, 0.5f, 0.2f, 1.0f},
        {ColorSpace::Linear, GammaToLinear(0.5f), GammaToLinear(0.2f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        ColorSpace::SetActive(c.space);
        uint32_t keywords = 0;
        SetupVertexLitLightsFromComponents(lights, 3, keywords, *device);
        EXPECT_EQ(GetLightPassValues().lightCount, 2.0f);  // the null entry is skipped
        // Records go in unchanged: no fade, the alpha the record holds.
        const Vector4f& stored = first->GetSharedData()->shaderRecord.colorIntensity;
        // Compared with the light's own record and not with a literal, so the check holds whatever
        // the record makes of the colour in the active space.
        EXPECT_EQ(Vector(LightBuiltins::LightColor0)[0], stored.x);
        EXPECT_EQ(Vector(LightBuiltins::LightColor0)[3], stored.w);
        const float* ambient = Vector(LightBuiltins::AmbientLight);
        EXPECT_FLOAT_EQ(ambient[0], c.r * 0.5f);
        EXPECT_FLOAT_EQ(ambient[1], c.g * 0.5f);
        EXPECT_FLOAT_EQ(ambient[2], c.b * 0.5f);
        EXPECT_FLOAT_EQ(ambient[3], 0.4f);  // alpha is never converted
    }

    // Without render settings the device keeps the ambient it had.
    SetGlobalManager(RenderSettings::Slot, nullptr);
    // 7 is a mark that the ambient colour of the settings could not give, so finding it afterwards
    // shows that the vector was not written.
    device->GetBuiltinValues().vectors[LightBuiltins::AmbientLight][0] = 7.0f;
    uint32_t keywords = 0;
    SetupVertexLitLightsFromComponents(lights, 3, keywords, *device);
    EXPECT_EQ(Vector(LightBuiltins::AmbientLight)[0], 7.0f);
}

TEST_F(LightShaderSetupTest, TheAttenuationCurve)
{
    // Up to 0.79 the curve is the plain quotient. Somewhere above that it bends down, so that it
    // meets 0 at 1 instead of ending in a visible step.
    for (const float x : {0.0f, 0.25f, 0.5f, 0.79f})
        EXPECT_FLOAT_EQ(LightAttenuation(x), 1.0f / (1.0f + LightConstants::AttenuationK * x));
    for (const float x : {1.0001f, 2.0f, 100.0f})
        EXPECT_EQ(LightAttenuation(x), 0.0f);
    EXPECT_NEAR(LightAttenuation(1.0f), 0.0f, 1e-6f);
    EXPECT_GT(LightAttenuation(0.9f), 0.0f);
    const float d[4] = {1, 4, 9, 0};
    const float r[4] = {4, 4, 9, 1};
    float out[4];
    LightAttenuation4(d, r, out);
    // The four-lane form takes squared distances and squared ranges and has no fade at the end.
    // Lane 1 has the ratio 4 / 4 = 1, where LightAttenuation gives 0, yet here it gives 1 / (K +
    // 1). Lane 3 has distance 0 and gives 1.
    EXPECT_FLOAT_EQ(out[1], 1.0f / (LightConstants::AttenuationK + 1.0f));
    EXPECT_EQ(out[3], 1.0f);
}

TEST_F(LightShaderSetupTest, ScissorRectangles)
{
    const Rectf rects[2] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0.0f, 0.0f, 0.5f, 0.5f)};
    const RectInt viewport{10, 20, 200, 100};
    ApplyLightScissor(rects, false, viewport, false, LightScissorTarget{}, *device);
    ASSERT_FALSE(device->calls.empty());
    EXPECT_STREQ(device->calls.back().name, "SetScissorRect");
    // The rectangle is a fraction of the viewport, moved by its origin: x = 10 + 0.25 * 200 = 60,
    // y = 20 + 0.5 * 100 = 70, width 0.5 * 200 = 100 and height 0.25 * 100 = 25.
    EXPECT_NE(device->calls.back().arguments.find("60 70 100 25"), std::string::npos) << device->calls.back().arguments;

    // The current eye's rectangle when the light is stereo.
    LightScissorTarget secondEye;
    secondEye.currentEye = 1;
    RectInt out[2];
    ASSERT_EQ(ComputeLightScissorRects(rects, true, viewport, true, secondEye, out), 1);
    // Eye 1 takes rects[1], scaled to 0.5 * 200 by 0.5 * 100. The viewport's origin (10, 20) is
    // not added in this case.
    EXPECT_EQ(out[0], (RectInt{0, 0, 100, 50}));

    // Single pass: half the width per eye, the second moved by half the eye target width.
    LightScissorTarget both;
    both.singlePassStereo = true;
    both.eyeTargetWidth = 64;
    ASSERT_EQ(ComputeLightScissorRects(rects, true, viewport, true, both, out), 2);
    // Each eye has 200 / 2 = 100 pixels of width, so the first rectangle is x = 0.25 * 100 and
    // width 0.5 * 100, with the height still scaled by the full 100. The second starts at 0 + 64 /
    // 2 = 32.
    EXPECT_EQ(out[0], (RectInt{25, 50, 50, 25}));
    EXPECT_EQ(out[1], (RectInt{32, 0, 50, 50}));
    // A width of 0 counts as 1, so the second eye still moves by one pixel.
    both.eyeTargetWidth = 0;
    ComputeLightScissorRects(rects, true, viewport, true, both, out);
    EXPECT_EQ(out[1].x, 1);  // half of 1, rounded away from zero
    ApplyLightScissor(rects, true, viewport, true, both, *device);
    EXPECT_STREQ(device->calls.back().name, "SetStereoScissorRects");

    // With false the scissor is switched off, and the empty rectangle is not sent to the device.
    RestoreScissor(false, RectInt{}, *device);
    EXPECT_STREQ(device->calls.back().name, "DisableScissor");
}

}  // namespace
