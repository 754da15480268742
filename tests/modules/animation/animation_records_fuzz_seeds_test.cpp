// The seeds of the animation records fuzz target: each record's fixture in both byte orders
// and as data for the read by name, a huge count, a cut key block and a fixed-array count
// above its capacity. The test reads every seed back through the target's own selector; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/animation_records_corpus) it also writes them
// there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "fuzz/animation_records_fuzz_records.h"
#include "modules/animation/binding/blob_arena.h"
#include "tests/serialize/blob/blob_test_records.h"

// The entry point of the fuzz target, declared by hand with the signature libFuzzer uses. The test
// calls it directly and so has to be linked with the target's code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace AnimationRecordsFuzz;

class AnimationRecordsFuzzSeedsTest : public RecordTransferTest {};

// Selector values: reader + 10 x context (0 native, 1 swapped, 2 by name), + 30 for
// big-endian data by name.
enum Reader : uint8_t {
    // The ten values run from 0 to 9, which is why the contexts can be 10 apart. Moving an entry
    // or adding one changes the meaning of seeds already written. As an example, Pose is 5, and
    // big-endian data by name makes it 5 + 20 + 30 = 55.
    QuaternionRecords, VectorRecords, FloatRecords, ObjectRefRecords, PackedRecords, Pose, HandTable, BindingRecords,
    Blob, Packed,
};

struct Stored {
    std::vector<uint8_t> native;
    std::vector<uint8_t> swapped;
};

// Gives both byte orders of one record. Its field tree is built first, since the swap needs the
// position and width of each field. The allocator is null for the records without blob data; only
// the blob tree passes one.
template <class R>
Stored StoreOf(R& record, BlobAllocator* allocator)
{
    Stored stored;
    FieldTree tree(LabelTempThread);
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    // The field tree pass describes the record inside a field that is already open, so the root is
    // begun and ended around it.
    builder.BeginField(CommonString::Root, R::TypeName, &record, 0);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, record, builder);
    builder.EndField();
    stored.native = BlobTest::Write(record, allocator);
    stored.swapped = StoredFormWalk::Swapped(tree, stored.native);
    return stored;
}

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Turns two byte blocks into four seeds that differ in the selector. The selector is the first
// byte of a seed and the data starts at offset 1, hence the extra byte in the size and the + 1 in
// the copy.
void AddForms(std::vector<Seed>& seeds, const std::string& name, uint8_t reader, const Stored& stored)
{
    auto seed = [&](const std::string& suffix, uint8_t selector, const std::vector<uint8_t>& bytes) {
        Seed made{name + suffix, std::vector<uint8_t>(1 + bytes.size())};
        made.bytes[0] = selector;
        std::copy(bytes.begin(), bytes.end(), made.bytes.begin() + 1);
        seeds.push_back(made);
    };
    seed("_native", reader, stored.native);
    seed("_swapped", uint8_t(reader + 10), stored.swapped);
    seed("_by_name", uint8_t(reader + 20), stored.native);
    // 50 is 20 for the read by name plus 30 for big-endian data.
    seed("_by_name_big", uint8_t(reader + 50), stored.swapped);
}

std::vector<Seed> MakeSeeds()
{
    std::vector<Seed> seeds;

    RecordArray<QuaternionCurveRecord> quaternions;
    // The second record keeps its defaults, so the seeds also hold a record without keys set here.
    quaternions.records.resize(2);
    quaternions.records[0].path = "Hips";
    KeyframeQuaternion keys[2];
    keys[0].value = Quaternionf(0, 0, 0, 1);
    keys[1].time = 1.0f;
    // A unit quaternion: 0.36 + 0.64 = 1.
    keys[1].value = Quaternionf(0, 0.6f, 0, 0.8f);
    quaternions.records[0].curve.Assign(keys, keys + 2);
    const Stored quaternionForms = StoreOf(quaternions, nullptr);
    AddForms(seeds, "quaternion_records", QuaternionRecords, quaternionForms);

    RecordArray<Vector3CurveRecord> vectors;
    vectors.records.resize(1);
    vectors.records[0].path = "Spine";
    const KeyframeVector3 vectorKeys[] = {KeyframeVector3{0.5f, Vector3f(1, 2, 3), Vector3f(), Vector3f()}};
    vectors.records[0].curve.Assign(vectorKeys, vectorKeys + 1);
    AddForms(seeds, "vector_records", VectorRecords, StoreOf(vectors, nullptr));

    RecordArray<FloatCurveRecord> floats;
    floats.records.resize(1);
    floats.records[0].attribute = "m_Enabled";
    floats.records[0].classId = 23;
    floats.records[0].curve.AddKey(Keyframe(0, 1));
    AddForms(seeds, "float_records", FloatRecords, StoreOf(floats, nullptr));

    RecordArray<ObjectRefCurveRecord> references;
    references.records.resize(1);
    references.records[0].classId = 212;
    references.records[0].curve.PushBack(ObjectRefKey{0.25f, ObjectRef{0}});
    AddForms(seeds, "object_ref_records", ObjectRefRecords, StoreOf(references, nullptr));

    RecordArray<PackedRotationCurveRecord> packedRecords;
    packedRecords.records.resize(1);
    const uint32_t times[] = {0, 3, 7};
    PackUInt32(packedRecords.records[0].times, times, 3);
    AddForms(seeds, "packed_records", PackedRecords, StoreOf(packedRecords, nullptr));

    HumanoidPose pose;
    // Init comes before the change below, so the pose differs from its initial state in one body
    // value.
    HumanoidPose::Init(pose);
    pose.bodyValues[3] = 0.5f;
    const Stored poseForms = StoreOf(pose, nullptr);
    AddForms(seeds, "humanoid_pose", Pose, poseForms);

    HandAndTable handTable;
    handTable.table.indices[20] = 3;
    AddForms(seeds, "hand_and_table", HandTable, StoreOf(handTable, nullptr));

    Bindings bindings;
    bindings.records.PushBack(CurveBindingRecord{1, 2, ObjectRef{0}, 74, 1, 0});
    AddForms(seeds, "bindings", BindingRecords, StoreOf(bindings, nullptr));

    // The tree and its arrays live in this arena, so it has to outlast the StoreOf call, which
    // also passes it on to the writer.
    BlobArena arena;
    BlobTree* tree = new (arena.Allocate(sizeof(BlobTree), 4)) BlobTree();
    // Only the second pair is given values. The three arrays differ in element type, and the five
    // flags do not fill whole 4-byte words.
    static_cast<ClipValuePair*>(OffsetPtrArray::AllocatePairs(RefOf(tree->pairs, &arena), 2))[1] = {1, 2};
    OffsetPtrArray::Allocate16(RefOf(tree->points, &arena), 2);
    OffsetPtrArray::AllocateBytes(RefOf(tree->flags, &arena), 5);
    AddForms(seeds, "blob_tree", Blob, StoreOf(*tree, &arena));

    PackedVectors packed;
    const float values[] = {0.0f, 0.5f, 1.0f};
    PackFloats(packed.floats, values, 1, 4, 3, 10, false);
    const uint16_t indices[] = {0, 1, 2};
    PackUInt16(packed.ints, indices, 3);
    AddForms(seeds, "packed_vectors", Packed, StoreOf(packed, nullptr));

    // A huge key count, a cut key block, a fixed-array count above its capacity.
    Seed huge{"huge_count", {QuaternionRecords}};
    // This seed and the next two are patched in host byte order, so their selectors stay in the
    // native context, below 10.
    huge.bytes.insert(huge.bytes.end(), quaternionForms.native.begin(), quaternionForms.native.end());
    // The largest value of a signed 32-bit integer, with only a few bytes of data behind it. It
    // replaces the second 4-byte word after the selector.
    const uint32_t count = 0x7FFFFFFFu;
    std::memcpy(huge.bytes.data() + 1 + 4, &count, 4);
    seeds.push_back(huge);
    Seed cut{"cut_key_block", {QuaternionRecords}};
    // Keeps the first 40 data bytes. The record count in front goes from 2 to 1, so the data
    // claims a single record and then ends partway through it.
    cut.bytes.insert(cut.bytes.end(), quaternionForms.native.begin(), quaternionForms.native.begin() + 40);
    const uint32_t oneRecord = 1;
    std::memcpy(cut.bytes.data() + 1, &oneRecord, 4);
    seeds.push_back(cut);
    Seed above{"fixed_count_above_capacity", {Pose}};
    above.bytes.insert(above.bytes.end(), poseForms.native.begin(), poseForms.native.end());
    const uint32_t goals = 9;
    // The count lies 68 bytes into the stored pose, at offset 69 with the selector. A change to
    // the fields stored before it moves it, and this sum has to follow.
    std::memcpy(above.bytes.data() + 1 + 40 + 12 + 16, &goals, 4);
    seeds.push_back(above);
    return seeds;
}

TEST_F(AnimationRecordsFuzzSeedsTest, EverySeedReplays)
{
    const std::vector<Seed> seeds = MakeSeeds();
    // Ten records in four forms and the three damaged seeds make 43. A new record or seed has to
    // be added to this sum.
    EXPECT_EQ(seeds.size(), 10u * 4 + 3);
    // The target returns 0 for input it has taken, including the damaged seeds, which must be
    // handled without a crash.
    for (const Seed& seed : seeds)
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.bytes.data(), seed.bytes.size()), 0) << seed.name;
    if (const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS")) {
        for (const Seed& seed : seeds) {
            // An existing file of the same name is replaced, so running the test again refreshes
            // the folder. The seed already starts with its selector and is written as it is.
            std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary | std::ios::trunc);
            ASSERT_TRUE(file) << seed.name;
            file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
    }
}

}  // namespace
