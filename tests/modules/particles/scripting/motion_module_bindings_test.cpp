// The motion modules through their registered calls: each row reaches its own field, values
// outside what the modules know are stored as given, the noise damping reads as a 32-bit 0 or
// 1, and a curve scalar write rebuilds that curve's cache alone.

#include <gtest/gtest.h>

#include "modules/particles/scripting/particle_min_max_conversions.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

using MotionModuleBindingsTest = ModuleBindingsTest;

// Each row pairs a registered name with the address of the native field it should reach. The value
// goes in through the setter and is then read twice, straight from the field and through the
// getter. A round trip alone would also pass if both calls were bound to the same wrong field; the
// direct read rules that out.
TEST_F(MotionModuleBindingsTest, EveryPlainRowReachesItsOwnField)
{
    struct FloatRow {
        const char* name;
        float* field;
    };
    const FloatRow floats[] = {
        {"VelocityLimitDampen", &system->velocityLimit->dampen},
        {"ExternalForcesMultiplier", &system->windZones->multiplier},
        {"NoiseFrequency", &system->curlNoise->latticeFrequency},
        {"NoiseOctaveMultiplier", &system->curlNoise->octaveGain},
        {"NoiseOctaveScale", &system->curlNoise->octaveLacunarity},
    };
    // A setter bound to another field fails here, because its own row's field still holds its
    // former value instead of -3.25.
    for (const FloatRow& row : floats) {
        // Negative values are stored unchanged.
        Property<void>(std::string("Set") + row.name, self, -3.25f);
        EXPECT_EQ(*row.field, -3.25f) << row.name;
        EXPECT_EQ(Property<float>(std::string("Get") + row.name, self), -3.25f) << row.name;
    }
    struct IntegerRow {
        const char* name;
        int32_t* field;
        int32_t value;
    };
    // The three values differ, so a getter that read a neighbouring row's field would return the
    // wrong number.
    const IntegerRow integers[] = {
        {"InheritVelocityMode", &system->inheritVelocity->inheritMode, 5},
        {"NoiseOctaveCount", &system->curlNoise->fractalOctaves, -2},
        {"NoiseQuality", &system->curlNoise->noiseDimensionMode, 3},
    };
    for (const IntegerRow& row : integers) {
        Property<void>(std::string("Set") + row.name, self, row.value);
        EXPECT_EQ(*row.field, row.value) << row.name;
        EXPECT_EQ(Property<int32_t>(std::string("Get") + row.name, self), row.value) << row.name;
    }
    struct FlagRow {
        const char* name;
        uint8_t* field;
    };
    const FlagRow flags[] = {
        {"VelocityOverLifetimeEnabled", &system->velocityByAge->enabled},
        {"VelocityOverLifetimeInWorldSpace", &system->velocityByAge->inWorldSpace},
        {"VelocityLimitSeparateAxes", &system->velocityLimit->separateAxes},
        {"VelocityLimitInWorldSpace", &system->velocityLimit->inWorldSpace},
        {"InheritVelocityEnabled", &system->inheritVelocity->enabled},
        {"ForceOverLifetimeInWorldSpace", &system->force->inWorldSpace},
        {"ForceOverLifetimeRandomizePerStep", &system->force->randomizePerFrame},
        {"ExternalForcesEnabled", &system->windZones->enabled},
        {"NoiseSeparateAxes", &system->curlNoise->perAxis},
        {"NoiseRemapEnabled", &system->curlNoise->remapOn},
    };
    for (const FlagRow& row : flags) {
        // 2 is not zero, so the field must hold exactly 1 and not the byte that was passed.
        Property<void>(std::string("Set") + row.name, self, int32_t(2));
        EXPECT_EQ(*row.field, 1) << row.name;
        EXPECT_TRUE(Property<bool>(std::string("Get") + row.name, self)) << row.name;
        // 0x200 is a non-zero word whose low byte is zero, and it must clear the flag. The field
        // holds 1 from the step before, so the 0 can only come from this write.
        Property<void>(std::string("Set") + row.name, self, int32_t(0x200));
        EXPECT_EQ(*row.field, 0) << row.name;
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(MotionModuleBindingsTest, TheNoiseDampingReadsAsAWholeWordZeroOrOne)
{
    // 3 is stored as 1. The getter's result is taken as int32_t and not as bool, so stray upper
    // bytes around the flag would show as a number other than 1.
    Property<void>("SetNoiseDamping", self, int32_t(3));
    EXPECT_EQ(system->curlNoise->dampByFrequency, 1);
    EXPECT_EQ(Property<int32_t>("GetNoiseDamping", self), 1);
    Property<void>("SetNoiseDamping", self, int32_t(0));
    EXPECT_EQ(Property<int32_t>("GetNoiseDamping", self), 0);
    // A null wrapper reads as 0, just like a cleared flag.
    EXPECT_EQ(Property<int32_t>("GetNoiseDamping", ScriptObjectPtr(nullptr)), 0);
}

// The first half shows that a scalar write rebuilds one curve and leaves its neighbours in the
// same module alone. The second half writes every listed curve in turn and checks that no other
// listed curve took the value.
TEST_F(MotionModuleBindingsTest, ACurveScalarWriteRebuildsThatCurveAloneAndEachRowWritesItsOwnCurve)
{
    VelocityLimitModule& limit = *system->velocityLimit;
    // Per-axis curves whose flags are left stale: a rebuild of them would set the flags.
    for (MinMaxCurve* axis : {&limit.limitX, &limit.limitY, &limit.limitZ}) {
        axis->mode = MinMaxCurve::Constant;
        axis->isOptimized = false;
    }
    // The keys hold fractions of the scalar, so the two constants are 0.5 and 1.0 times whatever
    // scalar is set.
    limit.limit.mode = MinMaxCurve::TwoConstants;
    SetCurveToSingleKey(limit.limit.minCurve, 0.5f);
    SetCurveToSingleKey(limit.limit.maxCurve, 1.0f);
    // Cleared by hand, so that a set flag after the call can only come from the rebuild that the
    // write runs.
    limit.limit.isOptimized = false;
    Property<void>("SetVelocityLimitLimitMagnitudeScalar", self, 6.0f);
    EXPECT_TRUE(limit.limit.isOptimized);
    // The write changes the scalar and leaves the key at 0.5, so the lower constant becomes 0.5 *
    // 6 = 3.
    EXPECT_EQ(limit.limit.minCurve.keys[0].value * limit.limit.scalar, 3.0f);
    for (MinMaxCurve* axis : {&limit.limitX, &limit.limitY, &limit.limitZ})
        EXPECT_FALSE(axis->isOptimized);

    struct Row {
        const char* name;
        MinMaxCurve* curve;
    };
    const Row rows[] = {
        {"VelocityOverLifetimeVelocityXScalar", &system->velocityByAge->velocityX},
        {"VelocityOverLifetimeVelocityYScalar", &system->velocityByAge->velocityY},
        {"VelocityOverLifetimeVelocityZScalar", &system->velocityByAge->velocityZ},
        {"VelocityLimitLimitXScalar", &limit.limitX},
        {"VelocityLimitLimitYScalar", &limit.limitY},
        {"VelocityLimitLimitZScalar", &limit.limitZ},
        {"VelocityLimitLimitMagnitudeScalar", &limit.limit},
        {"InheritVelocityFactorScalar", &system->inheritVelocity->velocityCurve},
        {"ForceOverLifetimeForceXScalar", &system->force->x},
        {"ForceOverLifetimeForceYScalar", &system->force->y},
        {"ForceOverLifetimeForceZScalar", &system->force->z},
        {"NoiseStrengthXScalar", &system->curlNoise->amplitudeX},
        {"NoiseStrengthYScalar", &system->curlNoise->amplitudeY},
        {"NoiseStrengthZScalar", &system->curlNoise->amplitudeZ},
        {"NoiseScrollSpeedScalar", &system->curlNoise->scrollRate},
        {"NoiseRemapXScalar", &system->curlNoise->remapCurveX},
        {"NoiseRemapYScalar", &system->curlNoise->remapCurveY},
        {"NoiseRemapZScalar", &system->curlNoise->remapCurveZ},
    };
    // Each row gets a value that no earlier row was given, from 101 for the first to 118 for the
    // last. Whole numbers of this size are exact in a float, so comparing with EXPECT_EQ is sound.
    float value = 100.0f;
    for (const Row& row : rows) {
        value += 1.0f;
        Property<void>(std::string("Set") + row.name, self, value);
        EXPECT_EQ(Property<float>(std::string("Get") + row.name, self), value) << row.name;
        // All the other curves are checked after each write and not just once at the end, where a
        // later write could already have covered a stray one. On the third row the value is 103,
        // while the rows before it hold 101 and 102.
        for (const Row& other : rows) {
            if (other.curve != row.curve) {
                EXPECT_NE(other.curve->scalar, value) << row.name << " changed " << other.name;
            }
        }
    }
    EXPECT_EQ(Raised(), "");
}

}  // namespace
