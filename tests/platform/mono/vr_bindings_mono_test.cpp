// The VR calls on the installed Mono, driven from C# as scripts call them without a headset:
// the neutral answers as script values (empty strings, the zero vector, the identity, a null
// pointer), setters that raise nothing, the supported device list as a string array, and
// requests with null names that reach the manager for the next frame.
#include <gtest/gtest.h>

#include <string>

#include "core/startup/module_static_initialisers.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_manager.h"
#include "runtime/plugin_interface_registry.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

class VRBindingsMonoTest : public MonoScriptWorldTest {
protected:
    VRBindingsMonoTest() : MonoScriptWorldTest("EngineTestVR.dll", "EngineTests.VR") {}

    void SetUp() override
    {
        SetModuleStaticInitialiser(ModuleStaticInitialiser::VrDevicesFirstPart, &VRManager::StaticInit);
        PluginInterfaceRegistry::Init();
        MonoScriptWorldTest::SetUp();
        VRManager::Create();
    }
    void TearDown() override
    {
        VRManager::Destroy();
        MonoScriptWorldTest::TearDown();
        PluginInterfaceRegistry::Shutdown();
        SetModuleStaticInitialiser(ModuleStaticInitialiser::VrDevicesFirstPart, nullptr);
    }

    std::string Run(const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("VRCases"), method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        if (exception != nullptr) {
            ScriptExceptionInfo info;
            ScriptException::ExtractInfo(static_cast<ScriptExceptionPtr>(exception), info);
            ADD_FAILURE() << method << " threw: " << info.message;
        }
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
};

}  // namespace

TEST_F(VRBindingsMonoTest, WithoutAHeadsetAScriptSeesNeutralValuesAndNoException)
{
    EXPECT_EQ(Run("WithoutDevice"), "False False False False|0 0 0 0 0 0|True|[] [] True True|0 0 0 0 0 0 1|none");
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
}

TEST_F(VRBindingsMonoTest, TheSupportedDevicesReachTheScriptAsAStringArray)
{
    EXPECT_EQ(Run("SupportedDevices"), "None");
}

TEST_F(VRBindingsMonoTest, ARequestWithNullNamesWaitsForTheNextFrame)
{
    ASSERT_FALSE(VRManager::Instance()->IsLoadPending());
    EXPECT_EQ(Run("RequestWithNulls"), "none");
    EXPECT_TRUE(VRManager::Instance()->IsLoadPending());
    EXPECT_EQ(Run("RequestNothing"), "none");
    EXPECT_TRUE(VRManager::Instance()->IsLoadPending());
}
