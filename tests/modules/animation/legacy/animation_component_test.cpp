// The Animation component: its stored form, its clip list and lazy states, the clips it makes
// and destroys, its state snapshots, and its place in the manager's lists with culling.

#include <cstring>
#include <limits>

#include "core/services/animation_network_interface.h"
#include "core/services/module_interface_slots.h"

#include "render/renderers/mesh_renderer.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "tests/modules/animation/legacy/legacy_animation_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Clips go into a list at once, but states are built only when something asks for them, and
// bindings only at a sample; the tests step through these stages and read counts and dirty bits in
// between. The two helpers look into the manager's lists by address, so they show which list holds
// a component and whether it was appended last.
class AnimationComponentTest : public LegacyAnimationTest {
protected:
    static bool Linked(const AnimationUpdateList& list, Animation& animation)
    {
        for (Animation* linked : list.Components())
            if (linked == &animation)
                return true;
        return false;
    }
    static Animation* LastOf(const AnimationUpdateList& list)
    {
        // An empty list gives null, so the comparison with a component fails instead of indexing
        // before the first element.
        const DynamicArray<Animation*> linked = list.Components();
        return linked.Empty() ? nullptr : linked[linked.Size() - 1];
    }
};

// The fields a version-2 tree held, by name.
struct Version2Animation {
    uint8_t visibleOnly = 0;
    uint8_t playOnStart = 0;
    // Not a stored field itself: it decides whether Fields visits the culling mode, and so whether
    // the stored tree has that field at all.
    bool withCullingMode = false;
    int32_t cullingMode = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(Animation::VisibleOnlyFieldName, visibleOnly);
        visitor.Bool(Animation::PlayOnStartFieldName, playOnStart);
        // Pads the two one-byte flags to the alignment the 32-bit field after them needs.
        visitor.Align();
        if (withCullingMode)
            visitor.Int32(Animation::CullingModeFieldName, cullingMode);
    }
};

}  // namespace

// The stored form field by field: the component and enabled byte, defaultClip, clips (one),
// wrapMode, playOnStart, animateInFixedStep, alignment, cullingMode.
std::vector<uint8_t> StoredAnimation(bool swapped, int32_t cullingMode, bool withClip)
{
    std::vector<uint8_t> bytes;
    // Appends four bytes, lowest first, or highest first when swapped: 7 gives 07 00 00 00 or 00
    // 00 00 07.
    const auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (swapped ? 24 - 8 * i : 8 * i)));
    };
    const auto reference = [&](int32_t fileIndex, int64_t localId) {
        word(uint32_t(fileIndex));
        const uint64_t id = uint64_t(localId);
        // A 64-bit id goes out as two words. The swapped form puts the high half first, so its
        // eight bytes read as one big-endian number; id 7 then has 07 as its last byte.
        word(uint32_t(swapped ? id >> 32 : id));
        word(uint32_t(swapped ? id : id >> 32));
    };
    reference(0, 0);  // the entity
    // The enabled byte and three bytes of padding; single bytes look the same in both byte orders.
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    reference(withClip ? 1 : 0, withClip ? 7 : 0);
    // The element count comes before the clips. With one clip the whole form is 56 bytes, without
    // it 44, the difference being one 12-byte reference.
    word(withClip ? 1 : 0);
    if (withClip)
        reference(1, 7);
    word(2);
    // playOnStart 0, animateInFixedStep 1, then two bytes that align the culling mode.
    bytes.insert(bytes.end(), {0, 1, 0, 0});
    word(uint32_t(cullingMode));
    return bytes;
}

TEST_F(AnimationComponentTest, TheStoredFormReadsCullingModesTwoAndThreeAsOne)
{
    AnimationClip* clip = MakeClip("walk", 1.0f);
    FileReferenceTable files;
    // File index 1 and local id 7 are the pair StoredAnimation writes, so both the default clip
    // and the list entry resolve to this clip.
    files.Add(1, 7, clip->GetInstanceId());
    // 0 and 5 stand on either side of the folded values and show that neighbours outside them are
    // not mapped or clamped.
    for (int32_t stored : {0, 2, 3, 5}) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stored " << stored << (swapped ? " swapped" : ""));
            auto* read = Produce<Animation>();
            const std::vector<uint8_t> bytes = StoredAnimation(swapped, stored, true);
            BoundReader reader(bytes, FlagBits(TransferFlags::FileReferences));
            if (swapped)
                read->TransferReadSwapped(reader.transfer);
            else
                read->TransferRead(reader.transfer);
            EXPECT_FALSE(reader.transfer.Failed());
            // Ending at the last byte shows that fields and padding were all consumed; a misplaced
            // alignment would stop short or run past.
            EXPECT_EQ(reader.End(), bytes.size());
            EXPECT_EQ(read->GetCullingMode(), stored == 2 || stored == 3 ? 1 : stored) << "other values stay";
            EXPECT_EQ(read->GetWrapMode(), 2);
            EXPECT_FALSE(read->GetPlayOnStart());
            EXPECT_TRUE(read->GetAnimateInFixedStep());
            ASSERT_EQ(read->GetClipCount(), 1u);
            EXPECT_EQ(read->GetClips()[0].instanceId, clip->GetInstanceId());
            EXPECT_EQ(read->GetDefaultClip().instanceId, clip->GetInstanceId());
            // Each pass makes its own component, eight in all, so no value from one pass can
            // satisfy the checks of the next.
            NativeObject::Destroy(read);
        }
    }

    auto* written = Produce<Animation>();
    written->SetWrapMode(2);
    written->SetPlayOnStart(false);
    written->SetAnimateInFixedStep(true);
    written->SetCullingMode(1);
    BoundWriter writer;
    written->TransferWrite(writer.transfer);
    // With no clip set, the expected bytes hold a null default reference and a count of 0. The
    // setters chose the same wrap mode and flags that StoredAnimation hard-codes.
    EXPECT_EQ(writer.Complete(), StoredAnimation(false, 1, false));

    FieldTree tree(Label75);
    FieldTree::BuildForObject(*written, tree, 0);
    EXPECT_EQ(tree.Root().Node().version, Animation::ClassVersion);
    const FieldTreeIterator culling = FieldTree::FindByPath(tree.Root(), Animation::CullingModeFieldName);
    ASSERT_FALSE(culling.IsEnd());
    EXPECT_EQ(culling.Node().byteSize, 4);
    NativeObject::Destroy(written);
}

TEST_F(AnimationComponentTest, AVersionTwoTreeTakesTheVisibilityFlagUnlessItStoresACullingMode)
{
    struct Case {
        const char* what;
        uint8_t visibleOnly;
        bool withCullingMode;
        int32_t cullingMode;
        int32_t expected;
    };
    // The flag maps to mode 1 or 0 only when the tree has no culling mode. In the third row the
    // stored 0 beats a set flag, and in the last the stored 3 goes through the same folding as a
    // direct read.
    for (const Case& c : {Case{"flag set", 1, false, 0, 1}, Case{"flag clear", 0, false, 0, 0},
                          Case{"a stored culling mode wins", 1, true, 0, 0},
                          Case{"a stored 3 reads as 1", 0, true, 3, 1}}) {
        SCOPED_TRACE(c.what);
        Version2Animation old;
        old.visibleOnly = c.visibleOnly;
        old.withCullingMode = c.withCullingMode;
        old.cullingMode = c.cullingMode;
        StoredForm stored;
        StoreListedRecord(stored, old, "Animation", 2);
        Animation* animation = MakeHierarchy();
        // A value no row expects, so a read that left the mode alone would fail in every row.
        AnimationTestAccessCullingMode(*animation) = 7;
        BoundByName reader(stored);
        animation->TransferByName(reader.transfer);
        EXPECT_EQ(animation->GetCullingMode(), c.expected);
        EXPECT_FALSE(animation->GetPlayOnStart());
    }
}

TEST_F(AnimationComponentTest, AddClipReusesCopiesOrReplaces)
{
    Animation* animation = MakeHierarchy();
    AnimationClip* walk = MakeClip("walk", 1.0f);
    Add(*animation, walk);
    ASSERT_EQ(animation->GetClipCount(), 1u);
    EXPECT_EQ(animation->GetClips()[0].instanceId, walk->GetInstanceId()) << "its own name and no range: the clip";
    EXPECT_TRUE(animation->GetCreatedClips().Empty());

    // The entry name differs from the clip's own name, so the component lists a renamed copy that
    // it made and owns.
    animation->AddClip(walk, CoreString("stroll"));
    ASSERT_EQ(animation->GetClipCount(), 2u);
    ASSERT_EQ(animation->GetCreatedClips().Size(), 1u);
    // The id is kept, not the pointer, because it is looked up again after the component has been
    // destroyed.
    const int32_t copyId = animation->GetCreatedClips()[0];
    EXPECT_EQ(animation->GetClips()[1].instanceId, copyId);
    NativeObject* copy = ObjectRef::Dereference(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "stroll");
    EXPECT_EQ(copy->GetMemoryLabel(), Label50);

    // A name already listed replaces that entry, and that state once the states exist.
    AnimationState* before = animation->GetState(CoreString("walk"));
    ASSERT_NE(before, nullptr);
    // Despite the variable's name this clip is called "walk" too, so it matches the entry's name,
    // needs no copy and can take the entry over directly.
    AnimationClip* run = MakeClip("walk", 2.0f);
    animation->AddClip(run, CoreString("walk"));
    ASSERT_EQ(animation->GetClipCount(), 2u);
    EXPECT_EQ(animation->GetClips()[0].instanceId, run->GetInstanceId());
    AnimationState* after = animation->GetState(CoreString("walk"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetClip(), run);
    EXPECT_EQ(animation->GetStateCount(), 2u);

    DestroyObjectChecked(root, true);
    EXPECT_EQ(ObjectRef::Dereference(copyId), nullptr) << "the copy goes with the component";
    EXPECT_NE(ObjectRef::Dereference(walk->GetInstanceId()), nullptr) << "the referenced clip stays";
}

TEST_F(AnimationComponentTest, RemovingClipsAndRefusingNonLegacyOnes)
{
    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("walk", 1.0f));
    Add(*animation, MakeClip("run", 1.0f));
    // Builds the states and settles the bindings, so that the flags taken next are a steady
    // baseline and the Bindings bit seen after the removal must come from it.
    animation->SampleNow();
    ASSERT_EQ(animation->GetStateCount(), 2u);
    const uint32_t dirty = animation->GetDirtyFlags();
    animation->RemoveClipByName(CoreString("jump"));
    EXPECT_EQ(animation->GetDirtyFlags(), dirty) << "an unknown name sets no dirty bit";
    EXPECT_EQ(animation->GetStateCount(), 2u);
    animation->RemoveClipByName(CoreString("walk"));
    EXPECT_EQ(animation->GetClipCount(), 1u);
    EXPECT_EQ(animation->GetStateCount(), 1u);
    EXPECT_NE(animation->GetDirtyFlags() & AnimationDirty::Bindings, 0u);

    AnimationClip* generic = MakeClip("generic", 1.0f);
    generic->SetLegacy(false);
    ReportCapture reports;
    animation->AddClip(generic, CoreString("generic"));
    EXPECT_EQ(reports.CountContaining({"'generic' is not a legacy clip", "'root'"}), 1u);
    EXPECT_EQ(animation->GetClipCount(), 1u);
}

// New states hold bits for the component (bind again, sort again) until an update takes them;
// a refresh builds the states and takes those bits at once, so no state is left waiting.
TEST_F(AnimationComponentTest, ARefreshBuildsTheStatesAndMovesTheirBitsToTheComponent)
{
    Animation* animation = MakeHierarchy();
    EXPECT_EQ(animation->RefreshStates(), 0u) << "no clips, no states";
    Add(*animation, MakeClip("walk", 1.0f));
    Add(*animation, MakeClip("run", 1.0f));
    // BuiltStateCount only looks while GetStateCount builds, so these two lines cannot change
    // places.
    ASSERT_EQ(animation->BuiltStateCount(), 0u);
    ASSERT_EQ(animation->GetStateCount(), 2u);
    ASSERT_EQ(animation->GetDirtyFlags() & AnimationDirty::Sort, 0u) << "building asks for bindings only";
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(animation->GetStateAt(i)->NeedsComponentUpdate());

    EXPECT_EQ(animation->RefreshStates(), 2u);
    EXPECT_NE(animation->GetDirtyFlags() & AnimationDirty::Sort, 0u);
    EXPECT_NE(animation->GetDirtyFlags() & AnimationDirty::Bindings, 0u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_FALSE(animation->GetStateAt(i)->NeedsComponentUpdate()) << animation->GetStateAt(i)->GetName().c_str();
    // Sort and Bindings are both pending here, so dirty bits alone do not count as something to
    // update while no state has been played.
    EXPECT_TRUE(animation->HasNothingToUpdate());

    // A component refreshed before anything built its states builds them itself.
    Entity* second = MakeEntity("second", nullptr);
    Entity::AddComponentsByName(second, {"Animation"});
    auto* other = static_cast<Animation*>(second->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(other, nullptr);
    Add(*other, MakeClip("jump", 1.0f));
    EXPECT_EQ(other->RefreshStates(), 1u);
    EXPECT_EQ(other->BuiltStateCount(), 1u);
    EXPECT_NE(other->GetDirtyFlags() & AnimationDirty::Sort, 0u);
    DestroyObjectChecked(second, true);
}

TEST_F(AnimationComponentTest, SnapshotsCoverAtMostTheStates)
{
    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("walk", 1.0f));
    animation->Play(CoreString("walk"), 0);
    AnimationStateSnapshot out[3];
    // A marker in the record just past the single state, which has to survive the call.
    out[1].weight = -5.0f;
    animation->GetStateSnapshots(out, 3);
    EXPECT_EQ(out[0].enabled, 1);
    EXPECT_FLOAT_EQ(out[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(out[1].weight, -5.0f) << "past the state count nothing is written";

    // Three records for one state: the first disables it, and either of the others would switch it
    // on again if it were applied to it.
    const AnimationStateSnapshot in[3] = {{0, 0.25f, 0.5f}, {1, 1.0f, 1.0f}, {1, 1.0f, 1.0f}};
    animation->SetStateSnapshots(in, 3);
    AnimationState* state = animation->GetState(CoreString("walk"));
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_FLOAT_EQ(state->GetWeight(), 0.25f);
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.5f);
}

// Network views reach the states through the core's slot: the records are the enabled bit,
// the weight and the time, in state order, over at most the states there are.
TEST_F(AnimationComponentTest, NetworkViewsReadAndApplyTheStatesThroughTheSlot)
{
    AnimationNetworkInterface* network = GetAnimationNetworkInterface();
    ASSERT_NE(network, nullptr);
    Animation* animation = MakeHierarchy();
    Add(*animation, MakeClip("walk", 1.0f));
    Add(*animation, MakeClip("run", 2.0f));
    EXPECT_TRUE(network->IsAnimation(*animation));
    EXPECT_FALSE(network->IsAnimation(*root->GetTransform()));
    EXPECT_EQ(network->StateCount(*root->GetTransform()), 0);

    ASSERT_EQ(animation->BuiltStateCount(), 0u);
    EXPECT_EQ(network->StateCount(*animation), 2) << "the count builds the states";
    animation->Play(CoreString("run"), 0);
    animation->GetState(CoreString("run"))->SetTime(0.75f);

    AnimationNetworkState read[3];
    read[2].first = -5.0f;
    network->GetStates(*animation, read, 3);
    EXPECT_EQ(read[0].enabled, 0);
    EXPECT_EQ(read[1].enabled, 1);
    EXPECT_FLOAT_EQ(read[1].first, 1.0f) << "weight first";
    EXPECT_FLOAT_EQ(read[1].second, 0.75f) << "time second";
    EXPECT_FLOAT_EQ(read[2].first, -5.0f) << "past the states nothing is written";

    struct Case {
        const char* what;
        AnimationNetworkState record;
        bool enabled;
        float weight;
        float time;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The rows run in order on the same state, so the refused rows expect what the first row left.
    // Their enabled bit is 0, and the state staying enabled shows that a record is dropped whole,
    // not field by field.
    const Case cases[] = {
        {"a finite record applies", {1, 0.5f, 0.25f}, true, 0.5f, 0.25f},
        {"a NaN weight leaves the state", {0, nan, 0.1f}, true, 0.5f, 0.25f},
        {"an infinite time leaves the state", {0, 0.2f, infinity}, true, 0.5f, 0.25f},
        {"a disabling record applies", {0, 0.0f, 1.5f}, false, 0.0f, 1.5f},
    };
    AnimationState* walk = animation->GetState(CoreString("walk"));
    for (const Case& c : cases) {
        // The second record goes to run and the third lies past the states, so neither may disturb
        // walk.
        const AnimationNetworkState records[3] = {c.record, {1, 1.0f, 1.0f}, {1, 1.0f, 1.0f}};
        network->SetStates(*animation, records, 3);
        EXPECT_EQ(walk->IsEnabled(), c.enabled) << c.what;
        EXPECT_FLOAT_EQ(walk->GetWeight(), c.weight) << c.what;
        EXPECT_FLOAT_EQ(float(walk->GetTime()), c.time) << c.what;
    }
    const AnimationNetworkState ignored{1, 0.9f, 0.9f};
    // The last row left walk disabled, and this record would enable it.
    network->SetStates(*animation, &ignored, -1);
    network->GetStates(*animation, read, -1);
    EXPECT_FALSE(walk->IsEnabled()) << "a negative count applies nothing";
}

TEST_F(AnimationComponentTest, LinkingFollowsClipsCullingAndTheFixedStepFlag)
{
    AnimationManager* manager = AnimationManager::Get();
    ASSERT_NE(manager, nullptr);
    Animation* empty = MakeHierarchy();
    empty->AddToManager();
    EXPECT_FALSE(empty->IsLinked()) << "no clips, no states: never linked";

    Animation* culled = MakeHierarchy();
    culled->SetCullingMode(3);
    EXPECT_EQ(culled->GetCullingMode(), 1);
    Add(*culled, MakeClip("walk", 1.0f));
    culled->Play(CoreString("walk"), 0);
    EXPECT_FALSE(culled->IsLinked()) << "culled with no renderer below";
    EXPECT_FALSE(culled->IsVisible());

    // A renderer below that becomes visible links the component and updates it at once.
    Entity* culledLeaf = leaf;
    Entity::AddComponentsByName(culledLeaf, {"MeshRenderer"});
    // Setting the mode again after the renderer was added is the point at which the component is
    // expected to list it. Being listed is not enough to link; the renderer must also become
    // visible.
    culled->SetCullingMode(1);
    ASSERT_EQ(culled->GetRenderers().Size(), 1u);
    EXPECT_FALSE(culled->IsLinked());
    auto* renderer = static_cast<Renderer*>(culledLeaf->QueryComponentByTypeRange(Renderer::typeRecord));
    renderer->OnBecameVisible();
    EXPECT_TRUE(culled->IsVisible());
    EXPECT_TRUE(Linked(manager->FrameTimeList(), *culled));
    // No SampleNow was called on this component, so its bound properties are the sign that the
    // visibility callback sampled it.
    EXPECT_EQ(culled->GetBoundProperties().Size(), 2u) << "sampled in the frame it became visible";

    Animation* plain = MakeHierarchy();
    Add(*plain, MakeClip("walk", 1.0f));
    // Called for its side effect: building the states is what links the component.
    plain->GetStateCount();
    EXPECT_TRUE(Linked(manager->FrameTimeList(), *plain));
    Animation* fixedFirst = MakeHierarchy();
    Add(*fixedFirst, MakeClip("walk", 1.0f));
    // With the flag set before the states exist, the first link goes straight to the fixed-step
    // list. This component also has to be there first, so that plain being last proves it was
    // appended.
    fixedFirst->SetAnimateInFixedStep(true);
    fixedFirst->GetStateCount();
    EXPECT_EQ(LastOf(manager->FixedStepList()), fixedFirst);
    plain->SetAnimateInFixedStep(true);
    EXPECT_FALSE(Linked(manager->FrameTimeList(), *plain));
    EXPECT_EQ(LastOf(manager->FixedStepList()), plain) << "moved to the end of the fixed-step list";
}
