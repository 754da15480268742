// The animation node calls on the fake script runtime: each creation call's node, the handle
// tests before any node is read, the clip and motion offset nodes, and a controller node's
// layers and parameters with their reports.

#include "modules/animation/bindings/animation_node_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/labelled_new.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/layer_mixer_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/motion_offset_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace BoundControllerTest;

// Runs the registered calls against a fake script runtime on top of the controller fixture. Nodes
// created through a call are owned by the playback system, so a test hands their handles to Made
// and TearDown asks for their destruction.
class AnimationNodeBindingsTest : public Fixture {
protected:
    // The fake runtime goes in first, so the base set-up and the two table registrations already
    // find it. If Install fails, the assertion leaves SetUp and the test body does not run.
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        Fixture::SetUp();
        RegisterNativeCallTable(AnimationNodeBindings::Calls());
        RegisterNativeCallTable(ControllerNodeBindings::Calls());
    }
    // Validity is tested before the owner is read, because a test may have destroyed its node
    // already. The requests go through PlaybackSystem::Get(), so they are made before the base
    // fixture is torn down.
    void TearDown() override
    {
        for (const Handle& handle : made)
            if (handle.IsValid())
                PlaybackSystem::Get()->RequestNodeDestroy(handle.record->owner);
        Fixture::TearDown();
    }

    // Looks the entry up by its full name and casts the address to a function type built from the
    // deduced argument types. Nothing checks that type against the registered function, so
    // arguments must be passed with exactly the types it takes: 2.5f rather than 2.5,
    // ScriptObjectPtr(nullptr) rather than nullptr, which would deduce as std::nullptr_t.
    template <class Result, class... Arguments>
    Result Call(const char* name, Arguments... arguments)
    {
        const void* address = fake.FindInternalCall(name);
        EXPECT_NE(address, nullptr) << name;
        using Function = Result (*)(Arguments...);
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }
    // Takes the exception out of the runtime, so a second call without a new raise gives "". Each
    // check therefore sees what was raised since the previous one.
    std::string RaisedKind()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        return exception != nullptr ? fake.ClassNameOf(exception) : "";
    }
    ScriptStringArg Text(const std::string& utf8)
    {
        ScriptStringArg arg;
        arg.Set(ScriptString::NewFromUtf8Len(utf8.data(), static_cast<int32_t>(utf8.size())));
        return arg;
    }
    // Stores a copy of the handle, so it must be called after the creation call has filled the
    // handle in.
    Handle Made(Handle handle)
    {
        made.push_back(handle);
        return handle;
    }
    // A controller node of the fixture's asset (one layer, the float "Speed"), made by its call.
    Handle ControllerNode()
    {
        Handle handle;
        Call<void>("Engine.Core.Playback.ControllerPlaybackNode::CreateControllerNodeInternal",
                   ScriptObjectPtr(nullptr), &handle);
        Made(handle);
        // The cast holds because the creation call makes a ControllerGraphNode. The node is
        // created with a null controller and receives the fixture's asset directly, without a
        // script object for it.
        static_cast<ControllerGraphNode*>(handle.record->owner)->SetController(asset);
        return handle;
    }

    ScriptFakeRuntime fake;
    std::vector<Handle> made;
};

constexpr const char* Clip = "Engine.Core.Playback.ClipPlaybackNode::";
constexpr const char* Offset = "Engine.Core.Playback.MotionOffsetPlaybackNode::";
constexpr const char* Node = "Engine.Core.Playback.ControllerPlaybackNode::";

// Returns a temporary, so c_str() on it is good until the end of the full expression. That covers
// a Call made in the same statement; a pointer kept for later would dangle.
std::string Entry(const char* prefix, const char* name) { return std::string(prefix) + name; }

TEST_F(AnimationNodeBindingsTest, EachCreationCallWritesAValidHandleToANodeOfItsKind)
{
    // The creation calls differ in their arguments, some taking a script object and some not, so
    // each is wrapped to take just the handle to fill.
    struct Case {
        const char* name;
        std::function<void(Handle*)> create;
        std::function<bool(PlaybackNode*)> isKind;
    };
    const Case cases[] = {
        {"controller",
         [&](Handle* out) { Call<void>(Entry(Node, "CreateControllerNodeInternal").c_str(), ScriptObjectPtr(nullptr), out); },
         [](PlaybackNode* node) { return dynamic_cast<ControllerGraphNode*>(node) != nullptr; }},
        {"mixer", [&](Handle* out) { Call<void>("Engine.Core.Playback.MixerPlaybackNode::CreateMixerNodeInternal", out); },
         [](PlaybackNode* node) { return dynamic_cast<MixerNode*>(node) != nullptr; }},
        {"layer mixer",
         [&](Handle* out) { Call<void>("Engine.Core.Playback.LayerMixerPlaybackNode::CreateLayerMixerNodeInternal", out); },
         [](PlaybackNode* node) { return dynamic_cast<LayerMixerNode*>(node) != nullptr; }},
        {"clip", [&](Handle* out) { Call<void>(Entry(Clip, "CreateClipNodeInternal").c_str(), ScriptObjectPtr(nullptr), out); },
         [](PlaybackNode* node) { return dynamic_cast<ClipNode*>(node) != nullptr; }},
        {"motion offset", [&](Handle* out) { Call<void>(Entry(Offset, "CreateMotionOffsetNodeInternal").c_str(), out); },
         [](PlaybackNode* node) { return dynamic_cast<MotionOffsetNode*>(node) != nullptr; }},
    };
    for (const Case& test : cases) {
        Handle handle;
        test.create(&handle);
        // Recorded before the assertions, since a failing ASSERT leaves the test and the node
        // would otherwise miss its tear-down.
        Made(handle);
        EXPECT_EQ(RaisedKind(), "") << test.name;
        ASSERT_TRUE(handle.IsValid()) << test.name;
        EXPECT_TRUE(test.isKind(handle.record->owner)) << test.name;
    }
}

// The node's own handle on a script object: a second call frees the first, null drops it, and
// the node's destruction frees what it still holds. A clip node made with an object that is no
// clip references nothing.
TEST_F(AnimationNodeBindingsTest, ANodesScriptReferenceIsReplacedDroppedAndFreedWithTheNode)
{
    ScriptClassPtr klass = fake.AddClass(fake.CoreImage(), "Tests", "Holder", fake.CoreClass("Object"));
    ScriptObjectPtr first = fake.NewObject(klass);
    ScriptObjectPtr second = fake.NewObject(klass);
    // Made directly rather than through a call, so the test owns the node and deletes it itself,
    // under the same label.
    auto* node = NewLabelled<MixerNode>(PlaybackLabels::Records);
    // Starts the counts at zero here. The three non-null sets below make three handles, and the
    // frees come from the replacement, the null and the node's destruction.
    fake.ClearCalls();
    node->SetScriptReference(first);
    EXPECT_EQ(node->GetScriptReference(), first);
    node->SetScriptReference(second);
    EXPECT_EQ(node->GetScriptReference(), second);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), 1u) << "the first handle went";
    node->SetScriptReference(nullptr);
    EXPECT_EQ(node->GetScriptReference(), nullptr);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), 2u);
    node->SetScriptReference(first);
    // The node still holds the handle to first at this point, so the third free can only come from
    // its destruction.
    DeleteLabelled(node, PlaybackLabels::Records);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewHandle), 3u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), 3u) << "every handle is freed";

    Handle clip;
    Call<void>(Entry(Clip, "CreateClipNodeInternal").c_str(), first, &clip);
    Made(clip);
    ASSERT_TRUE(clip.IsValid());
    EXPECT_EQ(static_cast<ClipNode*>(clip.record->owner)->GetScriptReference(), nullptr);
}

TEST_F(AnimationNodeBindingsTest, AnUnsetStaleOrMismatchedHandleRaisesBeforeAnyNodeIsRead)
{
    Handle offset;
    Call<void>(Entry(Offset, "CreateMotionOffsetNodeInternal").c_str(), &offset);
    Made(offset);
    // Both bad handles point at the live offset node's record and differ from the good one in the
    // version alone: 0 for unset, one too high for stale. A call that skipped the version test
    // would reach a real node and change it.
    const Handle unset{offset.record, 0};
    Handle stale{offset.record, offset.version + 1};
    Handle mixer;
    Call<void>("Engine.Core.Playback.MixerPlaybackNode::CreateMixerNodeInternal", &mixer);
    Made(mixer);
    const Vector3f moved(1.0f, 2.0f, 3.0f);
    struct Case {
        const Handle* handle;
        const char* kind;
    };
    // The mixer's handle is valid but names a node of another kind, which must give a different
    // exception from a handle that fails the version test.
    const Case cases[] = {{&unset, "InvalidOperationException"},
                          {&stale, "InvalidOperationException"},
                          {&mixer, "ArgumentException"}};
    for (const Case& test : cases) {
        Call<void>(Entry(Offset, "SetPositionOffsetInternal").c_str(), test.handle, &moved);
        EXPECT_EQ(RaisedKind(), test.kind);
        Call<float>(Entry(Clip, "GetClipSpeedInternal").c_str(), test.handle);
        EXPECT_EQ(RaisedKind(), test.kind);
        Call<int32_t>(Entry(Node, "GetLayerCountInternal").c_str(), test.handle);
        // Here it is enough that something was raised; the exception's kind is left open for the
        // controller call.
        EXPECT_FALSE(RaisedKind().empty());
    }
    // Starts at 9 so that a zero shows the getter wrote its answer. Had a refused set got through
    // on the shared record, x would read 1.
    Vector3f read(9.0f, 9.0f, 9.0f);
    Call<void>(Entry(Offset, "GetPositionOffsetInternal").c_str(), &offset, &read);
    EXPECT_EQ(read.x, 0.0f) << "no refused call reached the node";
}

TEST_F(AnimationNodeBindingsTest, TheMotionOffsetsRotationReadsBackNormalisedAndTheClipNodeKeepsItsSettings)
{
    Handle offset;
    Call<void>(Entry(Offset, "CreateMotionOffsetNodeInternal").c_str(), &offset);
    Made(offset);
    // Length 2, so normalising gives (0, 0, 1, 0). The result variable starts as all zeros, which
    // a getter that wrote nothing would leave in place.
    const Quaternionf doubled(0.0f, 0.0f, 2.0f, 0.0f);
    Call<void>(Entry(Offset, "SetRotationOffsetInternal").c_str(), &offset, &doubled);
    Quaternionf read(0, 0, 0, 0);
    Call<void>(Entry(Offset, "GetRotationOffsetInternal").c_str(), &offset, &read);
    EXPECT_FLOAT_EQ(read.z, 1.0f);
    EXPECT_FLOAT_EQ(read.w, 0.0f);

    Handle clip;
    Call<void>(Entry(Clip, "CreateClipNodeInternal").c_str(), ScriptObjectPtr(nullptr), &clip);
    Made(clip);
    Call<void>(Entry(Clip, "SetClipSpeedInternal").c_str(), &clip, 2.5f);
    Call<void>(Entry(Clip, "SetPropagatedFlagInternal").c_str(), &clip, 0);
    Call<void>(Entry(Clip, "SetMotionOptionInternal").c_str(), &clip, 0x100);  // only the low byte counts
    EXPECT_FLOAT_EQ(Call<float>(Entry(Clip, "GetClipSpeedInternal").c_str(), &clip), 2.5f);
    EXPECT_FALSE(Call<bool>(Entry(Clip, "GetPropagatedFlagInternal").c_str(), &clip));
    // 0x100 has a low byte of 0 and so reads back false; testing the whole int against zero would
    // have given true.
    EXPECT_FALSE(Call<bool>(Entry(Clip, "GetMotionOptionInternal").c_str(), &clip));
    EXPECT_EQ(Call<ScriptObjectPtr>(Entry(Clip, "GetClipInternal").c_str(), &clip), nullptr);
    EXPECT_EQ(RaisedKind(), "");
}

TEST_F(AnimationNodeBindingsTest, AControllerNodeWithoutAControllerGivesNeutralAnswers)
{
    Handle handle;
    Call<void>(Entry(Node, "CreateControllerNodeInternal").c_str(), ScriptObjectPtr(nullptr), &handle);
    Made(handle);
    ReportCapture reports;
    EXPECT_EQ(Call<int32_t>(Entry(Node, "GetLayerCountInternal").c_str(), &handle), 0);
    // With no controller, layer 0 still answers full weight although the layer count is 0, while
    // layer 1 answers 0. An unknown layer name gives -1.
    EXPECT_EQ(Call<float>(Entry(Node, "GetLayerWeightInternal").c_str(), &handle, 0), 1.0f);
    EXPECT_EQ(Call<float>(Entry(Node, "GetLayerWeightInternal").c_str(), &handle, 1), 0.0f);
    EXPECT_EQ(Call<int32_t>(Entry(Node, "GetLayerIndexInternal").c_str(), &handle, Text("Base")), -1);
    StateInfoBlock state;
    // Fills the block with set bits, so zeros afterwards must have been written by the call. As a
    // float the pattern is NaN, which compares unequal to 0.
    std::memset(static_cast<void*>(&state), 0xFF, sizeof(state));
    Call<void>(Entry(Node, "GetStateInformationInternal").c_str(), &handle, 0, 0, &state);
    EXPECT_EQ(state.stateIds[0], 0u) << "zeroed first";
    EXPECT_EQ(state.speedMultiplier, 0.0f);
    EXPECT_EQ(ScriptString::ToStdString(Call<ScriptStringPtr>(Entry(Node, "GetLayerNameInternal").c_str(), &handle, 0)),
              "");
    EXPECT_EQ(RaisedKind(), "");
}

TEST_F(AnimationNodeBindingsTest, ALayerNameIsCutTo127BytesBeforeItIsHashed)
{
    const Handle handle = ControllerNode();
    const std::string name(200, 'n');
    // Gives layer 0 the hash of 127 n's. The 200-byte name matches only if it is cut to exactly
    // that length, and the 126-byte one, which needs no cut, hashes differently and finds nothing.
    definition->layers[0]->indexC = Crc32OfCString(name.substr(0, 127).c_str());
    EXPECT_EQ(Call<int32_t>(Entry(Node, "GetLayerIndexInternal").c_str(), &handle, Text(name)), 0);
    EXPECT_EQ(Call<int32_t>(Entry(Node, "GetLayerIndexInternal").c_str(), &handle, Text(name.substr(0, 126))), -1);
}

TEST_F(AnimationNodeBindingsTest, AParameterSetByNameReadsBackByIdAndAFailedSetIsReportedNotRaised)
{
    const Handle handle = ControllerNode();
    ReportCapture reports;
    Call<void>(Entry(Node, "SetFloatByNameInternal").c_str(), &handle, Text("Speed"), 3.25f);
    // The cast fixes the deduced argument type as int32_t, the type the by-id entries take.
    EXPECT_FLOAT_EQ(Call<float>(Entry(Node, "GetFloatByIdInternal").c_str(), &handle, int32_t(Speed)), 3.25f);
    EXPECT_EQ(reports.Count(), 0u);

    // Two ways to fail: a name the controller lacks, and an integer set on a float parameter. Each
    // adds one report and leaves no exception pending.
    Call<void>(Entry(Node, "SetFloatByNameInternal").c_str(), &handle, Text("Missing"), 1.0f);
    Call<void>(Entry(Node, "SetIntegerByIdInternal").c_str(), &handle, int32_t(Speed), 4);
    EXPECT_EQ(RaisedKind(), "") << "failures are reports";
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_FLOAT_EQ(Call<float>(Entry(Node, "GetFloatByNameInternal").c_str(), &handle, Text("Speed")), 3.25f)
        << "a set of the wrong type changes nothing";
    EXPECT_FALSE(Call<bool>(Entry(Node, "IsCurveDrivenByIdInternal").c_str(), &handle, int32_t(Speed)));
}

}  // namespace
