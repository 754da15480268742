/*
 * Tests nodes backed by a script class against a fake script runtime. The fixture builds an engine
 * base class with its own method bodies; a test derives classes from it, gives them overrides
 * through AddMethod and creates nodes with ScriptNode. The system resolves a class to the index of
 * a method table, or to -1 if there is no override below the base, and the node's frame, time and
 * play-state calls go through that table. The last test covers writing a node handle into the
 * fields of a script object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/animation/playback/script_node_method_table.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class ScriptPlaybackNodeTest : public PlaybackSystemFixture {
protected:
    void SetUp() override
    {
        // The runtime is installed before the playback system is created. As a member of the
        // fixture it also lives through TearDown, where the system still destroys script nodes.
        ASSERT_TRUE(fake.Install());
        PlaybackSystemFixture::SetUp();
        image = fake.AddImage("Engine");
        root = fake.AddClass(image, ScriptNodeNamespace, ScriptNodeBaseClassName, nullptr);
        // The base defines all five; only overrides below it count.
        for (int32_t m = 0; m < ScriptNodeMethod::Count; ++m)
            AddMethod(root, m, [](void*, void**, ScriptObjectPtr*) { return nullptr; });
    }

    // A method of slot m with the parameters the node passes to it.
    void AddMethod(ScriptClassPtr klass, int32_t m, ScriptFakeBody body)
    {
        // The declared parameters have to match what the node passes for the slot. A slot without
        // a case of its own is declared with no parameters.
        ScriptFakeMethodDeclaration declaration;
        ScriptTypePtr pointer = ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr"));
        ScriptTypePtr object = ScriptFakeRuntime::TypeOf(fake.CoreClass("Object"));
        switch (m) {
        case ScriptNodeMethod::PrepareFrame: declaration.parameters = {pointer}; break;
        case ScriptNodeMethod::ProcessFrame: declaration.parameters = {pointer, object}; break;
        case ScriptNodeMethod::SetTime:
            declaration.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("Single"))};
            break;
        case ScriptNodeMethod::SetPlayState:
            declaration.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"))};
            break;
        default: break;
        }
        declaration.body = std::move(body);
        fake.AddMethod(klass, ScriptNodeMethodNames[m], declaration);
    }
    ScriptClassPtr Class(const char* name, ScriptClassPtr parent) { return fake.AddClass(image, "User", name, parent); }
    PlaybackNode* ScriptNode(ScriptClassPtr klass)
    {
        // The node keeps the class it was constructed with, and the fixture requests its
        // destruction at tear-down like that of other nodes.
        PlaybackNode* node = PlaybackNode::ConstructWithClass(klass);
        nodes.push_back(node);
        return node;
    }

    ScriptFakeRuntime fake;
    ScriptImagePtr image = nullptr;
    ScriptClassPtr root = nullptr;
};

// For overrides that just have to exist.
ScriptObjectPtr Nothing(void*, void**, ScriptObjectPtr*) { return nullptr; }

TEST_F(ScriptPlaybackNodeTest, ClassesResolveToTablesOfTheirOwnOverridesBelowTheBase)
{
    ScriptClassPtr user = Class("User", root);
    // The override sits on the middle class, so First and Second inherit it and define nothing
    // themselves. Each still gets its own index, but both tables hold the same method.
    AddMethod(user, ScriptNodeMethod::ProcessFrame, &Nothing);
    ScriptClassPtr first = Class("First", user);
    ScriptClassPtr second = Class("Second", user);
    ScriptClassPtr plain = Class("Plain", root);

    const int16_t a = System().ResolveScriptClass(first);
    const int16_t b = System().ResolveScriptClass(second);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b) << "one map entry each";
    EXPECT_EQ(System().GetMethodTable(a).methods[ScriptNodeMethod::ProcessFrame],
              System().GetMethodTable(b).methods[ScriptNodeMethod::ProcessFrame]);
    // SetTime is defined by the base alone, which does not count as an override, so the slot stays
    // empty.
    EXPECT_TRUE(System().GetMethodTable(a).methods[ScriptNodeMethod::SetTime].IsEmpty());
    EXPECT_EQ(System().ResolveScriptClass(first), a) << "resolved once";
    EXPECT_EQ(System().ResolveScriptClass(plain), -1) << "overrides only on the base";

    PlaybackNode* node = ScriptNode(plain);
    EXPECT_EQ(node->GetMethodTableIndex(), -1);
    // A script class without overrides still makes a node that is not thread-safe, unlike a plain
    // node.
    EXPECT_FALSE(node->IsThreadSafe());
    // Forgets the script calls made so far, so the count below covers just the three node calls
    // that follow.
    fake.ClearCalls();
    GraphFrameData frame;
    node->PrepareFrame(frame, nullptr);
    node->ProcessFrame(0, frame, nullptr, 0);
    node->SetTime(1.0);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Invoke), 0u) << "a -1 node calls nothing";
}

TEST_F(ScriptPlaybackNodeTest, FrameMethodsReceiveThe32ByteFrameInfoAndTheUserObject)
{
    std::vector<ScriptFrameInfo> seen;
    std::vector<void*> users;
    ScriptClassPtr user = Class("Framed", root);
    AddMethod(user, ScriptNodeMethod::PrepareFrame, [&](void*, void** arguments, ScriptObjectPtr*) {
        ScriptFrameInfo info;
        // The first argument points at the frame info itself. It is copied out during the call, so
        // the checks later do not depend on that memory.
        std::memcpy(&info, arguments[0], sizeof info);
        seen.push_back(info);
        return nullptr;
    });
    AddMethod(user, ScriptNodeMethod::ProcessFrame, [&](void*, void** arguments, ScriptObjectPtr*) {
        ScriptFrameInfo info;
        std::memcpy(&info, arguments[0], sizeof info);
        seen.push_back(info);
        // An object argument arrives as the object pointer itself, not as a pointer to it, so it
        // can be compared directly.
        users.push_back(arguments[1]);
        return nullptr;
    });
    PlaybackNode* node = ScriptNode(user);
    ASSERT_GT(node->GetMethodTableIndex(), 0);
    GraphFrameData frame;
    frame.frameId = 7;
    // These values are exact in binary, which allows comparing them for equality after the copy.
    frame.time.seconds = 1.25;
    frame.previousTime.seconds = 0.75;
    frame.timeScale = 0.5f;
    ScriptObjectPtr userObject = fake.NewObject(user);
    frame.userObject = userObject;
    node->PrepareFrame(frame, nullptr);
    node->ProcessFrame(0, frame, nullptr, 0);
    ASSERT_EQ(seen.size(), 2u);
    for (const ScriptFrameInfo& info : seen) {
        EXPECT_EQ(info.frameId, 7u);
        EXPECT_EQ(info.time, 1.25);
        EXPECT_EQ(info.previousTime, 0.75);
        EXPECT_EQ(info.timeScale, 0.5f);
    }
    // PrepareFrame has no user-object parameter, so the two calls yield one entry.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0], userObject);
}

TEST_F(ScriptPlaybackNodeTest, ATableWithoutTheTimeMethodKeepsTheTimeFromTheInputs)
{
    std::vector<int32_t> states;
    ScriptClassPtr user = Class("StateOnly", root);
    AddMethod(user, ScriptNodeMethod::SetPlayState, [&](void*, void** arguments, ScriptObjectPtr*) {
        // An integer argument arrives as a pointer to its value, unlike an object.
        states.push_back(*static_cast<int32_t*>(arguments[0]));
        return nullptr;
    });
    PlaybackNode* scripted = ScriptNode(user);
    RecordingNode::Log log;
    // Records the times it is given, to show whether the scripted node passes them on to its
    // inputs.
    struct TimeProbe : PlaybackNode {
        void SetTime(double seconds) override { times.push_back(seconds); }
        std::vector<double> times;
    };
    TimeProbe* input = MakeNode<TimeProbe>();
    ASSERT_TRUE(PlaybackNode::Connect(input, scripted, 0, -1));
    scripted->SetTime(2.0);
    // The class has a table, but its time slot is empty: the call ends at the scripted node and
    // does not reach the inputs.
    EXPECT_TRUE(input->times.empty());
    scripted->SetPlayState(0);
    EXPECT_EQ(states, (std::vector<int32_t>{0}));
    // A new node starts with play state 1, so reading 0 here proves that the state was passed on.
    EXPECT_EQ(input->GetPlayState(), 0) << "the play-state method exists: the inputs follow";
}

TEST_F(ScriptPlaybackNodeTest, NodesResolveAgainAfterTheSystemDropsItsTables)
{
    int32_t calls = 0;
    ScriptClassPtr user = Class("Counted", root);
    AddMethod(user, ScriptNodeMethod::PrepareFrame, [&](void*, void**, ScriptObjectPtr*) {
        ++calls;
        return nullptr;
    });
    PlaybackNode* node = ScriptNode(user);
    GraphFrameData frame;
    node->PrepareFrame(frame, nullptr);
    // The node stays alive and still remembers an index into the tables dropped here.
    System().Clear();
    ScriptClassPtr other = Class("Other", root);
    // This override is for a different slot. If the node went on using its old index, it would
    // find no PrepareFrame there and the count would stay at 1.
    AddMethod(other, ScriptNodeMethod::SetTime, &Nothing);
    ASSERT_EQ(System().ResolveScriptClass(other), 1) << "the dropped table's index is taken by another class";
    node->PrepareFrame(frame, nullptr);
    // The class does not override ProcessFrame, so this adds no call. The three come from one
    // PrepareFrame before Clear and two after it.
    node->ProcessFrame(0, frame, nullptr, 0);
    node->PrepareFrame(frame, nullptr);
    EXPECT_EQ(calls, 3) << "the node resolved its own class again, not the other's table";
}

TEST_F(ScriptPlaybackNodeTest, AHandleIsWrittenOnlyIntoARecordAndVersionFieldPair)
{
    ReportCapture reports;
    ScriptTypePtr pointer = ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr"));
    ScriptTypePtr int32 = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    ScriptClassPtr fitting = Class("Fitting", nullptr);
    ScriptFieldPtr recordField = fake.AddField(fitting, "record", pointer);
    ScriptFieldPtr versionField = fake.AddField(fitting, "version", int32);
    // The same two field types in reverse order, so it is the order that must make the binding
    // fail.
    ScriptClassPtr misfit = Class("Misfit", nullptr);
    ScriptFieldPtr first = fake.AddField(misfit, "first", int32);
    fake.AddField(misfit, "second", pointer);

    PlaybackNode* node = MakeNode();
    const Handle handle = Handle::Create(node);
    ScriptObjectPtr good = fake.NewObject(fitting);
    EXPECT_EQ(BindHandleToScriptObject(good, handle), good);
    // FieldWord answers the field's word.
    EXPECT_EQ(fake.FieldWord(good, recordField), handle.record);
    // FieldWord answers a pointer-sized word, which is narrowed back to the 32 bits of the version
    // field.
    EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<uintptr_t>(fake.FieldWord(good, versionField))), handle.version);
    EXPECT_EQ(reports.Count(), 0u);

    ScriptObjectPtr bad = fake.NewObject(misfit);
    // The object is returned even if nothing could be written, so the return value does not tell
    // success from failure; the report does.
    EXPECT_EQ(BindHandleToScriptObject(bad, handle), bad);
    EXPECT_EQ(fake.FieldWord(bad, first), nullptr) << "nothing written";
    EXPECT_EQ(reports.CountContaining({"handle"}), 1u);
    // A null object is passed back as null.
    EXPECT_EQ(BindHandleToScriptObject(nullptr, handle), nullptr);
}

}  // namespace
