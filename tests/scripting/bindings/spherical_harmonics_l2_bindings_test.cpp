// The probe coefficient calls on the fake runtime: the record a script passes is changed in
// place; ambient light reaches only the first coefficient of each channel, a directional light
// matches the maths library's own, and clearing zeroes all 27.
#include <gtest/gtest.h>

#include "math/color.h"
#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

using SphericalHarmonicsL2BindingsTest = BindingTest;

SphericalHarmonicsL2 Counting()
{
    SphericalHarmonicsL2 sh{};
    for (int32_t index = 0; index < 27; ++index)
        sh.sh[index] = float(index);
    return sh;
}

TEST_F(SphericalHarmonicsL2BindingsTest, AmbientLightChangesOnlyTheFirstCoefficientOfEachChannel)
{
    SphericalHarmonicsL2 sh = Counting();
    const ColorRGBAf colour(0.5f, 0.25f, 2.0f, 7.0f);
    Call<void>("Engine.Core.SphericalHarmonicsL2::AddAmbient", &colour, &sh);
    const float added[3] = {0.5f, 0.25f, 2.0f};
    for (int32_t index = 0; index < 27; ++index)
        EXPECT_EQ(sh.sh[index], float(index) + (index % 9 == 0 ? added[index / 9] : 0.0f)) << index;
}

TEST_F(SphericalHarmonicsL2BindingsTest, DirectionalLightAndClearWorkInPlace)
{
    SphericalHarmonicsL2 sh = Counting();
    SphericalHarmonicsL2 expected = Counting();
    const Vector3f direction(0.0f, 0.6f, 0.8f);
    const ColorRGBAf colour(1.0f, 0.5f, 0.25f, 0.0f);
    Call<void>("Engine.Core.SphericalHarmonicsL2::AddDirectional", &direction, &colour, &sh);
    expected.AddDirectionalLight(direction, Vector3f(1.0f, 0.5f, 0.25f));
    for (int32_t index = 0; index < 27; ++index)
        EXPECT_EQ(sh.sh[index], expected.sh[index]) << index;

    Call<void>("Engine.Core.SphericalHarmonicsL2::ClearCoefficients", &sh);
    for (float value : sh.sh)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
