/*
 * Checks that curve records keep their stream layout, field names and contents through writes,
 * reads, remaps and copies. Fixture functions build one filled record per family, and a shared
 * template takes each of them through the native, swapped and by-name reads. The layout tests
 * compare sizes and words at fixed offsets, and others damage a count or rename a field to see
 * what the reader keeps. The last tests look at remapping order, deep copies, array labels and
 * constructed defaults.
 */
#include "modules/animation/clips/curve_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modules/animation/clips/curve_record_array.h"
#include "serialize/remap_transfer.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

class CurveRecordsTest : public RecordTransferTest {};

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// A key takes 13 words in the stream, the time and three quaternions, so 52 bytes. The twelve
// components count up from seed and each one tells its place: with seed 20 the out slope is 28 to
// 31.
KeyframeQuaternion QuaternionKey(float time, float seed)
{
    KeyframeQuaternion key;
    key.time = time;
    key.value = Quaternionf(seed, seed + 1, seed + 2, seed + 3);
    key.inSlope = Quaternionf(seed + 4, seed + 5, seed + 6, seed + 7);
    key.outSlope = Quaternionf(seed + 8, seed + 9, seed + 10, seed + 11);
    return key;
}

// ---- Fixtures: one record of each family with keys, texts, a class id and a script --------

QuaternionCurveRecord QuaternionFixture()
{
    QuaternionCurveRecord record;
    record.path = "Hips/Spine";
    const KeyframeQuaternion keys[] = {QuaternionKey(0.0f, 1.0f), QuaternionKey(0.5f, 20.0f)};
    record.curve.Assign(keys, keys + 2);
    record.curve.preWrapMode = 8;
    return record;
}

Vector3CurveRecord VectorFixture()
{
    Vector3CurveRecord record;
    record.path = "Root";
    const KeyframeVector3 keys[] = {KeyframeVector3{0.0f, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)},
                                    KeyframeVector3{1.0f, Vector3f(-1, -2, -3), Vector3f(), Vector3f(0.5f, 0, 0)}};
    record.curve.Assign(keys, keys + 2);
    record.curve.auxMode = 6;
    return record;
}

FloatCurveRecord FloatFixture()
{
    FloatCurveRecord record;
    record.path = "Arm/Hand";
    record.attribute = "material._Color.r";
    record.classId = 23;
    record.script.instanceId = 1234;
    record.curve.AddKey(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    record.curve.AddKey(Keyframe(2.0f, 3.0f, 1.0f, 1.5f));
    return record;
}

ObjectRefCurveRecord ObjectRefFixture()
{
    ObjectRefCurveRecord record;
    record.path = "Sprite";
    record.attribute = "m_Sprite";
    record.classId = 212;
    record.script.instanceId = 88;
    for (const int32_t id : {10, 20, 30})
        record.curve.PushBack(ObjectRefKey{float(id) / 10.0f, ObjectRef{id}});
    return record;
}

PackedRotationCurveRecord PackedFixture()
{
    PackedRotationCurveRecord record;
    record.path = "Leg";
    const uint32_t times[] = {0, 5, 9};
    PackUInt32(record.times, times, 3);
    record.values.itemCount = 3;
    // The six bytes are set directly, 0x11, 0x22 and so on up to 0x66, instead of being packed
    // from rotations. A reversed or shifted byte is then seen at once.
    record.values.bitData.ResizeZeroFilled(6, Label68);
    for (uint32_t i = 0; i < 6; ++i)
        record.values.bitData[i] = uint8_t(0x11 * (i + 1));
    const float slopes[] = {-1.0f, 0.25f, 2.0f};
    PackFloats(record.slopes, slopes, 1, 4, 3, 10, false);
    record.preWrapMode = 2;
    record.postWrapMode = 4;
    return record;
}

// ---- Every context ---------------------------------------------------------------------------

template <class Record>
void ExpectEveryContextKeepsTheRecord(const Record& source)
{
    RecordTransfers::Stored stored;
    Record copy = source;
    RecordTransfers::Store(stored, copy);

    // Write, native read, second write: the same bytes.
    Record native{};
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(native, stored.bytes, false);
    EXPECT_FALSE(outcome.failed);
    // The read must end exactly at the last byte. A field left unread at the end could otherwise
    // pass unnoticed when its default equals the stored value.
    EXPECT_EQ(outcome.end, stored.bytes.size());
    EXPECT_EQ(RecordTransfers::Write(native), stored.bytes);

    // The other byte order, read swapped: the native read again.
    const std::vector<uint8_t> bigEndian = stored.BigEndian();
    // If the two were equal, the swapped read would prove nothing.
    EXPECT_NE(bigEndian, stored.bytes);
    Record swapped{};
    EXPECT_FALSE(RecordTransfers::Read(swapped, bigEndian, true).failed);
    EXPECT_EQ(RecordTransfers::Write(swapped), stored.bytes);

    // By name against the record's own tree, in both byte orders.
    for (const bool big : {false, true}) {
        // A new record for each byte order, so values left by the first pass cannot stand in for
        // ones the second failed to find.
        Record byName{};
        EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, big ? bigEndian : stored.bytes, big));
        EXPECT_EQ(RecordTransfers::Write(byName), stored.bytes) << (big ? "big-endian" : "native");
    }
}

TEST_F(CurveRecordsTest, EveryFamilyReadsBackInEveryContext)
{
    {
        SCOPED_TRACE("quaternion");
        ExpectEveryContextKeepsTheRecord(QuaternionFixture());
    }
    {
        SCOPED_TRACE("vector");
        ExpectEveryContextKeepsTheRecord(VectorFixture());
    }
    {
        SCOPED_TRACE("float");
        ExpectEveryContextKeepsTheRecord(FloatFixture());
    }
    {
        SCOPED_TRACE("object reference");
        ExpectEveryContextKeepsTheRecord(ObjectRefFixture());
    }
    {
        SCOPED_TRACE("packed rotation");
        ExpectEveryContextKeepsTheRecord(PackedFixture());
    }
}

TEST_F(CurveRecordsTest, SwappedKeysAreReadWordByWordAndPackedBytesAsStored)
{
    QuaternionCurveRecord source = QuaternionFixture();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, source);
    // Byte 0 starts the key count. The loop below covers the 13 words from byte 4 up to byte 56,
    // which are the whole first key with both its slopes.
    const std::vector<uint8_t> bigEndian = stored.BigEndian();
    // The first key's time and value words, each reversed on its own.
    for (size_t offset = 4; offset < 4 + 52; offset += 4)
        EXPECT_EQ(WordAt(bigEndian, offset), __builtin_bswap32(WordAt(stored.bytes, offset))) << offset;
    QuaternionCurveRecord read;
    RecordTransfers::Read(read, bigEndian, true);
    ASSERT_EQ(read.curve.keys.Size(), 2u);
    EXPECT_EQ(read.curve.keys[1].outSlope, Quaternionf(28, 29, 30, 31));
    EXPECT_EQ(read.path, "Hips/Spine");

    PackedRotationCurveRecord packed = PackedFixture();
    RecordTransfers::Stored packedStored;
    RecordTransfers::Store(packedStored, packed);
    PackedRotationCurveRecord packedRead;
    RecordTransfers::Read(packedRead, packedStored.BigEndian(), true);
    // Single bytes have no order to swap, so bitData comes back with 0x11 first and 0x66 last even
    // from the big-endian stream.
    ASSERT_EQ(packedRead.values.bitData.Size(), 6u);
    EXPECT_EQ(packedRead.values.bitData[0], 0x11);
    EXPECT_EQ(packedRead.values.bitData[5], 0x66);
    EXPECT_EQ(packedRead.slopes.bitSize, packed.slopes.bitSize);
}

// ---- Stream layouts --------------------------------------------------------------------------

TEST_F(CurveRecordsTest, StreamLayoutsHoldByteForByte)
{
    FloatCurveRecord constructed;
    // Set to zero so that its word passes the loop over the remaining words below.
    constructed.classId = 0;
    const std::vector<uint8_t> floatBytes = RecordTransfers::Write(constructed);
    // The key count, three mode words, two empty text lengths, the class id and the 12-byte script
    // reference: 4 + 12 + 8 + 4 + 12 = 40.
    ASSERT_EQ(floatBytes.size(), 40u);
    EXPECT_EQ(WordAt(floatBytes, 0), 0u);  // key count
    EXPECT_EQ(WordAt(floatBytes, 4), 2u);
    EXPECT_EQ(WordAt(floatBytes, 8), 2u);
    EXPECT_EQ(WordAt(floatBytes, 12), 4u);
    for (size_t offset = 16; offset < 40; offset += 4)
        EXPECT_EQ(WordAt(floatBytes, offset), 0u) << offset;

    const std::vector<uint8_t> packedBytes = RecordTransfers::Write(PackedRotationCurveRecord{});
    ASSERT_EQ(packedBytes.size(), 52u);
    EXPECT_EQ(WordAt(packedBytes, 44), 0u);
    EXPECT_EQ(WordAt(packedBytes, 48), 0u);

    struct PathCase {
        const char* path;
        size_t size;
    };
    // The terms are the key count, two keys, three modes, the path length and the characters
    // padded to a multiple of four. Chest needs 5 + 3 bytes and ChestTop 8 + 0, so both records
    // come to 132 bytes.
    for (const PathCase& c : {PathCase{"Chest", 4 + 2 * 52 + 12 + 4 + 5 + 3}, PathCase{"ChestTop", 4 + 2 * 52 + 12 + 4 + 8}}) {
        SCOPED_TRACE(c.path);
        QuaternionCurveRecord record = QuaternionFixture();
        record.path = c.path;
        const std::vector<uint8_t> bytes = RecordTransfers::Write(record);
        ASSERT_EQ(bytes.size(), c.size);
        // The path length lies at 4 + 104 + 12 = 120 and does not count the padding; the text
        // starts at 124. For ChestTop the loop below starts at 132, the end, and has nothing to
        // check.
        EXPECT_EQ(WordAt(bytes, 120), std::strlen(c.path));
        for (size_t pad = 124 + std::strlen(c.path); pad < bytes.size(); ++pad)
            EXPECT_EQ(bytes[pad], 0) << pad;
    }

    // An object-reference key: the time's four bytes, then the 12-byte reference.
    ObjectRefCurveRecord references;
    references.classId = 1;
    references.curve.PushBack(ObjectRefKey{0.5f, ObjectRef{42}});
    const std::vector<uint8_t> referenceBytes = RecordTransfers::Write(references);
    ASSERT_EQ(referenceBytes.size(), 4u + 16 + 4 + 4 + 4 + 12);
    float time;
    std::memcpy(&time, referenceBytes.data() + 4, 4);
    EXPECT_EQ(time, 0.5f);
    // Byte 0 starts the count and byte 4 the time, so the reference begins at 8 with its instance
    // id.
    EXPECT_EQ(WordAt(referenceBytes, 8), 42u);
}

TEST_F(CurveRecordsTest, AnEmptyCurveIsItsCountAndItsModes)
{
    Vector3CurveRecord record;
    record.curve.preWrapMode = 1;
    record.curve.postWrapMode = 8;
    record.curve.auxMode = 5;
    const std::vector<uint8_t> bytes = RecordTransfers::Write(record);
    // The count, three modes and the length word of the empty path: 4 + 12 + 4 = 20.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(WordAt(bytes, 0), 0u);
    EXPECT_EQ(WordAt(bytes, 4), 1u);
    EXPECT_EQ(WordAt(bytes, 8), 8u);
    EXPECT_EQ(WordAt(bytes, 12), 5u);

    Vector3CurveRecord read = VectorFixture();
    // Evaluating between the keys at 0 and 1 gives the curve a chance to cache that segment. The
    // read then removes the keys, and a cache that still claimed 0.5 would answer from keys that
    // are gone.
    read.curve.EvaluateClamp(0.5f);
    RecordTransfers::Read(read, bytes, false);
    EXPECT_EQ(read.curve.keys.Size(), 0u);
    EXPECT_EQ(read.curve.postWrapMode, 8);
    EXPECT_EQ(read.curve.auxMode, 5);
    EXPECT_FALSE(read.curve.clampCache.Contains(0.5f));
    EXPECT_FALSE(read.curve.evalCache.Contains(0.5f));
}

TEST_F(CurveRecordsTest, ACountBeyondTheDataFailsAndKeepsTheKeys)
{
    struct Case {
        const char* what;
        size_t countOffset;
    };
    // The quaternion key count and the object-reference key count.
    QuaternionCurveRecord quaternion = QuaternionFixture();
    std::vector<uint8_t> bytes = RecordTransfers::Write(quaternion);
    // For quaternion keys of 52 bytes this count means 13 GiB. For object-reference keys of 16
    // bytes it is exactly 2^32 bytes, which is zero in 32 bits, so a size check on a 32-bit
    // product would let it pass.
    const uint32_t huge = 0x10000000u;
    std::memcpy(bytes.data(), &huge, 4);
    QuaternionCurveRecord read = QuaternionFixture();
    EXPECT_TRUE(RecordTransfers::Read(read, bytes, false).failed);
    EXPECT_EQ(read.curve.keys.Size(), 2u);

    ObjectRefCurveRecord references = ObjectRefFixture();
    std::vector<uint8_t> referenceBytes = RecordTransfers::Write(references);
    std::memcpy(referenceBytes.data(), &huge, 4);
    ObjectRefCurveRecord referenceRead = ObjectRefFixture();
    EXPECT_TRUE(RecordTransfers::Read(referenceRead, referenceBytes, false).failed);
    EXPECT_EQ(referenceRead.curve.Size(), 3u);

    // A cut key block.
    std::vector<uint8_t> cut = RecordTransfers::Write(quaternion);
    // What remains is the count, still two, and 36 of the first key's 52 bytes. No part of a key
    // may end up in the array.
    cut.resize(40);
    QuaternionCurveRecord cutRead;
    EXPECT_TRUE(RecordTransfers::Read(cutRead, cut, false).failed);
    EXPECT_EQ(cutRead.curve.keys.Size(), 0u);
}

// ---- Reads by name ---------------------------------------------------------------------------

TEST_F(CurveRecordsTest, AFloatRecordStoredWithoutItsScriptKeepsZero)
{
    FloatCurveRecord source = FloatFixture();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, source);
    // The bytes keep the id 1234, but the tree no longer calls it script. The read has to pass
    // over the old field without failing and leave the target's own zero.
    stored.Rename("script", "olderScript");
    FloatCurveRecord read;
    read.classId = 0;
    EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, stored.bytes));
    EXPECT_EQ(read.script.instanceId, 0);
    EXPECT_EQ(read.classId, 23);
    EXPECT_EQ(read.attribute, "material._Color.r");
    EXPECT_EQ(read.curve.keys.Size(), 2u);
}

TEST_F(CurveRecordsTest, FieldTreesShareTheirNames)
{
    auto linesOf = [](auto record) {
        FieldTree tree(LabelTempThread);
        RecordTransfers::BuildTree(record, tree);
        return TransferTestSupport::TreeLines(tree);
    };
    const std::vector<std::string> quaternion = linesOf(QuaternionFixture());
    const std::vector<std::string> vector = linesOf(VectorFixture());
    const std::vector<std::string> scalar = linesOf(FloatFixture());
    const std::vector<std::string> packed = linesOf(PackedRotationCurveRecord{});

    // One curve field name, one curve type name, one key type name; version 2 on curves and
    // keys, meta flag 1 on the key array, 0x200000 on every vector node.
    for (const std::vector<std::string>* lines : {&quaternion, &vector, &scalar}) {
        ASSERT_GE(lines->size(), 6u);
        EXPECT_EQ((*lines)[1], "root.curve AnimationCurve -1 version 2");
        EXPECT_EQ((*lines)[2], "root.curve.keys vector -1 meta 0x1");
        // The comparison stops after 36 characters because the key's size comes next and differs:
        // 52 bytes for a quaternion key, 40 for a vector key.
        EXPECT_EQ((*lines)[5].substr(0, 36), "root.curve.keys.array.data Keyframe ");
        EXPECT_NE((*lines)[5].find("version 2"), std::string::npos) << (*lines)[5];
    }
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& entry : lines)
            if (entry == line)
                return true;
        return false;
    };
    // 0x200001 is the vector flag 0x200000 together with the 0x1 of the key array, which its
    // elements carry too. The float value below has the 0x1 alone.
    EXPECT_TRUE(has(quaternion, "root.curve.keys.array.data.value Quaternionf 16 meta 0x200001"));
    EXPECT_TRUE(has(vector, "root.curve.keys.array.data.inSlope Vector3f 12 meta 0x200001"));
    EXPECT_TRUE(has(scalar, "root.curve.keys.array.data.value float 4 meta 0x1"));
    EXPECT_TRUE(has(scalar, "root.classId int32 4"));
    EXPECT_TRUE(has(packed, "root.times PackedVector -1 meta 0x8000"));
    EXPECT_TRUE(has(packed, "root.slopes PackedVector -1 meta 0x8000"));
    EXPECT_FALSE(has(packed, "root.path string -1 meta 0x8000"));
    EXPECT_EQ(packed[1].substr(0, 14), "root.bonePath ");
}

// ---- Remap -----------------------------------------------------------------------------------

struct RecordingFunctor : RemapFunctor {
    // Ids are kept in call order. Adding 1000 gives results that differ from all the ids in the
    // fixtures.
    std::vector<int32_t> seen;
    int32_t Remap(int32_t instanceId, uint32_t) override
    {
        seen.push_back(instanceId);
        return instanceId + 1000;
    }
};

TEST_F(CurveRecordsTest, TheRemapMapsKeyValuesThenTheScript)
{
    for (const bool writeBack : {false, true}) {
        SCOPED_TRACE(writeBack);
        // One functor serves both records in turn, so the list ends with the float record's
        // script, 1234. The list is the same in both passes, since the functor is called either
        // way and the flag decides only whether its result is stored.
        RecordingFunctor functor;
        RemapTransfer remap(0, writeBack);
        remap.SetFunctor(&functor);
        ObjectRefCurveRecord references = ObjectRefFixture();
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Remap>{}, references, remap);
        FloatCurveRecord scalar = FloatFixture();
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Remap>{}, scalar, remap);
        EXPECT_EQ(functor.seen, (std::vector<int32_t>{10, 20, 30, 88, 1234}));
        EXPECT_EQ(references.curve[1].value.instanceId, writeBack ? 1020 : 20);
        EXPECT_EQ(references.script.instanceId, writeBack ? 1088 : 88);
        EXPECT_EQ(scalar.script.instanceId, writeBack ? 2234 : 1234);
    }
}

// ---- Copies and record arrays ----------------------------------------------------------------

TEST_F(CurveRecordsTest, CopiesAreDeepAndKeepTheKeyLabel)
{
    FloatCurveRecord source = FloatFixture();
    source.runtimeWord = 9;
    FloatCurveRecord copy = source;
    copy.curve.keys[0].value = 100.0f;
    EXPECT_EQ(source.curve.keys[0].value, 1.0f);
    EXPECT_EQ(copy.runtimeWord, 9u);
    EXPECT_EQ(copy.curve.keys.Label(), source.curve.keys.Label());

    ObjectRefCurveRecord references = ObjectRefFixture();
    // The keys get Label25 by hand, so a copy that reports it must have taken it from its source.
    // Assignment is checked apart from copy construction, because an assigned record already has
    // an array of its own.
    DynamicArray<ObjectRefKey> relabelled(Label25);
    for (const ObjectRefKey& key : references.curve)
        relabelled.PushBack(key);
    references.curve = std::move(relabelled);
    ObjectRefCurveRecord referenceCopy = references;
    referenceCopy.curve[0].value.instanceId = -4;
    EXPECT_EQ(references.curve[0].value.instanceId, 10);
    EXPECT_EQ(referenceCopy.curve.Label(), Label25);
    ObjectRefCurveRecord assigned;
    assigned = references;
    EXPECT_EQ(assigned.curve.Size(), 3u);
    EXPECT_EQ(assigned.curve.Label(), Label25);

    CurveRecordArray<QuaternionCurveRecord> records;
    records.push_back(QuaternionFixture());
    // Inserting in front and erasing there moves the fixture record along and back, so its path
    // shows that elements stay whole when the array shifts them.
    records.insert(records.begin(), QuaternionCurveRecord{});
    records.erase(records.begin());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "Hips/Spine");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(records.data()) % 16, 0u);
}

TEST_F(CurveRecordsTest, ANewPackedRecordWrapsWithZeroAndCurvesWithTwo)
{
    PackedRotationCurveRecord packed;
    EXPECT_EQ(packed.preWrapMode, 0);
    EXPECT_EQ(packed.postWrapMode, 0);
    QuaternionCurveRecord quaternion;
    EXPECT_EQ(quaternion.curve.preWrapMode, 2);
    EXPECT_EQ(quaternion.curve.postWrapMode, 2);
    // The same 2, 2 and 4 that the layout test finds behind the key count of a constructed float
    // record.
    EXPECT_EQ(quaternion.curve.auxMode, 4);
}

}  // namespace
