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
        ASSERT_TRUE(MonoScriptRuntimeInstall());
        api = &GetScriptRuntimeApi();
        api->SetDirectories("/usr/lib", "/etc");
        api->SetAssemblySearchPath(ScriptDir.c_str());
        api->SetupAfterPaths(0);
        api->SetupFlag(1);
        const char* none[] = {""};
        api->ParseOptions(0, none, 0);
        ASSERT_NE(api->CreateRootDomain("engine-tests", "v4.0.30319"), nullptr);
        ScriptImagePtr engineImage = Load(ScriptDir + "/" + ScriptCore::CoreAssemblyName);
        ASSERT_NE(engineImage, nullptr);

        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        core->Images().assign(1, engineImage);
        ScriptCore::AssemblyNames names;
        names.emplace_back(ScriptCore::CoreAssemblyName);
        core->SetAssemblyNames(std::move(names));
    }
    void TearDown() override
    {
        ScriptClassCache::BuildList().Unregister(&CoreScriptClasses::Build, nullptr);
        ScriptClassCache::DropList().Unregister(&CoreScriptClasses::Drop, nullptr);
        CoreScriptClasses::Drop();
        if (core != nullptr)
            NativeObject::Destroy(core);
        startup.Stop();
        MonoScriptRuntimeUninstall();
    }

    ScriptImagePtr Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t status = -1;
        ScriptImagePtr image = api->OpenImageFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0,
                                                      path.c_str());
        if (!image || status != 0)
            return nullptr;
        ScriptAssemblyPtr assembly = api->LoadAssemblyFromImage(image, path.c_str(), &status, 0);
        api->CloseImage(image);
        return assembly && status == 0 ? api->AssemblyImage(assembly) : nullptr;
    }

    ReportCapture reports;
    EngineTestStartup startup;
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
