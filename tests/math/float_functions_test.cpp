/*
 * Checks float comparison by units in the last place, first for single values and then for
 * two-component vectors. StepsAway builds inputs an exact number of representable floats apart, so
 * the cases can sit on either side of the default limit: 10 steps match, 11 do not.
 */
#include "math/float_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/vector2.h"

namespace {

// Steps go towards positive infinity, so a negative value moves towards zero.
float StepsAway(float value, int steps)
{
    for (int i = 0; i < steps; ++i)
        value = std::nextafter(value, std::numeric_limits<float>::infinity());
    return value;
}

TEST(AlmostEqualUlpsTest, TenUnitsInTheLastPlace)
{
    struct Case {
        float a;
        float b;
        bool nearlyEqual;
    };
    // The two smallest subnormals are only two steps apart around zero, yet they must differ
    // because their signs do.
    const Case cases[] = {
        {1.0f, 1.0f, true},
        {1.0f, StepsAway(1.0f, 10), true},
        {1.0f, StepsAway(1.0f, 11), false},
        {StepsAway(-1.0f, 10), -1.0f, true},   // negative values: the same distance of bit patterns
        {StepsAway(-1.0f, 11), -1.0f, false},
        {0.0f, -0.0f, true},                     // different signs: equal only when they compare equal
        {std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(), false},
        {0.0f, StepsAway(0.0f, 10), true},
        {1.0f, 2.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlmostEqualUlps(c.a, c.b), c.nearlyEqual) << c.a << " vs " << c.b;
}

TEST(AlmostEqualUlpsTest, TwoComponentFormNeedsBoth)
{
    const Vector2f a(1.0f, 2.0f);
    EXPECT_TRUE(CompareApproximatelyULP2(a, Vector2f(StepsAway(1.0f, 3), 2.0f)));
    EXPECT_FALSE(CompareApproximatelyULP2(a, Vector2f(1.0f, StepsAway(2.0f, 11))));
    // The optional third argument replaces the limit, so 11 steps now pass under 20.
    EXPECT_TRUE(CompareApproximatelyULP2(a, Vector2f(1.0f, StepsAway(2.0f, 11)), 20));
}

}  // namespace
