#pragma once
// The fixture of the script core's tests on the fake runtime: the fake installed, the engine
// started with a script core, and the fake image "EngineCore" as the core assembly. A test that
// destroys the core itself sets `core` to null.

#include <gtest/gtest.h>

#include "platform/script_fake/script_fake_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/report_capture.h"

class ScriptCoreFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        engineImage = fake.AddImage("EngineCore");
        startup.Start(engineImage);
        core = startup.core;
    }
    void TearDown() override
    {
        startup.core = core;
        startup.Stop();
    }

    ReportCapture reports;
    ScriptFakeRuntime fake;
    ScriptCoreTestStartup startup;
    ScriptCore* core = nullptr;
    ScriptImagePtr engineImage = nullptr;
};
