// The wind simulation: timing of the first step, transitions, strength sampling, rest outputs
// and the gust generator.

#include "modules/terrain/wind/wind_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Construct supplies the starting values the tests build on: strength 0, a direction along +x and
// the default parameters.
WindState NewState()
{
    WindState state;
    state.Construct();
    return state;
}

// Fills curve first with the samples first * 10 + index, so that a read names its sample.
void MarkCurve(WindState& state, int32_t first)
{
    // For the curve at 106 the samples run from 1060 to 1069, so a result of 1070 or more would
    // betray a read past its end.
    for (int32_t index = 0; index < WindParameters::CurveSamples; ++index)
        state.parameters.p[first + index] = float(first * 10 + index);
}

// Puts the process-wide generator back after a test that draws.
class GeneratorGuard {
public:
    GeneratorGuard() : saved(WindGustRandom::GetState()) {}
    // Restoring in the destructor also covers a test that an ASSERT leaves early. The generator is
    // shared by the whole process, so a changed state would otherwise reach later tests.
    ~GeneratorGuard() { WindGustRandom::SetState(saved); }

private:
    WindGustRandom::State saved;
};

TEST(WindState, TheFirstUpdateHasNoTimeStepAndLaterOnesAdvanceByTheRate)
{
    WindState state = NewState();
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator)
        for (int32_t index = 0; index < WindParameters::CurveSamples; ++index)
            state.parameters.p[4 + 10 * oscillator + index] = float(oscillator + 1);
    // The state has no earlier time to measure from. Counting the 5 seconds since zero as a step
    // would make the phases jump as soon as an asset comes into use.
    state.Update(true, 5.0);
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator) {
        EXPECT_EQ(state.phases[oscillator], 0.0f) << oscillator;
        EXPECT_EQ(state.increments[oscillator], 0.0f) << oscillator;
    }
    state.Update(true, 5.5);
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator) {
        EXPECT_FLOAT_EQ(state.increments[oscillator], 0.5f * float(oscillator + 1)) << oscillator;
        EXPECT_FLOAT_EQ(state.phases[oscillator], 0.5f * float(oscillator + 1)) << oscillator;
    }
    // Each phase stands in its own output component.
    EXPECT_FLOAT_EQ(state.Vector(1)[0], 0.5f);
    EXPECT_FLOAT_EQ(state.Vector(13)[2], 4.5f);
    // Oscillators 8 and 9 have the rates 9 and 10, so half a second gives 4.5 in 13.z and 5.0 in
    // 14.x.
    EXPECT_FLOAT_EQ(state.Vector(14)[0], 5.0f);
}

TEST(WindState, TransitionTimesFollowTheirParameters)
{
    // p[1] = 0: a new direction is reached at the next update.
    WindState instant = NewState();
    instant.parameters.p[WindParameters::DirectionChangeTime] = 0.0f;
    instant.Update(true, 1.0);
    instant.SetTarget(Vector3f(0.0f, 0.0f, 1.0f), 0.0f);
    // The time is the same as in the update before, so even a step of zero length has to complete
    // the change, without dividing by the zero duration.
    instant.Update(true, 1.0);
    EXPECT_FLOAT_EQ(instant.direction.z, 1.0f);
    EXPECT_NEAR(instant.direction.x, 0.0f, 1e-6f);

    // p[0] = 0: the strength keeps strengthStart for good.
    WindState stuck = NewState();
    stuck.parameters.p[WindParameters::StrengthChangeTime] = 0.0f;
    stuck.Update(true, 1.0);
    stuck.SetTarget(stuck.targetDirection, 0.75f);
    for (const double now : {1.0, 2.0, 100.0}) {
        stuck.Update(true, now);
        EXPECT_EQ(stuck.strength, 0.0f) << now;
    }
    EXPECT_TRUE(stuck.IsTransitioning());

    // A reversal takes the whole of p[1] (a quarter turn three quarters of it). Its half-way
    // direction is zero, so the direction keeps pointing back until the blend passes the middle.
    WindState turn = NewState();
    turn.Update(true, 10.0);
    turn.SetTarget(Vector3f(0.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_DOUBLE_EQ(turn.directionEndTime, 10.0 + 0.75 * WindParameters::DefaultDirectionChangeTime);
    turn.Update(true, 10.5);
    EXPECT_TRUE(turn.IsTransitioning());
    EXPECT_GT(turn.direction.x, 0.0f);
    EXPECT_GT(turn.direction.z, 0.0f);

    WindState reversal = NewState();
    reversal.Update(true, 10.0);
    reversal.SetTarget(Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_DOUBLE_EQ(reversal.directionEndTime, 10.0 + WindParameters::DefaultDirectionChangeTime);
    // At 0.3 the blend is still short of the middle, so the old +x outweighs the new -x and
    // normalising gives exactly 1. At the full time the direction has flipped to -1.
    reversal.Update(true, 10.0 + 0.3 * WindParameters::DefaultDirectionChangeTime);
    EXPECT_TRUE(reversal.IsTransitioning());
    EXPECT_FLOAT_EQ(reversal.direction.x, 1.0f);
    reversal.Update(true, 10.0 + WindParameters::DefaultDirectionChangeTime);
    EXPECT_FLOAT_EQ(reversal.direction.x, -1.0f);
    EXPECT_FALSE(reversal.IsTransitioning());

    // The same direction again starts nothing.
    const double end = reversal.directionEndTime;
    reversal.Update(true, 20.0);
    reversal.SetTarget(Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(reversal.directionEndTime, end);
}

TEST(WindState, EffectiveStrengthIsClampedAndSampledWithinTheCurve)
{
    WindState state = NewState();
    MarkCurve(state, 106);
    // The change takes one second, so by the update at 5.0 the strength has fully arrived at 1.
    state.parameters.p[WindParameters::StrengthChangeTime] = 1.0f;
    // A divisor of zero has to be caught before the division, or an infinite or undefined value
    // would reach the shader.
    state.parameters.p[WindParameters::Vector1ZDivisor] = 0.0f;
    state.Update(true, 0.0);
    state.SetTarget(state.targetDirection, 1.0f);
    state.gust = 0.9f;  // strength + gust well above 1
    state.Update(true, 5.0);
    EXPECT_EQ(state.strength, 1.0f);
    EXPECT_EQ(state.Vector(0)[3], 1.0f);
    EXPECT_EQ(state.Vector(1)[1], 1069.0f) << "the last sample, nothing past it";
    EXPECT_EQ(state.Vector(1)[2], 1.0f) << "p[104] = 0 gives 1";

    // Between samples the curve is interpolated: S = 0.5 gives c = 4.5.
    const struct {
        float s;
        float expected;
    } cases[] = {{0.0f, 1060.0f}, {0.5f, 1064.5f}, {1.0f, 1069.0f}, {-1.0f, 1060.0f}, {2.0f, 1069.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(state.Sample(106, c.s), c.expected) << c.s;
}

TEST(WindState, ADisabledUpdateWritesTheRestOutputsAndLeavesThePhases)
{
    WindState state = NewState();
    for (int32_t index = 0; index < 100; ++index)
        state.parameters.p[4 + index] = 2.0f;
    state.Update(true, 0.0);
    state.Update(true, 1.0);
    // After the step from 0 to 1 at rate 2 each phase is 2. The copy is what the disabled update
    // has to leave untouched, although it covers two more seconds.
    float phases[WindState::OscillatorCount];
    std::memcpy(phases, state.phases, sizeof(phases));
    state.Update(false, 3.0);
    EXPECT_EQ(std::memcmp(phases, state.phases, sizeof(phases)), 0);
    // The last time still moves on, so enabling the wind again does not make up for the time it
    // was off.
    EXPECT_EQ(state.lastTime, 3.0);
    // Anything not set below must be 0, including the components that carry phases while the wind
    // is enabled. Component c of vector v stands at 4 * v + c.
    float expected[WindState::OutputCount] = {};
    expected[0] = 1.0f;                         // vector 0 (1, 0, 0, 0)
    expected[6] = expected[7] = 1.0f;           // vector 1 (0, 0, 1, 1)
    expected[4 * 8 + 2] = 1.0f;                 // 8.z
    expected[4 * 11 + 2] = 1.0f;                // 11.z
    expected[4 * 14 + 3] = 1.0f;                // 14.w
    for (int32_t index = 0; index < WindState::OutputCount; ++index)
        EXPECT_EQ(state.outputs[index], expected[index]) << "output " << index;
}

TEST(WindState, GustsOffDrawNothingAndTheGeneratorStartsFromSeedZero)
{
    GeneratorGuard guard;
    WindState state = NewState();
    // With the chance at 1 an enabled gust generator would draw, so an unchanged state shows that
    // the disabled one isn't asked at all. It matters because each draw moves the sequence on for
    // every other state too.
    state.parameters.p[WindParameters::GustChance] = 1.0f;
    const WindGustRandom::State before = WindGustRandom::GetState();
    for (const double now : {0.0, 1.0, 2.0, 3.0})
        state.Update(true, now);
    const WindGustRandom::State after = WindGustRandom::GetState();
    EXPECT_EQ(state.gust, 0.0f);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);

    WindGustRandom::Reseed();
    const float first = WindGustRandom::Draw();
    const WindGustRandom::State seeded = WindGustRandom::GetState();
    // After one draw the words have moved one place: (1, 1812433254, 1900727103, new w).
    EXPECT_EQ(seeded.x, 1u);
    EXPECT_EQ(seeded.y, 1812433254u);
    EXPECT_EQ(seeded.z, 1900727103u);
    // The word that drops out is 0, so the new w depends on the last word alone: 1900727103 is
    // 0x714ACB3F, and 0x714ACB3F ^ (0x714ACB3F >> 19) gives 0x714AC516.
    EXPECT_EQ(seeded.w, 0x714AC516u);
    // A draw uses the low 23 bits of the new word. They fit a float without rounding, so the
    // result can be compared for equality.
    EXPECT_EQ(0x714AC516u & 0x7FFFFFu, 4900118u);
    EXPECT_EQ(first, float(4900118u) * WindGustRandom::DrawScale);
}

TEST(WindState, AGustRisesTowardsItsTargetWithinTheRemainingStrength)
{
    GeneratorGuard guard;
    // A fixed seed makes the gust the same on each run, whatever tests drew before.
    WindGustRandom::Reseed();
    WindState state = NewState();
    state.gustEnabled = true;
    state.parameters.p[WindParameters::GustChance] = 1.0f;  // every chance taken
    state.Update(true, 0.0);
    state.SetTarget(state.targetDirection, 0.8f);
    state.Update(true, 0.1);
    // An end of the rise that lies in the future shows that a gust has begun. Without one the
    // checks on its target and times would say nothing.
    ASSERT_GT(state.gustRiseEnd, 0.1);
    EXPECT_LE(state.gustTarget, 1.0 - 0.0) << "lowered to 1 - S0";
    EXPECT_GE(state.gustTarget, 0.5);
    // The three times have to come in this order: the rise ends, then the hold, and only then may
    // the next gust start.
    EXPECT_LE(state.gustRiseEnd, state.gustHoldEnd);
    EXPECT_LE(state.gustHoldEnd, state.gustNext);
    // The strength keeps climbing to 0.8 while gusts are added on top, so the limits are checked
    // at each step and not just at the end.
    for (double now = 0.2; now < 20.0; now += 0.1) {
        state.Update(true, now);
        ASSERT_GE(state.gust, 0.0f);
        ASSERT_LE(state.gust, 1.0f);
        ASSERT_LE(state.Vector(0)[3], 1.0f);
    }
}

}  // namespace
