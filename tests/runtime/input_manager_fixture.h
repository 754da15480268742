#pragma once
// The input manager's test fixture: the object system with the core and runtime classes and
// their transfer routines, the class callbacks run (KeyNameMap exists), and managers produced
// on demand and destroyed at teardown. Helpers drive a frame as the platform layer does.

#include <gtest/gtest.h>

#include <vector>

#include "core/containers/common_string_set.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/input_manager.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
    }
    void TearDown() override
    {
        for (InputManager* manager : produced)
            NativeObject::Destroy(manager);
        UnregisterClassTransfers();
        TypeRegistry::RunCleanup();
        ObjectSystem::Teardown();
        CommonStringSet::Destroy();
    }

    InputManager* Produce()
    {
        produced.push_back(static_cast<InputManager*>(
            ProduceObject(&InputManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        return produced.back();
    }

    // A manager holding only the given axes.
    InputManager* ProduceWith(const std::vector<InputAxis>& axes)
    {
        InputManager* manager = Produce();
        manager->axes.assign(axes.begin(), axes.end());
        return manager;
    }

    static InputAxis NamedAxis(const char* name, AxisKind kind)
    {
        InputAxis axis;
        axis.SetName(name);
        axis.kind = kind;
        return axis;
    }

    std::vector<InputManager*> produced;
};
