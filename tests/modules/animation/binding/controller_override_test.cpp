/*
 * Checks an override that stands in for an animation controller: it holds pairs of a base clip and
 * its replacement, answers with the controller's clip list after the exchange, and passes on the
 * controller's other answers and its change messages. Each test starts with a controller of four
 * clips, an override set to it and one user listening to the override. A change shows both in the
 * clip lists and in that user's message count. Some tests also write an asset to bytes and read it
 * back, which is how they reach states that the setters refuse.
 */
#include "modules/animation/binding/controller_override.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/controller_messages.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/modules/animation/asset_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

EngineTestLibrary OverrideTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        ControllerAsset::RegisterClass();
        AnimationControllerAsset::RegisterClass();
        ControllerOverride::RegisterClass();
    };
    library.registerTransfers = [] {
        AnimationClip::RegisterTransfers();
        AnimationControllerAsset::RegisterTransfers();
        ControllerOverride::RegisterTransfers();
    };
    return library;
}

class ControllerOverrideTest : public AssetTest {
protected:
    void SetUp() override
    {
        StartWith(OverrideTestLibrary());
        controller = Make<AnimationControllerAsset>();
        // The name "walk" comes twice, at places 0 and 2, so the tests can tell a match by name
        // from a match by place.
        for (const char* name : {"walk", "run", "walk", "idle"})
            controller->clips.PushBack(ObjectRef{Clip(name)->GetInstanceId()});
        override = Make<ControllerOverride>();
        override->SetController(controller->GetInstanceId());
        // The user joins after the controller is set, so its message count starts at 0.
        user = UserOf(*override);
    }

    // The name matters, because overrides are found by the name of the base clip.
    AnimationClip* Clip(const char* name)
    {
        AnimationClip* clip = Make<AnimationClip>();
        clip->SetName(name);
        return clip;
    }
    int32_t ClipId(uint32_t index) const { return controller->clips[index].instanceId; }
    std::vector<int32_t> Ids(const DynamicArray<ObjectRef>& clips) const
    {
        std::vector<int32_t> ids;
        for (const ObjectRef& clip : clips)
            ids.push_back(clip.instanceId);
        return ids;
    }

    AnimationControllerAsset* controller = nullptr;
    ControllerOverride* override = nullptr;
    AssetUser* user = nullptr;
};

TEST_F(ControllerOverrideTest, OverridePairsFollowTheBaseClipsByName)
{
    const int32_t fast = Clip("fast")->GetInstanceId();
    const int32_t faster = Clip("faster")->GetInstanceId();
    const int32_t slow = Clip("slow")->GetInstanceId();
    struct Step {
        const char* name;
        int32_t overrideClip;
        uint32_t pairs;  // after the step
    };
    // The second "walk" of the controller is never the one overridden; names the controller
    // lacks change nothing.
    const Step steps[] = {{"run", fast, 1}, {"run", faster, 1}, {"walk", slow, 2}, {"jump", fast, 2}};
    int32_t messages = 0;
    // The second step replaces the clip of the existing "run" pair, so the count stays 1. "walk"
    // adds a pair, and "jump" adds neither a pair nor a message.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        override->SetOverrideByName(step.name, step.overrideClip, true);
        messages += std::strcmp(step.name, "jump") == 0 ? 0 : 1;
        EXPECT_EQ(override->GetClipPairs().Size(), step.pairs);
        EXPECT_EQ(user->messages, messages) << "each change tells the users once";
    }
    EXPECT_EQ(override->GetOverrideByName("run", false), faster);
    EXPECT_EQ(override->GetOverrideByName("idle", false), ClipId(3)) << "no pair: the base clip";
    EXPECT_EQ(override->GetOverrideByName("jump", true), 0);
    EXPECT_EQ(override->GetOverride(controller->clips[1], true), faster);
    // Only place 0 takes "slow"; the second "walk" at place 2 keeps its own clip.
    EXPECT_EQ(Ids(override->GetEffectiveClips()), (std::vector<int32_t>{slow, faster, ClipId(2), ClipId(3)}));
    EXPECT_EQ(Ids(override->GetClips()), (std::vector<int32_t>{slow, faster, ClipId(2), ClipId(3)}))
        << "the clips a player of the override asks for carry the overrides";

    // A destroyed override falls back to its base, or is 0 as stored.
    Forget(ObjectRef{faster}.Dereference());
    EXPECT_EQ(Ids(override->GetEffectiveClips()), (std::vector<int32_t>{slow, ClipId(1), ClipId(2), ClipId(3)}));
    DynamicArray<ObjectRef> copied(Label68);
    override->CopyEffectiveClips(copied);
    // The copy keeps the id of the destroyed clip, while the list above put the base clip in its
    // place. Code that needs live clips cannot treat the two as equal.
    EXPECT_EQ(Ids(copied), (std::vector<int32_t>{slow, faster, ClipId(2), ClipId(3)}));
    // The flag decides the same question for a single name: with true the dead override gives way
    // to the base clip, with false the stored id comes back as it is.
    EXPECT_EQ(override->GetOverrideByName("run", true), ClipId(1));
    EXPECT_EQ(override->GetOverrideByName("run", false), faster);

    // The stored pairs read back.
    BoundWriter writer;
    override->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    ControllerOverride* read = Make<ControllerOverride>();
    BoundReader reader(bytes);
    read->TransferRead(reader.transfer);
    ASSERT_FALSE(reader.transfer.Failed());
    // OnLoaded completes the load after the transfer, so the pairs are only looked at after it.
    read->OnLoaded(LoadMode{});
    // The "run" pair is stored and read too, although its override clip no longer exists.
    ASSERT_EQ(read->GetClipPairs().Size(), 2u);
    EXPECT_EQ(read->GetController(), controller->GetInstanceId());
    EXPECT_EQ(read->GetOverrideByName("walk", true), slow);
}

TEST_F(ControllerOverrideTest, ControllersAndTheirChangesAreForwarded)
{
    EXPECT_EQ(Ids(override->GetClips()), Ids(controller->clips));
    EXPECT_TRUE(override->GetFlag());
    // The name is added to the controller and asked from the override by its hash, which shows
    // that the question is passed on.
    controller->GetNameTable().AddName("Base Layer");
    EXPECT_EQ(override->GetText(Crc32OfCString("Base Layer")), "Base Layer");

    // A change of the controller reaches the override's users.
    controller->NotifyUsers(ControllerChangedMessage);
    // The override is itself a user of the controller and passes the message on once.
    EXPECT_EQ(user->messages, 1);

    // An override is refused as the controller: one report, nothing changes.
    ControllerOverride* other = Make<ControllerOverride>();
    {
        ReportCapture capture;
        override->SetController(other->GetInstanceId());
        EXPECT_EQ(capture.CountContaining({"cannot override another override"}), 1u);
    }
    EXPECT_EQ(override->GetController(), controller->GetInstanceId());
    EXPECT_EQ(user->messages, 1);
    override->SetController(controller->GetInstanceId());
    EXPECT_EQ(user->messages, 1) << "the same controller changes nothing";

    // Without a controller: the empty list and neutral answers.
    override->SetController(0);
    // Taking the controller away is a change too and sends one more message.
    EXPECT_EQ(user->messages, 2);
    EXPECT_EQ(override->GetClips().Size(), 0u);
    EXPECT_EQ(override->GetControllerDefinition(false), nullptr);
    EXPECT_FALSE(override->GetFlag());
    EXPECT_EQ(override->GetText(1), "");
    controller->NotifyUsers(ControllerChangedMessage);
    EXPECT_EQ(user->messages, 2) << "unlinked from the old controller";
}

TEST_F(ControllerOverrideTest, AChainOfOverridesEndsAtItsControllerOrStopsOnALoop)
{
    // Loaded data may chain overrides: first -> second -> controller.
    ControllerOverride* second = Make<ControllerOverride>();
    second->SetController(controller->GetInstanceId());
    // Without file references the stream keeps the instance id: after the empty name (4
    // bytes) the reference's first word.
    auto chain = [](ControllerOverride& from, ControllerOverride& to) {
        // SetController refuses another override, so the link is made by patching the written
        // bytes and loading them back into the same object.
        BoundWriter writer;
        from.TransferWrite(writer.transfer);
        std::vector<uint8_t> bytes = writer.Complete();
        const int32_t id = to.GetInstanceId();
        // This holds only while the asset has no name: a longer one would move the reference away
        // from byte 4.
        std::memcpy(bytes.data() + 4, &id, 4);
        BoundReader reader(bytes);
        from.TransferRead(reader.transfer);
        from.OnLoaded(LoadMode{});
    };
    ControllerOverride* first = Make<ControllerOverride>();
    chain(*first, *second);
    ASSERT_EQ(first->GetController(), second->GetInstanceId());
    // The search follows first to second and second to the controller, the first link that is not
    // an override.
    EXPECT_EQ(ControllerOverride::ResolveBaseController(first), controller);
    EXPECT_EQ(Ids(first->GetClips()), Ids(controller->clips));
    EXPECT_EQ(ControllerOverride::ResolveBaseController(controller), controller);
    EXPECT_EQ(ControllerOverride::ResolveBaseController(nullptr), nullptr);

    // second -> first closes a loop.
    chain(*second, *first);
    // The capture starts after the loop is closed, so the one report counted below comes from the
    // search itself.
    ReportCapture capture;
    EXPECT_EQ(ControllerOverride::ResolveBaseController(first), nullptr);
    EXPECT_EQ(capture.CountContaining({"leads back to itself"}), 1u);
    // A loop has no base controller, so the override answers as if it had none, with an empty
    // list.
    EXPECT_EQ(first->GetClips().Size(), 0u);
}

TEST_F(ControllerOverrideTest, TheClipSetPlaysTheEffectiveClipsAndAMissingControllerKeepsThePairs)
{
    const int32_t fast = Clip("fast")->GetInstanceId();
    override->SetOverrideByName("run", fast, true);
    // Without a definition there is no set.
    EXPECT_EQ(override->GetClipSet(), nullptr);

    // The controller's definition as a read gives it.
    BoundWriter writer;
    controller->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    BoundReader reader(bytes);
    controller->TransferRead(reader.transfer);
    // This must hold before the set is asked for, since the override builds its set from the
    // controller's definition.
    ASSERT_NE(controller->GetControllerDefinition(false), nullptr);
    ClipSet* set = override->GetClipSet();
    ASSERT_NE(set, nullptr);
    // The set has as many clips as the controller, in the same order, so the replacement for "run"
    // is at place 1.
    ASSERT_EQ(set->runtime->clipCount, 4u);
    EXPECT_EQ(set->runtime->clips[1].clip->GetInstanceId(), fast);
    EXPECT_EQ(override->GetClipSet(), set) << "kept until a change";
    controller->NotifyUsers(ControllerChangedMessage);
    // Only the presence of a set is checked, as a new one may lie at the address of the old.
    EXPECT_NE(override->GetClipSet(), nullptr);

    // The controller goes away for a moment: no set, and the user's overrides stay.
    Forget(controller);
    // Cleared because the object is gone and the fixture's pointer would dangle.
    controller = nullptr;
    override->RebuildClipSet();
    EXPECT_EQ(override->GetClipSet(), nullptr);
    // The pair outlives its controller, so the override can work again once the controller is
    // back.
    EXPECT_EQ(override->GetClipPairs().Size(), 1u);
}

}  // namespace
