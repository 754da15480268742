// The two size modules: the four-wide kernels against the one-particle form, the random
// value's written-out state, the floor, the axes a store without three-axis sizes has, a
// record without a start lifetime, a fresh module's keyed curves, and the speed range's read
// order against its property writes, and the paths both modules' properties go by.

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/modules/size_by_speed_module.h"
#include "modules/particles/modules/size_over_lifetime_module.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Runs the two size modules over small hand-made particle stores and checks that their four-wide
// and one-particle forms agree. SystemWith fills a store and its padding lanes, ScaledX runs a
// module's ScaleSizes on copies of the sizes, and RecordOf takes out one particle for ScaleOne, so
// both forms start from the same data. Keys gives a curve its shape before a test picks the mode.
// The remaining tests cover the random value, the size floor, the axes, the order of the speed
// range and the property paths.
class SizeModulesTest : public ParticleSystemTest {
protected:
    // n particles of size 2 with ages i / n, speeds i, and spread seeds.
    ParticleSystem* SystemWith(uint32_t n)
    {
        // Speeds rise by 0.3 a particle, so seven particles run from 0 to about 1.8.
        ParticleSystem* system = MakeSystem();
        std::vector<Vector3f> velocities;
        for (uint32_t i = 0; i < n; ++i)
            velocities.push_back(Vector3f(float(i) * 0.3f, 0.0f, 0.0f));
        WriteParticles(*system, std::vector<Vector3f>(n, Vector3f(0, 0, 0)), velocities, std::vector<float>(n, 2.0f));
        ParticleData& data = system->GetData();
        // Four-wide code works on whole groups, so the padding lanes need sensible values too: 7
        // particles fill 8 lanes. The remainder i % n brings lane 7 back to age 0, where i / n
        // would have given an age of 1.
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            data.randomSeed.Words()[i] = 0x1234567u * (i + 1);
            data.ageFraction.Floats()[i] = float(i % n) / float(n);
            data.size[0].Floats()[i] = 2.0f;
        }
        return system;
    }

    static std::vector<float> ScaledX(const ParticleData& data, const auto& module)
    {
        // The buffers take the padded count because the kernels write whole groups of four; 7
        // floats would be overrun by one. Only x is returned, while y and z are there because
        // ScaleSizes takes three pointers. The store's own sizes are left as they were.
        const uint32_t padded = ParticleData::Pad4(data.ParticleCount());
        std::vector<float> x(padded), y(padded, 5.0f), z(padded, 7.0f);
        std::memcpy(x.data(), data.size[0].Floats(), padded * 4);
        float* const sizes[3] = {x.data(), y.data(), z.data()};
        module.ScaleSizes(data, sizes);
        return x;
    }

    static ParticleRecord RecordOf(const ParticleData& data, uint32_t i)
    {
        // Asks for one particle starting at index i, in the record form that ScaleOne takes.
        ParticleRecord record{};
        data.GetParticles(&record, 1, i);
        return record;
    }

    static void Keys(MinMaxCurve& curve, float a, float b, float c)
    {
        // The upper curve rises and then falls, so a wrong age or segment gives a visibly
        // different size. The lower curve has other values and starts below zero, which separates
        // it from the upper one in forms that read both.
        const Keyframe keys[3] = {{0.0f, a}, {0.5f, b}, {1.0f, c}};
        curve.maxCurve.Assign(keys, keys + 3);
        const Keyframe low[2] = {{0.0f, -0.5f}, {1.0f, 0.25f}};
        curve.minCurve.Assign(low, low + 2);
    }
};

// Each curve form: the four-wide kernel it picks and ScaleOne give the same size.
TEST_F(SizeModulesTest, TheFourWideKernelsAndTheOneParticleFormAgreeForEveryCurveForm)
{
    struct Form {
        int16_t mode;
        bool optimized;
    };
    // Mode 0 runs once and the other three modes run twice, with the optimised curve and with the
    // keys.
    for (const Form form : {Form{0, false}, Form{1, true}, Form{1, false}, Form{2, true}, Form{2, false},
                            Form{3, true}, Form{3, false}}) {
        // Seven particles make one full group of four and one group with a padding lane, so the
        // end of the loop is covered as well.
        ParticleSystem* system = SystemWith(7);
        for (int which = 0; which < 2; ++which) {
            MinMaxCurve& curve = which == 0 ? system->sizeByAge->sizeX : system->sizeBySpeed->sizeX;
            Keys(curve, 0.5f, 3.0f, 1.5f);
            curve.mode = form.mode;
            curve.SetScalar(1.25f);
            // The flag is cleared last, after the keys, mode and scalar are in place, so that the
            // same curve is read through its keys.
            if (!form.optimized)
                curve.isOptimized = false;
            if (form.optimized) {
                // Without this check a curve that failed to optimise would quietly test the keyed
                // path twice.
                ASSERT_TRUE(curve.isOptimized);
            }
        }
        // The slowest particle, at 0, lies below this range and the fastest, at about 1.8, lies
        // above it, so both ends are covered along with the speeds between.
        system->sizeBySpeed->speedRange = Vector2f(0.2f, 1.5f);
        const ParticleData& data = system->GetData();
        const std::vector<float> byAge = ScaledX(data, *system->sizeByAge);
        const std::vector<float> bySpeed = ScaledX(data, *system->sizeBySpeed);
        for (uint32_t i = 0; i < 7; ++i) {
            const ParticleRecord record = RecordOf(data, i);
            float one[3] = {record.size[0], record.size[1], record.size[2]};
            system->sizeByAge->ScaleOne(record, false, one);
            // The record's age comes back through its remaining seconds: a rounding apart.
            EXPECT_NEAR(one[0], byAge[i], 1e-5f * std::fabs(byAge[i]) + 1e-7f)
                << "by age, mode " << form.mode << " particle " << i;
            // Speed comes from the velocity and not through the remaining seconds, so the tighter
            // EXPECT_FLOAT_EQ, four units in the last place, is enough here.
            float fast[3] = {record.size[0], 0.0f, 0.0f};
            system->sizeBySpeed->ScaleOne(record, false, fast);
            EXPECT_FLOAT_EQ(fast[0], bySpeed[i]) << "by speed, mode " << form.mode << " particle " << i;
        }
    }
}

TEST_F(SizeModulesTest, TheOneParticleRandomsAreTheWrittenOutXorshiftSteps)
{
    // x = seed - offset and w straight from the seed, one step, 23 bits.
    auto step = [](uint32_t x, uint32_t w) {
        // Only x and w of the generator's four state words enter its first output, so the other
        // two are not needed. The mask keeps 23 bits and the factor is 2^-23, which puts the
        // result in 0 up to but not including 1. Both steps are exact in a float, so the results
        // can be compared with EXPECT_EQ.
        const uint32_t t = x ^ (x << 11);
        return float((w ^ (w >> 19) ^ t ^ (t >> 8)) & 0x7FFFFFu) * (1.0f / 8388608.0f);
    };
    // The seeds include the edges of the unsigned arithmetic: 0 wraps when the offset is
    // subtracted, and 0x72D37BCF makes x zero for the age module, leaving w alone to decide the
    // value.
    for (uint32_t seed : {0u, 1u, 0x72D37BCFu, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(ParticleRandom::ForUse(seed, ParticleSizeOverLifetime::SeedOffset),
                  step(seed - 0x72D37BCFu, seed * 1790253981u + 2016282700u));
        EXPECT_EQ(ParticleRandom::ForUse(seed, ParticleSizeBySpeed::SeedOffset),
                  step(seed - 0x0C7A8091u, seed * 1790253981u - 300570798u));
    }
}

TEST_F(SizeModulesTest, ANegativeCurveValueFloorsTheFourWidePathAndZeroesTheOneParticleSize)
{
    ParticleSystem* system = SystemWith(4);
    MinMaxCurve& curve = system->sizeByAge->sizeX;
    curve.mode = MinMaxCurve::Constant;
    curve.SetScalar(-3.0f);
    const std::vector<float> scaled = ScaledX(system->GetData(), *system->sizeByAge);
    // The floor replaces the curve value before the multiplication, so a size of 2 ends at twice
    // SizeFloor and not at SizeFloor or -6.
    EXPECT_EQ(scaled[1], ParticleSizeOverLifetime::SizeFloor * 2.0f);
    // The one-particle form has no such floor: the negative value gives exactly 0, and with true
    // as its second argument z is zeroed along with x.
    float one[3] = {2.0f, 2.0f, 2.0f};
    system->sizeByAge->ScaleOne(RecordOf(system->GetData(), 1), true, one);
    EXPECT_EQ(one[0], 0.0f);
    EXPECT_EQ(one[2], 0.0f);
}

TEST_F(SizeModulesTest, AStoreWithoutThreeAxisSizesIsScaledAlongXOnly)
{
    ParticleSystem* system = SystemWith(4);
    ParticleSizeOverLifetime& module = *system->sizeByAge;
    module.separateAxes = 1;
    for (MinMaxCurve* curve : {&module.sizeX, &module.sizeY, &module.sizeZ}) {
        curve->mode = MinMaxCurve::Constant;
        curve->SetScalar(3.0f);
    }
    // Each axis starts from its own value, so an untouched axis can be told from a scaled one.
    // Although all three curves hold 3 and separateAxes is set, only x changes, from 2 to 6.
    std::vector<float> x(4, 2.0f), y(4, 5.0f), z(4, 7.0f);
    float* const sizes[3] = {x.data(), y.data(), z.data()};
    module.ScaleSizes(system->GetData(), sizes);
    EXPECT_EQ(x[0], 6.0f);
    EXPECT_EQ(y[0], 5.0f);
    EXPECT_EQ(z[3], 7.0f);
    // With three-axis sizes and no separate axes, sizeX scales every axis.
    system->GetData().EnableSize3D();
    module.separateAxes = 0;
    // The 100 is there to be ignored: y must become 5 * 3 = 15 and not 500. ScaleSizes multiplies
    // in place, so this second call continues from the values the first one left.
    module.sizeY.SetScalar(100.0f);
    module.ScaleSizes(system->GetData(), sizes);
    EXPECT_EQ(y[0], 15.0f);
    EXPECT_EQ(z[0], 21.0f);
}

TEST_F(SizeModulesTest, ARecordWithoutAStartLifetimeAndAFreshModuleReadTheirCurvesAsExpected)
{
    ParticleSizeOverLifetime module;
    // A fresh module's curves are keyed, not yet optimised.
    EXPECT_EQ(module.sizeX.mode, MinMaxCurve::Curve);
    EXPECT_FALSE(module.sizeX.isOptimized);
    Keys(module.sizeX, 4.0f, 1.0f, 9.0f);
    ParticleRecord record{};
    // An age fraction can't be formed by dividing by a zero lifetime. The expected result of 4 is
    // the first key, so such a record counts as age 0; reading it as age 1 would give 9.
    record.startLifetime = 0.0f;
    record.remainingLifetime = 3.0f;
    float one[3] = {1.0f, 1.0f, 1.0f};
    module.ScaleOne(record, false, one);
    EXPECT_FLOAT_EQ(one[0], 4.0f);
}

TEST_F(SizeModulesTest, AStoredSpeedRangeIsOrderedOnReadButPropertyWritesStayAsGiven)
{
    ParticleSystem* source = MakeSystem("source");
    source->sizeBySpeed->speedRange = Vector2f(5.0f, 2.0f);
    const std::vector<uint8_t> bytes = Write(*source);
    ParticleSystem* target = MakeSystem("target");
    ASSERT_TRUE(ReadStream(*target, bytes, false));
    // The upper end is kept and the lower one is pulled to just below it. The two are not
    // exchanged, which would have given 2 and 5.
    EXPECT_EQ(target->sizeBySpeed->speedRange.x, 2.0f - ParticleSizeBySpeed::MinSpeedSpan);
    EXPECT_EQ(target->sizeBySpeed->speedRange.y, 2.0f);

    ParticlePropertyAccessor& properties = ParticleSizeBySpeed::PropertyAccessor();
    // Indices 3 and 4 are the two ends of the range and are written one at a time. After the
    // second write x is still 5 above a y of 2, so setting a property does not apply the ordering
    // done on read.
    properties.Set(*target, 3, 5.0f);
    properties.Set(*target, 4, 2.0f);
    EXPECT_EQ(target->sizeBySpeed->speedRange.x, 5.0f);
    EXPECT_EQ(properties.Get(*target, 4), 2.0f);
    EXPECT_EQ(properties.Get(*target, 5), 0.0f);
}

TEST_F(SizeModulesTest, EachModuleNamesItsCurvesUnderItsTypeNameAndOnlyTheSpeedModuleItsRange)
{
    ParticlePropertyAccessor* const accessors[2] = {&ParticleSizeOverLifetime::PropertyAccessor(),
                                                    &ParticleSizeBySpeed::PropertyAccessor()};
    // One list takes both accessors, so an entry has to lead back to its own module as well as to
    // the right index.
    AnimatedPropertyList list;
    list.Build(accessors, 2);
    struct Case {
        const char* path;
        ParticlePropertyAccessor* accessor;
        int32_t index;
    };
    // Indices 0 to 2 are the curves in both modules, and 3 and 4 exist only for the speed module.
    // That makes 3 + 5 = 8 entries, and the size check below catches an extra property as well as
    // a missing one.
    const Case cases[] = {
        {"ParticleSizeOverLifetime.sizeX.scalar", accessors[0], 0},
        {"ParticleSizeOverLifetime.sizeY.scalar", accessors[0], 1},
        {"ParticleSizeOverLifetime.sizeZ.scalar", accessors[0], 2},
        {"ParticleSizeBySpeed.sizeX.scalar", accessors[1], 0},
        {"ParticleSizeBySpeed.sizeY.scalar", accessors[1], 1},
        {"ParticleSizeBySpeed.sizeZ.scalar", accessors[1], 2},
        {"ParticleSizeBySpeed.range.x", accessors[1], 3},
        {"ParticleSizeBySpeed.range.y", accessors[1], 4},
    };
    ASSERT_EQ(list.Records().Size(), std::size(cases));
    for (const Case& c : cases) {
        // Records are looked up by the CRC-32 of the full path, so a change to a type or field
        // name changes the key and this lookup returns null.
        const AnimatedPropertyRecord* record = list.Find(Crc32OfCString(c.path));
        ASSERT_NE(record, nullptr) << c.path;
        EXPECT_EQ(record->accessor, c.accessor) << c.path;
        EXPECT_EQ(record->index, c.index) << c.path;
        EXPECT_EQ(record->typeCode, BindingValueTypeFloat) << c.path;
    }

    // The age module has no range: its indices past the curves read 0 and ignore writes.
    ParticleSystem* system = MakeSystem();
    // Index 1 shows that the accessor does write, so the silence at index 3 means something. Index
    // 3 is range.x in the other module, and the last check confirms that the 9 did not end up
    // there.
    accessors[0]->Set(*system, 1, 3.0f);
    accessors[0]->Set(*system, 3, 9.0f);
    EXPECT_EQ(system->sizeByAge->sizeY.scalar, 3.0f);
    EXPECT_EQ(accessors[0]->Get(*system, 1), 3.0f);
    EXPECT_EQ(accessors[0]->Get(*system, 3), 0.0f);
    EXPECT_EQ(system->sizeBySpeed->speedRange.x, 0.0f);
}

}  // namespace
