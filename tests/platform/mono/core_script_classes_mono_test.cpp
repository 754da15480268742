// The script core over the installed runtime with the tree's core script assembly: the core
// class record and the common class table find every entry they report on, and the native
// classes the engine assembly mirrors are indexed. Mono starts once per process: every case
// runs in its own process (gtest_discover_tests).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "objects/component.h"
#include "objects/native_object.h"
#include "objects/non_object_types.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

const std::string ScriptDir = ENGINE_TEST_SCRIPT_DIR;

class ScriptCoreMonoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMonoForTests(ScriptDir, "engine-tests"));
        api = &GetScriptRuntimeApi();
        ScriptImagePtr engineImage = LoadTestAssembly(ScriptDir + "/" + ScriptCore::CoreAssemblyName);
        ASSERT_NE(engineImage, nullptr);
        startup.Start(engineImage);
        core = startup.core;
    }
    void TearDown() override
    {
        startup.Stop();
        MonoScriptRuntimeUninstall();
    }

    ReportCapture reports;
    ScriptCoreTestStartup startup;
    const ScriptRuntimeApi* api = nullptr;
    ScriptCore* core = nullptr;
};

}  // namespace

TEST_F(ScriptCoreMonoTest, TheTreesCoreAssemblyAndTheCoreLibraryHoldEveryReportedEntry)
{
    core->BuildCommonClasses();
    const CoreScriptClasses& record = ScriptCore::CoreClasses();
    for (const ReportCapture::Entry& report : reports.Reports())
        ADD_FAILURE() << report.text;
    EXPECT_EQ(reports.Count(), 0u);

    EXPECT_NE(record.BehaviourBase(), nullptr);
    EXPECT_NE(record.DataPathMethod().method, nullptr);
    EXPECT_STREQ(ScriptClass::Name(record.EngineObjectBase()), CoreScriptClasses::EngineObjectBaseName);
    EXPECT_EQ(record.WebRequestOperation(), nullptr);  // this build has no web requests

    const CommonScriptClasses& common = core->CommonClasses();
    EXPECT_EQ(common.engineImage, core->Images()[0]);
    EXPECT_STREQ(ScriptClass::Name(common.Enumerator()), "IEnumerator");
    EXPECT_STREQ(ScriptClass::Name(common.RootObject()), "Object");
    EXPECT_STREQ(ScriptClass::Name(common.Float()), "Single");
    EXPECT_EQ(api->ArrayElementClass(common.FloatArray()), common.Float());
    EXPECT_FALSE(common.EnumeratorCurrent().IsEmpty());

    core->RebuildNativeClassIndex();
    ScriptClassPtr component = core->ScriptClassOfNative(Component::typeRecord);
    EXPECT_EQ(component, record.ComponentBase());
    EXPECT_EQ(core->NativeTypeOfClass(component), &Component::typeRecord);
    EXPECT_EQ(core->NativeTypeOfClass(common.Int32()), GetNonObjectTypeRecord(NonObjectTypeId::Integer));
}
