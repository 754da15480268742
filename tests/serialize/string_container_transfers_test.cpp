// Transfers of strings, interned strings, their vectors, plain texts, reference arrays,
// entry records, text-keyed maps and file data ranges (inside a record; their own stream form:
// tests/serialize/transfers/file_data_range_transfer_test.cpp), through the real contexts:
// exact stream forms in both byte orders, reads by name of what the builder and the write
// store, and what a stored tree that lacks a node leaves alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/transfer/value_transfers.h"
#include "files/file_data_range.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/object_ref_containers.h"
#include "serialize/remap_transfer.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Texts = std::vector<std::string>;

// The texts are copied into std::string so that EXPECT_EQ compares characters and prints them on
// failure; two interned strings with equal text need not be compared by pointer here.
Texts TextsOf(const InternedStringVector::Vector& vector)
{
    Texts texts;
    for (const InternedString& text : vector)
        texts.emplace_back(text.Data());
    return texts;
}

// Only the instance ids are kept, so a comparison through this helper says nothing about an
// array's label or capacity; tests that care about those check them separately.
std::vector<int32_t> IdsOf(const DynamicArray<ObjectRef>& array)
{
    std::vector<int32_t> ids;
    for (const ObjectRef& reference : array)
        ids.push_back(reference.instanceId);
    return ids;
}

// A field read by name through a whole-value routine.
template <class Value, void (*Read)(TransferByName&, Value&)>
struct FieldOf {
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return ""; }
    // The lookup adapter hands the already found field to the routine named in the template
    // argument. One adapter thus serves vectors, arrays and records without each needing a value
    // type of its own.
    static void ReadFound(TransferByName& context, Value& value) { Read(context, value); }
};
// A plain function is needed because FieldOf takes a function pointer of exactly this signature,
// with the context first and the value second.
void ReadNames(TransferByName& context, InternedStringVector::Vector& names)
{
    InternedStringVector::TransferByName(context, names);
}
void ReadRefs(TransferByName& context, DynamicArray<ObjectRef>& refs) { ObjectRefArray::TransferByName(context, refs); }
void ReadEntry(TransferByName& context, EntryRecord& entry) { entry.TransferByName(context); }
void ReadRange(TransferByName& context, FileDataRange& range)
{
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, range, context);
}

// One member of every kind, with its field tree, stream write and read by name.
struct Record {
    CoreString text;
    InternedString interned;
    InternedStringVector::Vector names;
    DynamicArray<ObjectRef> refs{Label68};
    EntryRecord entry;
    FileDataRange range;

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        // The tree must describe the members in the same order and with the same padding as
        // TransferWrite stores them. A by-name read works out each position by walking this tree
        // over the bytes, so a member moved in only one of the two routines would shift everything
        // after it.
        builder.TransferStringField(text, "text", 0);
        InternedStringValue::TransferFieldTree(builder, interned, "interned", 0);
        builder.BeginField("names", TransferName::SequenceType, &names, 0);
        InternedStringVector::TransferFieldTree(builder, &names, 0);
        builder.EndField();
        builder.BeginField("refs", TransferName::SequenceType, &refs, 0);
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &refs, 0);
        // The tree describes an element once, whatever the array's size, so a scratch reference
        // stands in and the routine works for an empty array too.
        ObjectRef scratch;
        ObjectRefTransfer::TransferFieldTree(builder, TransferName::ElementField, ObjectRefContainerNames::ObjectRefType,
                                             &scratch, 0);
        // Closes the array node opened by BeginArray; the EndField after it closes "refs". Both
        // are needed to keep the builder's nesting balanced.
        builder.EndFieldVariableSize();
        builder.EndField();
        builder.BeginField("entry", ObjectRefContainerNames::EntryRecordType, &entry, 0);
        entry.TransferFieldTree(builder);
        builder.EndField();
        builder.BeginField("range", "FileDataRange", &range, 0);
        builder.TransferStringField(range.text, FileDataRange::TextFieldName, 0);
        // Both numbers have the same eight-byte form, and the address comparison picks the name.
        // Offset comes before length, as in TransferWrite.
        for (uint64_t* value : {&range.offset, &range.length}) {
            builder.BeginField(value == &range.offset ? FileDataRange::OffsetFieldName : FileDataRange::LengthFieldName,
                               TransferName::UInt64Type, value, 0);
            builder.SetByteSize(8);
            builder.EndField();
        }
        builder.EndField();
    }
    void TransferWrite(StreamWriteTransfer& writer)
    {
        writer.TransferString(text);
        // TransferString leaves the position right after the last character, so plain strings are
        // padded by hand: "hello" takes 4 + 5 = 9 bytes and is padded to 12. The interned texts
        // below get no such call here.
        writer.Align();
        InternedStringValue::TransferWrite(writer, interned);
        // A sequence is stored as a 32-bit count followed by its elements, which is the shape that
        // the array node in the tree describes.
        writer.Write32(uint32_t(names.size()));
        for (const InternedString& name : names)
            InternedStringValue::TransferWrite(writer, name);
        ObjectRefArray::TransferWrite(writer, refs);
        entry.TransferWrite(writer);
        writer.TransferString(range.text);
        writer.Align();
        writer.Write64(range.offset);
        writer.Write64(range.length);
    }
    // Each member is looked up by itself, so one that the stored tree lacks leaves the others
    // readable. The names must match those given to the builder.
    void TransferByName(TransferByName& context)
    {
        ValueTransferDetail::ReadFieldByName<StringValue>(context, text, "text");
        ValueTransferDetail::ReadFieldByName<InternedStringValue>(context, interned, "interned");
        ValueTransferDetail::ReadFieldByName<FieldOf<InternedStringVector::Vector, &ReadNames>>(context, names,
                                                                                                 "names");
        ValueTransferDetail::ReadFieldByName<FieldOf<DynamicArray<ObjectRef>, &ReadRefs>>(context, refs, "refs");
        ValueTransferDetail::ReadFieldByName<FieldOf<EntryRecord, &ReadEntry>>(context, entry, "entry");
        ValueTransferDetail::ReadFieldByName<FieldOf<FileDataRange, &ReadRange>>(context, range, "range");
    }
};

class StringContainerTransfersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set is created ahead of the first Assign and destroyed after each test, so no test
        // sees another's common strings.
        CommonStringSet::Create();
        source.text = "hello";
        source.interned.Assign("tail", Label66);
        for (const char* name : {"x", "yy"})
            source.names.emplace_back().Assign(name, Label66);
        // A positive, a negative and a zero id show that the sign survives and that a zero entry
        // still takes its slot.
        for (int32_t id : {5, -8, 0})
            source.refs.PushBack(ObjectRef{id});
        source.entry = EntryRecord{3, 2, ObjectRef{-12}};
        source.range.text = "sounds/rain.bank";
        // This is 4294967298, which needs more than 32 bits: a read that kept only the low half
        // would give 2.
        source.range.offset = (uint64_t(1) << 32) + 2;
        // All eight bytes differ, so exchanged halves or a wrong byte order change the value.
        source.range.length = 0x0102030405060708ull;
        // The form is stored last, from the filled source. Later changes to source do not reach
        // it, so a test that alters source has to store a form of its own.
        StoreRecord(stored, source, "Record");
    }
    void TearDown() override { CommonStringSet::Destroy(); }

    // The node at the path takes another name, so that a by-name read finds it absent.
    void Hide(const char* path)
    {
        // The path is dotted and starts below the root, so "range.offset" names the offset node
        // inside the range field.
        const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
        // A fatal assertion in a helper leaves only the helper; the calling test runs on, with the
        // failure recorded.
        ASSERT_FALSE(node.IsEnd()) << path;
        // Only the name in the tree changes. The node keeps its place and the bytes are untouched,
        // so the fields behind it keep their positions.
        stored.tree.InternName("hidden", node.Node().fieldName);
    }
    void ReadByName(Record& record)
    {
        // Each read binds a new context, so no lookup state carries over from an earlier read.
        BoundByName bound(stored);
        bound.Read(record, "Record");
    }

    Record source;
    StoredForm stored;
};

TEST_F(StringContainerTransfersTest, EveryMemberReadsBackByName)
{
    // The target starts with five names while two are stored, so the read has to drop elements as
    // well as overwrite them.
    Record read;
    for (const char* name : {"a", "b", "c", "d", "e"})
        read.names.emplace_back().Assign(name, Label66);
    ReportCapture reports;
    ReadByName(read);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(read.text, "hello");
    EXPECT_STREQ(read.interned.Data(), "tail");
    // A smaller stored count shrinks the vector to exactly that count.
    EXPECT_EQ(TextsOf(read.names), (Texts{"x", "yy"}));
    EXPECT_EQ(read.names.capacity(), 2u);
    EXPECT_EQ(IdsOf(read.refs), (std::vector<int32_t>{5, -8, 0}));
    EXPECT_EQ(read.entry.preloadIndex, 3);
    EXPECT_EQ(read.entry.preloadCount, 2);
    EXPECT_EQ(read.entry.asset.instanceId, -12);
    EXPECT_EQ(read.range.text, "sounds/rain.bank");
    EXPECT_EQ(read.range.offset, source.range.offset);
    EXPECT_EQ(read.range.length, source.range.length);
}

TEST_F(StringContainerTransfersTest, AnInternedTextEqualToACommonStringPointsAtTheBuiltInText)
{
    // "array" is a text that the common string block holds, unlike the "tail" given in SetUp. The
    // altered source goes into its own form.
    source.interned.Assign("array", Label66);
    StoredForm common;
    StoreRecord(common, source, "Record");
    Record read;
    BoundByName bound(common);
    bound.Read(read, "Record");
    EXPECT_STREQ(read.interned.Data(), "array");
    EXPECT_TRUE(CommonStringBlock::Contains(read.interned.Pointer()));
    // The contrast case: an ordinary string's buffer must not count as part of the block, which
    // shows that Contains does not simply accept every pointer.
    EXPECT_FALSE(CommonStringBlock::Contains(read.range.text.c_str()));
}

// A stored tree without a node keeps the member it stands for; the fields after it are read.
TEST_F(StringContainerTransfersTest, WhatTheStoredTreeLacksKeepsItsValue)
{
    // This hides the character array inside the string, not the string field. "text" itself is
    // still found, and the read has to cope with a field that has no content node.
    Hide("text.array");
    Hide("range.offset");
    Hide("entry.preloadIndex");
    Record read;
    // The preset values differ from the stored ones ("hello", 2^32 + 2 and 3), so a member that
    // was read after all would show.
    read.text = "kept";
    read.range.offset = 77;
    read.entry.preloadIndex = 9;
    ReadByName(read);
    EXPECT_EQ(read.text, "kept");
    EXPECT_EQ(read.range.offset, 77u);
    EXPECT_EQ(read.range.text, "sounds/rain.bank");
    EXPECT_EQ(read.range.length, source.range.length);
    EXPECT_EQ(read.entry.preloadIndex, 9);
    // The count lies directly behind the hidden index, so reading 2 proves that the absent node's
    // four bytes were still stepped over.
    EXPECT_EQ(read.entry.preloadCount, 2);
}

// Without stored elements the reference slots added by the larger stored count are zero,
// whatever the array's storage held before; the slot that was there keeps its reference.
TEST_F(StringContainerTransfersTest, SlotsAddedToAReferenceArrayAreZeroed)
{
    // Only the element node disappears. The stored count of 3 is still read and still decides the
    // new size.
    Hide("refs.array.data");
    Record read;
    for (int32_t id : {9, 9, 9})
        read.refs.PushBack(ObjectRef{id});
    // Cutting the size to 1 leaves two old references behind the end. The read grows the array
    // from 1 to 3, and slots that were merely uncovered would give 9, 9, 9 instead of 9, 0, 0.
    read.refs.Resize(1);
    ReadByName(read);
    EXPECT_EQ(IdsOf(read.refs), (std::vector<int32_t>{9, 0, 0}));
}

TEST_F(StringContainerTransfersTest, AnEmptyStringIsFourZeroBytesAndReadsNoByte)
{
    BoundWriter writer;
    writer.transfer.TransferString(CoreString());
    const std::vector<uint8_t> bytes = writer.Complete();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

    std::vector<uint8_t> withMore = bytes;
    // One more byte follows the count. A read that took a character despite the zero length would
    // end at 5 rather than 4.
    withMore.push_back('z');
    BoundReader reader(withMore);
    // The old content must be replaced, so an empty stored string clears the target and is not
    // treated as absent.
    CoreString text = "old";
    reader.transfer.TransferString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reader.End(), 4u);
}

TEST_F(StringContainerTransfersTest, EntryRecordsAndInternedVectorsReadInBothByteOrders)
{
    for (const bool bigEndian : {false, true}) {
        // The same calls produce both images; only the byte order of the numbers differs, while
        // texts and padding stay as they are.
        ByteImage image(bigEndian);
        // The entry takes 20 bytes: index, count, a 4-byte id and eight more bytes that belong to
        // the reference, zero here.
        image.U32(0x01020304).U32(0xA0B0C0D0).U32(uint32_t(-6)).U64(0);
        // The vector takes 4 bytes for its count, 4 + 1 + 3 = 8 for "q" and 4 + 5 + 3 = 12 for
        // "array", so the image is 20 + 24 = 44 bytes long.
        image.U32(2).U32(1).Text("q").Zeros(3).U32(5).Text("array").Zeros(3);
        BoundReader reader(image.bytes);
        EntryRecord entry;
        // Four empty names are more than the two stored, so the size and the capacity both have to
        // come down to 2.
        InternedStringVector::Vector names(4);
        // The caller picks the routine that matches the data, and the swapped one is paired with
        // big-endian bytes; this holds on a little-endian machine.
        if (bigEndian) {
            entry.TransferReadSwapped(reader.transfer);
            InternedStringVector::TransferReadSwapped(reader.transfer, names);
        } else {
            entry.TransferRead(reader.transfer);
            InternedStringVector::TransferRead(reader.transfer, names);
        }
        EXPECT_EQ(entry.preloadIndex, 0x01020304);
        // The value lies above the int32 maximum and so reads as a negative count; the cast
        // compares its bits.
        EXPECT_EQ(uint32_t(entry.preloadCount), 0xA0B0C0D0u);
        EXPECT_EQ(entry.asset.instanceId, -6);
        EXPECT_EQ(TextsOf(names), (Texts{"q", "array"}));
        EXPECT_EQ(names.capacity(), 2u);
        EXPECT_TRUE(CommonStringBlock::Contains(names[1].Pointer()));
        // Ending exactly at the image's size shows that the padding after the last text was
        // consumed as well.
        EXPECT_EQ(reader.End(), uint32_t(image.bytes.size()));
    }
}

TEST_F(StringContainerTransfersTest, AReferenceArrayReadTakesTheObjectLabel)
{
    BoundWriter writer;
    ObjectRefArray::TransferWrite(writer.transfer, source.refs);
    const std::vector<uint8_t> bytes = writer.Complete();
    // Each reference takes 4 + 8 = 12 bytes, so three of them with the count make 4 + 3 * 12 = 40.
    EXPECT_EQ(bytes, ByteImage().U32(3).U32(5).U64(0).U32(uint32_t(-8)).U64(0).U32(0).U64(0).bytes);

    BoundReader reader(bytes, 0, Label51);
    // The array is empty and carries another label than the reader's, so the label seen afterwards
    // can only have come from the read.
    DynamicArray<ObjectRef> read(Label68);
    ObjectRefArray::TransferRead(reader.transfer, read);
    EXPECT_EQ(IdsOf(read), (std::vector<int32_t>{5, -8, 0}));
    EXPECT_EQ(read.Label(), Label51);
}

// Counts that cannot fit in what remains: one report, the container as it was.
TEST_F(StringContainerTransfersTest, CorruptCountsFailTheReadWithoutAllocating)
{
    // The count is 536870912 with only eight bytes behind it. Times the 12 bytes of a reference it
    // is 0x180000000, which no longer fits in 32 bits, so a size check done in 32-bit arithmetic
    // would see a smaller number.
    const std::vector<uint8_t> bytes = ByteImage().U32(0x20000000).U32(1).U32(2).bytes;
    {
        // Each block has its own capture and reader, so a report from one container is not counted
        // for the next.
        ReportCapture reports;
        BoundReader reader(bytes);
        DynamicArray<ObjectRef> refs{Label68};
        refs.PushBack(ObjectRef{4});
        ObjectRefArray::TransferRead(reader.transfer, refs);
        EXPECT_EQ(IdsOf(refs), std::vector<int32_t>{4});
        EXPECT_EQ(reports.Count(), 1u);
    }
    {
        ReportCapture reports;
        BoundReader reader(bytes);
        InternedStringVector::Vector names(1);
        names[0].Assign("kept", Label66);
        InternedStringVector::TransferRead(reader.transfer, names);
        EXPECT_EQ(TextsOf(names), Texts{"kept"});
        EXPECT_EQ(reports.Count(), 1u);
    }
    {
        ReportCapture reports;
        BoundReader reader(bytes);
        CoreString text = "kept";
        reader.transfer.TransferString(text);
        EXPECT_EQ(reports.Count(), 1u);
    }
}

TEST_F(StringContainerTransfersTest, PlainTextsAndEntryMapsWriteTheirStoredForms)
{
    BoundWriter writer;
    // The list mixes a text that needs padding, an empty one, a null pointer and one that fills
    // its four bytes exactly.
    const char* texts[] = {"ab", "", nullptr, "abcd"};
    PlainTextList::TransferWrite(writer.transfer, texts);
    EntryMap map;
    // The keys go in against their sorted order, so the expected bytes show whether the map's
    // order or the insertion order is written.
    map.emplace("zeta", EntryRecord{1, 2, ObjectRef{3}});
    map.emplace("al", EntryRecord{4, 5, ObjectRef{6}});
    EntryMapTransfer::TransferWrite(writer.transfer, map);
    const std::vector<uint8_t> bytes = writer.Complete();

    ByteImage expected;
    // The null pointer and the empty text have the same stored form, a zero length with nothing
    // after it. "ab" gets two bytes of padding and "abcd" none.
    expected.U32(4).U32(2).Text("ab").Zeros(2).U32(0).U32(0).U32(4).Text("abcd");
    // "al" comes first although it was added second. The padding follows the key, so the entry
    // record starts at a multiple of four.
    expected.U32(2).U32(2).Text("al").Zeros(2).U32(4).U32(5).U32(6).U64(0);
    expected.U32(4).Text("zeta").U32(1).U32(2).U32(3).U64(0);
    EXPECT_EQ(bytes, expected.bytes);
}

// The remap visits every entry's reference in key order under the map's meta flags, and
// stores the mapped ids back.
TEST_F(StringContainerTransfersTest, AnEntryMapRemapsItsReferencesInKeyOrder)
{
    struct Recorder : RemapFunctor {
        int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
        {
            visits.push_back({instanceId, metaFlags});
            // The tenfold result differs from both inputs, so the ids found in the map afterwards
            // (1 to 10, 2 to 20) prove that the return value was stored and not just requested.
            return instanceId * 10;
        }
        std::vector<std::pair<int32_t, uint32_t>> visits;
    } recorder;
    EntryMap map;
    map.emplace("b", EntryRecord{0, 0, ObjectRef{2}});
    map.emplace("a", EntryRecord{0, 0, ObjectRef{1}});
    RemapTransfer transfer(0, true);
    transfer.SetFunctor(&recorder);
    // The flags 0x40 belong to the whole map and have to reach each visit unchanged.
    EntryMapTransfer::TransferRemap(transfer, map, 0x40);
    EXPECT_EQ(recorder.visits, (std::vector<std::pair<int32_t, uint32_t>>{{1, 0x40}, {2, 0x40}}));
    EXPECT_EQ(map.find("a")->second.asset.instanceId, 10);
    EXPECT_EQ(map.find("b")->second.asset.instanceId, 20);
}

// A record holding one reference map, stored as three pairs with a repeated key.
struct MapRecord {
    RefMap map;
    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        builder.BeginField("map", TransferName::MapType, &map, 0);
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &map, 0);
        std::pair<CoreString, ObjectRef> scratch;
        RefPair::TransferFieldTree(builder, scratch, TransferName::ElementField, 0);
        builder.EndFieldVariableSize();
        builder.EndField();
    }
    void TransferWrite(StreamWriteTransfer& writer)
    {
        // The write ignores the map member and emits three fixed pairs. This gives control over
        // the stored order, which a sorted map could not provide.
        writer.Write32(3);
        for (const auto& [key, id] : {std::pair<const char*, int32_t>{"m", 1}, {"k", 2}, {"m", 3}}) {
            writer.TransferString(std::string_view(key));
            writer.Align();
            writer.WriteObjectRef(id);
        }
    }
    void TransferByName(TransferByName& context)
    {
        // A result of 0 opens no field, so the early return must skip EndField; after any other
        // result exactly one EndField has to follow.
        if (context.FindField("map", TransferName::MapType, nullptr, false) == 0)
            return;
        RefMapTransfer::TransferByName(context, map);
        context.EndField();
    }
};

// A reference map read by name replaces its content; equal keys keep their stored order.
TEST_F(StringContainerTransfersTest, AReferenceMapReadsByNameWithRepeatedKeysInOrder)
{
    MapRecord written;
    StoredForm mapStored;
    StoreRecord(mapStored, written, "MapRecord");
    MapRecord read;
    // An entry that is not among the stored pairs: it would survive if the read merged into the
    // map instead of replacing its content.
    read.map.emplace("gone", ObjectRef{9});
    BoundByName bound(mapStored);
    bound.Read(read, "MapRecord");
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const auto& [key, reference] : read.map)
        entries.emplace_back(std::string(key), reference.instanceId);
    // "k" moves ahead of both "m" entries by key order, while 1 stays before 3 as stored. A map
    // that dropped repeated keys would hold two entries.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int32_t>>{{"k", 2}, {"m", 1}, {"m", 3}}));
}

}  // namespace
