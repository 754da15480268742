/*
 * Checks how the parts of a clip definition go through the record transfers. Most tests fill a
 * value, write it to bytes, sometimes edit the bytes or the field tree, and read the result back
 * natively, swapped or by name. Records are compared by writing them again, so values that are not
 * in the stream get checks of their own. The byte offsets for the edits follow from the stream
 * layout and must change with it.
 */
#include "modules/animation/clips/clip_definition_elements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "serialize/remap_transfer.h"
#include "fuzz/animation_records_fuzz_records.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

class ClipDefinitionElementsTest : public RecordTransferTest {};

// Copies the four bytes out, since a word in a byte vector need not be aligned for a direct load.
// The value is in the machine's own byte order, and the caller keeps offset + 4 within the vector.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word) { std::memcpy(bytes.data() + offset, &word, 4); }

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& entry : lines)
        if (entry == line)
            return true;
    return false;
}

// The binding records as a clip keeps them, and the sampled parts behind one offset pointer,
// as the fuzz target reads them.
using AnimationRecordsFuzz::Bindings;
using Parts = AnimationRecordsFuzz::BlobParts;

// A small definition of the test's own: the parts and the value arrays.
struct Definition {
    OffsetPtr<Parts> parts;
    BlobArray<ClipValuePair> pairs;
    BlobArray<ValueDescriptor> descriptors;

    static constexpr const char* TypeName = "Definition";
    static constexpr uint32_t MinimumStreamSize = 40;

    // This one list drives the write, the reads and the field tree. Its order is the order in the
    // stream, and its strings are the names that a read by name looks up.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Record(visitor, "parts", parts);
        BlobFields::Array(visitor, "pairs", pairs, "the value pairs");
        BlobFields::Array(visitor, "descriptors", descriptors, "the value descriptors");
    }
};

// Init comes first because the assignments below fill only some fields, such as one of the two
// hands. Array values vary with their index, so an element read from the wrong slot shows up.
HumanoidPose PoseFixture()
{
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    pose.root.position = {1, 2, 3, 0};
    pose.root.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    pose.lookAtWeights = {5, 6, 7, 8};
    for (int goal = 0; goal < 4; ++goal) {
        pose.goals[goal].positionWeight = 0.25f * float(goal);
        pose.goals[goal].hintPosition = {float(goal), 0, 1, 0};
    }
    for (int i = 0; i < 20; ++i)
        pose.hands[1].fingerValues[i] = float(i) * 0.5f;
    pose.hands[1].extraD = 9.0f;
    for (int i = 0; i < 52; ++i)
        pose.bodyValues[i] = float(i) - 26.0f;
    for (int k = 0; k < 7; ++k)
        pose.boneOffsets[k] = {float(k), -float(k), 0.5f, 0};
    return pose;
}

TEST_F(ClipDefinitionElementsTest, StreamSizes)
{
    struct Case {
        const char* what;
        size_t size;
        size_t expected;
    };
    Bindings bindings;
    for (int i = 0; i < 3; ++i)
        bindings.records.PushBack(CurveBindingRecord{uint32_t(i), 2, ObjectRef{4}, 74, 1, 0});
    // A hand is 40 bytes ahead of its finger count, 4 for the count, 20 * 4 for the fingers and 16
    // behind them: 140. The index table is 4 + 155 * 4 = 624. A binding is 4 + 4 + 12 + 2 + 1 + 1
    // = 24, the 12 being the script reference.
    const Case cases[] = {
        {"TrsTransform", RecordTransfers::Write(TrsTransform{}).size(), 40},
        {"HumanoidGoal", RecordTransfers::Write(HumanoidGoal{}).size(), 64},
        {"HandPose", RecordTransfers::Write(HandPose{}).size(), 140},
        {"HumanoidPose", RecordTransfers::Write(PoseFixture()).size(), 908},
        {"HumanCurveIndexTable", RecordTransfers::Write(HumanCurveIndexTable{}).size(), 624},
        {"three bindings", RecordTransfers::Write(bindings).size(), 4 + 3 * 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.expected) << c.what;
    // In memory the three vectors take 16 bytes each, while the stream drops the fourth lane of
    // position and scale: 12 + 16 + 12 = 40.
    EXPECT_EQ(sizeof(TrsTransform), 48u);
}

TEST_F(ClipDefinitionElementsTest, PosesReadBackInEveryContext)
{
    HumanoidPose source = PoseFixture();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, source);
    const std::vector<uint8_t> bigEndian = stored.BigEndian();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        HumanoidPose read;
        HumanoidPose::Init(read);
        // The fourth lanes are not in the stream: the reader's own stay.
        read.root.position.w = 42.0f;
        read.root.scale.w = -3.0f;
        EXPECT_FALSE(RecordTransfers::Read(read, swapped ? bigEndian : stored.bytes, swapped).failed);
        // Writing the read pose again compares all stored fields at once, with no comparison
        // operator on the pose.
        EXPECT_EQ(RecordTransfers::Write(read), stored.bytes);
        EXPECT_EQ(read.root.position.w, 42.0f);
        EXPECT_EQ(read.root.scale.w, -3.0f);
        HumanoidPose byName;
        HumanoidPose::Init(byName);
        EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, swapped ? bigEndian : stored.bytes, swapped));
        EXPECT_EQ(RecordTransfers::Write(byName), stored.bytes);
    }

    // Shared names: dof of a hand and of the body, vectors as maths value nodes.
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(stored.tree);
    auto has = [&](const std::string& line) { return HasLine(lines, line); };
    EXPECT_TRUE(has("root.dof staticvector -1"));
    EXPECT_TRUE(has("root.firstHandPose.dof staticvector -1"));
    // The first root is the tree's top node and the second is the pose's own field of that name.
    // The position is a float3 of 12 bytes because its fourth lane is left out.
    EXPECT_TRUE(has("root.root.position float3 12 meta 0x200000"));
    EXPECT_TRUE(has("root.root.rotation float4 16 meta 0x200000"));
    EXPECT_TRUE(has("root.root.rotation.w float 4 meta 0x200000"));
}

TEST_F(ClipDefinitionElementsTest, FixedArrayCountsAreClamped)
{
    // A hand stored with 12 DoF: the first 12 filled, the last 8 as they were.
    HandPose twelve;
    for (int i = 0; i < 20; ++i)
        twelve.fingerValues[i] = float(i + 1);
    std::vector<uint8_t> bytes = RecordTransfers::Write(twelve);
    // The finger count sits at byte 40 and the values start at 44. Count and bytes change
    // together: the 32 bytes from 92 up to 124 go, so the fields behind the fingers still follow
    // directly.
    PutWord(bytes, 40, 12);
    bytes.erase(bytes.begin() + 44 + 12 * 4, bytes.begin() + 44 + 20 * 4);
    HandPose read;
    // The stored values run from 1 to 20, so an element that still holds -1 was not written.
    for (float& dof : read.fingerValues)
        dof = -1.0f;
    twelve.extraB = 0.0f;
    EXPECT_FALSE(RecordTransfers::Read(read, bytes, false).failed);
    EXPECT_EQ(read.fingerValues[11], 12.0f);
    EXPECT_EQ(read.fingerValues[12], -1.0f);
    EXPECT_EQ(read.fingerValues[19], -1.0f);

    // 60 stored body DoF: 52 kept, the other 8 consumed, the translation DoF read in step.
    HumanoidPose pose = PoseFixture();
    std::vector<uint8_t> poseBytes = RecordTransfers::Write(pose);
    // The sum is 608, behind the four goals of 64 bytes and the two hands of 140. The assertion
    // below stops the test if the layout has moved, before a wrong word is overwritten.
    const size_t bodyCount = 40 + 12 + 16 + 4 + 4 * 64 + 2 * 140;
    ASSERT_EQ(WordAt(poseBytes, bodyCount), 52u);
    PutWord(poseBytes, bodyCount, 60);
    // The eight extra floats go in at 608 + 4 + 208 = 820, right behind the 52 real ones. A reader
    // that stopped after 52 would take them for the bone offsets, and the check on boneOffsets[6]
    // would fail.
    const std::vector<uint8_t> extra(8 * 4, 0x7F);
    poseBytes.insert(poseBytes.begin() + long(bodyCount + 4 + 52 * 4), extra.begin(), extra.end());
    HumanoidPose longer;
    HumanoidPose::Init(longer);
    EXPECT_FALSE(RecordTransfers::Read(longer, poseBytes, false).failed);
    EXPECT_EQ(longer.bodyValues[51], 25.0f);
    EXPECT_EQ(longer.boneOffsets[6].y, -6.0f);

    // A count beyond the data fails the read and leaves the values.
    std::vector<uint8_t> huge = RecordTransfers::Write(HumanCurveIndexTable{});
    // 0x20000000 entries of 4 bytes would be 2 GiB, against the 624 bytes at hand.
    PutWord(huge, 0, 0x20000000u);
    HumanCurveIndexTable table;
    table.indices[0] = 5;
    EXPECT_TRUE(RecordTransfers::Read(table, huge, false).failed);
    EXPECT_EQ(table.indices[0], 5);
}

TEST_F(ClipDefinitionElementsTest, NewElementsTakeTheirDefaults)
{
    EXPECT_EQ(HumanCurveIndexTable{}.indices[154], -1);
    BlobArena arena;
    Definition* definition = new (arena.Allocate(sizeof(Definition), 4)) Definition();
    // The scratch arena ends with the lambda and only the byte vector leaves it, so the reads
    // below depend on the bytes alone.
    std::vector<uint8_t> bytes = [] {
        BlobArena scratch;
        Definition* filled = new (scratch.Allocate(sizeof(Definition), 4)) Definition();
        ClipValuePair* pairs =
            static_cast<ClipValuePair*>(OffsetPtrArray::AllocatePairs(RefOf(filled->pairs, &scratch), 2));
        pairs[1] = {0.5f, 1.5f};
        ValueDescriptor* descriptors = static_cast<ValueDescriptor*>(
            OffsetPtrArray::AllocateZeroed(RefOf(filled->descriptors, &scratch), 1, sizeof(ValueDescriptor), 4));
        descriptors[0] = {3, 4, 5};
        return BlobTest::Write(*filled, &scratch);
    }();
    // The stored parts' words, samples and constants are empty; the definition's own parts
    // pointer is null until the read creates zero-filled parts.
    ASSERT_TRUE(definition->parts.IsNull());
    ASSERT_FALSE(BlobTest::Read(*definition, bytes, false, &arena));
    ASSERT_FALSE(definition->parts.IsNull());
    EXPECT_EQ(definition->parts->dense.frameCount, 0);
    EXPECT_TRUE(definition->parts->constant.data.data.IsNull());
    ASSERT_EQ(definition->pairs.count, 2u);
    EXPECT_EQ(definition->pairs[1].secondValue, 1.5f);
    EXPECT_EQ(definition->descriptors[0].valueType, 4u);

    // By name, against a tree whose descriptors have no valueType: new elements keep 10.
    RecordTransfers::Stored stored;
    RecordTransfers::BuildTree(*definition, stored.tree);
    stored.bytes = bytes;
    // The word 4 is still in the bytes, but no field in the tree is called valueType any more, so
    // the reader finds nothing to put into the new element.
    stored.Rename("descriptors.array.data.valueType", "olderType");
    Definition* byName = new (arena.Allocate(sizeof(Definition), 4)) Definition();
    EXPECT_FALSE(BlobTest::ReadByName(*byName, stored.tree, stored.bytes, &arena));
    ASSERT_EQ(byName->descriptors.count, 1u);
    EXPECT_EQ(byName->descriptors[0].id, 3u);
    EXPECT_EQ(byName->descriptors[0].valueType, ValueDescriptor::DefaultValueType);
    EXPECT_EQ(byName->pairs[0].firstValue, 0.0f);
    EXPECT_EQ(byName->pairs[1].firstValue, 0.5f);

    // firstValue is named as the packed vectors' start.
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(stored.tree);
    EXPECT_TRUE(HasLine(lines, "root.pairs.array.data.start float 4"));
}

TEST_F(ClipDefinitionElementsTest, BindingRecordsShareTheCurveRecordNamesAndRemapTheirScripts)
{
    Bindings bindings;
    bindings.records.PushBack(CurveBindingRecord{1, 2, ObjectRef{10}, 74, 1, 0});
    bindings.records.PushBack(CurveBindingRecord{3, 4, ObjectRef{20}, 114, 2, 1});
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, bindings);
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(stored.tree);
    auto has = [&](const std::string& line) { return HasLine(lines, line); };
    EXPECT_TRUE(has("root.bindings.array.data.path uint32 4"));
    EXPECT_TRUE(has("root.bindings.array.data.attribute uint32 4"));
    EXPECT_TRUE(has("root.bindings.array.data.classId uint16 2"));

    for (const bool swapped : {false, true}) {
        Bindings read;
        EXPECT_FALSE(RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped).failed);
        ASSERT_EQ(read.records.Size(), 2u);
        EXPECT_EQ(read.records[1].classId, 114);
        EXPECT_EQ(read.records[1].isObjectRefCurve, 1);
        // The stream holds just the count and the 24-byte records, so the label belongs to the
        // array itself and has to survive the read.
        EXPECT_EQ(read.records.Label(), Label51);
    }

    // Doubling makes each result depend on the id that was passed in: 10 becomes 20 and 20 becomes
    // 40.
    struct Shift : RemapFunctor {
        int32_t Remap(int32_t instanceId, uint32_t) override { return instanceId * 2; }
    } shift;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&shift);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Remap>{}, bindings, remap);
    EXPECT_EQ(bindings.records[0].script.instanceId, 20);
    EXPECT_EQ(bindings.records[1].script.instanceId, 40);
}

}  // namespace
