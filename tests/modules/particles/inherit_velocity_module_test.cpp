// The inherit-velocity module: the spaces it acts in, birth-time and lifelong inheritance in
// initial mode, current mode following the emitter, the read clamp, the retired inherit
// amount of the oldest stored form and the animatable scalar.

#include <cmath>
#include <vector>

#include "modules/particles/modules/animated_property_list.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

// Each test goes through the same steps: SystemIn builds the system, the test shapes the curve,
// EmitEight spawns, then ClearAnimated and RunKernel isolate one kernel call and Animated reads
// its result. The curve has to be set before EmitEight, since a constant in initial mode is
// applied at birth.
class InheritVelocityTest : public ParticleSystemTest {
protected:
    // A playing system of the space that emits only when asked, inheriting in the mode.
    ParticleSystem* SystemIn(int32_t space, int32_t mode)
    {
        ParticleSystem* system = MakeSystem();
        // With emission off, the particle count is exactly what EmitParticles is asked for.
        system->emission.enabled = 0;
        system->GetMain().simulationSpace = space;
        // A start speed of zero leaves inheritance as the only source of velocity.
        system->initial->speed.SetScalar(0.0f);
        system->inheritVelocity->enabled = 1;
        system->inheritVelocity->inheritMode = mode;
        system->Play();
        return system;
    }
    static void LinearOverAge(MinMaxCurve& curve, int16_t mode, float scalar)
    {
        // Both curves get the same keys, so TwoCurves yields the same value wherever a particle's
        // random blend falls between them.
        for (AnimationCurve* keyed : {&curve.maxCurve, &curve.minCurve}) {
            keyed->keys.Resize(0);
            // Two keys of slope 1 form the line value = age. The scalar multiplies it: scalar 2 at
            // age 0.25 gives 0.5.
            keyed->keys.PushBack(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
            keyed->keys.PushBack(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
        }
        curve.mode = mode;
        curve.SetScalar(scalar);
    }
    static Vector3f Animated(ParticleSystem& system, uint32_t i)
    {
        ParticleData& data = system.GetData();
        return Vector3f(data.animatedVelocity[0].Floats()[i], data.animatedVelocity[1].Floats()[i],
                        data.animatedVelocity[2].Floats()[i]);
    }
    static void ClearAnimated(ParticleSystem& system)
    {
        // Zeroing first means that a later read shows one kernel call's contribution and not a sum
        // left over from earlier calls.
        ParticleData& data = system.GetData();
        for (ParticleStream& stream : data.animatedVelocity)
            for (uint32_t i = 0; i < data.ParticleCount(); ++i)
                stream.Floats()[i] = 0.0f;
    }
    static void SetAges(ParticleSystem& system, float age)
    {
        // Writing the age stream directly places every particle at one point of the curve without
        // running time, which would also move and age them.
        ParticleData& data = system.GetData();
        for (uint32_t i = 0; i < data.ParticleCount(); ++i)
            data.ageFraction.Floats()[i] = age;
    }
    static void RunKernel(ParticleSystem& system)
    {
        // The module's kernel is called directly over all particles. The system's own update is
        // bypassed, so a velocity put into the state by hand stays as set.
        system.inheritVelocity->Update(system.GetMain(), system.GetState(), system.GetData(), 0,
                                       system.ParticleCount());
    }
    // Eight particles born from an emitter moving at v.
    static void EmitEight(ParticleSystem& system, const Vector3f& v)
    {
        // Streams are configured once the test has chosen mode and curve, and before any particle
        // is written to them.
        system.ConfigureStreams();
        system.GetState().emitterVelocity = v;
        system.EmitParticles(0.0f, 0.0f, 0.0f, 0, 8, 0.0f);
        // A failed ASSERT in a helper returns from the helper alone; the calling test carries on.
        ASSERT_EQ(system.ParticleCount(), 8u);
    }
};

TEST_F(InheritVelocityTest, OutsideWorldSpaceNothingIsInheritedInAnyMode)
{
    struct Case {
        int32_t mode;
        int16_t curveMode;
    };
    // Every case has scalar 1, so a module that acted here would add the full (3, 4, 5) for a
    // constant and half of it for a curve at age 0.5.
    for (int32_t space : {int32_t(MainModule::LocalSpace), int32_t(MainModule::CustomSpace)})
        for (const Case& c : {Case{0, MinMaxCurve::Constant}, Case{0, MinMaxCurve::Curve}, Case{1, MinMaxCurve::Constant},
                              Case{1, MinMaxCurve::TwoCurves}}) {
            ParticleSystem* system = SystemIn(space, c.mode);
            LinearOverAge(system->inheritVelocity->velocityCurve, c.curveMode, 1.0f);
            EmitEight(*system, Vector3f(3.0f, 4.0f, 5.0f));
            // At the birth age of 0 the line curve is 0 and would hide an inherited velocity, so
            // the particles are moved to mid-life first.
            SetAges(*system, 0.5f);
            ClearAnimated(*system);
            RunKernel(*system);
            for (uint32_t i = 0; i < 8; ++i) {
                EXPECT_EQ(Animated(*system, i), Vector3f(0.0f, 0.0f, 0.0f)) << space << " " << c.mode;
                // The animated stream would show inheritance added per update, this one
                // inheritance added at birth.
                EXPECT_EQ(system->GetData().velocity[0].Floats()[i], 0.0f) << space << " " << c.mode;
            }
        }
}

TEST_F(InheritVelocityTest, InitialModeAddsAConstantOnceAtBirthAndACurveEveryUpdate)
{
    // A constant: the birth velocity times 0.5 lands in the velocity, the kernel adds nothing.
    ParticleSystem* constant = SystemIn(MainModule::WorldSpace, InheritVelocityModule::InitialMode);
    // Half of (2, 0, -4) is (1, 0, -2), expected in the velocity stream right after birth.
    constant->inheritVelocity->velocityCurve.SetScalar(0.5f);
    EmitEight(*constant, Vector3f(2.0f, 0.0f, -4.0f));
    // A constant is used up at birth, so no birth velocity is kept per particle.
    EXPECT_FALSE(constant->GetData().hasBirthEmitterVelocity);
    ClearAnimated(*constant);
    RunKernel(*constant);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(constant->GetData().velocity[0].Floats()[i], 1.0f);
        EXPECT_FLOAT_EQ(constant->GetData().velocity[2].Floats()[i], -2.0f);
        EXPECT_EQ(Animated(*constant, i), Vector3f(0.0f, 0.0f, 0.0f));
    }
    // A curve over age, alone and as two equal curves: the birth velocity is kept and scaled
    // by the curve at the particle's age, though the emitter has since changed speed.
    for (int16_t curveMode : {int16_t(MinMaxCurve::Curve), int16_t(MinMaxCurve::TwoCurves)}) {
        ParticleSystem* curved = SystemIn(MainModule::WorldSpace, InheritVelocityModule::InitialMode);
        LinearOverAge(curved->inheritVelocity->velocityCurve, curveMode, 2.0f);
        EmitEight(*curved, Vector3f(0.0f, 4.0f, 0.0f));
        ASSERT_TRUE(curved->GetData().hasBirthEmitterVelocity);
        // The new velocity lies on x alone and the birth velocity on y alone, so reading the
        // emitter's present speed would show up in a.x.
        curved->GetState().emitterVelocity = Vector3f(100.0f, 0.0f, 0.0f);
        for (float age : {0.25f, 0.5f}) {
            SetAges(*curved, age);
            ClearAnimated(*curved);
            RunKernel(*curved);
            for (uint32_t i = 0; i < 8; ++i) {
                EXPECT_EQ(curved->GetData().velocity[1].Floats()[i], 0.0f);
                const Vector3f a = Animated(*curved, i);
                EXPECT_EQ(a.x, 0.0f) << curveMode;
                // Birth speed 4 times the curve (the age) times scalar 2: 2 at age 0.25 and 4 at
                // age 0.5.
                EXPECT_NEAR(a.y, 4.0f * age * 2.0f, 1e-4f) << curveMode << " " << age;
            }
        }
    }
}

TEST_F(InheritVelocityTest, CurrentModeFollowsTheEmitterEveryUpdate)
{
    ParticleSystem* system = SystemIn(MainModule::WorldSpace, InheritVelocityModule::CurrentMode);
    system->inheritVelocity->velocityCurve.SetScalar(0.5f);
    EmitEight(*system, Vector3f(1.0f, 0.0f, 0.0f));
    // Current mode reads the emitter at each update, so it neither keeps a birth velocity nor adds
    // to the velocity at birth.
    EXPECT_FALSE(system->GetData().hasBirthEmitterVelocity);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(system->GetData().velocity[0].Floats()[i], 0.0f);
    // The second velocity differs from the one at birth: (0, 6, -2) must give (0, 3, -1), which a
    // remembered birth value could not.
    for (const Vector3f& v : {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 6.0f, -2.0f)}) {
        system->GetState().emitterVelocity = v;
        ClearAnimated(*system);
        RunKernel(*system);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Animated(*system, i), v * 0.5f);
    }
    // Through the frame step: the emitter moving 1 unit in 0.1 s gives 5 units a second of
    // animated velocity.
    system->GetState().emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The first PreUpdate and Update run with the emitter at the origin, so the second pair sees a
    // move of exactly 1 unit.
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    system->PreUpdate(0.1f);
    system->Update(0.1f, 0, 0);
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    system->PreUpdate(0.1f);
    system->Update(0.1f, 0, 0);
    ASSERT_GT(system->ParticleCount(), 0u);
    // 1 unit in 0.1 s is 10 units a second, and the scalar 0.5 halves it to 5.
    EXPECT_NEAR(Animated(*system, 0).x, 5.0f, 1e-3f);
}

TEST_F(InheritVelocityTest, ReadsClampTheScalarAndTheScalarIsAnimatable)
{
    ParticleSystem* source = MakeSystem("source");
    source->inheritVelocity->enabled = 1;
    source->inheritVelocity->inheritMode = InheritVelocityModule::CurrentMode;
    const float nan = std::nanf("");
    struct Case {
        float stored;
        float read;
    };
    // Twice the maximum comes back as the maximum, NaN as the minimum, and -0.75 unchanged, since
    // negative amounts are within range.
    for (const Case& c : {Case{2.0f * InheritVelocityModule::MaxScalar, InheritVelocityModule::MaxScalar},
                          Case{nan, InheritVelocityModule::MinScalar}, Case{-0.75f, -0.75f}}) {
        source->inheritVelocity->velocityCurve.SetScalar(c.stored);
        const std::vector<uint8_t> bytes = Write(*source);
        ParticleSystem* read = MakeSystem("read");
        ASSERT_TRUE(ReadStream(*read, bytes, false));
        EXPECT_TRUE(read->inheritVelocity->IsEnabled());
        EXPECT_EQ(read->inheritVelocity->inheritMode, InheritVelocityModule::CurrentMode);
        EXPECT_EQ(read->inheritVelocity->velocityCurve.scalar, c.read) << c.stored;
        // The optimized flag must agree with what a rebuild from the curve just read gives.
        EXPECT_EQ(read->inheritVelocity->velocityCurve.isOptimized,
                  read->inheritVelocity->velocityCurve.RebuildOptimized());
    }
    ParticlePropertyAccessor& accessor = InheritVelocityModule::PropertyAccessor();
    accessor.Set(*source, 0, 3.5f);
    EXPECT_EQ(source->inheritVelocity->velocityCurve.scalar, 3.5f);
    EXPECT_EQ(accessor.Get(*source, 0), 3.5f);
    // Index 0 is the one property. Setting index 1 has no effect, reading it gives 0, and the
    // scalar keeps its 3.5.
    accessor.Set(*source, 1, 9.0f);
    EXPECT_EQ(accessor.Get(*source, 1), 0.0f);
    EXPECT_EQ(source->inheritVelocity->velocityCurve.scalar, 3.5f);
}

// The component as the first stored form held it: version 1, with the initial module's
// retired inherit amount.
struct FormerInitialNode {
    static constexpr const char* TypeName = "InitialModule";
    static constexpr uint32_t MinimumStreamSize = 4;
    int32_t version = 1;
    float inherit = 0.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(version);
        // The field name comes from the module's own constant, so writer and by-name reader cannot
        // drift apart.
        visitor.Float(InitialModule::LegacyInheritName, inherit);
    }
};
struct FormerSystem {
    static constexpr const char* TypeName = "ParticleSystem";
    static constexpr uint32_t MinimumStreamSize = 4;
    // The component's version is separate from the nested record's, which stays at 1 in each case
    // of the test below.
    int32_t version = 1;
    FormerInitialNode initial;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(version);
        visitor.Record("InitialModule", initial);
    }
};

TEST_F(InheritVelocityTest, TheRetiredInheritAmountOfTheFirstFormEnablesTheModule)
{
    struct Case {
        int32_t componentVersion;
        float amount;
        bool enabled;
    };
    // The component version decides: the last case still stores 0.5 in a version 1 initial record,
    // yet component version 2 leaves the module off. An amount of 0 leaves it off in version 1
    // too.
    for (const Case& c : {Case{1, 0.5f, true}, Case{1, 0.0f, false}, Case{2, 0.5f, false}}) {
        FormerSystem former;
        former.version = c.componentVersion;
        former.initial.inherit = c.amount;
        RecordTransfers::Stored stored;
        RecordTransfers::Store(stored, former);
        // The store helper's bytes are copied into the array type that the provider reads from.
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(bytes.ResizeZeroFilled(uint32_t(stored.bytes.size()), LabelTempThread));
        std::copy(stored.bytes.begin(), stored.bytes.end(), bytes.begin());
        ByteArrayReadProvider provider(bytes);
        ParticleSystem* read = MakeSystem("read");
        // Starting from Curve proves that the Constant expected below is set by the read and is
        // not just the default.
        read->inheritVelocity->velocityCurve.mode = MinMaxCurve::Curve;
        ReadObjectByName(*read, stored.tree, provider, 0, uint32_t(stored.bytes.size()), 0);
        EXPECT_EQ(read->inheritVelocity->IsEnabled(), c.enabled) << c.componentVersion << " " << c.amount;
        if (c.enabled) {
            const MinMaxCurve& curve = read->inheritVelocity->velocityCurve;
            EXPECT_EQ(curve.mode, MinMaxCurve::Constant);
            EXPECT_EQ(curve.scalar, 0.5f);
            EXPECT_TRUE(curve.isOptimized);
        }
    }
}

}  // namespace
