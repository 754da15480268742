/*
 * Puts a RigAsset through its stored forms, its queries on human data, its setters and the
 * messages to its users. A definition built in the test's bump allocator is installed with
 * SetDefinition, and rigs are then often compared by the bytes that Write yields. Queries also run
 * on a bare rig, which must answer neutrally instead of failing. SetDefinition and OnLoaded notify
 * the users, whereas setting a tuning value or a DoF limit sends no message.
 */
#include "modules/animation/rig/rig_asset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/runtime/human_tables.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_flags.h"
#include "tests/modules/animation/asset_test_support.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// SetUp passes these hooks to StartWith, so the class and its transfers are registered before a
// test makes its first rig.
EngineTestLibrary RigTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] { RigAsset::RegisterClass(); };
    library.registerTransfers = [] { RigAsset::RegisterTransfers(); };
    return library;
}

class RigAssetTest : public AssetTest {
protected:
    void SetUp() override { StartWith(RigTestLibrary()); }

    // A rig holding the fixture's human rig.
    RigAsset* HumanRig()
    {
        RigAsset* rig = Make<RigAsset>();
        RigDefinition* built = RigFixture::Build(allocator);
        RigNameTable table;
        table.AddName("Hips");
        rig->SetDefinition(*built, table);
        return rig;
    }

    // Takes the rig by non-const reference because writing can change it: a rig without a
    // definition gets a default one here.
    static std::vector<uint8_t> Write(RigAsset& rig)
    {
        BoundWriter writer;
        rig.TransferWrite(writer.transfer);
        return writer.Complete();
    }
    // A read counts as good when the transfer has not failed and the reader stopped exactly at the
    // end of the data, so a field too few or too many is noticed as well. The flag picks the path
    // for bytes in the other byte order.
    static bool Read(RigAsset& rig, const std::vector<uint8_t>& bytes, bool swapped = false)
    {
        BoundReader reader(bytes);
        if (swapped)
            rig.TransferReadSwapped(reader.transfer);
        else
            rig.TransferRead(reader.transfer);
        return !reader.transfer.Failed() && reader.End() == bytes.size();
    }

    // Lives as long as the fixture object, which gtest makes anew for each test, so built
    // definitions stay in place until the test ends.
    BlobTest::BumpAllocator allocator{64 * 1024};
};

TEST_F(RigAssetTest, StoredFormRoundTripsInEveryContext)
{
    // A new rig writes size 0, a default definition and an empty table.
    RigAsset* fresh = Make<RigAsset>();
    const std::vector<uint8_t> empty = Write(*fresh);
    ASSERT_TRUE(fresh->HasDefinition()) << "the write made the default";
    EXPECT_EQ(fresh->GetDefinition()->rootIndex, -1);
    RigAsset* copy = Make<RigAsset>();
    ASSERT_TRUE(Read(*copy, empty));
    // The copy has to keep the stored size of 0, although a default definition was stored with it;
    // otherwise its own write below would give other bytes.
    EXPECT_EQ(copy->GetDefinitionSize(), 0u);
    EXPECT_EQ(copy->GetNameTable().Size(), 0u);
    EXPECT_EQ(Write(*copy), empty);

    // A filled rig, natively, swapped and by name.
    RigAsset* rig = HumanRig();
    const std::vector<uint8_t> bytes = Write(*rig);
    EXPECT_GT(rig->GetDefinitionSize(), 0u);
    RigAsset* native = Make<RigAsset>();
    ASSERT_TRUE(Read(*native, bytes));
    EXPECT_EQ(Write(*native), bytes);
    EXPECT_STREQ(native->GetNameTable().Find(Crc32OfCString("Hips")), "Hips");

    StoredForm stored;
    StoreObject(stored, *rig);
    const std::vector<uint8_t> foreign = StoredFormWalk::Swapped(stored.tree, bytes);
    // If both forms were equal, a read that swaps nothing would pass the check below.
    EXPECT_NE(foreign, bytes);
    RigAsset* swapped = Make<RigAsset>();
    ASSERT_TRUE(Read(*swapped, foreign, true));
    // Bytes read in the foreign order and written in the native one must match the first write, so
    // a number left unswapped, or swapped twice, shows up.
    EXPECT_EQ(Write(*swapped), bytes);
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "by name, other byte order" : "by name");
        StoredForm form;
        // Each pass stores the form afresh. For the other byte order its tree is kept and just the
        // bytes are overwritten; they need the same length, as std::copy does not grow the vector.
        StoreObject(form, *rig);
        if (bigEndian)
            std::copy(foreign.begin(), foreign.end(), form.bytes.begin());
        RigAsset* byName = Make<RigAsset>();
        BoundByName reader(form, bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0);
        byName->TransferByName(reader.transfer);
        // A field that the read opened but did not close would leave this count above 0.
        EXPECT_EQ(reader.transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(Write(*byName), bytes);
    }
    RigAsset* byName = Make<RigAsset>();
    {
        // The inner block ends the reader before the rig is queried, so the answers below cannot
        // lean on it.
        BoundByName reader(stored);
        byName->TransferByName(reader.transfer);
    }
    EXPECT_TRUE(byName->IsHuman());
    EXPECT_EQ(byName->GetHumanScale(), 1.25f);
}

TEST_F(RigAssetTest, NameTableKeepsTheFirstPathOfAKey)
{
    RigAsset* rig = Make<RigAsset>();
    RigNameTable table;
    // Stored data may hold one key twice, out of order.
    InternedString second, first, other;
    second.Assign("second", Label66);
    first.Assign("first", Label66);
    other.Assign("other", Label66);
    // The entries are pushed directly, because AddName derives the key from the path and cannot
    // make this state. Stored as 9, 3, 9, the table must read back as 3, 9, with "first" under key
    // 9 and "second" dropped.
    table.map.Entries().push_back({9u, first});
    table.map.Entries().push_back({3u, other});
    table.map.Entries().push_back({9u, second});
    RigDefinition* built = RigFixture::Build(allocator);
    rig->SetDefinition(*built, table);
    RigAsset* read = Make<RigAsset>();
    ASSERT_TRUE(Read(*read, Write(*rig)));
    const RigNameTable& kept = read->GetNameTable();
    ASSERT_EQ(kept.Size(), 2u);
    EXPECT_STREQ(kept.Find(9u), "first");
    EXPECT_STREQ(kept.Find(3u), "other");
    EXPECT_EQ(kept.map.Entries()[0].first, 3u) << "key order";

    RigNameTable added;
    EXPECT_EQ(added.AddName("a/b"), Crc32OfCString("a/b"));
    // The same path gives the same key, so the second call must leave the size at 1.
    added.AddName("a/b");
    EXPECT_EQ(added.Size(), 1u);
}

TEST_F(RigAssetTest, HumanQueriesAnswerNeutrallyWithoutTheirData)
{
    RigAsset* rig = HumanRig();
    RigAsset* generic = Make<RigAsset>();
    struct Case {
        int32_t bone;
        int32_t node;
    };
    // Body bones come from the description, finger bones from their hand.
    const Case cases[] = {{0, 0}, {7, 1}, {8, 2}, {1, -1}, {24, 1}, {38, 2}, {39, -1}, {54, -1}, {-1, -1}};
    // Bone 1 is a body bone without a node; 24 and 38 are the ends of the first hand; 39 starts
    // the second hand, which has no node here; 54 and -1 lie outside the numbering. The bare rig
    // must answer -1 to each of them.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bone);
        EXPECT_EQ(rig->BoneToNode(test.bone), test.node);
        EXPECT_EQ(generic->BoneToNode(test.bone), -1);
    }
    EXPECT_TRUE(rig->BodyBoneHasCollider(0));
    EXPECT_FALSE(rig->BodyBoneHasCollider(1));
    // Bone 24 has a node but is a finger, so the query for body bones must refuse it and not read
    // past the body's colliders.
    EXPECT_FALSE(rig->BodyBoneHasCollider(24));
    EXPECT_FALSE(generic->IsHuman());
    EXPECT_FALSE(generic->HasRootMotionNode());
    EXPECT_TRUE(rig->HasRootMotionNode());
    EXPECT_EQ(generic->GetHumanScale(), RigAsset::UnitScale);
    EXPECT_EQ(generic->GetFootAxesLength(true), 0.0f);

    // Without a first hand its bones have no node.
    RigDefinition* handless = RigFixture::Build(allocator);
    // Nulled before the definition is installed. Bone 30 lies in the first hand, so it now loses
    // its node, while 39 had none before.
    handless->human->firstHand.SetNull();
    RigAsset* noHand = Make<RigAsset>();
    noHand->SetDefinition(*handless, RigNameTable());
    EXPECT_EQ(noHand->BoneToNode(30), -1);
    EXPECT_EQ(noHand->BoneToNode(39), -1);

    // Tuning kinds 0-6 only; no message.
    AssetUser* user = UserOf(*rig);
    const HumanoidDescription& human = *rig->GetDefinition()->human;
    // Comparing the whole stored form shows that a kind out of range changed no stored field, not
    // even a neighbouring one.
    const std::vector<uint8_t> before = Write(*rig);
    rig->SetTuningValue(7, 3.0f);
    rig->SetTuningValue(-1, 3.0f);
    EXPECT_EQ(Write(*rig), before);
    rig->SetTuningValue(int32_t(RigTuning::SideOffset), 0.75f);
    // The reference was taken before the call, so the setter has to edit the installed definition
    // in place and not replace it.
    EXPECT_EQ(human.sideOffset, 0.75f);
    rig->SetTuningValue(int32_t(RigTuning::UpperArmTwist), 0.3f);
    EXPECT_EQ(human.tuningA, 0.3f);
    // Kind 6 is valid, but this rig has no human data to put it in; the call must simply do
    // nothing.
    generic->SetTuningValue(6, 1.0f);
    EXPECT_EQ(user->messages, 0);
}

TEST_F(RigAssetTest, ChangesReachTheUsersOnce)
{
    RigAsset* rig = HumanRig();
    AssetUser* user = UserOf(*rig);
    RigDefinition* built = RigFixture::Build(allocator);
    built->human->scale = 2.0f;
    // The table passed in is the rig's own, so SetDefinition may not clear that table before it
    // has read the argument.
    rig->SetDefinition(*built, rig->GetNameTable());
    EXPECT_EQ(user->messages, 1);
    EXPECT_EQ(rig->GetNameTable().Size(), 1u) << "the rig's own table is kept";
    EXPECT_EQ(rig->GetHumanScale(), 2.0f);
    // The rig's own definition may be installed again.
    rig->SetDefinition(*const_cast<RigDefinition*>(rig->GetDefinition()), RigNameTable());
    // Here source and target are the same definition, so it must survive its own replacement; the
    // scale of 2 shows that it did.
    EXPECT_EQ(user->messages, 2);
    EXPECT_EQ(rig->GetHumanScale(), 2.0f);
    EXPECT_EQ(rig->GetNameTable().Size(), 0u);
    rig->OnLoaded(LoadMode{});
    EXPECT_EQ(user->messages, 3);
}

TEST_F(RigAssetTest, HumanToRigMapFollowsTheHumanoidSkeleton)
{
    RigDefinition* built = RigFixture::Build(allocator);
    // The fixture's map already has the humanoid node count: nothing changes.
    RigAsset* rig = Make<RigAsset>();
    rig->SetDefinition(*built, RigNameTable());
    // The address is kept, not the contents: an equal address afterwards shows that the map was
    // not made again.
    const int32_t* kept = rig->GetDefinition()->humanToRig.Data();
    rig->RefreshHumanToRig();
    EXPECT_EQ(rig->GetDefinition()->humanToRig.Data(), kept);

    // Without a map one is made from the node ids: 10, 12, 14 are rig nodes 0, 2, 4.
    built->humanToRig.count = 0;
    built->humanToRig.data.SetNull();
    // No rig node has the id 99, so human node 1 has no partner and its entry must become -1,
    // while its neighbours still find nodes 0 and 4.
    built->human->skeleton->nodeIds.Get()[1] = 99;
    rig->SetDefinition(*built, RigNameTable());
    rig->RefreshHumanToRig();
    const BlobArray<int32_t>& map = rig->GetDefinition()->humanToRig;
    ASSERT_EQ(map.Size(), 3u);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], -1);
    EXPECT_EQ(map[2], 4);
}

TEST_F(RigAssetTest, DamagedDefinitionsAreDropped)
{
    RigDefinition* built = RigFixture::Build(allocator);
    built->rootIndex = 40;
    RigAsset* rig = Make<RigAsset>();
    rig->SetDefinition(*built, RigNameTable());
    std::vector<uint8_t> bytes = Write(*rig);
    // A stored size far past the data: after the empty name.
    const uint32_t hugeSize = 0xFFFFFFF0u;
    // An empty name is stored as its 4-byte length alone, which puts the definition's size at
    // offset 4.
    std::memcpy(bytes.data() + 4, &hugeSize, 4);
    RigAsset* read = Make<RigAsset>();
    ReportCapture capture;
    // The result is left unchecked on purpose: what counts is one report and a rig without a
    // definition that still answers queries.
    Read(*read, bytes);
    EXPECT_FALSE(read->HasDefinition());
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(read->BoneToNode(0), -1);
    EXPECT_FALSE(read->IsHuman());
    // Writing it makes a default definition without reserving the stored size.
    Write(*read);
    // The stored size is close to 4 GiB, so a capacity below 1 MiB shows that it was not taken as
    // a reservation.
    EXPECT_LT(read->GetArena().CapacityBytes(), uint64_t(1) << 20);
}

TEST_F(RigAssetTest, JointQueriesReadTheBonesAxes)
{
    RigAsset* rig = HumanRig();
    AssetUser* user = UserOf(*rig);
    // Body bone 8 is humanoid node 2, whose axes are the humanoid skeleton's first.
    const JointAxes& axes = rig->GetDefinition()->human->skeleton->axes[0];
    // Both sides read the same record: axes is a reference into the installed definition, so it
    // also sees the limits that are set further down.
    EXPECT_EQ(rig->GetAxisLength(HumanTables::Chest), axes.length);
    const BlobFields::Float4Slot pre = rig->GetPreRotation(HumanTables::Chest);
    EXPECT_NEAR(pre.y, 0.6f, 1e-6f);
    EXPECT_EQ(rig->GetAxisSign(HumanTables::Chest).x, -1.0f);
    // Unmapped bones, and nodes without axes.
    for (const int32_t bone : {int32_t(HumanTables::Neck), int32_t(HumanTables::Hips), 60}) {
        SCOPED_TRACE(bone);
        // Bone 60 is past the last one, 53, and must get the same neutral answer: the identity
        // rotation, with w at 1 and the rest at 0, and a length of 0.
        const BlobFields::Float4Slot identity = rig->GetPreRotation(bone);
        EXPECT_EQ(identity.w, 1.0f);
        EXPECT_EQ(identity.x, 0.0f);
        EXPECT_EQ(rig->GetAxisLength(bone), 0.0f);
        EXPECT_EQ(rig->DofToAxesRotation(bone, {0.5f, 0.5f, 0.5f, 0.0f}).w, 1.0f);
    }

    // One lane of each limit, in radians from degrees.
    const AxesLimit before = axes.limit;
    const int32_t dof = HumanIndex::BoneAxisToDof(HumanTables::Chest, 1);
    // Axis 1 is the y lane: -40 and 60 degrees become about -0.698 and 1.047 radians there, and
    // the x and z lanes must keep the values copied beforehand.
    rig->SetDofLimits(dof, -40.0f, 60.0f);
    EXPECT_FLOAT_EQ(axes.limit.limitMin.y, -40.0f * 0.017453292519943295f);
    EXPECT_FLOAT_EQ(axes.limit.limitMax.y, 60.0f * 0.017453292519943295f);
    EXPECT_EQ(axes.limit.limitMin.x, before.limitMin.x);
    EXPECT_EQ(axes.limit.limitMin.z, before.limitMin.z);
    EXPECT_EQ(axes.limit.limitMax.x, before.limitMax.x);
    EXPECT_EQ(axes.limit.limitMax.z, before.limitMax.z);
    EXPECT_EQ(user->messages, 0);

    // Zero values are the joint's rest; the swing between one rotation and itself is q1 with the
    // post-rotation.
    const BlobFields::Float4Slot rest = rig->DofToAxesRotation(HumanTables::Chest, {0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(rest.w, 1.0f, 1e-6f);
    const BlobFields::Float4Slot swing =
        rig->GetSwingRotation(HumanTables::Chest, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    const BlobFields::Float4Slot post = rig->GetPostRotation(HumanTables::Chest);
    // Taken as an absolute value because a quaternion and its negative turn alike.
    EXPECT_NEAR(std::abs(swing.x * post.x + swing.y * post.y + swing.z * post.z + swing.w * post.w), 1.0f, 1e-5f);
}

}  // namespace
