// The network transport's calls on the installed Mono, driven from C# as scripts call them:
// the exceptions scripts catch (before Init, configurations empty, refused or destroyed,
// lengths the arrays do not have), the id counter, a reliable message between two hosts on
// 127.0.0.1 through the out arguments and byte arrays, and the runtime's own socket addresses
// of ::1 and 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "core/startup/module_static_initialisers.h"
#include "modules/network/bindings/net_bind.h"
#include "modules/network/bindings/net_bind_records.h"
#include "modules/network/transport/net_transport.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

class TransportBindingsMonoTest : public MonoScriptWorldTest {
protected:
    TransportBindingsMonoTest() : MonoScriptWorldTest("EngineTestTransport.dll", "EngineTests.Transport") {}

    void SetUp() override
    {
        SetModuleStaticInitialiser(ModuleStaticInitialiser::NetworkTransportScriptBindings, &NetBind::StaticInitialise);
        MonoScriptWorldTest::SetUp();
    }
    void TearDown() override
    {
        // A case that failed half way leaves the transport running.
        NetTransport::Shutdown();
        MonoScriptWorldTest::TearDown();
    }

    ScriptObjectPtr Run(const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("TransportCases"), method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        if (exception != nullptr) {
            ScriptExceptionInfo info;
            ScriptException::ExtractInfo(static_cast<ScriptExceptionPtr>(exception), info);
            ADD_FAILURE() << method << " threw: " << info.message;
        }
        return result;
    }
    std::string RunText(const char* method)
    {
        ScriptObjectPtr result = Run(method);
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
};

const std::string NullReference = "NullReferenceException";
const std::string Argument = "ArgumentException";

}  // namespace

TEST_F(TransportBindingsMonoTest, EveryHostCallBeforeInitRaisesNullReference)
{
    std::string kinds;
    for (int call = 0; call < 8; ++call)
        kinds += (call == 0 ? "" : " ") + NullReference;
    EXPECT_EQ(RunText("BeforeInit"), "False|" + NullReference + ": The network transport is not initialised|" + kinds);
}

TEST_F(TransportBindingsMonoTest, ConfigurationsRaiseWhenEmptyRefusedOrDestroyed)
{
    const std::string gone = NullReference + ": " + HandleStyle::MissingRecordMessage;
    EXPECT_EQ(RunText("Configurations"), Argument + ": The connection configuration has no channel|0 1 5 2|" + Argument +
                                             " none " + Argument + "|" + gone + "|" + NullReference + " " +
                                             NullReference + " " + NullReference + " " + NullReference);
    // The refused size left the one set before it.
    ScriptObjectPtr kept = Run("KeptConfig");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(NetBindRecords::ConnectionConfig(kept).packetSize, 600);
    Run("ReleaseKept");
}

TEST_F(TransportBindingsMonoTest, TheIdCounterCountsOnAndMovesPastAReservedValue)
{
    EXPECT_EQ(RunText("Counter"), "1 0 101 101");
}

TEST_F(TransportBindingsMonoTest, AReliableMessageCrossesTheLoopbackThroughTheScriptCalls)
{
    EXPECT_EQ(RunText("Exchange"), "True True True True 0|True True|True 0 True 0 5 hello|127.0.0.1 True 0 0|" + Argument +
                                       ": The message length 12 is outside the array's length 11|" + Argument + " " +
                                       Argument + " " + Argument + " False 2|True 0 True|False " + NullReference);
}

TEST_F(TransportBindingsMonoTest, TheRuntimesSocketAddressesReachTheTransportInTheSystemsFamilies)
{
    const std::string answer = RunText("EndPoints");
    if (answer == "no IPv6")
        GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_EQ(answer, "23 28 True True 0 True|2 16 True True 0 True|" + Argument + " 0 8");
}
