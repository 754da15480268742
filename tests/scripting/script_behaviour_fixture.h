#pragma once
// The fixture of the tests that work on script behaviours by name (messages, delayed
// invocation, component queries): the script world of ScriptWorldTest with the engine object
// base holding the wrapper's native pointer, the bridge's slots installed, a delayed-call
// scheduler in its slot over a fake clock, and helpers that make entities with transforms and
// script behaviours of fake user classes whose methods count their calls.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/time_source_slots.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_wrapper.h"
#include "tests/objects/entity_test_support.h"
#include "tests/scripting/script_world_fixture.h"

class ScriptBehaviourTest : public ScriptWorldTest {
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        BindWrapperPointerField();
        InstallScriptBridgeSlots();
        clockSeconds = 0;
        clockFrame = 0;
        TimeSourceSlots& clock = GetTimeSourceSlots();
        clock.FixedStepTime = [] { return clockSeconds; };
        clock.FrameTime = [] { return clockSeconds; };
        clock.ActiveTime = [] { return clockSeconds; };
        clock.FrameCount = [] { return clockFrame; };
        scheduler = InstallDelayedCallScheduler();
        reports.Clear();
    }
    void TearDown() override
    {
        ScriptWorldTest::TearDown();
        // The core class record names this test's fake classes: the next test builds its own.
        CoreScriptClasses::Drop();
        GetTimeSourceSlots() = TimeSourceSlots{};
        UninstallScriptBridgeSlots();
    }

    // A user script class derived from the script behaviour base.
    ScriptClassPtr ScriptClassNamed(const char* name, ScriptClassPtr parent = nullptr)
    {
        return UserClass(name, parent != nullptr ? parent : behaviourBase);
    }
    // An instance method that notes "<Class>.<method>" in calls when it runs, then runs then.
    void CountingMethod(ScriptClassPtr klass, const char* name, std::vector<ScriptClassPtr> parameters = {},
                        std::function<void()> then = {}, ScriptClassPtr returns = nullptr)
    {
        const std::string label = std::string(ScriptClass::Name(klass)) + "." + name;
        AddMethod(klass, name, std::move(parameters), returns, false,
                  [this, label, then](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                      calls.push_back(label);
                      if (then)
                          then();
                      return nullptr;
                  });
    }

    Entity* MakeEntity(const char* name, bool active = true)
    {
        auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->SetName(name);
        EntityTestAccess::SetActiveSelf(*entity, active);
        entity->AddComponentInternal(
            static_cast<Component*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        return entity;
    }
    static void Parent(Entity* child, Entity* parent)
    {
        Transform::SetParent(child->GetTransform(), parent->GetTransform(), 0);
    }
    Behaviour* AddBehaviour(Entity* entity, ScriptClassPtr klass)
    {
        auto* behaviour =
            static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(behaviour);
        behaviour->SetScriptFromClass(klass, nullptr);
        return behaviour;
    }
    // One frame: the clock moves on by the step, then the frame phase of the scheduler runs.
    void Frame(double stepSeconds = 0.1)
    {
        ++clockFrame;
        clockSeconds += stepSeconds;
        scheduler->Run(DelayedCallFrame);
    }

    static inline double clockSeconds = 0;
    static inline int32_t clockFrame = 0;
    DelayedCallScheduler* scheduler = nullptr;
    std::vector<std::string> calls;
};
