#pragma once
// The input manager's test fixture: the engine started up to its class transfers with the
// runtime's classes (the class callbacks ran: KeyNameMap exists), and managers produced
// on demand and destroyed at teardown. Helpers drive a frame as the platform layer does.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/input_manager.h"
#include "tests/support/engine_test_libraries.h"

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        for (InputManager* manager : produced)
            NativeObject::Destroy(manager);
        startup.Stop();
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

    EngineTestStartup startup;
    std::vector<InputManager*> produced;
};
