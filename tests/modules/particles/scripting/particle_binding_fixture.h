#pragma once
// The particle script calls on the fake script runtime: the core binding world (BindingTest)
// with the curve and gradient wrapper classes, the render and particle libraries, a time
// manager in its slot, the component classes the calls wrap and the particle struct classes
// laid out as the engine reads them, and every particle call registered. Calls go through the
// registered addresses, so a raise ends at its boundary as a pending exception.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/particles/scripting/particle_binding_table.h"
#include "modules/particles/scripting/particle_script_classes.h"
#include "modules/particles/scripting/particle_script_structs.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "runtime/time_manager.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/scripting/native_backed_value_classes_fixture.h"

class ParticleBindingTest : public NativeBackedValueClassesTest<BindingTest> {
protected:
    using Base = NativeBackedValueClassesTest<BindingTest>;

    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override
    {
        libraries.push_back(RenderTestLibrary());
        libraries.push_back(ParticlesTestLibrary());
    }
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);

        systemClass = EngineClass("ParticleSystem", component);
        rendererBaseClass = EngineClass("Renderer", component);
        rendererClass = EngineClass("ParticleRenderer", rendererBaseClass);
        DeclareStructs();
        core->RebuildNativeClassIndex();
        // A cache built against an earlier test's classes goes: the next use builds it from these.
        ParticleScriptClasses::Drop();
        ParticleBindingTable::RegisterAll();
        reports.Clear();
    }
    void TearDown() override
    {
        ParticleScriptClasses::Drop();
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        if (time != nullptr)
            NativeObject::Destroy(time);
        Base::TearDown();
    }

    // The script structs, their fields where the engine reads them.
    void DeclareStructs()
    {
        const ScriptTypePtr i32 = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        const ScriptTypePtr f32 = ScriptFakeRuntime::TypeOf(fake.CoreClass("Single"));
        const ScriptTypePtr object = ScriptFakeRuntime::TypeOf(root);
        auto value = [this](const char* name, uint32_t size) {
            return EngineClass(name, nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = size});
        };
        curveStruct = value("MinMaxCurve", sizeof(ScriptMinMaxCurve));
        fake.AddFieldAt(curveStruct, "mode", i32, curveModeOffset);
        fake.AddFieldAt(curveStruct, "scalar", f32, offsetof(ScriptMinMaxCurve, scalar));
        fake.AddFieldAt(curveStruct, "minCurve", object, offsetof(ScriptMinMaxCurve, minCurve));
        fake.AddFieldAt(curveStruct, "maxCurve", object, offsetof(ScriptMinMaxCurve, maxCurve));
        fake.AddFieldAt(curveStruct, "minConstant", f32, offsetof(ScriptMinMaxCurve, minConstant));
        fake.AddFieldAt(curveStruct, "maxConstant", f32, offsetof(ScriptMinMaxCurve, maxConstant));
        gradientStruct = value("MinMaxGradient", sizeof(ScriptMinMaxGradient));
        fake.AddFieldAt(gradientStruct, "mode", i32, offsetof(ScriptMinMaxGradient, mode));
        fake.AddFieldAt(gradientStruct, "minGradient", object, offsetof(ScriptMinMaxGradient, minGradient));
        fake.AddFieldAt(gradientStruct, "maxGradient", object, offsetof(ScriptMinMaxGradient, maxGradient));
        fake.AddFieldAt(gradientStruct, "minColor", f32, offsetof(ScriptMinMaxGradient, minColor));
        fake.AddFieldAt(gradientStruct, "maxColor", f32, offsetof(ScriptMinMaxGradient, maxColor));
        collisionEventStruct = value("ParticleCollisionEvent", sizeof(ScriptCollisionEvent));
        fake.AddFieldAt(collisionEventStruct, "colliderInstanceId", i32, offsetof(ScriptCollisionEvent, colliderId));
        particleStruct = value("Particle", sizeof(ParticleRecord));
        fake.AddFieldAt(particleStruct, "remainingLifetime", f32, offsetof(ParticleRecord, remainingLifetime));
        fake.AddFieldAt(particleStruct, "randomSeed", i32, offsetof(ParticleRecord, randomSeed));
        const ScriptClassPtr emit = value("ParticleEmitParams", 132);
        fake.AddFieldAt(emit, "positionSupplied", i32, offsetof(ParticleEmitParameters, positionSupplied));
        fake.AddFieldAt(emit, "shapeAppliedToPosition", i32, offsetof(ParticleEmitParameters, shapeAppliedToPosition));
    }

    // An active entity with a transform, a particle system and its renderer, made while the
    // engine does not play.
    static ParticleSystem* MakeSystem(const char* name = "particles")
    {
        const bool playing = GetGlobalFlag();
        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents(name, {"Transform", "ParticleSystem"});
        SetGlobalFlag(playing);
        return static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    }
    static ParticleRenderer* RendererOf(ParticleSystem& system)
    {
        return static_cast<ParticleRenderer*>(system.GetEntity()->QueryComponentByTypeRange(ParticleRenderer::typeRecord));
    }
    static bool SettingsChanged(ParticleSystem& system) { return system.GetState().proceduralSuspended; }

    std::string Name(const char* call) const { return std::string("Engine.Core.ParticleSystem::") + call; }
    std::string RendererName(const char* call) const { return std::string("Engine.Core.ParticleRenderer::") + call; }

    template <class Result, class... Arguments>
    Result CallParticle(const char* call, Arguments... arguments)
    {
        return Call<Result>(Name(call).c_str(), arguments...);
    }

    // Where the curve struct's mode lies: a test of a misplaced field moves it.
    uint32_t curveModeOffset = offsetof(ScriptMinMaxCurve, mode);
    TimeManager* time = nullptr;
    ScriptClassPtr systemClass = nullptr;
    ScriptClassPtr rendererBaseClass = nullptr;
    ScriptClassPtr rendererClass = nullptr;
    ScriptClassPtr curveStruct = nullptr;
    ScriptClassPtr gradientStruct = nullptr;
    ScriptClassPtr collisionEventStruct = nullptr;
    ScriptClassPtr particleStruct = nullptr;
};
