#pragma once
// The module property calls on the fake script runtime (ParticleBindingTest) with one particle
// system, its wrapper and a wrapper bound to nothing (what a script holds once its system was
// destroyed), the system's changed mark cleared.

#include "modules/particles/particle_system.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "tests/modules/particles/scripting/particle_binding_fixture.h"

class OneSystemBindingTest : public ParticleBindingTest {
protected:
    void SetUp() override
    {
        ParticleBindingTest::SetUp();
        if (HasFatalFailure())
            return;
        system = MakeSystem("system");
        self = WrapperOf(system);
        ASSERT_NE(self, nullptr);
        dead = DeadWrapper(systemClass);
        ClearChanged();
    }

    static void DestroySystem(ParticleSystem* particles) { DestroyEntityHierarchy(particles->GetEntity()); }
    void ClearChanged() { system->GetState().proceduralSuspended = false; }
    bool Changed() const { return SettingsChanged(*system); }

    ParticleSystem* system = nullptr;
    ScriptObjectPtr self = nullptr;
    ScriptObjectPtr dead = nullptr;
};

