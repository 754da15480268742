// The velocity limit module: the speed and per-axis limits with their damping, particles at
// rest, the space turn of per-axis limits, the read clamps and the written settings.

#include <cmath>
#include <vector>

#include "modules/particles/modules/animated_property_list.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Four particles fill one group of lanes exactly, so no padding lanes take part.
constexpr uint32_t Count = 4;

// The fixture runs the limit module alone on particles written by hand. Positions and ages stay
// out of it, and the stored velocity after one step is the whole result.
class VelocityLimitTest : public ParticleSystemTest {
protected:
    // Four particles of the velocity, the animated part `animated`, and the module enabled.
    ParticleSystem* SystemWith(const Vector3f& velocity, const Vector3f& animated = Vector3f(0, 0, 0))
    {
        ParticleSystem* system = MakeSystem();
        system->velocityLimit->enabled = 1;
        WriteParticles(*system, std::vector<Vector3f>(Count, Vector3f(0, 0, 0)), std::vector<Vector3f>(Count, velocity),
                       std::vector<float>(Count, 10.0f));
        ParticleData& data = system->GetData();
        for (uint32_t i = 0; i < Count; ++i) {
            // The seeds differ although the tests use constant limits, so the result must be the
            // same in every lane.
            data.randomSeed.Words()[i] = 7 * i;
            data.animatedVelocity[0].Floats()[i] = animated.x;
            data.animatedVelocity[1].Floats()[i] = animated.y;
            data.animatedVelocity[2].Floats()[i] = animated.z;
        }
        return system;
    }
    static void Step(ParticleSystem& system, float dt)
    {
        // The update takes one time step per lane; here all four are equal.
        const float steps[4] = {dt, dt, dt, dt};
        system.velocityLimit->Update(system.GetMain(), system.GetState(), system.GetData(), 0, Count, steps);
    }
    static Vector3f Velocity(ParticleSystem& system, uint32_t i)
    {
        ParticleData& data = system.GetData();
        return Vector3f(data.velocity[0].Floats()[i], data.velocity[1].Floats()[i], data.velocity[2].Floats()[i]);
    }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(VelocityLimitTest, LimitsAndDampingTable)
{
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        bool perAxis;
        float limit;
        float dampen;
        Vector3f velocity;
        Vector3f animated;
        Vector3f expected;  // the stored velocity after one step of 1/30 s
    };
    // Speed 10 cut to 4 scales (6, 0, 8) by 0.4. At dampen 0.5 only half the excess of 6 goes,
    // leaving 7. With an animated part the limit applies to the sum, and that part is then taken
    // off again: z is 3.2 - 8 = -4.8. At rest the sum is zero and has no direction to scale, so
    // the velocity must come back unchanged. Per axis, the size is limited and the sign kept: -5
    // becomes -2.
    const Case cases[] = {
        {"dampen 1: speed 10 to the limit 4", false, 4.0f, 1.0f, Vector3f(6, 0, 8), Vector3f(0, 0, 0),
         Vector3f(2.4f, 0, 3.2f)},
        {"dampen 0: unchanged", false, 4.0f, 0.0f, Vector3f(6, 0, 8), Vector3f(0, 0, 0), Vector3f(6, 0, 8)},
        {"dampen 0.5: half the excess in a 1/30 s step", false, 4.0f, 0.5f, Vector3f(0, 10, 0), Vector3f(0, 0, 0),
         Vector3f(0, 7, 0)},
        {"below the limit: unchanged", false, 40.0f, 1.0f, Vector3f(6, 0, 8), Vector3f(0, 0, 0), Vector3f(6, 0, 8)},
        {"the animated part counts and stays out", false, 4.0f, 1.0f, Vector3f(6, 0, 0), Vector3f(0, 0, 8),
         Vector3f(2.4f, 0, 3.2f - 8.0f)},
        {"at rest: minus the animated part", false, 4.0f, 1.0f, Vector3f(-1, 2, 0), Vector3f(1, -2, 0),
         Vector3f(-1, 2, 0)},
        {"per axis: limit 2", true, 2.0f, 1.0f, Vector3f(-5, 1, 0), Vector3f(0, 0, 0), Vector3f(-2, 1, 0)},
        {"a written dampen above 1 acts as 1", false, 4.0f, 1.5f, Vector3f(6, 0, 8), Vector3f(0, 0, 0),
         Vector3f(2.4f, 0, 3.2f)},
        {"a written NaN dampen acts as 0", false, 4.0f, nan, Vector3f(6, 0, 8), Vector3f(0, 0, 0), Vector3f(6, 0, 8)},
    };
    for (const Case& c : cases) {
        ParticleSystem* system = SystemWith(c.velocity, c.animated);
        VelocityLimitModule& module = *system->velocityLimit;
        module.separateAxes = c.perAxis ? 1 : 0;
        // Setting all four curves lets one number serve both the speed limit and the per-axis
        // limits.
        for (MinMaxCurve* curve : {&module.limitX, &module.limitY, &module.limitZ, &module.limit})
            curve->SetScalar(c.limit);
        // Written straight into the field with no read in between, so the update itself has to
        // cope with 1.5 and NaN.
        module.dampen = c.dampen;
        Step(*system, 1.0f / 30.0f);
        for (uint32_t i = 0; i < Count; ++i)
            ExpectNear(Velocity(*system, i), c.expected, 1e-4f, c.what);
    }
}

TEST_F(VelocityLimitTest, PerAxisLimitsTurnIntoTheModulesSpaceOnlyWhenItDiffers)
{
    // A quarter turn about z: the system's x is the world's y.
    Matrix4x4f turn;
    // The matrix sends (x, y) to (-y, x), and its inverse sends (x, y) to (y, -x).
    turn.SetIdentity();
    turn.Get(0, 0) = 0.0f;
    turn.Get(0, 1) = -1.0f;
    turn.Get(1, 0) = 1.0f;
    turn.Get(1, 1) = 0.0f;
    struct Case {
        const char* what;
        int32_t space;
        bool limitInWorld;
        Vector3f expected;  // of (-5, 1, 0) with x limited to 2 and y to 0.5
    };
    // World limits on a local system: (-5, 1) turns to (-1, -5), the limits 2 and 0.5 make it (-1,
    // -0.5), and turning back gives (-0.5, 1). Local limits on a world system go through (1, 5)
    // and (1, 0.5) to the same result. When the spaces match, the limits act on (-5, 1) directly.
    for (const Case& c : {Case{"both local", MainModule::LocalSpace, false, Vector3f(-2, 0.5f, 0)},
                          Case{"both world", MainModule::WorldSpace, true, Vector3f(-2, 0.5f, 0)},
                          // Turned, the velocity is (-1, -5, 0) or (1, 5, 0): its y meets the 0.5.
                          Case{"world limits, local system", MainModule::LocalSpace, true, Vector3f(-0.5f, 1, 0)},
                          Case{"local limits, world system", MainModule::WorldSpace, false, Vector3f(-0.5f, 1, 0)}}) {
        ParticleSystem* system = SystemWith(Vector3f(-5, 1, 0));
        system->GetMain().simulationSpace = c.space;
        ParticleSystemState& state = system->GetState();
        state.localToWorld = turn;
        // Both matrices are set by hand and must stay inverses of each other, since a velocity
        // turned into the limits' space has to be turned back afterwards.
        Matrix4x4f::InvertFull(turn, state.worldToLocal);
        VelocityLimitModule& module = *system->velocityLimit;
        module.separateAxes = 1;
        module.inWorldSpace = c.limitInWorld ? 1 : 0;
        module.limitX.SetScalar(2.0f);
        module.limitY.SetScalar(0.5f);
        // Far above the z velocity of 0, so only x and y are limited.
        module.limitZ.SetScalar(10.0f);
        Step(*system, 1.0f / 30.0f);
        ExpectNear(Velocity(*system, 0), c.expected, 1e-5f, c.what);
    }
}

TEST_F(VelocityLimitTest, ReadsClampAndWritesDoNot)
{
    ParticleSystem* source = MakeSystem("source");
    VelocityLimitModule& written = *source->velocityLimit;
    written.enabled = 1;
    written.separateAxes = 1;
    // These values are out of range on purpose. Reading the stream brings 3 down to 1 and turns
    // both -2 and NaN into 0, while the valid 5 passes unchanged.
    written.dampen = 3.0f;
    written.limitX.SetScalar(-2.0f);
    written.limitY.SetScalar(std::nanf(""));
    written.limit.SetScalar(5.0f);
    const std::vector<uint8_t> bytes = Write(*source);
    ParticleSystem* read = MakeSystem("read");
    ASSERT_TRUE(ReadStream(*read, bytes, false));
    const VelocityLimitModule& module = *read->velocityLimit;
    EXPECT_TRUE(module.IsEnabled());
    EXPECT_EQ(module.separateAxes, 1u);
    EXPECT_EQ(module.dampen, 1.0f);
    EXPECT_EQ(module.limitX.scalar, 0.0f);
    EXPECT_EQ(module.limitY.scalar, 0.0f);
    // limitZ was not set on the source, so it shows the default of 1.
    EXPECT_EQ(module.limitZ.scalar, 1.0f);
    EXPECT_EQ(module.limit.scalar, 5.0f);

    ParticlePropertyAccessor& accessor = VelocityLimitModule::PropertyAccessor();
    for (int32_t index = 0; index < 4; ++index) {
        // The accessor stores values as given, negative ones included; only the read clamps.
        accessor.Set(*read, index, -1.0f - float(index));
        EXPECT_EQ(accessor.Get(*read, index), -1.0f - float(index));
    }
    // Index 4 is dampen, and 2.5 stays above 1 in the field. This is how the update can meet a
    // dampen out of range, as in the table above. Index 5 names nothing and reads as 0.
    accessor.Set(*read, 4, 2.5f);
    EXPECT_EQ(read->velocityLimit->dampen, 2.5f);
    EXPECT_EQ(accessor.Get(*read, 5), 0.0f);
}

}  // namespace
