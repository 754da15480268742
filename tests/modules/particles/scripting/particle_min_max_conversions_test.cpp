// Whole curves and gradients between the script records and the native settings, on the fake
// runtime: curves through the registered curve calls of one setting, gradients through the
// conversions themselves (their calls belong to the colour settings).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/particles/scripting/particle_min_max_conversions.h"
#include "tests/modules/particles/scripting/particle_binding_fixture.h"

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
// The smallest scalar that a pair of constants is stored with. Smaller constants are divided by it
// instead of by their own maximum.
constexpr float Scale = ParticleMinMaxCurve::MinimumScale;
// The value of the single key that a curve holds when the script gives no curve or the mode does
// not use it.
constexpr float Default = ParticleMinMaxCurve::CurveDefaultValue;

// Only the key values are compared, so a change in key times or tangents would pass unnoticed by
// the tests that use this.
std::vector<float> Values(const AnimationCurve& curve)
{
    std::vector<float> values;
    for (uint32_t index = 0; index < curve.keys.Size(); ++index)
        values.push_back(curve.keys[index].value);
    return values;
}

class ParticleMinMaxConversionsTest : public ParticleBindingTest {
protected:
    void SetUp() override
    {
        ParticleBindingTest::SetUp();
        if (HasFatalFailure())
            return;
        system = MakeSystem();
        self = WrapperOf(system);
    }
    // A reference to the native setting behind the two curve calls below, so a test can both
    // inspect what a write stored and put the curve into a state that no write gives.
    MinMaxCurve& Stored() { return system->initial->lifetime; }
    void Write(const ScriptMinMaxCurve& curve)
    {
        CallParticle<void>("SetInitialStartLifetimeCurve", self, &curve);
        EXPECT_EQ(Raised(), "");
    }
    // The record is taken by value. Fields that the call leaves alone keep the caller's values in
    // the returned copy, and the caller's own record can be used again for the next read.
    ScriptMinMaxCurve Read(ScriptMinMaxCurve into)
    {
        CallParticle<void>("GetInitialStartLifetimeCurve", self, &into);
        EXPECT_EQ(Raised(), "");
        return into;
    }
    ScriptObjectPtr CurveObject(std::vector<Keyframe> keys)
    {
        ScriptObjectPtr object = NewWrapper(curveClass);
        NativeOf<AnimationCurve>(object)->Assign(keys.data(), keys.data() + keys.size());
        return object;
    }

    ParticleSystem* system = nullptr;
    ScriptObjectPtr self = nullptr;
};

TEST_F(ParticleMinMaxConversionsTest, CurveWritesStoreTheModesKeysAndScalar)
{
    const ScriptObjectPtr ramp = CurveObject({{0.0f, 0.0f}, {1.0f, 2.0f}});
    // The written record lists mode, scalar, minimum curve, maximum curve, minimum constant and
    // maximum constant. The expected values after it are what the native setting must hold.
    struct Case {
        const char* what;
        ScriptMinMaxCurve written;
        int16_t mode;
        float scalar;
        std::vector<float> minKeys;
        std::vector<float> maxKeys;
    };
    // Two constants are stored as a scalar and one key each: 2 and 4 give scalar 4 with keys 2/4 =
    // 0.5 and 4/4 = 1, and the written scalar of 9 is ignored. With an infinite maximum, 2/Inf is
    // 0 but Inf/Inf is not a number, so that curve gets no keys. Mode 0x10001 is converted as two
    // constants because the whole value is not 1, yet the stored 16 bits read 1.
    const Case cases[] = {
        {"two constants", {3, 9.0f, nullptr, nullptr, 2.0f, 4.0f}, 3, 4.0f, {0.5f}, {1.0f}},
        {"equal constants: the minimum is the scale", {3, 9.0f, nullptr, nullptr, 3.0f, 3.0f}, 3, 3.0f, {1.0f}, {1.0f}},
        {"both below the minimum scale", {3, 9.0f, nullptr, nullptr, Scale / 4, Scale / 2}, 3, Scale, {0.25f}, {0.5f}},
        {"an infinite constant leaves its curve without keys", {3, 9.0f, nullptr, nullptr, 2.0f, Inf}, 3, Inf, {0.0f}, {}},
        {"constant", {0, 9.0f, ramp, ramp, 2.0f, 6.0f}, 0, 6.0f, {Default}, {Default}},
        {"curve with a null curve", {1, 2.0f, ramp, nullptr, 0.0f, 0.0f}, 1, 2.0f, {Default}, {Default}},
        {"curve", {1, 2.0f, nullptr, ramp, 0.0f, 0.0f}, 1, 2.0f, {Default}, {0.0f, 2.0f}},
        {"two curves", {2, 3.0f, ramp, nullptr, 0.0f, 0.0f}, 2, 3.0f, {0.0f, 2.0f}, {Default}},
        {"mode 7 is written as two constants", {7, 9.0f, nullptr, nullptr, 1.0f, 2.0f}, 7, 2.0f, {0.5f}, {1.0f}},
        {"the stored mode keeps the low 16 bits", {0x10001, 9.0f, ramp, ramp, 1.0f, 2.0f}, 1, 2.0f, {0.5f}, {1.0f}},
    };
    // All cases write to the same setting, so each one must also replace the keys left by the case
    // before it.
    for (const Case& entry : cases) {
        Write(entry.written);
        EXPECT_EQ(Stored().mode, entry.mode) << entry.what;
        EXPECT_EQ(Stored().scalar, entry.scalar) << entry.what;
        EXPECT_EQ(Values(Stored().minCurve), entry.minKeys) << entry.what;
        EXPECT_EQ(Values(Stored().maxCurve), entry.maxKeys) << entry.what;
        // The flag left by the write has to agree with one worked out afresh from the stored keys,
        // or evaluation could take the wrong path for the curve.
        EXPECT_EQ(Stored().isOptimized, Stored().RebuildOptimized()) << entry.what;
    }
}

TEST_F(ParticleMinMaxConversionsTest, CurveReadsWriteOnlyTheFieldsOfTheStoredMode)
{
    const ScriptObjectPtr marker = CurveObject({{0.0f, 7.0f}});
    // Every field starts with a value that no write below produces, so a field that still holds -1
    // or the marker was not touched by the read.
    const ScriptMinMaxCurve caller{-1, -1.0f, marker, marker, -1.0f, -1.0f};

    Write({3, 0.0f, nullptr, nullptr, 2.0f, 4.0f});
    ScriptMinMaxCurve read = Read(caller);
    EXPECT_EQ(read.mode, 3);
    // The constants are rebuilt from key and scalar: 0.5 * 4 = 2 and 1 * 4 = 4.
    EXPECT_EQ(read.minConstant, 2.0f);
    EXPECT_EQ(read.maxConstant, 4.0f);
    EXPECT_EQ(read.scalar, -1.0f);
    EXPECT_EQ(read.minCurve, marker);

    Write({1, 2.5f, nullptr, nullptr, 0.0f, 0.0f});
    read = Read(caller);
    EXPECT_EQ(read.mode, 1);
    EXPECT_EQ(read.scalar, 2.5f);
    ASSERT_NE(read.maxCurve, marker);
    ASSERT_NE(NativeOf<AnimationCurve>(read.maxCurve), nullptr);
    EXPECT_EQ(Values(*NativeOf<AnimationCurve>(read.maxCurve)), std::vector<float>{Default});
    EXPECT_EQ(read.minCurve, marker);
    EXPECT_EQ(read.minConstant, -1.0f);
    EXPECT_EQ(read.maxConstant, -1.0f);

    Write({0, 0.0f, nullptr, nullptr, 0.0f, 6.0f});
    read = Read(caller);
    EXPECT_EQ(read.mode, 0);
    // In constant mode the minimum is written too, as 0, and does not keep the caller's -1.
    EXPECT_EQ(read.minConstant, 0.0f);
    EXPECT_EQ(read.maxConstant, 6.0f);
    EXPECT_EQ(read.maxCurve, marker);

    // Read as two curves: each a new object owning a copy, not the stored curve.
    Write({7, 0.0f, nullptr, nullptr, 1.0f, 2.0f});
    read = Read(caller);
    EXPECT_EQ(read.mode, 7);
    EXPECT_EQ(read.scalar, 2.0f);
    ASSERT_NE(NativeOf<AnimationCurve>(read.minCurve), nullptr);
    EXPECT_EQ(Values(*NativeOf<AnimationCurve>(read.minCurve)), std::vector<float>{0.5f});
    EXPECT_NE(NativeOf<AnimationCurve>(read.maxCurve), &Stored().maxCurve);
}

TEST_F(ParticleMinMaxConversionsTest, ATwoConstantsCurveWithoutKeysReadsItsConstantAsZero)
{
    Write({3, 0.0f, nullptr, nullptr, 2.0f, Inf});
    ASSERT_EQ(Stored().maxCurve.keys.Size(), 0u);
    // The infinite maximum has already left one curve without keys. The other is emptied by hand,
    // since its write stored one key of 0.
    Stored().minCurve.Assign(nullptr, nullptr);
    const ScriptMinMaxCurve read = Read({0, 0.0f, nullptr, nullptr, -1.0f, -1.0f});
    // The scalar is still infinite, and 0 * Inf would not be a number, so a plain zero shows that
    // a curve without keys is not multiplied by it.
    EXPECT_EQ(read.minConstant, 0.0f);
    EXPECT_EQ(read.maxConstant, 0.0f);
}

TEST_F(ParticleMinMaxConversionsTest, GradientWritesKeepWhatTheirModeDoesNotUse)
{
    const GradientColorKey three[] = {{{1, 0, 0, 1}, 0.0f}, {{0, 1, 0, 1}, 0.5f}, {{0, 0, 1, 1}, 1.0f}};
    MinMaxGradient stored;
    stored.maxGradient.SetColorKeys(three, 3);
    const ColorRGBA32 white{255, 255, 255, 255};

    // Channels are clamped before they become bytes: -0.5 gives 0 and 7 gives 255. This mode uses
    // the maximum colour only, so the minimum stays white and the three gradient keys stay.
    ParticleMinMaxGradient::FromScript({0, nullptr, nullptr, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -0.5f, 7.0f}}, stored);
    EXPECT_EQ(stored.mode, 0);
    EXPECT_EQ(stored.maxColor, (ColorRGBA32{255, 0, 0, 255}));
    EXPECT_EQ(stored.minColor, white);
    EXPECT_EQ(int(stored.maxGradient.colorKeyCount), 3);

    // Half a channel is 127.5 and is rounded up to 128, while 0.2 * 255 gives 51.
    ParticleMinMaxGradient::FromScript({2, nullptr, nullptr, {0.0f, 0.5f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.2f, 0.2f}}, stored);
    EXPECT_EQ(stored.mode, 2);
    EXPECT_EQ(stored.minColor, (ColorRGBA32{0, 128, 255, 255}));
    EXPECT_EQ(stored.maxColor, (ColorRGBA32{51, 51, 51, 51}));

    // A gradient mode with null objects: the default gradient.
    stored.minGradient.SetColorKeys(three, 3);
    const ScriptObjectPtr gradient = NewWrapper(gradientClass);
    NativeOf<Gradient>(gradient)->SetColorKeys(three, 3);
    ParticleMinMaxGradient::FromScript({3, nullptr, gradient, {}, {}}, stored);
    EXPECT_EQ(stored.mode, 3);
    // The three keys set just before are replaced by the default gradient's, because a null object
    // does not mean that the old gradient is kept.
    EXPECT_EQ(int(stored.minGradient.colorKeyCount), int(Gradient().colorKeyCount));
    EXPECT_EQ(int(stored.maxGradient.colorKeyCount), 3);
    EXPECT_EQ(stored.maxColor, (ColorRGBA32{51, 51, 51, 51}));
}

TEST_F(ParticleMinMaxConversionsTest, GradientReadsHandOutCopiesAndExactChannelFractions)
{
    MinMaxGradient stored;
    stored.mode = MinMaxGradient::TwoColors;
    stored.minColor = ColorRGBA32{0, 51, 128, 255};
    stored.maxColor = ColorRGBA32{255, 1, 2, 3};
    ScriptMinMaxGradient read{-1, nullptr, nullptr, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
    ParticleMinMaxGradient::ToScript(stored, read);
    EXPECT_EQ(read.mode, 2);
    EXPECT_EQ(read.minColor[1], 0.2f);
    // The division is done in double and then narrowed to float. The comparison is exact, so the
    // conversion has to work the same way.
    EXPECT_EQ(read.minColor[2], static_cast<float>(128 / 255.0));
    EXPECT_EQ(read.maxColor[0], 1.0f);
    EXPECT_EQ(read.maxGradient, nullptr);

    stored.mode = MinMaxGradient::RandomColor;
    ParticleMinMaxGradient::ToScript(stored, read);
    EXPECT_EQ(read.mode, 4);
    ASSERT_NE(NativeOf<Gradient>(read.maxGradient), nullptr);
    // The script object must own its own gradient. Sharing the stored one would let a script
    // change the setting without a write call.
    EXPECT_NE(NativeOf<Gradient>(read.maxGradient), &stored.maxGradient);
    EXPECT_EQ(read.minGradient, nullptr);
    EXPECT_EQ(read.minColor[1], 0.2f) << "the colours are left as they were";
}

}  // namespace
