// The angular-velocity modules: the flip directions against flipChance, the curve time by
// age and by speed, the axes driven with and without perAxis, the stream clearing and the
// streams the system adds, the closed-form spawn step, the open speed range, and the
// animatable settings.

#include <cmath>
#include <vector>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/modules/speed_range.h"
#include "modules/particles/particle_random.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Exercises the two angular-velocity modules by writing particle streams by hand, running a kernel
// over them and comparing the result with a value worked out in the test. Most tests call Update
// or IntegrateAtSpawn directly on a system prepared by the fixture, while one drives whole
// PreUpdate, Update and PostUpdate steps to see which streams the system adds and resets. Seeds
// are fixed per particle, so the fixture can recompute each random direction and predict its sign.
// Update adds to the angular velocity streams instead of overwriting them, which is why a test
// that runs it twice must either zero the stream or expect a sum.
constexpr uint32_t Count = 12;

// Giving both keys tangents equal to the slope turns the cubic between them into a straight line:
// from 0 to 10 the slope is 10, so time 0.25 evaluates to 2.5. That lets the tests work out
// expected values by hand.
void Line(MinMaxCurve& curve, float start, float end, float scalar = 1.0f)
{
    const float slope = end - start;
    const Keyframe keys[2] = {Keyframe(0.0f, start, slope, slope), Keyframe(1.0f, end, slope, slope)};
    curve.maxCurve.Assign(keys, keys + 2);
    curve.mode = MinMaxCurve::Curve;
    // The scalar is set last, once keys and mode are in place, because setting it also refreshes
    // the curve's isOptimized state from them.
    curve.SetScalar(scalar);
}

class AngularVelocityTest : public ParticleSystemTest {
protected:
    // Count particles at rest, seeds 500 + i, aged `age` of a lifetime of 2 s, with angular
    // velocity streams (three-axis ones too when asked).
    ParticleSystem* SystemWith(float age, bool threeAxes)
    {
        ParticleSystem* system = MakeSystem();
        system->emission.enabled = 0;
        // Lifetime 2 matters to the spawn tests: an age fraction of 0.5 then stands for one second
        // of rotation.
        WriteParticles(*system, std::vector<Vector3f>(Count, Vector3f(0, 0, 0)),
                       std::vector<Vector3f>(Count, Vector3f(0, 0, 0)), std::vector<float>(Count, 2.0f));
        ParticleData& data = system->GetData();
        if (threeAxes)
            data.EnableRotation3D();
        data.EnableAngularVelocity();
        for (uint32_t i = 0; i < Count; ++i) {
            // Flip rebuilds its draws from the same 500 + i, so the two must change together.
            data.randomSeed.Words()[i] = 500 + i;
            data.ageFraction.Floats()[i] = age;
            // Without three axes the loop starts at 2, so the x and y rotation streams are left
            // untouched when they were not enabled.
            for (int axis = threeAxes ? 0 : 2; axis < 3; ++axis)
                data.rotation[axis].Floats()[i] = 0.0f;
        }
        return system;
    }
    static float Spin(ParticleSystem& system, int axis, uint32_t i)
    {
        return system.GetData().angularVelocity[axis].Floats()[i];
    }
    // Predicts the sign a kernel gives particle i: the draw must be strictly greater than the
    // chance to keep +1. Each module passes its own seed offset, so one particle can flip in one
    // module and not in the other.
    static float Flip(uint32_t i, uint32_t offset, float chance)
    {
        return ParticleRandom::ForUse(500 + i, offset) > chance ? 1.0f : -1.0f;
    }
};

TEST_F(AngularVelocityTest, DirectionsFlipAgainstTheChanceStrictly)
{
    ParticleSystem* system = SystemWith(0.5f, false);
    AngularVelocityByAgeModule& module = *system->angularVelocityByAge;
    module.z.SetScalar(3.0f);
    ParticleData& data = system->GetData();
    // The exact draw of particle 5 serves as a chance, the one input that tells a strict
    // comparison from a non-strict one.
    const float boundary = ParticleRandom::ForUse(500 + 5, AngularVelocityByAgeModule::FlipSeedOffset);
    for (float chance : {1.0f, 0.0f, boundary}) {
        // The kernel accumulates, so without this reset the -3 from chance 1 and the +3 from
        // chance 0 would sum to 0.
        for (uint32_t i = 0; i < Count; ++i)
            data.angularVelocity[2].Floats()[i] = 0.0f;
        module.Update(data, 0, Count, _mm_set1_ps(chance));
        for (uint32_t i = 0; i < Count; ++i)
            EXPECT_EQ(Spin(*system, 2, i), 3.0f * Flip(i, AngularVelocityByAgeModule::FlipSeedOffset, chance))
                << chance << " " << i;
        // At the two ends the sign is also checked without Flip, so a mistake shared by the helper
        // and the kernel would still show.
        if (chance == 1.0f || chance == 0.0f) {
            for (uint32_t i = 0; i < Count; ++i)
                EXPECT_EQ(Spin(*system, 2, i), chance == 1.0f ? -3.0f : 3.0f) << i;
        } else {
            // A draw equal to the chance flips.
            EXPECT_EQ(Spin(*system, 2, 5), -3.0f);
        }
    }
}

TEST_F(AngularVelocityTest, CurveTimesByAgeAndBySpeed)
{
    // By age: a line from 0 to 10 over the normalised age, at age 0.25.
    ParticleSystem* aged = SystemWith(0.25f, false);
    // At age 0.25 the line gives 0.25 x 10 = 2.5; the absolute value below makes this check
    // independent of the direction.
    Line(aged->angularVelocityByAge->z, 0.0f, 10.0f);
    aged->angularVelocityByAge->Update(aged->GetData(), 0, Count, _mm_set1_ps(0.0f));
    EXPECT_NEAR(std::fabs(Spin(*aged, 2, 0)), 2.5f, 1e-4f);

    // By speed over (0, 1): at rest t = 0, faster than 1 t = 1, half speed t = 0.5.
    struct Case {
        Vector3f velocity;
        Vector3f animated;
        float expected;
    };
    // The speed is that of velocity and animated velocity together: 0.3 + 0.2 = 0.5 gives 5, while
    // either part alone would give 3 or 2. The speed of 5 lies beyond the range and is clamped to
    // its end, giving 10.
    const Case cases[] = {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f},
                          {Vector3f(5, 0, 0), Vector3f(0, 0, 0), 10.0f},
                          {Vector3f(0, 0.3f, 0), Vector3f(0, 0.2f, 0), 5.0f}};
    for (const Case& c : cases) {
        // Age 0 keeps the two modules apart: a lookup by age would land at the start of the line
        // and give 0 in every case.
        ParticleSystem* moving = SystemWith(0.0f, false);
        ParticleData& data = moving->GetData();
        for (uint32_t i = 0; i < Count; ++i) {
            const float v[3] = {c.velocity.x, c.velocity.y, c.velocity.z};
            const float a[3] = {c.animated.x, c.animated.y, c.animated.z};
            for (int axis = 0; axis < 3; ++axis) {
                data.velocity[axis].Floats()[i] = v[axis];
                data.animatedVelocity[axis].Floats()[i] = a[axis];
            }
        }
        Line(moving->angularVelocityBySpeed->z, 0.0f, 10.0f);
        moving->angularVelocityBySpeed->Update(data, 0, Count, _mm_set1_ps(0.0f));
        for (uint32_t i = 0; i < Count; ++i)
            EXPECT_NEAR(Spin(*moving, 2, i), c.expected * Flip(i, AngularVelocityBySpeedModule::FlipSeedOffset, 0.0f),
                        1e-3f)
                << c.expected << " " << i;
    }
}

TEST_F(AngularVelocityTest, WithoutPerAxisOnlyZIsReadAndWithItAllThreeAreUsed)
{
    ParticleSystem* system = SystemWith(0.0f, true);
    AngularVelocityByAgeModule& module = *system->angularVelocityByAge;
    // NaN spreads through any arithmetic it enters, even a multiplication by zero, so the exact
    // zeros expected on x and y prove that those curves were not used.
    module.x.SetScalar(std::nanf(""));
    module.y.SetScalar(std::nanf(""));
    module.z.SetScalar(1.5f);
    // A chance of -1 lies below every draw, so no particle flips and the signs below are plain.
    module.Update(system->GetData(), 0, Count, _mm_set1_ps(-1.0f));
    for (uint32_t i = 0; i < Count; ++i) {
        EXPECT_EQ(Spin(*system, 0, i), 0.0f);
        EXPECT_EQ(Spin(*system, 1, i), 0.0f);
        EXPECT_EQ(Spin(*system, 2, i), 1.5f);
    }
    module.perAxis = 1;
    module.x.SetScalar(0.5f);
    module.y.SetScalar(-2.0f);
    // Second run on the same streams: x and y start from 0, while z already holds 1.5 and ends at
    // 1.5 + 1.5 = 3.
    module.Update(system->GetData(), 0, Count, _mm_set1_ps(-1.0f));
    for (uint32_t i = 0; i < Count; ++i) {
        EXPECT_EQ(Spin(*system, 0, i), 0.5f);
        EXPECT_EQ(Spin(*system, 1, i), -2.0f);
        EXPECT_EQ(Spin(*system, 2, i), 3.0f);
    }

    // A store without angular velocity streams is left alone.
    ParticleSystem* bare = MakeSystem("bare");
    WriteParticles(*bare, std::vector<Vector3f>(4, Vector3f(0, 0, 0)), std::vector<Vector3f>(4, Vector3f(1, 0, 0)),
                   std::vector<float>(4, 1.0f));
    bare->angularVelocityByAge->Update(bare->GetData(), 0, 4, _mm_set1_ps(0.0f));
    bare->angularVelocityBySpeed->Update(bare->GetData(), 0, 4, _mm_set1_ps(0.0f));
    EXPECT_FALSE(bare->GetData().hasAngularVelocity);
}

TEST_F(AngularVelocityTest, TheSystemAddsTheStreamsAndClearsThemEveryStep)
{
    ParticleSystem* system = MakeSystem();
    system->emission.enabled = 0;
    // Without gravity the particles stay at rest.
    system->initial->gravityScale.SetScalar(0.0f);
    system->angularVelocityByAge->enabled = 1;
    system->angularVelocityByAge->perAxis = 1;
    system->angularVelocityByAge->x.SetScalar(1.0f);
    system->angularVelocityBySpeed->enabled = 1;
    system->angularVelocityBySpeed->z.SetScalar(2.0f);
    system->Play(true);
    // A lifetime of 100 keeps all particles alive through the 0.3 s simulated here.
    WriteParticles(*system, std::vector<Vector3f>(Count, Vector3f(0, 0, 0)), std::vector<Vector3f>(Count, Vector3f(0, 0, 0)),
                   std::vector<float>(Count, 100.0f));
    for (int step = 0; step < 3; ++step) {
        AdvanceFrame(10);
        system->PreUpdate(0.1f);
        system->Update(0.1f, 0, 0);
        system->PostUpdate();
    }
    ParticleData& data = system->GetData();
    ASSERT_TRUE(data.hasAngularVelocity);
    // Only perAxis on the by-age module calls for three axes; the system has to add those rotation
    // streams itself, since the test never enables them.
    ASSERT_TRUE(data.hasRotation3D);
    for (uint32_t i = 0; i < Count; ++i) {
        // One step's worth, not three: the gravity kernel clears the streams first.
        EXPECT_EQ(Spin(*system, 0, i), 1.0f) << i;
        // flipChance 0: every direction is 1 here (no draw is exactly 0).
        EXPECT_NEAR(Spin(*system, 2, i), AngularVelocityByAgeModule::AngularDefault + 2.0f, 1e-5f) << i;
        // Rotation does build up across steps, unlike the velocity streams: 3 steps x 0.1 s x 1.0
        // = 0.3.
        EXPECT_NEAR(data.rotation[0].Floats()[i], 0.3f, 1e-4f) << i;
    }
}

TEST_F(AngularVelocityTest, TheSpawnStepIntegratesTheCurvesOverTheAge)
{
    // Age 0 adds no rotation.
    ParticleSystem* newborn = SystemWith(0.0f, false);
    newborn->angularVelocityByAge->z.SetScalar(4.0f);
    newborn->angularVelocityByAge->IntegrateAtSpawn(newborn->GetData(), _mm_set1_ps(0.0f));
    for (uint32_t i = 0; i < Count; ++i)
        EXPECT_EQ(newborn->GetData().rotation[2].Floats()[i], 0.0f);

    // A constant-mode curve whose max curve rises from 0 to 2: the per-frame kernel adds the
    // scalar, the spawn step integrates 3 x 2t over half the life of 2 s: 3 x 0.25 x 2.
    ParticleSystem* aged = SystemWith(0.5f, false);
    AngularVelocityByAgeModule& module = *aged->angularVelocityByAge;
    Line(module.z, 0.0f, 2.0f, 3.0f);
    module.z.mode = MinMaxCurve::Constant;
    // Set again after the mode change so that the curve's derived state matches constant mode.
    module.z.SetScalar(3.0f);
    // Both kernels can run on one system because their results land in different streams: Update
    // in angular velocity, the spawn step in rotation.
    module.Update(aged->GetData(), 0, Count, _mm_set1_ps(-1.0f));
    module.IntegrateAtSpawn(aged->GetData(), _mm_set1_ps(-1.0f));
    for (uint32_t i = 0; i < Count; ++i) {
        EXPECT_EQ(Spin(*aged, 2, i), 3.0f);
        EXPECT_NEAR(aged->GetData().rotation[2].Floats()[i], 1.5f, 1e-4f);
    }
    // A keyed curve outside the caches integrates through its general polynomials.
    const Keyframe keys[5] = {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(0.2f, 1.0f, 0.0f, 0.0f),
                              Keyframe(0.4f, 1.0f, 0.0f, 0.0f), Keyframe(0.7f, 1.0f, 0.0f, 0.0f),
                              Keyframe(1.0f, 1.0f, 0.0f, 0.0f)};
    module.z.maxCurve.Assign(keys, keys + 5);
    module.z.mode = MinMaxCurve::Curve;
    module.z.SetScalar(2.0f);
    // Guards the premise: if this curve were still optimized, the check below would pass without
    // reaching the general polynomials.
    ASSERT_FALSE(module.z.isOptimized);
    // A fresh system is needed because the rotation of the first already holds 1.5, and the spawn
    // step adds to it.
    ParticleSystem* general = SystemWith(0.5f, false);
    *general->angularVelocityByAge = module;
    general->angularVelocityByAge->IntegrateAtSpawn(general->GetData(), _mm_set1_ps(-1.0f));
    for (uint32_t i = 0; i < Count; ++i)
        EXPECT_NEAR(general->GetData().rotation[2].Floats()[i], 2.0f * 0.5f * 2.0f, 1e-4f);
}

TEST_F(AngularVelocityTest, AReadOpensTheSpeedRangeAndPropertyWritesStoreAsGiven)
{
    ParticleSystem* source = MakeSystem("source");
    source->angularVelocityBySpeed->enabled = 1;
    source->angularVelocityBySpeed->perAxis = 1;
    // A backwards range, which the read must open by raising the maximum just above the minimum,
    // leaving the minimum at 5.
    source->angularVelocityBySpeed->speedRange = Vector2f(5.0f, 2.0f);
    source->angularVelocityByAge->enabled = 1;
    source->angularVelocityByAge->y.SetScalar(-6.0f);
    ParticleSystem* read = MakeSystem("read");
    ASSERT_TRUE(ReadStream(*read, Write(*source), false));
    const AngularVelocityBySpeedModule& bySpeed = *read->angularVelocityBySpeed;
    EXPECT_TRUE(bySpeed.IsEnabled());
    EXPECT_EQ(bySpeed.perAxis, 1u);
    EXPECT_EQ(bySpeed.speedRange.x, 5.0f);
    EXPECT_EQ(bySpeed.speedRange.y, float(5.0 + SpeedRange::Epsilon));
    EXPECT_TRUE(read->angularVelocityByAge->IsEnabled());
    EXPECT_EQ(read->angularVelocityByAge->y.scalar, -6.0f);

    ParticlePropertyAccessor& byAge = AngularVelocityByAgeModule::PropertyAccessor();
    ParticlePropertyAccessor& accessor = AngularVelocityBySpeedModule::PropertyAccessor();
    // Indices 0 to 2 are the axis scalars and 3 and 4 the range ends, so the descending values
    // leave the range at (6, 5). The by-age module has just the three scalars.
    for (int32_t index = 0; index < 5; ++index) {
        accessor.Set(*read, index, 9.0f - float(index));
        EXPECT_EQ(accessor.Get(*read, index), 9.0f - float(index)) << index;
        if (index < 3) {
            byAge.Set(*read, index, float(index));
            EXPECT_EQ(byAge.Get(*read, index), float(index));
        }
    }
    // Written backwards, the range stays so; the kernel maps it as (min, min + epsilon).
    EXPECT_EQ(read->angularVelocityBySpeed->speedRange.x, 6.0f);
    EXPECT_EQ(read->angularVelocityBySpeed->speedRange.y, 5.0f);
    // An index past a module's last property reads as 0.
    EXPECT_EQ(accessor.Get(*read, 5), 0.0f);
    EXPECT_EQ(byAge.Get(*read, 3), 0.0f);
}

}  // namespace
