// The collision, trigger, sub-emitter, texture-sheet, light and trail modules' script calls on
// the installed Mono, through the core assembly's module structs as a script uses them: slot
// writes, whole numbers that pass as floats, a trail gradient, the sub-emitter list and a
// destroyed system. The cases live in EngineTestParticleOutputModules.dll; every case runs in its
// own process.

#include <gtest/gtest.h>

#include <string>

#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/trigger_module.h"
#include "modules/particles/particle_system.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "scripting/script_object.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/particle_mono_fixture.h"

namespace {

// Each case makes its native systems with MakeSystem, hands their script wrappers to one static
// method of ModuleBindingCases through Run and compares the text that comes back. The slot and
// gradient cases then read the native module fields too, so a binding that only echoed its input
// would still fail. The clock is asked for, so the base puts a time manager in its global slot
// before a case starts.
class ParticleOutputModuleBindingsMonoTest : public ParticleMonoTest {
protected:
    ParticleOutputModuleBindingsMonoTest()
        : ParticleMonoTest("EngineTestParticleOutputModules.dll", "EngineTests.ParticleOutputModules",
                           "ModuleBindingCases", ParticleMonoClock::TimeManager)
    {
    }
};

TEST_F(ParticleOutputModuleBindingsMonoTest, SlotsAndWholeNumbersAsFloatsPassThroughTheModuleStructs)
{
    ParticleSystem* system = MakeSystem("particles");
    Entity* plane = Entity::CreateWithComponents("plane", {"Transform"});
    // The slots are compared with the id of the plane's transform, the object handed to the
    // script, not with the id of its entity.
    const int32_t planeId = plane->GetTransform()->GetInstanceId();
    EXPECT_EQ(Run("SlotsAndNumbers", {ScriptObject::GetOrCreateWrapper(system),
                                      ScriptObject::GetOrCreateWrapper(plane->GetTransform())}),
              "16777216 4 3 True -1 2");
    EXPECT_EQ(system->collision->planes[5].instanceId, planeId);
    EXPECT_EQ(system->collision->planes[0].instanceId, planeId);
    // Slot 1 lies between the written slots 0 and 5 and must still hold no reference, so a write
    // may not spill over or fill a gap.
    EXPECT_EQ(system->collision->planes[1].instanceId, 0);
    EXPECT_EQ(system->trigger->colliders[2].instanceId, planeId);
    EXPECT_EQ(system->collision->collidesWith.bits, 0xFFFFFFFFu);
}

TEST_F(ParticleOutputModuleBindingsMonoTest, ATrailGradientOfTwoColoursRoundTrips)
{
    ParticleSystem* system = MakeSystem("particles");
    EXPECT_EQ(Run("TrailGradient", {ScriptObject::GetOrCreateWrapper(system)}), "2 1,0,0,1 0,0,1,0");
    // The native colour is in bytes: the second key's blue of 1 in the text is 255 here.
    EXPECT_EQ(system->trail->colorOverTrail.maxColor.b, 255);
}

TEST_F(ParticleOutputModuleBindingsMonoTest, TheSubEmitterListRefusesWhatIsNotThereAndKeepsItsOrderOnRemoval)
{
    ParticleSystem* system = MakeSystem("particles");
    ParticleSystem* child = MakeSystem("child");
    // The list is still empty at the first refusal, so its highest index is the count less one, 0
    // - 1 = -1.
    EXPECT_EQ(Run("SubEmitterList",
                  {ScriptObject::GetOrCreateWrapper(system), ScriptObject::GetOrCreateWrapper(child)}),
              "0 | Index 0 is out of range: the highest allowed index is -1"
              " | The sub-emitter's particle system is null or has been destroyed"
              " | 2 Birth:Color Death:Rotation");
}

TEST_F(ParticleOutputModuleBindingsMonoTest, ADestroyedSystemReadsZeroAndRefusesWrites)
{
    ParticleSystem* system = MakeSystem("particles");
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    // The pinned handle keeps the managed wrapper alive and in place while its native system is
    // destroyed; after that the script side is reached only through the handle, which is freed
    // once Run has returned.
    const ScriptGCHandle kept = ScriptGCHandles::NewPinned(wrapper);
    DestroyEntityHierarchy(system->GetEntity());
    const std::string text = Run("DestroyedSystem", {ScriptGCHandles::Target(kept)});
    ScriptGCHandles::Free(kept);
    EXPECT_EQ(text,
              "False 0 0 0"
              " | The particle system is null or has been destroyed"
              " | The particle system is null or has been destroyed"
              " | True");
}

}  // namespace
