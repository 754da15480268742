/*
 * Checks that a rig written to a blob comes back intact, and that bad index data is refused. The
 * tests build a rig in a bump allocator, write it to bytes, alter the bytes or the type tree
 * describing them, then read into a fresh object. Reads go either straight through the bytes or by
 * field name through the tree, and the by-name path is the one that upgrades older versions.
 * Writing the result again and comparing bytes stands in for a field-by-field comparison. The read
 * helpers return true on failure, so success is asserted with ASSERT_FALSE.
 */
#include "modules/animation/runtime/rig_definition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "tests/support/report_capture.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using BlobTest::BumpAllocator;

class RigDefinitionTest : public RecordTransferTest {};

// The rig is constructed inside the allocator's memory, so it must not be deleted and must not
// outlive the allocator.
RigDefinition* NewRig(BumpAllocator& allocator) { return new (allocator.Allocate(sizeof(RigDefinition), 16)) RigDefinition(); }

// Copies through memcpy because an offset into the byte vector need not be aligned for a uint32_t.
// The caller keeps offset + 4 within the vector.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// Overwrites four bytes in place and never grows the vector, so the word must already exist.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word) { std::memcpy(bytes.data() + offset, &word, 4); }

TEST_F(RigDefinitionTest, TheRigReadsBackInBothByteOrdersAndByName)
{
    BumpAllocator allocator(256 * 1024);
    RigDefinition* source = RigFixture::Build(allocator);
    RecordTransfers::Stored stored;
    RecordTransfers::BuildTree(*source, stored.tree);
    stored.bytes = BlobTest::Write(*source, &allocator);
    // The tree carries the current version by default; the upgrade tests overwrite this number to
    // pose as older data.
    EXPECT_EQ(stored.tree.Root().Node().version, RigDefinition::Version);

    RigDefinition* native = NewRig(allocator);
    ASSERT_FALSE(BlobTest::Read(*native, stored.bytes, false, &allocator));
    EXPECT_EQ(BlobTest::Write(*native, &allocator), stored.bytes);
    EXPECT_TRUE(ValidateRigDefinition(*native, "the native read"));
    EXPECT_TRUE(native->IsHumanoid());
    // Direct value checks back up the byte comparison, which could not notice a field that the
    // writer itself left out.
    EXPECT_EQ(native->human->colliders[1].valueD, 9.0f);
    EXPECT_EQ(native->skeleton->NodeId(5), 15u);

    RigDefinition* swapped = NewRig(allocator);
    ASSERT_FALSE(BlobTest::Read(*swapped, stored.BigEndian(), true, &allocator));
    // Big-endian input must end up as the same values in memory, so writing it again gives the
    // native bytes, not the swapped ones.
    EXPECT_EQ(BlobTest::Write(*swapped, &allocator), stored.bytes);

    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        RigDefinition* byName = NewRig(allocator);
        ASSERT_FALSE(BlobTest::ReadByName(*byName, stored.tree, big ? stored.BigEndian() : stored.bytes, &allocator, big));
        EXPECT_EQ(BlobTest::Write(*byName, &allocator), stored.bytes);
    }
}

TEST_F(RigDefinitionTest, ARigWithoutHumanoidDataReadsAsGeneric)
{
    BumpAllocator allocator(64 * 1024);
    RigDefinition* generic = RigFixture::Build(allocator);
    // A generic rig has no humanoid and empty maps in both directions.
    generic->human.SetNull();
    generic->humanToRig = {};
    generic->rigToHuman = {};
    const std::vector<uint8_t> bytes = BlobTest::Write(*generic, &allocator);

    RigDefinition* read = NewRig(allocator);
    ASSERT_FALSE(BlobTest::Read(*read, bytes, false, &allocator));
    // The null human written above comes back as a default object, so code may follow the pointer
    // on a generic rig; IsHumanoid() is what tells the two kinds apart.
    ASSERT_FALSE(read->human.IsNull());
    EXPECT_FALSE(read->IsHumanoid());
    EXPECT_EQ(read->human->skeleton->NodeCount(), 0u);
    for (const int32_t bone : read->human->firstHand->boneIndex)
        EXPECT_EQ(bone, -1);
    EXPECT_EQ(read->human->secondHand->boneIndex[14], -1);
    EXPECT_EQ(read->humanToRig.Size(), 0u);
    EXPECT_EQ(read->rigToHuman.Size(), 0u);
    // Bone entries of -1 mean no bone and pass validation.
    EXPECT_TRUE(ValidateRigDefinition(*read, "the generic rig"));
}

TEST_F(RigDefinitionTest, AFixedTableStoredLongerKeepsItsCapacity)
{
    BumpAllocator allocator(64 * 1024);
    HumanoidDescription human;
    // Each slot holds its own index, so a shifted read shows up as a wrong number in slot 23.
    for (int32_t bone = 0; bone < 24; ++bone)
        human.boneIndex[bone] = bone;
    RecordTransfers::Stored stored;
    RecordTransfers::BuildTree(human, stored.tree);
    std::vector<uint8_t> bytes = BlobTest::Write(human, &allocator);
    // rootTransform 40, skeleton 12, pose 4, two hands 64 each, handles and colliders 8: the
    // bone table's count follows.
    const size_t countAt = 40 + 12 + 4 + 64 + 64 + 8;
    ASSERT_EQ(WordAt(bytes, countAt), 24u);
    PutWord(bytes, countAt, 30);
    // Six surplus entries bring the stored count from 24 to 30. They go in at 192 + 4 + 96 = 292,
    // right behind the real ones. If the reader kept 24 entries without stepping over these 24
    // bytes, the masses would start with the 0x7F filler.
    const std::vector<uint8_t> extra(6 * 4, 0x7F);
    bytes.insert(bytes.begin() + long(countAt + 4 + 24 * 4), extra.begin(), extra.end());

    auto* read = new (allocator.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    ASSERT_FALSE(BlobTest::Read(*read, bytes, false, &allocator));
    EXPECT_EQ(read->boneIndex[23], 23);
    // The masses after the table read in step.
    EXPECT_FLOAT_EQ(read->boneMass[0], human.boneMass[0]);
    EXPECT_EQ(read->scale, 1.0f);
}

TEST_F(RigDefinitionTest, OlderVersionsAreUpgradedByName)
{
    BumpAllocator allocator(256 * 1024);

    // Version 1: the root-motion skeleton was the rig's own.
    {
        RigDefinition* source = RigFixture::Build(allocator);
        source->rootIndex = 5;
        RecordTransfers::Stored stored;
        RecordTransfers::BuildTree(*source, stored.tree);
        stored.bytes = BlobTest::Write(*source, &allocator);
        // Only the tree is altered: the bytes stay in the current layout, while the lower version
        // and the renamed fields make a by-name read miss what version 1 lacked.
        stored.tree.Root().Node().version = 1;
        stored.Rename("rootSkeleton", "unusedSkeleton");
        stored.Rename("rootPose", "unusedPose");
        stored.Rename("rootToRig", "unusedMap");
        RigDefinition* read = NewRig(allocator);
        ASSERT_FALSE(BlobTest::ReadByName(*read, stored.tree, stored.bytes, &allocator));
        ASSERT_EQ(read->rootSkeleton->NodeCount(), RigFixture::RigNodes);
        // Serialized forms are compared because the upgraded rig may hold its data at other
        // addresses than the source.
        EXPECT_EQ(BlobTest::Write(*read->rootSkeleton, &allocator), BlobTest::Write(*source->skeleton, &allocator));
        EXPECT_EQ(BlobTest::Write(*read->rootPose, &allocator), BlobTest::Write(*source->defaultPose, &allocator));
        ASSERT_EQ(read->rootToRig.Size(), RigFixture::RigNodes);
        // With the root skeleton equal to the rig's own, the map between them is the identity.
        for (uint32_t node = 0; node < RigFixture::RigNodes; ++node)
            EXPECT_EQ(read->rootToRig[node], int32_t(node));
        EXPECT_TRUE(ValidateRigDefinition(*read, "the upgraded rig"));
    }

    // Version 2: the rig-to-humanoid map was not stored; it is the inverse of the other.
    {
        RigDefinition* source = RigFixture::Build(allocator);
        // Humanoid nodes 0, 1 and 2 map to rig nodes 4, none and 0. Inverted, rig node 4 gets 0,
        // rig node 0 gets 2, and the other four get -1.
        source->humanToRig[0] = 4;
        source->humanToRig[1] = -1;
        source->humanToRig[2] = 0;
        RecordTransfers::Stored stored;
        RecordTransfers::BuildTree(*source, stored.tree);
        stored.bytes = BlobTest::Write(*source, &allocator);
        stored.tree.Root().Node().version = 2;
        stored.Rename("rigToHuman", "unusedMap");
        RigDefinition* read = NewRig(allocator);
        ASSERT_FALSE(BlobTest::ReadByName(*read, stored.tree, stored.bytes, &allocator));
        const std::vector<int32_t> expected = {2, -1, -1, -1, 0, -1};
        ASSERT_EQ(read->rigToHuman.Size(), expected.size());
        EXPECT_EQ(std::vector<int32_t>(read->rigToHuman.begin(), read->rigToHuman.end()), expected);
    }

    // Version 2 with a map entry that names no rig node: the entry is skipped.
    {
        RigDefinition* source = RigFixture::Build(allocator);
        // Rig node 40 lies far past the six nodes. The read must still succeed, and the entries on
        // either side of the bad one must still be mapped.
        source->humanToRig[1] = 40;
        RecordTransfers::Stored stored;
        RecordTransfers::BuildTree(*source, stored.tree);
        stored.bytes = BlobTest::Write(*source, &allocator);
        stored.tree.Root().Node().version = 2;
        RigDefinition* read = NewRig(allocator);
        ASSERT_FALSE(BlobTest::ReadByName(*read, stored.tree, stored.bytes, &allocator));
        EXPECT_EQ(read->rigToHuman[0], 0);
        EXPECT_EQ(read->rigToHuman[4], 2);
    }
}

TEST_F(RigDefinitionTest, ValidationRefusesEveryIndexOutsideItsCount)
{
    // Each case breaks one thing in a valid rig; field is the text the report must contain, so a
    // refusal for some other reason fails the test.
    struct Case {
        const char* name;
        std::function<void(RigDefinition&)> damage;
        const char* field;
    };
    // Most bad values sit just outside the range: the rig has six nodes and the humanoid three, so
    // 6 and 3 are the first invalid indices. At the lower end -2 is used, since -1 is a legal
    // empty entry.
    const Case cases[] = {
        {"a parent after its child", [](RigDefinition& rig) { rig.skeleton->nodes[2].parentIndex = 3; }, "parentIndex"},
        {"a node that is its own parent", [](RigDefinition& rig) { rig.skeleton->nodes[1].parentIndex = 1; },
         "parentIndex"},
        {"joint axes past the table", [](RigDefinition& rig) { rig.skeleton->nodes[1].axesIndex = 2; }, "axesIndex"},
        {"a body bone past the humanoid", [](RigDefinition& rig) { rig.human->boneIndex[3] = 3; }, "boneIndex"},
        {"a hand bone past the humanoid", [](RigDefinition& rig) { rig.human->secondHand->boneIndex[4] = -2; },
         "secondHand"},
        {"a collider past the list", [](RigDefinition& rig) { rig.human->colliderIndex[5] = 2; }, "colliderIndex"},
        {"a humanoid map entry past the rig", [](RigDefinition& rig) { rig.humanToRig[2] = 6; }, "humanToRig"},
        {"a rig map entry past the humanoid", [](RigDefinition& rig) { rig.rigToHuman[5] = 3; }, "rigToHuman"},
        {"a short rig map", [](RigDefinition& rig) { rig.rigToHuman.count = 5; }, "rigToHuman"},
        {"a root past the rig", [](RigDefinition& rig) { rig.rootIndex = 6; }, "rootIndex"},
        {"a root map entry past the rig", [](RigDefinition& rig) { rig.rootToRig[1] = 9; }, "rootToRig"},
        {"a pose of another size", [](RigDefinition& rig) { rig.alternatePose->transforms.count = 4; },
         "alternatePose"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BumpAllocator allocator(64 * 1024);
        // A fresh rig per case keeps one case's damage out of the next, and validating it before
        // the damage proves that the refusal comes from the damage alone.
        RigDefinition* rig = RigFixture::Build(allocator);
        ASSERT_TRUE(ValidateRigDefinition(*rig, "the fixture"));
        test.damage(*rig);
        ReportCapture capture;
        EXPECT_FALSE(ValidateRigDefinition(*rig, "the damaged rig"));
        // One fault gives exactly one report, which also has to carry the caller's label so the
        // failing rig can be identified.
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_NE(capture.Reports()[0].text.find(test.field), std::string::npos) << capture.Reports()[0].text;
        EXPECT_NE(capture.Reports()[0].text.find("the damaged rig"), std::string::npos);
    }
}

TEST_F(RigDefinitionTest, NodeIdsStoredWithAnotherCountFailTheRead)
{
    BumpAllocator allocator(64 * 1024);
    const int32_t parents[3] = {-1, 0, 0};
    const uint32_t ids[3] = {1, 2, 3};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 3, 0);
    std::vector<uint8_t> bytes = BlobTest::Write(*skeleton, &allocator);
    // Nodes: count and 3 x 8 bytes; then the ids' count.
    ASSERT_EQ(WordAt(bytes, 4 + 24), 3u);
    // Offset 28 is the 4-byte node count plus 24 bytes of nodes. Two ids are now declared for
    // three nodes, although all three id words are still in the bytes.
    PutWord(bytes, 4 + 24, 2);
    auto* read = new (allocator.Allocate(sizeof(Skeleton), 4)) Skeleton();
    ReportCapture capture;
    EXPECT_TRUE(BlobTest::Read(*read, bytes, false, &allocator));
    EXPECT_EQ(capture.Count(), 1u);
    // The mismatched ids are left null, not kept as a table shorter than the nodes it would be
    // indexed by.
    EXPECT_TRUE(read->nodeIds.IsNull());
}

}  // namespace
