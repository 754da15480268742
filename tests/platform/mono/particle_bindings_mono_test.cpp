// The particle module's script calls on the installed Mono: every internal call of the core
// assembly's particle classes has exactly one registered name and every name its method, the
// script structs have the layouts the engine reads in place, and whole curves round trip.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/scripting/particle_binding_table.h"
#include "modules/particles/scripting/particle_script_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "runtime/time_manager.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class ParticleBindingsMonoTest : public MonoScriptWorldTest {
protected:
    ParticleBindingsMonoTest() : MonoScriptWorldTest("EngineTestParticles.dll", "EngineTests.Particles") {}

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
        // The particle calls reach the runtime through the module's native-binding callback, as
        // the shell's module table puts it there.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Particles, [] {
            if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
                callbacks->Register<ModuleList::NativeBindingRegistration>(&ParticlesModule::RegisterBindings);
        });
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
    }
    void TearDown() override
    {
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        if (time != nullptr)
            NativeObject::Destroy(time);
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Particles, nullptr);
        MonoScriptWorldTest::TearDown();
    }

    std::string Run(const char* method, ScriptObjectPtr argument = nullptr)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("ParticleBindingCases"), method));
        if (argument != nullptr)
            invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
    static ParticleSystem* MakeSystem()
    {
        const bool playing = GetGlobalFlag();
        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents("particles", {"Transform", "ParticleSystem"});
        SetGlobalFlag(playing);
        return static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    }

    TimeManager* time = nullptr;
};

std::string ClassOf(const std::string& name) { return name.substr(0, name.find("::")); }

TEST_F(ParticleBindingsMonoTest, EveryParticleInternalCallHasExactlyOneNameAndEveryNameAMethod)
{
    std::map<std::string, int> registered;
    for (const ParticleBindingTable::Table& table : ParticleBindingTable::All())
        for (const NativeCallBinding& entry : table)
            ++registered[entry.Name()];
    std::set<std::string> methods;
    std::istringstream lines(Run("InternalCalls"));
    for (std::string line; std::getline(lines, line);)
        methods.insert(line);
    ASSERT_FALSE(methods.empty());
    for (const std::string& method : methods) {
        const std::string owner = ClassOf(method);
        if (owner == "Engine.Core.ParticleSystem" || owner == "Engine.Core.ParticleRenderer") {
            EXPECT_EQ(registered.count(method), 1u) << method << " has no registered name";
        }
    }
    for (const auto& [name, count] : registered) {
        EXPECT_EQ(count, 1) << name << " is registered more than once";
        EXPECT_EQ(methods.count(name), 1u) << name << " names no internal call";
    }
}

TEST_F(ParticleBindingsMonoTest, TheScriptStructsHaveTheLayoutsTheEngineReadsInPlace)
{
    ReportCapture reports;
    ParticleScriptClasses::Drop();
    const ParticleScriptClasses* classes = ParticleScriptClasses::Get();
    ASSERT_NE(classes, nullptr);
    EXPECT_NE(classes->particleClass, nullptr);
    EXPECT_NE(classes->collisionEventClass, nullptr);
    EXPECT_TRUE(classes->layoutsMatch);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ParticleBindingsMonoTest, WholeCurvesRoundTripThroughTheComponent)
{
    ParticleSystem* system = MakeSystem();
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Run("CurveRoundTrips", wrapper),
              "3 -1 1 5 null null"
              " | 1 2.5 -1 -1 null [0:1;]"
              " | 2 3 -1 -1 [0:0;1:2;] [0:0;1:2;] True");
    EXPECT_EQ(system->emission.rateOverTime.maxCurve.keys.Size(), 1u);
    EXPECT_EQ(Run("NullComponent"), "NullReferenceException: The particle system is null or has been destroyed");
}

TEST_F(ParticleBindingsMonoTest, WholeGradientsRoundTripThroughTheComponent)
{
    ParticleSystem* system = MakeSystem();
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Run("GradientRoundTrips", wrapper),
              "2 0,0.2,1,1 0,0.5019608,1,1 True"
              " | 1 True 3 0,1,0,0.5019608");
    EXPECT_EQ(system->colorOverLifetime->gradient.minColor, (ColorRGBA32{0, 51, 255, 255}));
}

TEST_F(ParticleBindingsMonoTest, ScriptsGetAtMostTheMaximumCountAndArraysAndListsByTheirRealLength)
{
    ParticleSystem* system = MakeSystem();
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Run("EmitTheLargestCount", wrapper), "30 30");
    system->Clear();
    EXPECT_EQ(Run("ParticlesArraysAndLists", wrapper),
              "4 4 2 1 5"
              " | 4 4 4 0"
              " | IndexOutOfRangeException: Index 2 is out of range: the highest allowed index is 1"
              " | NullReferenceException: The list is null"
              " | 0 0 0"
              " | NullReferenceException: The list is null"
              " | IndexOutOfRangeException: Index -1 is out of range: the highest allowed index is 0");
}

}  // namespace
