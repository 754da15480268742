// The random, maths, curve and level-of-detail calls on the installed Mono, driven from C#:
// the records as the runtime lays them out (the level struct with its renderer array, the
// generator's state, matrices and rotations by reference) and the exceptions scripts catch.
#include <gtest/gtest.h>

#include <string>

#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/mesh_renderer.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

// Each test names one method of the script class ValueCases and compares the text it returns as a
// whole, so a single changed field fails the test.
class ValueBindingsMonoTest : public MonoScriptWorldTest {
protected:
    ValueBindingsMonoTest() : MonoScriptWorldTest("EngineTestValueBindings.dll", "EngineTests.ValueBindings") {}

    void ExtendStartup(EngineTestStartupOptions& options) override { options.libraries.push_back(RenderTestLibrary()); }

    void SetUp() override
    {
        // The render bindings join the native list before the base SetUp brings up the script
        // world.
        RenderBindings::AddToNativeBindingList();
        MonoScriptWorldTest::SetUp();
    }

    // Arguments are pushed in the order given. An exception that escapes the script is recorded as
    // a non-fatal failure and a null result becomes "<null>", so the caller's comparison still
    // runs.
    std::string RunText(const char* method, std::initializer_list<ScriptObjectPtr> arguments = {})
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("ValueCases"), method));
        for (ScriptObjectPtr argument : arguments)
            invocation.PushObject(argument);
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

TEST_F(ValueBindingsMonoTest, ScriptsDrawTheEnginesSequenceWordForWord)
{
    // The first four numbers follow one rule, previous * 1812433253 + 1 modulo 2^32, starting from
    // 0. The next is w ^ (w >> 19) for w = 1900727103, which is 1900725526, because the word
    // shifted out is 0 and adds nothing.
    EXPECT_EQ(RunText("RandomSequence"),
              "0,1,1812433254,1900727103|1900725526|1900725046|559298752|1900727103|kept|mirrored|w>=0");
}

// Some floats are compared as hexadecimal bits, since -0 equals 0 in an ordinary comparison:
// 80000000 is -0 and bf800000 is -1.
TEST_F(ValueBindingsMonoTest, MatricesAndRotationsPassByReference)
{
    // Singular: zeros and false; -0 keeps its sign bit; a zero forward is the identity; the
    // identity's axis is the default one.
    EXPECT_EQ(RunText("MathsRecords"), "zeros,False,0.25,4|80000000,bf800000,80000000,0|0,0,0,1|0,1,0,0|8,True");
}

TEST_F(ValueBindingsMonoTest, CurveKeysAndTheHandleMessage)
{
    // The exceptions appear in the expected text because the script catches them; one that escaped
    // would be reported by RunText instead. A negative index and one past the last key have
    // different messages.
    EXPECT_EQ(RunText("CurveKeys"),
              "3: 1 2 3|0:|-1,3|8"
              "|IndexOutOfRangeException: The key index -1 is negative"
              "|NullReferenceException: The object is null or has been destroyed"
              "|IndexOutOfRangeException: Key index 5 is out of bounds of the curve's 3 keys|3");
}

TEST_F(ValueBindingsMonoTest, LevelRecordsCarryTheirRendererArrays)
{
    Entity* entity = Entity::CreateWithComponents("Group", {"Transform", "LODGroup", "MeshRenderer"});
    ASSERT_NE(entity, nullptr);
    auto* group = static_cast<LodGroup*>(entity->QueryComponentByTypeRange(LodGroup::typeRecord));
    auto* renderer = static_cast<MeshRenderer*>(entity->QueryComponentByTypeRange(MeshRenderer::typeRecord));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(renderer, nullptr);
    // The named list keeps its two wrappers alive as an array until the test ends. The group comes
    // first, then the renderer.
    const std::initializer_list<ScriptObjectPtr> arguments = {ScriptObject::GetOrCreateWrapper(group),
                                                              ScriptObject::GetOrCreateWrapper(renderer)};
    // Three levels come back: one renderer at 1, a null followed by the renderer at 0.3, and none
    // at 0.1.
    EXPECT_EQ(RunText("LodLevels", arguments),
              "1:same |0.3:null same |0.1:|ArgumentException: The cross-fade time must be positive (0 given)");
    ASSERT_EQ(group->GetLodCount(), 3u);
    // A null entry keeps its place with instance id 0, so the renderer stays at index 1 and does
    // not move up.
    EXPECT_EQ(group->GetLod(1).renderers[0].renderer.instanceId, 0);
    EXPECT_EQ(group->GetLod(1).renderers[1].renderer.instanceId, renderer->GetInstanceId());
}

}  // namespace
