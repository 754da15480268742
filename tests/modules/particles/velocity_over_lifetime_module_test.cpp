// The velocity-over-lifetime module: constant curves add exactly their values (rotated into
// the system's space when the spaces differ), the kernel choice over the three curves, the
// integrals of the emission step, and a new particle of age 0.

#include <cmath>
#include <vector>

#include "math/matrix4x4.h"
#include "modules/particles/modules/velocity_over_lifetime_module.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

class VelocityOverLifetimeTest : public ParticleSystemTest {
protected:
    ParticleSystem* SystemWith(uint32_t n, float age)
    {
        ParticleSystem* system = MakeSystem();
        std::vector<Vector3f> velocities(n, Vector3f(1.0f, 2.0f, 3.0f));
        WriteParticles(*system, std::vector<Vector3f>(n, Vector3f(0, 0, 0)), velocities, std::vector<float>(n, 2.0f));
        ParticleData& data = system->GetData();
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            data.randomSeed.Words()[i] = 977u * (i + 3);
            data.ageFraction.Floats()[i] = age;
            for (ParticleStream& stream : data.animatedVelocity)
                stream.Floats()[i] = 0.5f;
        }
        return system;
    }
    static Vector3f Animated(ParticleSystem& system, uint32_t i)
    {
        const ParticleData& data = system.GetData();
        return Vector3f(data.animatedVelocity[0].Floats()[i], data.animatedVelocity[1].Floats()[i],
                        data.animatedVelocity[2].Floats()[i]);
    }
    static Vector3f Position(ParticleSystem& system, uint32_t i)
    {
        const ParticleData& data = system.GetData();
        return Vector3f(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
    }
    static void Constants(ParticleVelocityOverLifetime& module, float x, float y, float z)
    {
        module.velocityX.SetScalar(x);
        module.velocityY.SetScalar(y);
        module.velocityZ.SetScalar(z);
    }
    // A ramp 0 -> 1 (three keys) as max curve and a flat -2 as min curve.
    static void Ramp(MinMaxCurve& curve, int16_t mode)
    {
        const Keyframe keys[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
        curve.maxCurve.Assign(keys, keys + 3);
        const Keyframe low[2] = {{0.0f, -2.0f}, {1.0f, -2.0f}};
        curve.minCurve.Assign(low, low + 2);
        curve.mode = mode;
        curve.SetScalar(1.0f);
    }
};

TEST_F(VelocityOverLifetimeTest, ConstantCurvesAddExactlyTheirValuesRotatedWhenTheSpacesDiffer)
{
    ParticleSystem* system = SystemWith(5, 0.25f);
    ParticleVelocityOverLifetime& module = *system->velocityByAge;
    Constants(module, 0.0f, 1.0f, 0.0f);
    ASSERT_EQ(module.ChooseKernel(), ParticleVelocityOverLifetime::Kernel::AddConstant);
    module.Update(system->GetMain(), system->GetState(), system->GetData(), 0, 5);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Animated(*system, i).x, 0.5f);
        EXPECT_EQ(Animated(*system, i).y, 1.5f);
        EXPECT_EQ(Animated(*system, i).z, 0.5f);
    }
    // World-space values in a local system: turned by the world-to-local rotation (a quarter
    // turn about z takes world +y to local +x).
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    worldToLocal.Get(0, 0) = 0.0f;
    worldToLocal.Get(0, 1) = 1.0f;
    worldToLocal.Get(1, 0) = -1.0f;
    worldToLocal.Get(1, 1) = 0.0f;
    system->GetState().worldToLocal = worldToLocal;
    module.inWorldSpace = 1;
    module.Update(system->GetMain(), system->GetState(), system->GetData(), 0, 5);
    EXPECT_EQ(Animated(*system, 2).x, 1.5f);
    EXPECT_EQ(Animated(*system, 2).y, 1.5f);
}

TEST_F(VelocityOverLifetimeTest, AnUpdateWithOneTwoCurveAxisUsesTheMaxPolynomialButEmissionUsesBothIntegrals)
{
    ParticleSystem* system = SystemWith(4, 0.5f);
    ParticleVelocityOverLifetime& module = *system->velocityByAge;
    Ramp(module.velocityX, MinMaxCurve::TwoCurves);
    Ramp(module.velocityY, MinMaxCurve::Curve);
    Ramp(module.velocityZ, MinMaxCurve::Curve);
    ASSERT_TRUE(module.velocityX.isOptimized && module.velocityY.isOptimized && module.velocityZ.isOptimized);
    ASSERT_EQ(module.ChooseKernel(), ParticleVelocityOverLifetime::Kernel::AddCurvesFast);
    module.Update(system->GetMain(), system->GetState(), system->GetData(), 0, 4);
    // The min curve (-2) has no effect: every x is the ramp's 0.5 at age 0.5.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(Animated(*system, i).x, 1.0f, 1e-6f);

    // At emission the x distance blends the two integrals by the particle's random value:
    // lifetime 2 x (r x 0.125 + (1 - r) x (-1)) lies strictly between the two ends.
    module.ApplyAtEmission(system->GetMain(), system->GetState(), system->GetData(), 0, 4);
    bool sawBlend = false;
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = Position(*system, i).x;
        EXPECT_GT(x, -2.0f);
        EXPECT_LT(x, 0.25f);
        sawBlend = sawBlend || x < 0.2f;
        EXPECT_NEAR(Position(*system, i).y, 0.25f, 1e-5f);
    }
    EXPECT_TRUE(sawBlend);
}

TEST_F(VelocityOverLifetimeTest, ANewParticleOfAgeZeroIsNotMovedButItsVelocityJoinsTheAnimatedVelocity)
{
    ParticleSystem* system = SystemWith(3, 0.0f);
    ParticleVelocityOverLifetime& module = *system->velocityByAge;
    Constants(module, 4.0f, 5.0f, 6.0f);
    module.ApplyAtEmission(system->GetMain(), system->GetState(), system->GetData(), 0, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Position(*system, i).x, 0.0f);
        EXPECT_EQ(Position(*system, i).z, 0.0f);
        EXPECT_EQ(Animated(*system, i).x, 1.5f);
        EXPECT_EQ(Animated(*system, i).z, 3.5f);
    }
    // At age 0.5 of a 2-second life a constant 4 has carried the particle 4 units.
    system->GetData().ageFraction.Floats()[1] = 0.5f;
    module.ApplyAtEmission(system->GetMain(), system->GetState(), system->GetData(), 0, 3);
    EXPECT_FLOAT_EQ(Position(*system, 1).x, 4.0f);
}

TEST_F(VelocityOverLifetimeTest, TheComponentsPassAddsTheVelocityWhileTheModuleIsOn)
{
    ParticleSystem* system = SystemWith(4, 0.1f);
    system->velocityByAge->enabled = 1;
    Constants(*system->velocityByAge, 0.0f, 0.0f, 2.0f);
    system->GetState().playState = ParticleSystemState::Playing;
    system->Update(0.1f, 0, 0);
    // The main module cleared the animated velocity, this module added 2 along z, and the
    // particle moved by velocity plus that.
    EXPECT_NEAR(Animated(*system, 0).z, 2.0f, 1e-6f);
}

// Each axis's integral over the normalised age, from its lowest to its highest value, times
// the time: a constant from 0 to its value, a ramp through -1..1 down to -1/4 halfway and back
// to 0, two constants between both; given in world space, turned by the matrix's rotation and
// not moved by its translation.
TEST_F(VelocityOverLifetimeTest, TheBoundsExtentIsEachIntegralsRangeTimesTheTime)
{
    ParticleVelocityOverLifetime module;
    module.velocityX.SetScalar(2.0f);
    const Keyframe ramp[2] = {{0.0f, -1.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 2.0f, 2.0f}};
    module.velocityY.maxCurve.Assign(ramp, ramp + 2);
    module.velocityY.mode = MinMaxCurve::Curve;
    module.velocityY.SetScalar(1.0f);
    ASSERT_TRUE(module.velocityY.isOptimized);
    const Keyframe low[1] = {{0.0f, 1.0f}};
    const Keyframe high[1] = {{0.0f, -2.0f}};
    module.velocityZ.minCurve.Assign(low, low + 1);
    module.velocityZ.maxCurve.Assign(high, high + 1);
    module.velocityZ.mode = MinMaxCurve::TwoConstants;
    module.velocityZ.SetScalar(1.0f);
    auto expectBox = [](const MinMaxAABB& box, const Vector3f& low, const Vector3f& high, const char* what) {
        EXPECT_NEAR(box.min.x, low.x, 1e-5f) << what;
        EXPECT_NEAR(box.min.y, low.y, 1e-5f) << what;
        EXPECT_NEAR(box.min.z, low.z, 1e-5f) << what;
        EXPECT_NEAR(box.max.x, high.x, 1e-5f) << what;
        EXPECT_NEAR(box.max.y, high.y, 1e-5f) << what;
        EXPECT_NEAR(box.max.z, high.z, 1e-5f) << what;
    };

    Matrix4x4f matrix;
    matrix.SetIdentity();
    expectBox(module.GetBoundsExtent(matrix, 2.0f), Vector3f(0.0f, -0.5f, -4.0f), Vector3f(4.0f, 0.0f, 2.0f),
              "in the system's space");

    // A quarter turn about z (x to y) with a translation far away.
    matrix.Get(0, 0) = 0.0f;
    matrix.Get(0, 1) = -1.0f;
    matrix.Get(1, 0) = 1.0f;
    matrix.Get(1, 1) = 0.0f;
    matrix.Get(0, 3) = 100.0f;
    matrix.Get(1, 3) = 200.0f;
    matrix.Get(2, 3) = 300.0f;
    module.inWorldSpace = 1;
    expectBox(module.GetBoundsExtent(matrix, 2.0f), Vector3f(0.0f, 0.0f, -4.0f), Vector3f(0.5f, 4.0f, 2.0f),
              "in world space");
}

}  // namespace
