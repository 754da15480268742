#pragma once
// Test support of the time manager: a fake clock, sleep and command-line query behind the
// time manager's platform slots, and a fixture that starts the engine up to its class
// transfers with the runtime's classes and makes a time manager.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "objects/global_manager_table.h"
#include "runtime/time_manager.h"
#include "tests/support/engine_test_libraries.h"

// The fake platform: a clock that moves only when told (or when the fake sleep sleeps),
// counting its readings, and a record of every sleep.
struct FakeTimePlatform {
    static inline double now = 0.0;
    static inline int readings = 0;
    static inline bool sleepAdvancesClock = true;
    static inline bool interactive = false;
    static inline std::vector<double> sleeps;

    static double Now()
    {
        ++readings;
        return now;
    }
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        if (sleepAdvancesClock)
            now += seconds + 1.0e-6;  // wakes a little late, as a real sleep does
    }
    static bool IsInteractive() { return interactive; }

    static void Install()
    {
        now = 0.0;
        readings = 0;
        sleepAdvancesClock = true;
        interactive = false;
        sleeps.clear();
        GetTimePlatformSlots() = TimePlatformSlots{&Now, &Sleep, &IsInteractive};
    }
};

class TimeManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeTimePlatform::Install();
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        for (TimeManager* manager : made)
            NativeObject::Destroy(manager);
        startup.Stop();
        ResetTimePlatformSlots();
    }

    // A manager with the default settings, reset at the present fake time; freed at tear-down.
    TimeManager& Make()
    {
        auto* manager = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        manager->ResetToDefaults();
        manager->Reset(true);
        made.push_back(manager);
        return *manager;
    }

    EngineTestStartup startup;
    std::vector<TimeManager*> made;
};
