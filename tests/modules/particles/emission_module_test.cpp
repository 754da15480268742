// The emission module: its counts per step (rate over time and distance, bursts, the carried
// fraction), its stored form with the older forms read by name, its clamps and its
// animatable settings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/modules/emission_module.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using EmissionModuleTest = RecordTransferTest;

EmissionModule WithRate(float rate)
{
    EmissionModule module;
    module.rateOverTime.SetScalar(rate);
    return module;
}

// How many draws the evaluation took from the state.
int DrawsTaken(const EmissionState& before, const EmissionState& after)
{
    // Advances a copy one draw at a time until its random state matches the later one; the number
    // of steps is the number of draws. At most 63 draws can be recognised.
    EmissionState probe = before;
    for (int draws = 0; draws < 64; ++draws) {
        if (probe.random.x == after.random.x && probe.random.w == after.random.w)
            return draws;
        probe.Next();
    }
    // No match within the limit gives -1, which no expected draw count equals, so the caller's
    // check fails.
    return -1;
}

TEST_F(EmissionModuleTest, RateOverTimeCarriesTheFractionAndSpacesByTheAmount)
{
    EmissionModule module = WithRate(10.0f);
    EmissionState state;
    // Starts at a value the step cannot produce, so the check shows that the call wrote it.
    uint32_t rateCount = 99;
    // 10 a second over 0.25 s is 2.5: two particles are emitted, 0.5 is carried, and the spacing
    // is one step divided by the full 2.5, not by the two emitted.
    EXPECT_EQ(module.ComputeEmission(state, rateCount, 1.0f, 1.25f, 5.0f), 2u);
    EXPECT_EQ(rateCount, 2u);
    EXPECT_FLOAT_EQ(state.accumulator, 0.5f);
    EXPECT_FLOAT_EQ(state.spacing, 1.0f / 2.5f);

    // 2.5 a step: the carried half makes every other step emit one more.
    EmissionState steady;
    std::vector<uint32_t> counts;
    // The first step has 2.5, emits 2 and carries 0.5; the second has 0.5 + 2.5 = 3, emits 3 and
    // carries nothing, and the pattern repeats.
    for (int step = 0; step < 6; ++step)
        counts.push_back(module.ComputeEmission(steady, rateCount, 0.25f * float(step), 0.25f * float(step + 1), 5.0f));
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 3, 2, 3, 2, 3}));

    // A negative rate emits nothing but still takes its draw.
    EmissionModule negative = WithRate(-3.0f);
    EmissionState before;
    // The copy is evaluated and the original kept, so the draws between the two can be counted.
    EmissionState after = before;
    EXPECT_EQ(negative.ComputeEmission(after, rateCount, 0.0f, 1.0f, 5.0f), 0u);
    EXPECT_EQ(DrawsTaken(before, after), 1);
    // With nothing to emit there is no amount to divide by, and the spacing is 1.
    EXPECT_FLOAT_EQ(after.spacing, 1.0f);
}

TEST_F(EmissionModuleTest, AWrappedStepUsesBothEndsOfTheCycleForRateAndBursts)
{
    // The rate rises linearly over the cycle: 100 at its end, 2 at 0.1 / 5.
    EmissionModule module;
    module.rateOverTime.mode = MinMaxCurve::Curve;
    // Tangents of 1 at both keys make the curve a straight line from 0 to 1, so its value equals
    // the fraction of the cycle.
    const Keyframe ramp[2] = {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)};
    module.rateOverTime.maxCurve.Assign(ramp, ramp + 2);
    module.rateOverTime.SetScalar(100.0f);
    module.burstCount = 4;
    const float times[4] = {0.05f, 4.95f, 5.0f, 0.1f};
    for (int i = 0; i < 4; ++i) {
        module.burstTime[i] = times[i];
        // The counts 1, 2, 4 and 8 add up to a different total for each set of bursts, so the sum
        // tells exactly which ones fired.
        module.burstMinCount[i] = module.burstMaxCount[i] = 1 << i;
    }
    EmissionState state;
    uint32_t rateCount = 0;
    // The end time lies before the start time, so the step wraps: 0.1 s up to the cycle's end at 5
    // and 0.1 s after its start.
    const uint32_t total = module.ComputeEmission(state, rateCount, 4.9f, 0.1f, 5.0f);
    // 100 x 0.1 + 2 x 0.1 = 10.2: ten by rate; bursts at 0.05, 4.95 and 5 (the cycle end
    // plus the tolerance), not at 0.1.
    EXPECT_EQ(rateCount, 10u);
    EXPECT_NEAR(state.accumulator, 0.2f, 1e-3f);
    // The burst of 8 at 0.1 sits on the end of the step and belongs to the next one, which starts
    // there; otherwise it would fire twice.
    EXPECT_EQ(total, 10u + 1u + 2u + 4u);
}

TEST_F(EmissionModuleTest, BurstsFireInTheirIntervalWithUniformCountsAndOneDrawEach)
{
    // A zero rate leaves only bursts in the totals, though the rate still takes its draw.
    EmissionModule module = WithRate(0.0f);
    module.burstCount = 2;
    module.burstTime[0] = 0.0f;
    module.burstMinCount[0] = module.burstMaxCount[0] = 5;
    module.burstTime[1] = 1.0f;
    module.burstMinCount[1] = 2;
    module.burstMaxCount[1] = 4;
    uint32_t rateCount = 0;
    // A burst at 0 fires in the first step that starts at 0, and not in the next.
    EmissionState state;
    EmissionState before = state;
    EXPECT_EQ(module.ComputeEmission(state, rateCount, 0.0f, 0.1f, 5.0f), 5u);
    EXPECT_EQ(DrawsTaken(before, state), 2);  // the rate's draw and the fixed burst's
    // This step starts at 0.1, past the burst at 0, and ends before the one at 1.
    EXPECT_EQ(module.ComputeEmission(state, rateCount, 0.1f, 0.2f, 5.0f), 0u);
    std::set<uint32_t> seen;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        EmissionState drawn;
        drawn.Reset(seed);
        // Between 0.5 and 1.5 only the second burst is due, so the result is its random count
        // alone.
        const uint32_t count = module.CountBursts(drawn, 0.5f, 1.5f);
        ASSERT_GE(count, 2u);
        ASSERT_LE(count, 4u);
        seen.insert(count);
    }
    // Both limits can be drawn: 200 fixed seeds must yield 2, 3 and 4. As the seeds never change,
    // the outcome is the same on each run.
    EXPECT_EQ(seen, (std::set<uint32_t>{2, 3, 4}));
}

TEST_F(EmissionModuleTest, CountsNeverGoNegativeAndHugeAmountsConvertSafely)
{
    EmissionModule module = WithRate(0.0f);
    // A property write can leave a negative count: the burst gives 0, never a wrapped total.
    module.burstCount = 1;
    // Both limits are negative, so whichever count is drawn would become a huge number if it were
    // added as unsigned.
    module.burstMinCount[0] = -50;
    module.burstMaxCount[0] = -40;
    EmissionState state;
    uint32_t rateCount = 0;
    EXPECT_EQ(module.ComputeEmission(state, rateCount, 0.0f, 1.0f, 5.0f), 0u);

    struct Case {
        float amount;
        uint32_t count;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Converting a float that does not fit the integer type is undefined in C++, so the amount has
    // to be limited first: too large or infinite gives the cap, NaN or negative gives 0.
    for (const Case& c : {Case{1.0e20f, EmissionState::MaxCount}, Case{infinity, EmissionState::MaxCount},
                          Case{nan, 0u}, Case{-7.0f, 0u}}) {
        EmissionState accumulating;
        EXPECT_EQ(accumulating.Accumulate(rateCount, c.amount, 0), c.count) << c.amount;
        EXPECT_EQ(rateCount, c.count) << c.amount;
    }
    EmissionState full;
    // The count passed in is already at the cap, so adding the rate's share must neither exceed it
    // nor wrap round to a small number.
    EXPECT_EQ(full.Accumulate(rateCount, 1.0e20f, EmissionState::MaxCount), EmissionState::MaxCount);
}

TEST_F(EmissionModuleTest, DistanceEmissionFollowsTheEmitterSpeedAndSkipsAZeroRate)
{
    EmissionModule module;
    EmissionState state;
    EmissionState before = state;
    const float velocity[3] = {0.0f, 3.0f, 0.0f};
    EXPECT_EQ(module.ComputeDistanceEmission(state, velocity, 0.0f, 0.5f, 5.0f), 0u);
    // Unlike the rate over time, a zero distance rate returns before drawing, so the random
    // sequence stays where it was.
    EXPECT_EQ(DrawsTaken(before, state), 0);
    module.rateOverDistance.SetScalar(1.0f);
    // A speed of 3 for 0.5 s covers 1.5 units; at one particle a unit that emits 1 and carries
    // 0.5.
    EXPECT_EQ(module.ComputeDistanceEmission(state, velocity, 0.0f, 0.5f, 5.0f), 1u);
    EXPECT_EQ(DrawsTaken(before, state), 1);
    EXPECT_FLOAT_EQ(state.accumulator, 0.5f);
}

TEST_F(EmissionModuleTest, StoredFormIsVersionThreeInItsFieldOrder)
{
    EmissionModule module;
    module.burstCount = 3;
    module.burstTime[2] = 1.5f;
    module.burstMinCount[1] = 7;
    module.burstMaxCount[1] = 9;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, module);
    std::vector<std::string> fields;
    // Walks the direct children only, so the fields inside the curves do not appear in the list.
    for (FieldTreeIterator child = stored.tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        fields.push_back(child.FieldName());
    EXPECT_EQ(fields, (std::vector<std::string>{"enabled", "rateOverTime", "rateOverDistance", "minCount0",
                                                "minCount1", "minCount2", "minCount3", "maxCount0", "maxCount1",
                                                "maxCount2", "maxCount3", "time0", "time1", "time2", "time3",
                                                "burstCount"}));
    EXPECT_EQ(stored.tree.Root().Node().version, 3);
    for (bool swapped : {false, true}) {
        // Starts from a rate other than the default, so finding the default afterwards proves that
        // the stored value was read.
        EmissionModule read = WithRate(1.0f);
        ASSERT_FALSE(RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped).failed);
        EXPECT_EQ(read.rateOverTime.scalar, EmissionModule::DefaultRate);
        EXPECT_EQ(read.burstCount, 3);
        EXPECT_EQ(read.burstTime[2], 1.5f);
        EXPECT_EQ(read.burstMinCount[1], 7);
        EXPECT_EQ(read.burstMaxCount[1], 9);
    }
}

// The emission node as versions 1 and 2 stored it: one rate curve and its type.
struct FormerEmission {
    // Stored under the same type name as the current module, so that its data is read as an
    // earlier version of it.
    static constexpr const char* TypeName = "EmissionModule";
    static constexpr uint32_t MinimumStreamSize = 4;
    int32_t storedVersion = 2;
    EmissionModule current;
    int32_t type = 0;
    MinMaxCurve rate;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(storedVersion);
        // The qualified call writes just the base module's fields; going through the module's own
        // function would store the current layout instead.
        current.ParticleModule::Fields(visitor);
        visitor.Int32("type", type);
        visitor.Record("rate", rate);
        visitor.Int32("minCount0", current.burstMinCount[0]);
        visitor.Int32("maxCount0", current.burstMaxCount[0]);
        visitor.Int32("burstCount", current.burstCount);
    }
};

TEST_F(EmissionModuleTest, OlderVersionsReadByNameMoveTheirRateAndCounts)
{
    struct Case {
        int32_t version;
        int32_t type;
        float overTime;
        float overDistance;
        int32_t bursts;
        int32_t maxCount;
    };
    // Type 0 moves the single rate to time and type 1 moves it to distance, which also drops the
    // bursts. Version 1 takes the maximum count from the minimum, so the stored 9 becomes 3, while
    // version 2 keeps the 9.
    for (const Case& c : {Case{2, 0, 4.0f, 0.0f, 1, 9}, Case{2, 1, 0.0f, 4.0f, 0, 9}, Case{1, 0, 4.0f, 0.0f, 1, 3}}) {
        FormerEmission former;
        former.storedVersion = c.version;
        former.type = c.type;
        former.rate.SetScalar(4.0f);
        former.current.burstCount = 1;
        former.current.burstMinCount[0] = 3;
        former.current.burstMaxCount[0] = 9;
        RecordTransfers::Stored stored;
        RecordTransfers::Store(stored, former);
        EmissionModule read;
        // A leftover that the read has to replace: for type 0 the distance rate must end at 0, not
        // stay at 2.
        read.rateOverDistance.SetScalar(2.0f);
        EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, stored.bytes));
        EXPECT_EQ(read.rateOverTime.scalar, c.overTime) << c.version << " " << c.type;
        EXPECT_EQ(read.rateOverDistance.scalar, c.overDistance) << c.version << " " << c.type;
        EXPECT_EQ(read.burstCount, c.bursts) << c.version << " " << c.type;
        EXPECT_EQ(read.burstMaxCount[0], c.maxCount) << c.version << " " << c.type;
        EXPECT_EQ(read.rateOverTime.isOptimized, read.rateOverTime.RebuildOptimized());
    }
}

TEST_F(EmissionModuleTest, AfterTransferClampsRatesBurstCountAndCounts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        int32_t burstCount;
        int32_t minCount;
        int32_t maxCount;
        float expectRate;
        int32_t expectBursts;
        int32_t expectMin;
        int32_t expectMax;
    };
    // In the first case 9 bursts become 4 and both negative counts become 0. In the second NaN
    // becomes 0 and no burst is in use, so -5 stays. In the third the maximum 4 is raised to the
    // minimum 6.
    for (const Case& c : {Case{-2.0f, 9, -5, -9, 0.0f, 4, 0, 0}, Case{nan, -3, -5, 2, 0.0f, 0, -5, 2},
                          Case{3.0f, 2, 6, 4, 3.0f, 2, 6, 6}}) {
        EmissionModule module;
        // Assigned directly to the field, so that the limits seen below come from AfterTransfer
        // alone.
        module.rateOverTime.scalar = c.rate;
        module.rateOverDistance.scalar = c.rate;
        module.burstCount = c.burstCount;
        // The second burst is in use only when the clamped burst count is at least 2, which the
        // cases with 4 and 2 meet and the one with 0 does not.
        module.burstMinCount[1] = c.minCount;
        module.burstMaxCount[1] = c.maxCount;
        module.AfterTransfer();
        EXPECT_EQ(module.rateOverTime.scalar, c.expectRate);
        EXPECT_EQ(module.rateOverDistance.scalar, c.expectRate);
        EXPECT_EQ(module.burstCount, c.expectBursts);
        // Bursts past the count in use are left as they are.
        EXPECT_EQ(module.burstMinCount[1], c.expectMin);
        EXPECT_EQ(module.burstMaxCount[1], c.expectMax);
        EXPECT_EQ(module.rateOverTime.isOptimized, module.rateOverTime.RebuildOptimized());
    }
}

}  // namespace
