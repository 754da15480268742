/*
 * Calls the PlaybackHandle entries, and one of GraphPlayer, through a fake script runtime and
 * checks their answers, exceptions and reports. Nodes are mostly made by the creation entry and
 * listed in the base fixture's nodes for tear-down. The tests separate two kinds of failure: a
 * handle that no longer matches its record raises an exception, while an operation refused by a
 * node's restrictions is reported and leaves the node as it was. RaisedKind reads the first kind
 * and the report capture counts the second.
 */
#include "modules/animation/bindings/playback_handle_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr const char* Prefix = "Engine.Core.Playback.PlaybackHandle::";

// Adds the fake runtime and a report capture to the playback system fixture. It has no tear-down
// of its own: a test that makes a node puts it in the inherited nodes list, or takes it off with
// Forget before destroying it.
class PlaybackHandleBindingsTest : public PlaybackSystemFixture {
protected:
    // The runtime must be installed before the bindings register, since Call later looks the
    // entries up in that fake.
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        PlaybackSystemFixture::SetUp();
        PlaybackHandleBindings::Register();
        GraphPlayerBindings::Register();
    }

    // Takes the part of the name after the prefix, such as "GetTimeInternal". The function type is
    // built from the deduced argument types and is not checked, so a double entry needs 1.0 and a
    // float entry 1.0f.
    template <class Result, class... Arguments>
    Result Call(const char* entry, Arguments... arguments)
    {
        const std::string name = std::string(Prefix) + entry;
        const void* address = fake.FindInternalCall(name.c_str());
        EXPECT_NE(address, nullptr) << name;
        using Function = Result (*)(Arguments...);
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }
    // Removes the pending exception as it reads it, so one entry's failure cannot be mistaken for
    // the next one's.
    std::string RaisedKind()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        return exception != nullptr ? fake.ClassNameOf(exception) : "";
    }
    // A generic node made through the binding, destroyed at tear-down.
    Handle Generic()
    {
        Handle handle;
        Call<void>("CreateGenericInternal", &handle);
        // Reads the owner at once, while the handle is fresh; after a destroy the record no longer
        // leads to the node.
        nodes.push_back(handle.record->owner);
        return handle;
    }

    ScriptFakeRuntime fake;
    ReportCapture reports;
};

TEST_F(PlaybackHandleBindingsTest, CreateGenericMakesAPlainNodeUnderThePlaybackLabel)
{
    const Handle handle = Generic();
    EXPECT_TRUE(Call<bool>("IsValidInternal", &handle));
    PlaybackNode* node = handle.record->owner;
    EXPECT_EQ(node->GetKind(), PlaybackNode::PlainKind);
    EXPECT_EQ(node->GetScriptObject(), nullptr);
    EXPECT_EQ(Call<int32_t>("GetInputCountInternal", &handle), 0);
    EXPECT_EQ(Call<int32_t>("GetOutputCountInternal", &handle), 1);
    EXPECT_EQ(RaisedKind(), "");
}

TEST_F(PlaybackHandleBindingsTest, AfterDestroyEveryCheckedEntryRaisesTheInvalidOperation)
{
    Handle handle = Generic();
    // Takes the node off the tear-down list, which would otherwise destroy it a second time. This
    // comes before the destroy because the owner is read through the record.
    Forget(handle.record->owner);
    Call<void>("DestroyInternal", &handle);
    EXPECT_EQ(RaisedKind(), "");
    // The handle turns invalid with the destroy call itself, before any stage has run.
    EXPECT_FALSE(Call<bool>("IsValidInternal", &handle));
    Handle out;
    // A live second node, so in the entries that take two handles the destroyed one is the sole
    // cause of the exception. Connect receives it as the target, SetInputWeightOf as the node
    // whose input is weighted.
    const Handle other = Generic();
    struct Entry {
        const char* name;
        std::function<void()> call;
    };
    const Entry entries[] = {
        {"CanChangeInputs", [&] { Call<bool>("CanChangeInputsInternal", &handle); }},
        {"CanSetWeights", [&] { Call<bool>("CanSetWeightsInternal", &handle); }},
        {"CanDestroy", [&] { Call<bool>("CanDestroyInternal", &handle); }},
        {"GetPlayState", [&] { Call<int32_t>("GetPlayStateInternal", &handle); }},
        {"SetPlayState", [&] { Call<void>("SetPlayStateInternal", &handle, 0); }},
        {"GetTime", [&] { Call<double>("GetTimeInternal", &handle); }},
        {"SetTime", [&] { Call<void>("SetTimeInternal", &handle, 1.0); }},
        {"GetValue", [&] { Call<double>("GetValueInternal", &handle); }},
        {"SetValue", [&] { Call<void>("SetValueInternal", &handle, 1.0); }},
        {"SetInputWeightAt", [&] { Call<void>("SetInputWeightAtInternal", &handle, 0, 1.0f); }},
        {"SetInputWeightOf", [&] { Call<void>("SetInputWeightOfInternal", &handle, &other, 1.0f); }},
        {"Destroy", [&] { Call<void>("DestroyInternal", &handle); }},
        {"Connect", [&] { Call<bool>("ConnectInternal", &other, &handle, 0, -1); }},
        {"Disconnect", [&] { Call<void>("DisconnectInternal", &handle, 0); }},
        {"GetInputCount", [&] { Call<int32_t>("GetInputCountInternal", &handle); }},
        {"GetOutputCount", [&] { Call<int32_t>("GetOutputCountInternal", &handle); }},
        {"GetInput", [&] { Call<void>("GetInputInternal", &handle, 0, &out); }},
        {"GetOutput", [&] { Call<void>("GetOutputInternal", &handle, 0, &out); }},
        {"GetInputWeight", [&] { Call<float>("GetInputWeightInternal", &handle, 0); }},
    };
    for (const Entry& entry : entries) {
        entry.call();
        // Taking the exception on each pass means every entry has to raise its own; one that
        // returned quietly would give "" here.
        EXPECT_EQ(RaisedKind(), "InvalidOperationException") << entry.name;
    }
    // Applied at the next stage: the stale record has no owner, so this does nothing.
    System().RunStage(2);
    // This entry does not raise on a stale handle, unlike those in the table. The record itself
    // outlives its node, so it can still be read here and shows a null owner.
    Call<void>("SetDestroyWhenDisconnectedInternal", &handle, 1);
    EXPECT_EQ(RaisedKind(), "");
    EXPECT_EQ(handle.record->owner, nullptr);
}

TEST_F(PlaybackHandleBindingsTest, InputsOutOfRangeGiveTheNullHandleAndNullSourcesConnectOneSide)
{
    const Handle target = Generic();
    const Handle source = Generic();
    const Handle none = Handle::Null();
    const Handle noRecord{nullptr, 7};  // a null source: no record, any set version
    // An input index of -1 adds an input: the target goes from none to one. With a null source
    // that new input exists but stays empty, and the later connect fills it by naming index 0.
    EXPECT_TRUE(Call<bool>("ConnectInternal", &noRecord, &target, 0, -1));
    EXPECT_EQ(RaisedKind(), "");
    ASSERT_EQ(target.record->owner->GetInputCount(), 1);
    EXPECT_EQ(target.record->owner->GetInput(0), nullptr);
    EXPECT_EQ(source.record->owner->GetOutput(0), nullptr) << "nothing on the source side";
    EXPECT_TRUE(Call<bool>("ConnectInternal", &source, &target, 0, 0));
    for (const int32_t index : {-1, 1}) {
        // Starts as a non-null handle with version 99, so a null result proves the call wrote both
        // fields. With one input, -1 and 1 are the nearest indices outside the range.
        Handle out{target.record, 99};
        Call<void>("GetInputInternal", &target, index, &out);
        EXPECT_EQ(RaisedKind(), "") << index;
        EXPECT_EQ(out.record, nullptr) << index;
        EXPECT_EQ(out.version, 0) << index;
    }
    Handle in;
    Call<void>("GetInputInternal", &target, 0, &in);
    EXPECT_EQ(in.record, source.record);
    // A null source is accepted but a null target is not, since there would be no node to hold the
    // input.
    Call<bool>("ConnectInternal", &source, &none, 0, 0);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException") << "a zero target handle";
}

TEST_F(PlaybackHandleBindingsTest, WeightsAndRestrictionsAreHonouredAndReported)
{
    const Handle target = Generic();
    const Handle source = Generic();
    ASSERT_TRUE(Call<bool>("ConnectInternal", &source, &target, 0, -1));
    PlaybackNode* node = target.record->owner;
    Call<void>("SetInputWeightAtInternal", &target, 0, -0.5f);
    // The negative weight is not stored; the input reads 1.
    EXPECT_EQ(node->GetInputWeight(0), 1.0f);
    // Names the input by the node connected to it rather than by index; source sits at input 0, so
    // that weight becomes 0.25. An index without an input, such as 5, reads 0.
    Call<void>("SetInputWeightOfInternal", &target, &source, 0.25f);
    EXPECT_EQ(Call<float>("GetInputWeightInternal", &target, 0), 0.25f);
    EXPECT_EQ(Call<float>("GetInputWeightInternal", &target, 5), 0.0f);

    // Drops whatever was reported so far, so the counts below cover the refused calls alone.
    reports.Clear();
    node->SetRestrictions(PlaybackRestriction::WeightsFixed);
    EXPECT_FALSE(Call<bool>("CanSetWeightsInternal", &target));
    Call<void>("SetInputWeightAtInternal", &target, 0, 0.75f);
    EXPECT_EQ(node->GetInputWeight(0), 0.25f);
    EXPECT_EQ(reports.CountContaining({"weights"}), 1u);

    node->SetRestrictions(PlaybackRestriction::InputsFixed);
    EXPECT_FALSE(Call<bool>("ConnectInternal", &source, &target, 0, 0));
    Call<void>("DisconnectInternal", &target, 0);
    EXPECT_EQ(node->GetInput(0), source.record->owner);
    // One report from the refused connect and one from the refused disconnect, which left source
    // on input 0.
    EXPECT_EQ(reports.CountContaining({"inputs"}), 2u);

    node->SetRestrictions(PlaybackRestriction::NotDestroyable);
    EXPECT_FALSE(Call<bool>("CanDestroyInternal", &target));
    Call<void>("DestroyInternal", &target);
    // A refused destroy must leave no trace: the handle keeps its version and the request bit
    // stays clear, so no later stage picks the node up.
    EXPECT_TRUE(target.IsValid());
    EXPECT_EQ(node->GetState() & PlaybackNodeState::DestroyRequested, 0u);
    EXPECT_EQ(reports.CountContaining({"cannot be destroyed"}), 1u);
    EXPECT_EQ(RaisedKind(), "");
}

TEST_F(PlaybackHandleBindingsTest, GetObjectAnswersNullForAVersionThatNoLongerMatches)
{
    ScriptClassPtr klass = fake.AddClass(fake.AddImage("User"), "", "Thing", nullptr);
    ScriptObjectPtr object = fake.NewObject(klass);
    PlaybackNode* scripted = PlaybackNode::ConstructWithObject(object);
    // Constructed directly and not through Generic, so it is added to the tear-down list by hand.
    nodes.push_back(scripted);
    const Handle handle = Handle::Create(scripted);
    EXPECT_EQ(Call<ScriptObjectPtr>("GetObjectInternal", handle.record, handle.version), object);
    // This entry takes the record and version apart instead of a handle. A wrong version answers
    // null quietly, while a null record raises.
    EXPECT_EQ(Call<ScriptObjectPtr>("GetObjectInternal", handle.record, handle.version + 1), nullptr);
    EXPECT_EQ(RaisedKind(), "");
    EXPECT_EQ(Call<ScriptObjectPtr>("GetObjectAsInternal", ScriptClass::TypeObject(klass), handle.record,
                                    handle.version),
              object);
    // The cast gives the null a pointer type; a bare nullptr would deduce the wrong argument type.
    Call<ScriptObjectPtr>("GetObjectInternal", static_cast<HandleRecord*>(nullptr), 1);
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
}

TEST_F(PlaybackHandleBindingsTest, TheGraphPlayerTestsTheHandleBeforeItsReceiver)
{
    const Handle valid = Generic();
    const Handle stale{valid.record, valid.version + 1};
    using SetNode = int32_t (*)(ScriptObjectPtr, const Handle*);
    // The entry belongs to another class, so Call with its fixed prefix cannot find it and the
    // full name is looked up here.
    auto set = reinterpret_cast<SetNode>(
        const_cast<void*>(fake.FindInternalCall("Engine.Core.Playback.GraphPlayer::SetPlaybackNodeInternal")));
    ASSERT_NE(set, nullptr);
    set(nullptr, &stale);
    // Both calls pass a null receiver, so the exception tells which test ran first. The stale
    // handle hides the null receiver; with a valid handle the receiver is reached and raises.
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    set(nullptr, &valid);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
