// The force module: the space rotation, the random blends per particle and per frame with
// their draw orders, the closed form against its integrals, the bounds extension, the
// animatable settings and non-finite forces.

#include <cmath>
#include <vector>

#include "modules/particles/modules/animated_property_list.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Two groups of four, since the module draws its random numbers for four particles at once. The
// second group shows whether a draw sequence runs on from one group to the next. Keep it a
// multiple of four: the random test fills whole groups.
constexpr uint32_t Count = 8;

// The tests call the force module directly instead of updating the whole system, so a change in
// velocity comes from the force alone. The particles start at rest at the origin, which makes the
// values read back the gains themselves.
class ForceModuleTest : public ParticleSystemTest {
protected:
    // A system of Count particles at rest, aged `age` of a lifetime of `lifetime`, with seeds
    // 100 + i, and the force enabled.
    ParticleSystem* SystemWith(float age = 0.0f, float lifetime = 10.0f)
    {
        ParticleSystem* system = MakeSystem();
        system->emission.enabled = 0;
        system->force->enabled = 1;
        WriteParticles(*system, std::vector<Vector3f>(Count, Vector3f(0, 0, 0)),
                       std::vector<Vector3f>(Count, Vector3f(0, 0, 0)), std::vector<float>(Count, lifetime));
        ParticleData& data = system->GetData();
        for (uint32_t i = 0; i < Count; ++i) {
            // Known, distinct seeds let a test rebuild a particle's random draws with a generator
            // of its own.
            data.randomSeed.Words()[i] = 100 + i;
            data.ageFraction.Floats()[i] = age;
        }
        return system;
    }
    static void Step(ParticleSystem& system, float dt)
    {
        // Update takes one time step per lane of a group; equal ones advance all particles alike.
        // It changes velocities only, so a test that needs positions must integrate them itself.
        const float steps[4] = {dt, dt, dt, dt};
        system.force->Update(system.GetMain(), system.GetState(), system.GetData(), 0, Count, steps);
    }
    static Vector3f Velocity(ParticleSystem& system, uint32_t i)
    {
        ParticleData& data = system.GetData();
        return Vector3f(data.velocity[0].Floats()[i], data.velocity[1].Floats()[i], data.velocity[2].Floats()[i]);
    }
    static Vector3f Position(ParticleSystem& system, uint32_t i)
    {
        ParticleData& data = system.GetData();
        return Vector3f(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
    }
    // Makes the curve blend between two constants. Old keys are dropped so that one key is left on
    // each side, and the scalar of 1 leaves low and high as the real limits, because it multiplies
    // the keys' values.
    static void Between(MinMaxCurve& curve, float low, float high)
    {
        curve.minCurve.keys.Resize(0);
        curve.minCurve.keys.PushBack(Keyframe(0.0f, low));
        curve.maxCurve.keys.Resize(0);
        curve.maxCurve.keys.PushBack(Keyframe(0.0f, high));
        curve.mode = MinMaxCurve::TwoConstants;
        curve.SetScalar(1.0f);
    }
    // A quarter turn about z: x goes to y.
    static Matrix4x4f QuarterTurnMatrix()
    {
        Matrix4x4f m;
        // Indices are row, then column. The 1 at (1, 0) sends x to y and the -1 at (0, 1) sends y
        // to -x; z stays as it is.
        m.SetIdentity();
        m.Get(0, 0) = 0.0f;
        m.Get(0, 1) = -1.0f;
        m.Get(1, 0) = 1.0f;
        m.Get(1, 1) = 0.0f;
        return m;
    }
    static void QuarterTurn(ParticleSystemState& state)
    {
        state.localToWorld = QuarterTurnMatrix();
        // The two matrices must stay inverse to each other: a local force in a world system is
        // turned by the first, a world force in a local system by the second.
        Matrix4x4f::InvertFull(state.localToWorld, state.worldToLocal);
    }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(ForceModuleTest, AForceOfTheOtherSpaceIsTurnedIntoTheSimulationSpace)
{
    // With a quarter turn, a local (1, 0, 0) becomes (0, 1, 0) in the world, and a world (1, 0, 0)
    // becomes (0, -1, 0) locally. Half a second then gives a velocity of 0.5 along that axis.
    struct Case {
        const char* what;
        int32_t space;
        bool forceInWorld;
        Vector3f expected;  // of a force (1, 0, 0) over 0.5 s
    };
    for (const Case& c : {Case{"both world", MainModule::WorldSpace, true, Vector3f(0.5f, 0, 0)},
                          Case{"both local", MainModule::LocalSpace, false, Vector3f(0.5f, 0, 0)},
                          Case{"local force, world system", MainModule::WorldSpace, false, Vector3f(0, 0.5f, 0)},
                          Case{"world force, local system", MainModule::LocalSpace, true, Vector3f(0, -0.5f, 0)}}) {
        ParticleSystem* system = SystemWith();
        system->GetMain().simulationSpace = c.space;
        // Set for the cases of equal spaces too, where a matrix applied by mistake would show as a
        // velocity along y.
        QuarterTurn(system->GetState());
        system->force->inWorldSpace = c.forceInWorld ? 1 : 0;
        system->force->x.SetScalar(1.0f);
        Step(*system, 0.5f);
        for (uint32_t i = 0; i < Count; ++i)
            ExpectNear(Velocity(*system, i), c.expected, 1e-6f, c.what);
    }
}

TEST_F(ForceModuleTest, RandomBlendsAreFixedPerParticleUnlessDrawnEveryFrame)
{
    // x between 0 and 10, z between 0 and 100: the blends show which draw each axis takes.
    for (bool perFrame : {false, true}) {
        ParticleSystem* system = SystemWith();
        ForceModule& force = *system->force;
        Between(force.x, 0.0f, 10.0f);
        Between(force.z, 0.0f, 100.0f);
        force.randomizePerFrame = perFrame ? 1 : 0;
        system->GetMain().randomSeed = 77;
        // SeedRandom reads the main module's seed, so the seed has to be set first.
        force.SeedRandom(system->GetMain());
        // This copy of the per-frame generator lives outside the step loop: it goes on through
        // both groups and both steps, as the module's own must.
        RandomState4 frames;
        frames.Seed(77u);
        std::vector<Vector3f> previous(Count, Vector3f(0, 0, 0));
        std::vector<Vector3f> firstStep;
        for (int step = 0; step < 2; ++step) {
            Step(*system, 1.0f);
            // The expected blends of this step, group by group.
            std::vector<float> rx(Count), rz(Count);
            for (uint32_t group = 0; group < Count; group += 4) {
                alignas(16) float draws[3][4];
                if (perFrame) {
                    for (auto& draw : draws)
                        frames.NextFloat(draw);
                } else {
                    // Seeded anew for each group and step from the particles' seeds plus the
                    // module's offset, so a particle gets the same draws at each step. Lane 0 of
                    // the second group uses 104 plus the offset.
                    RandomState4 own;
                    const uint32_t lanes[4] = {100 + group + ForceModule::SeedOffset, 101 + group + ForceModule::SeedOffset,
                                               102 + group + ForceModule::SeedOffset, 103 + group + ForceModule::SeedOffset};
                    own.Seed(lanes);
                    for (auto& draw : draws)
                        own.NextFloat(draw);
                }
                for (uint32_t lane = 0; lane < 4; ++lane) {
                    // The draw orders are opposite: x takes the first draw and z the third when
                    // drawn every frame, and the reverse when fixed per particle. The second draw
                    // goes unused here because y is constant, but it must still be taken to reach
                    // the third.
                    rx[group + lane] = perFrame ? draws[0][lane] : draws[2][lane];
                    rz[group + lane] = perFrame ? draws[2][lane] : draws[0][lane];
                }
            }
            for (uint32_t i = 0; i < Count; ++i) {
                // The step lasts one second, so the velocity gained equals the force: a blend of
                // 0.3 gives 3 on x. Subtracting the previous velocity isolates this step.
                const Vector3f change = Velocity(*system, i) - previous[i];
                EXPECT_NEAR(change.x, 10.0f * rx[i], 1e-4f) << perFrame << " step " << step;
                EXPECT_NEAR(change.z, 100.0f * rz[i], 1e-3f) << perFrame << " step " << step;
                EXPECT_EQ(change.y, 0.0f);
                previous[i] = Velocity(*system, i);
                // The second step is compared exactly with the first. That holds for fixed blends
                // because the velocity goes from 0 to f to 2f, and doubling a float loses nothing.
                if (step == 0)
                    firstStep.push_back(change);
                else
                    EXPECT_EQ(change.x == firstStep[i].x, !perFrame) << perFrame << " particle " << i;
            }
        }
    }
}

TEST_F(ForceModuleTest, TheClosedFormIsTheForcesIntegralOverTheElapsedAge)
{
    // Age 0.5 of a lifetime of 2: one second elapsed.
    ParticleSystem* constant = SystemWith(0.5f, 2.0f);
    constant->force->x.SetScalar(3.0f);
    constant->force->z.SetScalar(-1.0f);
    // No time step is passed: the elapsed second comes from the age fraction and lifetime. With a
    // force of 3, the position gains 3 * 1 / 2 = 1.5 and the velocity 3.
    constant->force->ApplyClosedForm(constant->GetMain(), constant->GetState(), constant->GetData());
    for (uint32_t i = 0; i < Count; ++i) {
        ExpectNear(Position(*constant, i), Vector3f(1.5f, 0, -0.5f), 1e-5f, "a constant: a t^2 / 2");
        ExpectNear(Velocity(*constant, i), Vector3f(3.0f, 0, -1.0f), 1e-5f, "a constant: a t");
    }
    // The same force stepped per update in small steps lands at the same place.
    ParticleSystem* stepped = SystemWith(0.0f, 2.0f);
    stepped->force->x.SetScalar(3.0f);
    for (int step = 0; step < 1000; ++step) {
        Step(*stepped, 0.001f);
        for (uint32_t i = 0; i < Count; ++i)
            stepped->GetData().position[0].Floats()[i] += 0.001f * stepped->GetData().velocity[0].Floats()[i];
    }
    // Velocity is stepped before position, so the sum runs slightly over the integral: 3 * 0.001^2
    // * (1000 * 1001 / 2) = 1.5015. The tolerance has to allow for that 0.0015.
    EXPECT_NEAR(Position(*stepped, 0).x, 1.5f, 2e-3f);

    // A force growing linearly over the age, s u: the velocity gains L s tau^2 / 2 and the
    // position L^2 s tau^3 / 6, both through the polynomial caches and the general form.
    for (bool general : {false, true}) {
        ParticleSystem* growing = SystemWith(0.5f, 2.0f);
        MinMaxCurve& y = growing->force->y;
        y.maxCurve.keys.Resize(0);
        // Four keys do not fit the two-segment cache.
        const std::vector<float> times = general ? std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f}
                                                 : std::vector<float>{0.0f, 1.0f};
        // Each key has its time as its value and slopes of 1, so the curve is the straight line u
        // however many keys cut it, and both forms must give the same result.
        for (float t : times)
            y.maxCurve.keys.PushBack(Keyframe(t, t, 1.0f, 1.0f));
        y.mode = MinMaxCurve::Curve;
        y.SetScalar(2.0f);
        // Makes sure each pass takes the path it is meant for; otherwise both could run the same
        // form and still succeed.
        ASSERT_EQ(y.isOptimized, !general);
        growing->force->ApplyClosedForm(growing->GetMain(), growing->GetState(), growing->GetData());
        for (uint32_t i = 0; i < Count; ++i) {
            // L = 2, s = 2 and tau = 0.5. The 0.125 is tau^2 / 2 here and tau^3 in the position
            // below; the two happen to be equal. The gains are 0.5 and about 0.1667.
            EXPECT_NEAR(Velocity(*growing, i).y, 2.0f * 2.0f * 0.125f, 1e-4f) << general;
            EXPECT_NEAR(Position(*growing, i).y, 4.0f * 2.0f * 0.125f / 6.0f, 1e-4f) << general;
        }
    }
}

TEST_F(ForceModuleTest, TheBoundsExtensionCoversTheReachWithinTheTime)
{
    ForceModule force;
    Matrix4x4f identity;
    identity.SetIdentity();
    // A module without any force must add nothing, so the box is a point at the origin.
    const MinMaxAABB none = force.GetBoundsExtension(identity, 3.0f);
    EXPECT_EQ(none.min, Vector3f(0, 0, 0));
    EXPECT_EQ(none.max, Vector3f(0, 0, 0));

    force.x.SetScalar(2.0f);
    force.y.SetScalar(-4.0f);
    Between(force.z, -2.0f, 6.0f);
    // The reach is a t^2 / 2, which is 4.5 a for three seconds: 9 on x, -18 on y, and -9 to 27 on
    // z. The box also keeps the starting point, hence the zeros in x's minimum and y's maximum.
    const MinMaxAABB local = force.GetBoundsExtension(identity, 3.0f);
    ExpectNear(local.min, Vector3f(0, -18.0f, -9.0f), 1e-4f, "local min");
    ExpectNear(local.max, Vector3f(9.0f, 0, 27.0f), 1e-4f, "local max");

    // In world space the box turns with the matrix; its translation does not move it.
    force.inWorldSpace = 1;
    Matrix4x4f turn = QuarterTurnMatrix();
    turn.Get(0, 3) = 50.0f;
    // Turning sends x to y and y to -x, so the y range of -18 to 0 becomes 0 to 18 on x, and the x
    // range of 0 to 9 moves to y. The offset of 50 must not appear.
    const MinMaxAABB turned = force.GetBoundsExtension(turn, 3.0f);
    ExpectNear(turned.min, Vector3f(0, 0, -9.0f), 1e-4f, "turned min");
    ExpectNear(turned.max, Vector3f(18.0f, 9.0f, 27.0f), 1e-4f, "turned max");
}

TEST_F(ForceModuleTest, SettingsAnimateAndNonFiniteForcesGiveNaNVelocities)
{
    ParticleSystem* system = SystemWith();
    ParticlePropertyAccessor& accessor = ForceModule::PropertyAccessor();
    for (int32_t index = 0; index < 3; ++index) {
        accessor.Set(*system, index, 1.5f + float(index));
        EXPECT_EQ(accessor.Get(*system, index), 1.5f + float(index));
    }
    // Index 1 is the y force's scalar, set to 1.5 + 1 by the loop.
    EXPECT_EQ(system->force->y.scalar, 2.5f);
    EXPECT_TRUE(system->force->z.isOptimized);
    accessor.Set(*system, 3, 2.0f);
    // A switch set through the accessor is stored as 0 or 1, so 2 reads back as 1.
    EXPECT_EQ(system->force->randomizePerFrame, 1u);
    EXPECT_EQ(accessor.Get(*system, 3), 1.0f);
    // Draws made every frame depend on the steps taken, not on age alone, so the closed form
    // cannot reproduce them and the system must not be procedural.
    EXPECT_FALSE(system->ComputeProceduralMode());
    accessor.Set(*system, 3, 0.0f);
    EXPECT_EQ(accessor.Get(*system, 4), 0.0f);
    accessor.Set(*system, 4, 9.0f);

    const float nan = std::nanf("");
    for (int32_t index = 0; index < 3; ++index) {
        // A new system for each axis keeps the NaN of one axis out of the next check.
        ParticleSystem* broken = SystemWith();
        accessor.Set(*broken, index, nan);
        Step(*broken, 0.1f);
        const float v[3] = {Velocity(*broken, 0).x, Velocity(*broken, 0).y, Velocity(*broken, 0).z};
        EXPECT_TRUE(std::isnan(v[index])) << index;
    }
}

}  // namespace
