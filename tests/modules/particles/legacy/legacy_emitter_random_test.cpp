// The older emitters' shared random states and draws: the seedings of 3 and 4, how many steps
// each shape takes, the ellipsoid's radius fraction, the barycentric fold, and the main-thread
// assertion on the shared state.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/threads/thread_identity.h"
#include "tests/modules/particles/legacy/legacy_emitter_test_support.h"

namespace {

using LegacyEmitterRandomTest = LegacyEmitterTest;

TEST_F(LegacyEmitterRandomTest, EachReseedGivesTheXorshiftSeedingOfItsSeed)
{
    // Pairs each reseed function with the state it must write, so that both run through the same
    // checks.
    struct Case {
        void (*reseed)();
        RandomState& (*state)();
        RandomState expected;
    };
    const Case cases[] = {
        {&LegacyEllipsoidEmitter::ReseedSharedRandom, &LegacyEmitterRandom::Shared,
         {3u, 0x44169C30u, 0x7BD14EF1u, 0xB16A1E16u}},
        {&LegacyEmitterRandom::ReseedMesh, &LegacyEmitterRandom::SharedMesh,
         {4u, 0xB01E2595u, 0x811490CAu, 0x1C1F39B3u}},
    };
    for (const Case& c : cases) {
        RandomState& state = c.state();
        // All four words are spoiled first, so a reseed that set only some of them would leave a 9
        // behind.
        state = RandomState{9u, 9u, 9u, 9u};
        c.reseed();
        EXPECT_TRUE(SameState(state, c.expected)) << c.expected.x;
        // Each word is the one before times 0x6C078965 plus 1.
        EXPECT_EQ(state.y, state.x * 0x6C078965u + 1u);
        EXPECT_EQ(state.z, state.y * 0x6C078965u + 1u);
        EXPECT_EQ(state.w, state.z * 0x6C078965u + 1u);
    }
    // The ellipsoid's reseed leaves the mesh emitter's state alone.
    LegacyEmitterRandom::SharedMesh() = RandomState{9u, 9u, 9u, 9u};
    LegacyEllipsoidEmitter::ReseedSharedRandom();
    EXPECT_TRUE(SameState(LegacyEmitterRandom::SharedMesh(), RandomState{9u, 9u, 9u, 9u}));
}

TEST_F(LegacyEmitterRandomTest, EveryShapeTakesItsFixedNumberOfSteps)
{
    struct Case {
        const char* name;
        Vector3f (*draw)(RandomState&);
        int steps;
    };
    const Case cases[] = {
        {"unit vector", &LegacyEmitterRandom::RandomUnitVector, 2},
        {"unit ball", &LegacyEmitterRandom::RandomInUnitBall, 3},
        {"ellipsoid", [](RandomState& s) { return LegacyEmitterRandom::RandomInEllipsoid(s, {1, 2, 3}, 0.5f); }, 3},
        {"barycentric", &LegacyEmitterRandom::RandomBarycentric, 2},
    };
    for (const Case& c : cases) {
        RandomState state{};
        Random::InitState(state, 77u);
        // Copied before the shape draws, so both states start level and the plain draws can be
        // counted against it.
        RandomState stepped = state;
        c.draw(state);
        // The count may not depend on the values drawn, as it would if a shape rejected points and
        // tried again. A changed count would shift every later draw of a particle and so alter
        // what a given seed produces.
        for (int step = 0; step < c.steps; ++step)
            LegacyEmitterRandom::Draw(stepped);
        EXPECT_TRUE(SameState(state, stepped)) << c.name;
    }
}

TEST_F(LegacyEmitterRandomTest, DrawsLieInTheirShapes)
{
    // A fixed seed makes the 2000 rounds the same on each run, so the statistical check at the end
    // cannot pass one time and fail the next.
    RandomState state{};
    Random::InitState(state, 5u);
    double smallestBallLength = 1.0;
    for (int i = 0; i < 2000; ++i) {
        const double r = LegacyEmitterRandom::Draw(state);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        const Vector3f unit = LegacyEmitterRandom::RandomUnitVector(state);
        ASSERT_NEAR(std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z), 1.0, 1e-6);
        const Vector3f ball = LegacyEmitterRandom::RandomInUnitBall(state);
        const double length = std::sqrt(ball.x * ball.x + ball.y * ball.y + ball.z * ball.z);
        ASSERT_LE(length, 1.0 + 1e-6);
        smallestBallLength = std::min(smallestBallLength, length);
    }
    // Uniform in volume: an eighth of the points lie within half the radius.
    EXPECT_LT(smallestBallLength, 0.25);
}

TEST_F(LegacyEmitterRandomTest, TheMinimumRangeKeepsThatShareOfTheVolumeEmpty)
{
    const Vector3f halfAxes(2.0f, 0.5f, 3.0f);
    struct Case {
        float minRange;
        double leastFraction;  // of the radius, in ellipsoid units
    };
    // The range is a share of the volume and the fraction a length, hence the cube root: a range
    // of 0.5 leaves the ellipsoid empty out to about 0.794 of its radius.
    for (const Case c : {Case{0.0f, 0.0}, Case{0.5f, std::cbrt(0.5)}, Case{1.0f, 1.0}}) {
        RandomState state{};
        Random::InitState(state, 11u);
        double least = 2.0;
        double most = 0.0;
        for (int i = 0; i < 2000; ++i) {
            const Vector3f p = LegacyEmitterRandom::RandomInEllipsoid(state, halfAxes, c.minRange);
            const double fraction =
                std::sqrt(std::pow(p.x / 2.0, 2) + std::pow(p.y / 0.5, 2) + std::pow(p.z / 3.0, 2));
            // The first point replaces both starting values, since 2 lies above and 0 below what a
            // point on or near the surface gives.
            least = std::min(least, fraction);
            most = std::max(most, fraction);
        }
        EXPECT_GE(least, c.leastFraction - 1e-5) << c.minRange;
        EXPECT_LE(most, 1.0 + 1e-5) << c.minRange;
        if (c.minRange == 0.0f) {
            EXPECT_LT(least, 0.25);
        }
    }
}

TEST_F(LegacyEmitterRandomTest, RandomBarycentricFoldsAPairPastTheDiagonal)
{
    RandomState state{};
    Random::InitState(state, 21u);
    int folded = 0;
    for (int i = 0; i < 400; ++i) {
        // Drawing from a copy reveals the two numbers that RandomBarycentric is about to take from
        // the real state, which then moves on for the next round.
        RandomState copy = state;
        const double u = LegacyEmitterRandom::Draw(copy);
        const double v = LegacyEmitterRandom::Draw(copy);
        const Vector3f weights = LegacyEmitterRandom::RandomBarycentric(state);
        // For u = 0.7 and v = 0.6 the sum is 1.3, so the weights become 0.3 and 0.4 and the third
        // is 0.3. Without the fold the third would be -0.3, a point outside the triangle.
        const bool fold = u + v > 1.0;
        folded += fold ? 1 : 0;
        EXPECT_FLOAT_EQ(weights.x, float(fold ? 1.0 - u : u));
        EXPECT_FLOAT_EQ(weights.y, float(fold ? 1.0 - v : v));
        EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0f, 1e-6f);
        EXPECT_GE(weights.z, -1e-6f);
    }
    // Half of all pairs lie past the diagonal, so about 200 of the 400 should fold. The wide
    // limits only rule out a fold that happens nearly always or hardly ever.
    EXPECT_GT(folded, 100);
    EXPECT_LT(folded, 300);
}

#if GTEST_HAS_DEATH_TEST && !defined(NDEBUG) && !defined(__SANITIZE_THREAD__)
TEST_F(LegacyEmitterRandomTest, TheSharedStateRefusesAnotherThread)
{
    const uint32_t saved = GetMainThreadIdentity();
    // The test's own thread becomes the main one, so the worker is certain to be another thread
    // and has to trip the assertion.
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    EXPECT_DEATH(
        {
            std::thread worker([] { LegacyEmitterRandom::Draw(LegacyEmitterRandom::Shared()); });
            worker.join();
        },
        "main thread only");
    // The death happens in a child process, so this process carries on and must put the identity
    // back for the tests after it.
    SetMainThreadIdentity(saved);
}
#endif

}  // namespace
