// When shadows are collected into a screen-space mask, when they are soft, which pass draws the
// mask (orthographic cameras never take a perspective pass), and each eye's part of the mask.

#include <gtest/gtest.h>

#include "render/shadows/screen_space_shadow_choice.h"

namespace {

// The tests call the choice functions with plain values, so no device or camera is needed.
// Everything returns inputs that meet each condition for a soft mask, and the first test spoils
// one field per row, which ties a changed result to that field. The later tests follow the next
// decisions: whether a projection counts as perspective, which pass that leads to, and which part
// of the mask an eye reads.
ScreenSpaceShadowInputs Everything()
{
    ScreenSpaceShadowInputs inputs;
    inputs.screenSpaceShadows = inputs.screenSpaceFiltering = 1;
    inputs.capsShadows = inputs.capsScreenSpaceShadows = 1;
    inputs.capsShadowShaderLevel = 30;
    inputs.qualityShadows = 2;
    inputs.qualityShadowDistance = 40.0f;
    return inputs;
}

TEST(ScreenSpaceShadowChoiceTest, TheMaskNeedsTheSwitchTheDeviceAndQualityShadows)
{
    // The two distance columns are the second argument of UsesScreenSpaceShadows: with true the
    // quality shadow distance must be above 0 as well, with false it is ignored.
    struct Case {
        const char* name;
        void (*change)(ScreenSpaceShadowInputs&);
        bool withDistance, withoutDistance, soft;
    };
    // Only the "shadow distance 0" row tells the two distance columns apart. Softness is a
    // separate answer: without the shader level or the screen-space caps there is no mask, yet the
    // soft result stays true, so it says nothing about whether a mask exists.
    const Case cases[] = {
        {"everything on", [](ScreenSpaceShadowInputs&) {}, true, true, true},
        {"quality shadows off", [](ScreenSpaceShadowInputs& i) { i.qualityShadows = 0; }, false, false, false},
        {"switch clear", [](ScreenSpaceShadowInputs& i) { i.screenSpaceShadows = 0; }, false, false, false},
        {"shadow distance 0", [](ScreenSpaceShadowInputs& i) { i.qualityShadowDistance = 0.0f; }, false, true, false},
        {"no shadow shader level", [](ScreenSpaceShadowInputs& i) { i.capsShadowShaderLevel = 0; }, false, false, true},
        {"no screen-space caps", [](ScreenSpaceShadowInputs& i) { i.capsScreenSpaceShadows = 0; }, false, false, true},
        {"hard shadows only", [](ScreenSpaceShadowInputs& i) { i.qualityShadows = 1; }, true, true, false},
        {"filtering clear", [](ScreenSpaceShadowInputs& i) { i.screenSpaceFiltering = 0; }, true, true, false},
        {"soft blocked", [](ScreenSpaceShadowInputs& i) { i.capsBlocksSoftShadows = 1; }, true, true, false},
    };
    for (const Case& c : cases) {
        // Each row starts from fresh inputs, so changes do not pile up.
        ScreenSpaceShadowInputs inputs = Everything();
        c.change(inputs);
        EXPECT_EQ(UsesScreenSpaceShadows(inputs, true), c.withDistance) << c.name;
        EXPECT_EQ(UsesScreenSpaceShadows(inputs, false), c.withoutDistance) << c.name;
        EXPECT_EQ(UsesSoftScreenSpaceShadows(inputs), c.soft) << c.name;
    }
}

TEST(ScreenSpaceShadowChoiceTest, OrthographicCamerasTakeTheNonPerspectivePasses)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Matrix4x4f orthographic;
    orthographic.SetOrtho(-5, 5, -5, 5, 0.3f, 100.0f);
    EXPECT_TRUE(IsPerspectiveProjection(false, perspective));
    // Either sign of an orthographic camera is enough: the flag wins over a perspective matrix,
    // and an orthographic matrix counts even with the flag clear.
    EXPECT_FALSE(IsPerspectiveProjection(true, perspective));
    EXPECT_FALSE(IsPerspectiveProjection(false, orthographic));

    using Pass = ScreenSpaceShadowPass;
    EXPECT_EQ(ChooseScreenSpaceShadowPass(true, true, true), Pass::SoftPerspective);
    // With the third argument false, a soft perspective choice falls back to Soft, so it gives up
    // the perspective variant and keeps the softness.
    EXPECT_EQ(ChooseScreenSpaceShadowPass(true, true, false), Pass::Soft);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(true, false, true), Pass::Soft);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(false, true, true), Pass::HardPerspective);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(false, false, true), Pass::Hard);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(false, IsPerspectiveProjection(true, perspective), true), Pass::Hard);
}

TEST(ScreenSpaceShadowChoiceTest, SideBySideEyesShareTheMask)
{
    // The start values lie outside the expected results, so an output left unwritten would show.
    float offset = -1.0f, scale = -1.0f;
    ScreenSpaceQuadUvRange(0, 1, offset, scale);
    EXPECT_FLOAT_EQ(offset, 0.0f);
    EXPECT_FLOAT_EQ(offset + scale, 0.5f);
    // In mode 1 the second eye gets offset 0.5 and scale 0.5, ending at 1.0, exactly where the
    // first eye's half stops being used.
    ScreenSpaceQuadUvRange(1, 1, offset, scale);
    EXPECT_FLOAT_EQ(offset, 0.5f);
    EXPECT_FLOAT_EQ(offset + scale, 1.0f);
    // In the other modes even the second eye reads the whole mask.
    for (int32_t mode : {0, 2}) {
        ScreenSpaceQuadUvRange(1, mode, offset, scale);
        EXPECT_FLOAT_EQ(offset, 0.0f) << mode;
        EXPECT_FLOAT_EQ(scale, 1.0f) << mode;
    }
}

}  // namespace
