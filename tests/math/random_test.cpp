/*
 * Pins the generator to exact output words and checks the ranges, shapes and rotations drawn from
 * it. InitState spreads a seed over the four words of RandomState, and each draw then advances
 * that state by a number of steps that depends on the function called. Several tests therefore
 * compare whole states as well as results: a change in the number of steps would shift all later
 * values drawn from the same state.
 */
#include "math/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

TEST(RandomTest, SeedingFollowsTheMultiplicativeRecurrence)
{
    struct Case {
        uint32_t seed;
        RandomState expected;
    };
    // Word x is the seed, and each further word is the previous one times 1812433253 plus 1,
    // modulo 2^32. Seed 0 thus gives 0, 1, 1812433254, and its last three words are the first
    // three of seed 1.
    const Case cases[] = {
        {0u, {0u, 1u, 1812433254u, 1900727103u}},
        {1u, {1u, 1812433254u, 1900727103u, 3690981084u}},
        {42u, {42u, 3107752595u, 1225807616u, 4076950273u}},
    };
    for (const Case& c : cases) {
        RandomState state{};
        Random::InitState(state, c.seed);
        EXPECT_EQ(state.x, c.expected.x) << c.seed;
        EXPECT_EQ(state.y, c.expected.y) << c.seed;
        EXPECT_EQ(state.z, c.expected.z) << c.seed;
        EXPECT_EQ(state.w, c.expected.w) << c.seed;
    }
}

TEST(RandomTest, StepsReturnTheNewestWordAndShiftTheOthers)
{
    RandomState state{};
    Random::InitState(state, 0);
    // With x at 0 the step reduces to w ^ (w >> 19): 1900727103 ^ 3625 = 1900725526.
    EXPECT_EQ(Random::NextUInt(state), 1900725526u);
    // The old y has moved into x, while the newest word sits in w, as the last check confirms.
    EXPECT_EQ(state.x, 1u);
    EXPECT_EQ(Random::NextUInt(state), 1900725046u);
    EXPECT_EQ(Random::NextUInt(state), 559298752u);
    EXPECT_EQ(state.w, 559298752u);
}

// Compares the raw bytes, so a difference in any word counts.
bool SameWords(const RandomState& a, const RandomState& b) { return std::memcmp(&a, &b, sizeof(RandomState)) == 0; }

RandomState Seeded(uint32_t seed)
{
    RandomState state{};
    Random::InitState(state, seed);
    return state;
}

TEST(RandomTest, EqualIntegerBoundsGiveTheBoundWithoutAStep)
{
    RandomState state = Seeded(7);
    const RandomState before = state;
    // Equal bounds return early and consume nothing, unlike the float range, which steps even
    // then.
    EXPECT_EQ(Random::RangeInt(state, 5, 5), 5);
    EXPECT_TRUE(SameWords(state, before));
}

TEST(RandomTest, IntegerRangesExcludeTheirSecondBound)
{
    struct Case {
        int32_t min;
        int32_t max;
        int32_t lowest;
        int32_t highest;
    };
    // Reversed bounds still exclude the second one: 10 to 0 yields 1 to 10. The widest pair is
    // 4294967295 apart, the largest value 32 unsigned bits hold.
    const Case cases[] = {
        {0, 10, 0, 9},
        {10, 0, 1, 10},
        {-3, 2, -3, 1},
        // The distance of the widest bounds still fits the unsigned modulus.
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX - 1},
    };
    for (const Case& c : cases) {
        RandomState state = Seeded(3);
        // Starting at the opposite extremes lets the first draw replace both.
        int32_t lowest = INT32_MAX;
        int32_t highest = INT32_MIN;
        for (int i = 0; i < 2000; ++i) {
            const int32_t value = Random::RangeInt(state, c.min, c.max);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // Widened to 64 bits because the widest distance overflows int32_t. In the narrow ranges
        // 2000 draws reach both ends; in the widest one they cannot be expected to, so only the
        // limits are checked.
        if (c.max - int64_t(c.min) < 100) {
            EXPECT_EQ(lowest, c.lowest) << c.min << " to " << c.max;
            EXPECT_EQ(highest, c.highest) << c.min << " to " << c.max;
        } else {
            EXPECT_GE(lowest, c.lowest);
            EXPECT_LE(highest, c.highest);
        }
    }
}

TEST(RandomTest, FloatRangesRunFromTheSecondBoundAtZeroAndStillStep)
{
    RandomState a = Seeded(11);
    RandomState b = a;
    const float t = Random::NextFloat(a);
    // The same draw t weighs the first bound by t and the second by 1 - t, so 0 to 1 gives 1 - t,
    // and t = 0 returns the second bound itself.
    EXPECT_EQ(Random::RangeFloat(b, 0.0f, 1.0f), 1.0f - t);
    EXPECT_TRUE(SameWords(a, b));

    const RandomState before = a;
    EXPECT_EQ(Random::RangeFloat(a, 3.0f, 3.0f), 3.0f);
    EXPECT_FALSE(SameWords(a, before));
    // After exactly one step x holds the former y, so equal bounds cost one step, not none or two.
    EXPECT_EQ(a.x, before.y);
}

TEST(RandomTest, UnitFloatsStayBelowOne)
{
    RandomState drawn = Seeded(5);
    for (int i = 0; i < 10000; ++i) {
        const float value = Random::NextFloat(drawn);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

// Each entry draws a fixed number of steps: a copy stepped that often by hand ends equal.
TEST(RandomTest, EveryEntryDrawsItsFixedNumberOfSteps)
{
    struct Case {
        const char* name;
        std::function<void(RandomState&)> draw;
        int steps;
    };
    const Case cases[] = {
        {"value", [](RandomState& s) { Random::NextFloat(s); }, 1},
        {"float range", [](RandomState& s) { Random::RangeFloat(s, -2.0f, 9.0f); }, 1},
        {"integer range", [](RandomState& s) { Random::RangeInt(s, 0, 3); }, 1},
        {"circle", [](RandomState& s) { Random::OnUnitCircle(s); }, 1},
        {"sphere", [](RandomState& s) { Random::OnUnitSphere(s); }, 2},
        {"inside circle", [](RandomState& s) { Random::InsideUnitCircle(s); }, 2},
        {"inside sphere", [](RandomState& s) { Random::InsideUnitSphere(s); }, 3},
        {"uniform rotation", [](RandomState& s) { Random::UniformRotation(s); }, 3},
        {"cube rotation", [](RandomState& s) { Random::RotationFromCube(s); }, 4},
    };
    // Both copies start equal; one makes the draw and the other takes plain steps. Equal states at
    // the end fix the count, which a method that retried rejected points could not keep constant.
    for (const Case& c : cases) {
        RandomState drawn = Seeded(99);
        RandomState stepped = drawn;
        c.draw(drawn);
        for (int i = 0; i < c.steps; ++i)
            Random::NextUInt(stepped);
        EXPECT_TRUE(SameWords(drawn, stepped)) << c.name;
    }
}

TEST(RandomTest, PointsLieOnOrInsideTheirShapesAndRotationsAreUnitWithNonNegativeW)
{
    RandomState state = Seeded(2026);
    for (int i = 0; i < 2000; ++i) {
        const Vector2f circle = Random::OnUnitCircle(state);
        EXPECT_NEAR(circle.x * circle.x + circle.y * circle.y, 1.0f, 1e-5f);
        const Vector3f sphere = Random::OnUnitSphere(state);
        EXPECT_NEAR(SqrMagnitude(sphere), 1.0f, 1e-5f);
        const Vector2f disc = Random::InsideUnitCircle(state);
        // The small margin allows for rounding on points at the rim.
        EXPECT_LE(disc.x * disc.x + disc.y * disc.y, 1.0f + 1e-5f);
        EXPECT_LE(SqrMagnitude(Random::InsideUnitSphere(state)), 1.0f + 1e-5f);
        // The braces draw both rotations, left to right, before the loop body runs.
        for (const Quaternionf& q : {Random::UniformRotation(state), Random::RotationFromCube(state)}) {
            // Of the two signs that describe a rotation, the one with w at or above zero is
            // returned.
            ASSERT_GE(q.w, 0.0f);
            EXPECT_NEAR(Dot(q, q), 1.0f, 1e-5f);
        }
    }
}

}  // namespace
