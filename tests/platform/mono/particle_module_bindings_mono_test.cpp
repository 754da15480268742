// The particle system's module structs on the installed Mono: settings written by a script and
// read back through the structs (whole curves beside their scalars, a colour, the box size,
// object references), the bursts through managed arrays, values the modules do not know stored
// as given, and the answers of a destroyed system. The cases live in EngineTestParticles.dll.
// Mono starts once per process: every case runs in its own process.

#include <gtest/gtest.h>

#include <string>

#include "modules/particles/particle_system.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/particle_mono_fixture.h"

namespace {

class ParticleModuleBindingsMonoTest : public ParticleMonoTest {
protected:
    ParticleModuleBindingsMonoTest()
        : ParticleMonoTest("EngineTestParticles.dll", "EngineTests.Particles", "ParticleModuleCases",
                           ParticleMonoClock::None)
    {
    }

    void SetUp() override
    {
        ParticleMonoTest::SetUp();
        if (HasFatalFailure())
            return;
        system = MakeSystem("particles");
        entity = system->GetEntity();
        wrapper = ScriptObject::GetOrCreateWrapper(system);
        ASSERT_NE(wrapper, nullptr);
    }
    void TearDown() override
    {
        if (entity != nullptr)
            DestroyEntityHierarchy(entity);
        ParticleMonoTest::TearDown();
    }

    Entity* entity = nullptr;
    ParticleSystem* system = nullptr;
    ScriptObjectPtr wrapper = nullptr;
};

TEST_F(ParticleModuleBindingsMonoTest, StartSettingsAndTheShapeRoundTripThroughTheModuleStructs)
{
    EXPECT_EQ(Run("StartSettings", {wrapper}), "3 -1 False 7 | 4 3 1.5 3 | 1 0.5019608 | 99 1 3 | True True True");
    EXPECT_EQ(system->shape.type, 99);
    EXPECT_EQ(system->initial->lifetime.scalar, 3.0f);
    EXPECT_TRUE(system->GetState().proceduralSuspended);
}

TEST_F(ParticleModuleBindingsMonoTest, BurstsPassThroughManagedArraysWithUnsignedCounts)
{
    EXPECT_EQ(Run("Bursts", {wrapper}), "4 2 1.5 65535 21");
    EXPECT_EQ(system->emission.burstMinCount[0], 65535);
    EXPECT_EQ(system->emission.burstTime[3], 3.5f);
}

TEST_F(ParticleModuleBindingsMonoTest, MotionAndColourSettingsAreStoredAsGiven)
{
    EXPECT_EQ(Run("MotionAndLook", {wrapper}), "3 False True 5 -1 2");
    EXPECT_EQ(system->curlNoise->noiseDimensionMode, 3);
    EXPECT_EQ(system->angularVelocityByAge->perAxis, 1);
}

TEST_F(ParticleModuleBindingsMonoTest, ADestroyedSystemReadsAsNothingAndRaisesOnWritesAndColourReads)
{
    const ScriptGCHandle kept = ScriptGCHandles::NewPinned(wrapper);
    DestroyEntityHierarchy(entity);
    entity = nullptr;
    EXPECT_EQ(Run("DestroyedSystem", {ScriptGCHandles::Target(kept)}),
              "0 False 0"
              " | NullReferenceException: The particle system is null or has been destroyed"
              " | NullReferenceException: The particle system is null or has been destroyed"
              " | none");
    ScriptGCHandles::Free(kept);
}

}  // namespace
