// Script-implemented playback nodes on the installed Mono, as a script author sees them: a C#
// class derived from the engine's script node base, created through the handle calls with a
// generic node as its input, played in stage 2 by a test owner's graph at 0.5 s a frame, set
// in time from C# and destroyed from C#.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/animation/bindings/playback_handle_bindings.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/playback_system.h"
#include "objects/native_class_registration.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

// Plays a C# node through a playback graph on a real Mono runtime and compares what the script saw
// with the native state. The fixture sets up the playback system and its handle bindings, then
// calls static case methods by name, most of which answer with a text. The test reaches the native
// node through the handle stored in the managed object and gives it to a graph owner. It then
// drives time by hand: each frame is an Advance followed by a stage 2 pass.
class MonoGraphOwner : public PlaybackGraphOwner {
public:
    static constexpr int32_t PersistentId = 1321;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<MonoGraphOwner, PlaybackGraphOwner>("MonoGraphOwner"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MonoGraphOwner(MemoryLabel label, CreateMode mode) : PlaybackGraphOwner(label, mode) {}
    void WillDestroy() override { OnOwnerDestroyed(); }
};

class PlaybackMonoTest : public MonoScriptWorldTest {
protected:
    PlaybackMonoTest() : MonoScriptWorldTest("EngineTestPlayback.dll", "EngineTests.Playback") {}

    void RegisterTestClasses() override
    {
        // The base goes first because MonoGraphOwner's registration names it as its parent.
        PlaybackGraphOwner::RegisterClass();
        MonoGraphOwner::RegisterClass();
    }
    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before going on.
        if (HasFatalFailure())
            return;
        PlaybackSystem::Create();
        PlaybackHandleBindings::Register();
    }
    void TearDown() override
    {
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        MonoScriptWorldTest::TearDown();
    }

    // A script exception becomes a non-fatal failure carrying its message, and the method still
    // returns; callers that need the object must check it for null.
    ScriptObjectPtr Run(const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("PlaybackCases"), method));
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

}  // namespace

TEST_F(PlaybackMonoTest, AScriptNodeSeesItsFramesItsTimeAndItsEnd)
{
    ScriptObjectPtr scripted = Run("Build");
    ASSERT_NE(scripted, nullptr);
    // The engine wrote the handle into the base class's first two fields.
    HandleRecord* record = nullptr;
    // The handle's first field is the record pointer, so it lies directly behind the object
    // header. The header size comes from the runtime's layout, not from a constant.
    std::memcpy(&record, reinterpret_cast<char*>(scripted) + GetScriptObjectLayout().objectHeaderSize, sizeof record);
    ASSERT_NE(record, nullptr);
    PlaybackNode* node = record->owner;
    ASSERT_NE(node, nullptr);
    EXPECT_GT(node->GetMethodTableIndex(), 0);
    ASSERT_EQ(node->GetInputCount(), 1);
    PlaybackNode* generic = node->GetInput(0);
    // A scripted node answers its own class; a native one the engine's default node class.
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    EXPECT_STREQ(api.ClassName(node->GetScriptObjectClass()), "RecordingPlayable");
    ASSERT_NE(generic->GetScriptObjectClass(), nullptr);
    EXPECT_STREQ(api.ClassName(generic->GetScriptObjectClass()), "NativePlaybackNode");

    auto* owner = static_cast<MonoGraphOwner*>(
        ProduceObject(&MonoGraphOwner::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(owner, nullptr);
    owner->CreateGraph(Handle::Create(node), nullptr);
    PlaybackGraph* graph = owner->GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetStage(), 2);
    EXPECT_EQ(graph->GetFrameData().threadSafe, 0) << "a node with script methods keeps its graph on the main thread";
    // Three frames of 0.5 s put the node at 0.5, 1 and 1.5, which the script reports as frame
    // number, "@" and time.
    for (int32_t frame = 0; frame < 3; ++frame) {
        graph->Advance(0.5f);
        PlaybackSystem::Get()->RunStage(2);
    }
    EXPECT_EQ(RunText("Frames"), "1@0.5 2@1 3@1.5");

    EXPECT_EQ(RunText("SetTime"), "2 2");
    // Read from the native input node, so the time set in C# is shown to have arrived there too.
    EXPECT_EQ(generic->GetTime(), 2.0);

    EXPECT_EQ(RunText("DestroyAndTouch"), "valid=False raised");
    NativeObject::Destroy(owner);
    PlaybackSystem::Get()->RunStage(2);
    // The record outlives its node and only loses its owner pointer, so reading it here, after the
    // destruction and one more pass, is still valid.
    EXPECT_EQ(record->owner, nullptr);
}
