#pragma once
// The fixture of the module property tables: the particle calls on the fake runtime
// (particle_binding_fixture.h) with one particle system, its wrapper and a wrapper bound to
// nothing (what a script holds once its system was destroyed), the system's changed mark
// cleared; more systems made on entities of their own or below others, all destroyed with the
// test; and helpers that call a registered property by name as the runtime calls it.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "tests/modules/particles/scripting/particle_binding_fixture.h"

class ModuleBindingsTest : public ParticleBindingTest {
protected:
    static constexpr const char* NullSystemRaise = "NullReferenceException: The particle system is null or has been destroyed";

    // The tables of these modules, as the module's table holds them.
    static std::vector<std::span<const NativeCallBinding>> Tables()
    {
        return {ParticleModuleBindings::MainAndInitial(), ParticleModuleBindings::Emission(),
                ParticleModuleBindings::Shape(), ParticleModuleBindings::Motion(),
                ParticleModuleBindings::ColorSizeRotation()};
    }

    void SetUp() override
    {
        ParticleBindingTest::SetUp();
        if (HasFatalFailure())
            return;
        system = MakeSystem("system");
        self = WrapperOf(system);
        ASSERT_NE(self, nullptr);
        dead = DeadWrapper(systemClass);
        TakeChanged();
    }
    void TearDown() override
    {
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
            DestroyEntityHierarchy(*it);
        ParticleBindingTest::TearDown();
    }

    // A stopped system on an active entity of its own (destroyed with the test), or below the
    // parent's.
    ParticleSystem* MakeSystem(const char* name = "particles", Entity* parent = nullptr)
    {
        ParticleSystem* made = ParticleBindingTest::MakeSystem(name);
        if (parent != nullptr)
            Transform::SetParent(made->GetEntity()->GetTransform(), parent->GetTransform(), 0);
        else
            entities.push_back(made->GetEntity());
        return made;
    }
    static Entity* MakeEntityBelow(const char* name, Entity* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        Transform::SetParent(entity->GetTransform(), parent->GetTransform(), 0);
        return entity;
    }
    // Destroys the system's entity and everything below it now, as a script sees a system go.
    void DestroySystem(ParticleSystem* particles)
    {
        Entity* entity = particles->GetEntity();
        entities.erase(std::remove(entities.begin(), entities.end(), entity), entities.end());
        DestroyEntityHierarchy(entity);
    }

    // The registered property "Get<Name>" or "Set<Name>" of the particle system class.
    template <class Result, class... Arguments>
    Result Property(const std::string& call, Arguments... arguments)
    {
        return CallParticle<Result>(call.c_str(), arguments...);
    }

    // The stream write of the object, and a read of those bytes back, which runs the checks
    // of a load.
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    static bool ReadStream(NativeObject& object, const std::vector<uint8_t>& bytes)
    {
        DynamicArray<uint8_t> stored(LabelTempThread);
        EXPECT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
        std::copy(bytes.begin(), bytes.end(), stored.begin());
        ByteArrayReadProvider provider(stored);
        StreamReadTransfer transfer(0, 0, object.GetMemoryLabel());
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        object.TransferRead(transfer);
        return !transfer.reader.HasError();
    }

    // Whether a write marked the system (by default the fixture's) changed since the last
    // look; clears the mark.
    static bool TakeChanged(ParticleSystem& particles)
    {
        const bool changed = SettingsChanged(particles);
        particles.GetState().proceduralSuspended = false;
        return changed;
    }
    bool TakeChanged() { return TakeChanged(*system); }

    ParticleSystem* system = nullptr;
    ScriptObjectPtr self = nullptr;
    ScriptObjectPtr dead = nullptr;
    std::vector<Entity*> entities;
};
