/*
 * Checks the script random calls against the process-wide generator state, which they read and
 * advance. The tests set that state by seed or as a whole, then compare its four words or the
 * drawn values with fixed numbers or with the native functions run on a copy. The fixture saves
 * the state before each test and restores it afterwards, so draws made here do not leak into other
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/log/report.h"
#include "math/random.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// The generator's words are process-wide: each test puts back what it found.
class RandomBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        saved = *GetGlobalRandomState();
    }
    void TearDown() override
    {
        *GetGlobalRandomState() = saved;
        BindingTest::TearDown();
    }

    RandomState Current() { return *GetGlobalRandomState(); }
    static bool Same(const RandomState& a, const RandomState& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

    RandomState saved{};
};

TEST_F(RandomBindingsTest, SeedWordsAndTheSeedAfterADraw)
{
    Call<void>("Engine.Core.Random::SetSeed", int32_t(0));
    // Each word after the first is the previous one times 1812433253 plus 1, cut to 32 bits: 0
    // gives 1, then 1812433254, then 1900727103.
    EXPECT_TRUE(Same(Current(), RandomState{0u, 1u, 1812433254u, 1900727103u}));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Random::GetSeed"), 0);
    Call<float>("Engine.Core.Random::GetValue");
    // GetSeed returns the first word, not the seed last set. A draw moves the words down by one,
    // so the old second word, 1, is now first.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Random::GetSeed"), 1);
    // With a first word of 0 the new last word is w ^ (w >> 19): 1900727103 ^ 3625 = 1900725526.
    EXPECT_EQ(Current().w, 1900725526u);

    // A negative seed is its two's-complement word.
    Call<void>("Engine.Core.Random::SetSeed", int32_t(-1));
    EXPECT_EQ(Current().x, 0xFFFFFFFFu);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Random::GetSeed"), -1);
}

TEST_F(RandomBindingsTest, StatesCopyWholeAndTheAllZeroStateIsRefused)
{
    const RandomState chosen{5u, 6u, 7u, 8u};
    Call<void>("Engine.Core.Random::SetState", &chosen);
    RandomState read{};
    Call<void>("Engine.Core.Random::GetState", &read);
    EXPECT_TRUE(Same(read, chosen));

    // Any state with one non-zero word is taken as it is, so synchronised copies still match.
    const RandomState oneWord{0u, 0u, 0u, 1u};
    Call<void>("Engine.Core.Random::SetState", &oneWord);
    EXPECT_TRUE(Same(Current(), oneWord));
    EXPECT_EQ(reports.Reports().size(), 0u);

    const RandomState zeros{0u, 0u, 0u, 0u};
    Call<void>("Engine.Core.Random::SetState", &zeros);
    // The refused state leaves the previous one in place and adds one warning.
    EXPECT_TRUE(Same(Current(), oneWord));
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 1u);
    // From {0, 0, 0, 1} the next word is 1, while an all-zero state could only ever produce zeros.
    EXPECT_NE(Call<int32_t>("Engine.Core.Random::RangeInt", int32_t(0), int32_t(0x7FFFFFFF)), 0);
}

// Each entry draws from the global state exactly as the shared function draws from a copy.
TEST_F(RandomBindingsTest, EntriesDrawFromTheGlobalStateLikeTheSharedFunctions)
{
    Call<void>("Engine.Core.Random::SetSeed", int32_t(42));
    // The copy is taken after seeding, and from here both states must make the same draws in the
    // same order. One extra draw on either side would throw off every later comparison.
    RandomState copy = Current();

    EXPECT_EQ(Call<float>("Engine.Core.Random::RangeFloat", -4.0f, 4.0f), Random::RangeFloat(copy, -4.0f, 4.0f));
    // The bounds are reversed on purpose, so this order is covered too.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Random::RangeInt", int32_t(10), int32_t(0)), Random::RangeInt(copy, 10, 0));
    Vector3f sphere;
    Call<void>("Engine.Core.Random::GetInsideUnitSphere", &sphere);
    EXPECT_EQ(sphere, Random::InsideUnitSphere(copy));
    Vector2f circle;
    Call<void>("Engine.Core.Random::GetInsideUnitCircle", &circle);
    EXPECT_EQ(circle, Random::InsideUnitCircle(copy));
    Call<void>("Engine.Core.Random::GetOnUnitSphere", &sphere);
    EXPECT_EQ(sphere, Random::OnUnitSphere(copy));
    Quaternionf rotation;
    Call<void>("Engine.Core.Random::GetRotationUniform", &rotation);
    EXPECT_EQ(rotation, Random::UniformRotation(copy));
    Call<void>("Engine.Core.Random::GetRotation", &rotation);
    EXPECT_EQ(rotation, Random::RotationFromCube(copy));
    EXPECT_TRUE(Same(Current(), copy));
}

}  // namespace
