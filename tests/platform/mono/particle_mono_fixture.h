#pragma once
// Test fixture of the particle module on the installed Mono: the script world with a particle
// test assembly, the render and particle libraries in the start-up, and the particle calls
// reaching the runtime through the module's native-binding callback, as the shell's module table
// puts it there. The cases that need the clock get a reset time manager in its global slot, made
// after the script world starts and removed before it stops; Run calls a static method of the
// cases class named at construction and returns its text.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "runtime/time_manager.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/support/engine_test_libraries.h"

enum class ParticleMonoClock { None, TimeManager };

class ParticleMonoTest : public MonoScriptWorldTest {
protected:
    // The user assembly's file name, the namespace of its classes and the class of the cases Run
    // calls; the texts are constants.
    ParticleMonoTest(const char* userAssembly, const char* userNamespace, const char* casesClass,
                     ParticleMonoClock clock)
        : MonoScriptWorldTest(userAssembly, userNamespace), casesClass(casesClass), clock(clock)
    {
    }

    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
        EngineTestLibrary particles;
        particles.registerClasses = &ParticlesModule::RegisterClasses;
        particles.registerTransfers = &ParticlesModule::RegisterTransfers;
        options.libraries.push_back(particles);
    }
    void SetUp() override
    {
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Particles, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&ParticlesModule::RegisterBindings);
        });
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure() || clock != ParticleMonoClock::TimeManager)
            return;
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(time, nullptr);
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
    }
    void TearDown() override
    {
        if (time != nullptr) {
            SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
            NativeObject::Destroy(time);
            time = nullptr;
        }
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Particles, nullptr);
        MonoScriptWorldTest::TearDown();
    }

    // A particle system on an entity of its own, made while the engine does not play.
    static ParticleSystem* MakeSystem(const char* name)
    {
        const bool playing = GetGlobalFlag();
        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents(name, {"Transform", "ParticleSystem"});
        SetGlobalFlag(playing);
        return static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    }

    // The case's text; a managed exception fails the test.
    std::string Run(const char* method, std::initializer_list<ScriptObjectPtr> arguments = {})
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass(casesClass), method));
        for (ScriptObjectPtr argument : arguments)
            invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }

    TimeManager* time = nullptr;

private:
    const char* casesClass;
    ParticleMonoClock clock;
};
