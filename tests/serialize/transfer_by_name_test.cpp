// Reading by field name against stored data that the real stream write produced and field
// trees that the real builder built: lookups in and out of stored order, former names, type
// conversions, versions, arrays and the refusals of corrupt stored data.

#include "serialize/transfer_by_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "core/transfer/value_transfers.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "serialize/field_meta_flags.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/transfer_rename.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/field_tree_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Serves as the type name of the stored root and as the key under which renamed fields are
// registered; the two must agree for a former name to be found.
constexpr const char* RecordType = "Sample";
// The mode that each report raised while skipping the oversized string list must carry.
constexpr uint32_t RangeErrorMode = 0x8011;

// The layout the data was written with: a 16-bit count, a speed, a position, a name, a list
// of integers and a flag, in this order.
struct SampleV1 {
    int16_t count = -3;
    float speed = 2.5f;
    Vector3f position{1.0f, 2.0f, 3.0f};
    CoreString name{"abc"};
    DynamicArray<int32_t> values{Label68};
    uint8_t flag = 1;
    // The version goes only into the tree, through SetVersion; TransferWrite stores no byte for
    // it.
    int32_t version = 1;

    SampleV1()
    {
        for (const int32_t value : {10, -20, 30})
            values.PushBack(value);
    }

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        builder.SetVersion(version);
        builder.BeginField("count", CommonString::Int16, &count, 0);
        // Two bytes and no padding, so the speed starts at position 2. The by-name read must
        // therefore cope with values at unaligned positions.
        builder.SetByteSize(2);
        builder.EndField();
        FieldVisitors::FieldTreeVisitor<Builder> fields{builder};
        fields.Float("speed", speed);
        fields.Record("position", position);
        builder.TransferStringField(name, "name", 0);
        builder.BeginField("values", TransferName::SequenceType, &values, 0);
        IntArray::TransferFieldTree(builder, &values, 0);
        builder.EndField();
        OneByteMember::TransferFieldTree(builder, flag, "flag", TransferName::BooleanType);
        // Pads the single flag byte from 45 to 48 and has to match the last Align in
        // TransferWrite.
        builder.Align();
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        writer.Write16(uint16_t(count));
        FieldVisitors::StreamWriteVisitor<Writer> fields{writer};
        fields.Float("speed", speed);
        fields.Record("position", position);
        writer.TransferString(name);
        // Padding goes by the position in the stream, not the string's length: the name starts at
        // 18, ends at 18 + 4 + 3 = 25 and is padded to 28.
        writer.Align();
        IntArray::TransferWrite(writer, values);
        writer.Write8(flag);
        writer.Align();
    }
};

// The class as it is now: the count widened to 32 bits, the speed renamed velocity, an
// offset added; it asks for its fields in the reverse of the stored order.
struct SampleV2 {
    // The defaults here and in velocity are unlike anything stored, so a field left alone can be
    // told from one that was read.
    Vector2f offset{7.0f, 8.0f};
    int32_t count = 0;
    float velocity = -1.0f;
    Vector3f position;
    TempString name;
    DynamicArray<int32_t> values{Label68};
    uint8_t flag = 0;

    template <class ByName>
    void TransferByName(ByName& context)
    {
        FieldVisitors::ByNameVisitor<ByName> fields{context};
        fields.Record("offset", offset);
        OneByteMember::TransferByName(context, flag, "flag", TransferName::BooleanType);
        // Any result but 0 means that the field was found and is open, so the block must end with
        // EndField. When it is absent, the list stays as it was.
        if (context.FindField("values", TransferName::SequenceType, nullptr, true) != 0) {
            IntArray::TransferByName(context, values);
            context.EndField();
        }
        context.TransferStringField(name, "name");
        fields.Record("position", position);
        fields.Float("velocity", velocity);
        // The count is asked for as a 32-bit value while 16 bits are stored, so this read depends
        // on the conversions registered in SetUp.
        ValueTransferDetail::ReadFieldByName<Int32Value>(context, count, "count");
    }
};

class TransferByNameTest : public FieldTreeTest {
protected:
    void SetUp() override
    {
        FieldTreeTest::SetUp();
        // Registration comes before the reads that need it. The registry is shared by the process,
        // so TearDown clears it.
        StoredTypeConversions::RegisterAll();
        StoreRecord(stored, written, RecordType);
    }
    void TearDown() override
    {
        // One test fills the global registry of renamed fields. Without this, its "speed" to
        // "velocity" entry would make later tests find a field they expect to be absent.
        TransferRename::DestroyGlobal();
        StoredTypeConversions::Clear();
        FieldTreeTest::TearDown();
    }

    SampleV1 written;
    StoredForm stored;
};

// count @0 (2 bytes), speed @2, position @6, name @18 ("abc": 4 + 3, aligned to 28), values
// @28 (4 + 3 * 4), flag @44, aligned to 48.
struct ExpectedField {
    const char* name;
    const char* type;
    uint32_t position;
    // The result expected from FindField. Both 1 and 2 mean found with the requested type; 0 means
    // absent and -1 found with another type.
    int32_t found;
};
constexpr ExpectedField StoredFields[] = {
    {"count", CommonString::Int16, 0, 2},    {"speed", "float", 2, 2},
    {"position", "Vector3f", 6, 2},          {"name", CommonString::String, 18, 1},
    {"values", TransferName::SequenceType, 28, 1}, {"flag", CommonString::Bool, 44, 1},
};

TEST_F(TransferByNameTest, FieldsAreFoundAtTheirStoredPositionsInStoredAndInReverseOrder)
{
    // If the total is off, the positions below cannot hold either, so the test stops here instead
    // of failing field by field.
    ASSERT_EQ(stored.size, 48u);
    for (const bool reverse : {false, true}) {
        BoundByName read(stored);
        ASSERT_EQ(read.transfer.FindField(CommonString::Root, RecordType, nullptr, true), 1);
        for (size_t step = 0; step < std::size(StoredFields); ++step) {
            // In reverse, step 0 picks index 5, the flag, and step 5 picks the count. Each reverse
            // lookup asks for a field before the one just found.
            const ExpectedField& field = StoredFields[reverse ? std::size(StoredFields) - 1 - step : step];
            EXPECT_EQ(read.transfer.FindField(field.name, field.type, nullptr, false), field.found) << field.name;
            // The position belongs to the innermost open field, so it has to be read before
            // EndField returns to the root.
            EXPECT_EQ(read.transfer.DataPosition(), field.position) << field.name << " reverse " << reverse;
            read.transfer.EndField();
        }
        // A failed lookup opens nothing. The single EndField after it closes the root, and a count
        // of 0 proves the balance.
        EXPECT_EQ(read.transfer.FindField("missing", "float", nullptr, false), 0);
        read.transfer.EndField();
        EXPECT_EQ(read.transfer.OpenFieldCount(), 0u);
    }
}

// Lookups that leave stored order in every way next to ones that follow it: the same field
// asked for twice, one skipped, a step back, and the frame moved to another position, after
// which the walk starts again from the first field.
TEST_F(TransferByNameTest, LookupsOutOfStepWithStoredOrderFindTheSameFieldsAsAFreshWalk)
{
    struct Step {
        const char* name;
        uint32_t moveTo;  // when not 0, the root frame moves here before the lookup
        uint32_t position;
    };
    // Moving the frame to 8 shifts every later answer: position is at 8 + 6 = 14, count at 8 + 0
    // and speed at 8 + 2 = 10. The last two steps hold 0 in moveTo, which means that the frame
    // stays where it was put.
    constexpr Step steps[] = {
        {"count", 0, 0},    {"speed", 0, 2},   {"speed", 0, 2},  {"position", 0, 6}, {"flag", 0, 44},
        {"name", 0, 18},    {"values", 0, 28}, {"count", 0, 0},  {"speed", 0, 2},    {"position", 8, 14},
        {"count", 0, 8},    {"speed", 0, 10},
    };
    BoundByName read(stored);
    ASSERT_EQ(read.transfer.FindField(CommonString::Root, RecordType, nullptr, true), 1);
    for (const Step& step : steps) {
        // The move happens with only the root open, so it changes the root's own base and not that
        // of a field.
        if (step.moveTo != 0)
            read.transfer.SetDataPosition(step.moveTo);
        EXPECT_NE(read.transfer.FindField(step.name, nullptr, nullptr, true), 0) << step.name;
        EXPECT_EQ(read.transfer.DataPosition(), step.position) << step.name << " moved to " << step.moveTo;
        read.transfer.EndField();
    }
    read.transfer.EndField();
    EXPECT_EQ(read.transfer.OpenFieldCount(), 0u);
}

TEST_F(TransferByNameTest, ANewerLayoutKeepsAddedFieldsAndConvertsChangedTypes)
{
    SampleV2 sample;
    BoundByName read(stored, 0, Label51);
    ReportCapture reports;
    read.Read(sample, RecordType);
    // Fields that are missing from the stored data are ordinary here and must not raise a report.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(sample.offset, Vector2f(7.0f, 8.0f));  // not stored: the default stays
    EXPECT_EQ(sample.count, -3);                     // int16 sign-extended into int32
    EXPECT_EQ(sample.velocity, -1.0f);               // renamed without a registration: absent
    EXPECT_EQ(sample.position, written.position);
    EXPECT_EQ(sample.name, "abc");
    ASSERT_EQ(sample.values.Size(), 3u);
    EXPECT_EQ(sample.values[1], -20);
    // The array was built under Label68 but held no elements, so it takes the label given to the
    // context.
    EXPECT_EQ(sample.values.Label(), Label51);
    EXPECT_EQ(sample.flag, 1);
    EXPECT_FALSE(read.transfer.reader.HasError());
}

TEST_F(TransferByNameTest, ARenamedFieldIsFoundByItsRegisteredFormerName)
{
    // The arguments are the record type, the stored former name and the name the code asks for
    // now.
    TransferRename::RegisterRenamedField(RecordType, "speed", "velocity");
    SampleV2 sample;
    BoundByName read(stored);
    read.Read(sample, RecordType);
    EXPECT_EQ(sample.velocity, 2.5f);

    // A per-context registry serves as well; its copies outlive the caller's texts.
    TransferRename::DestroyGlobal();
    // The global registry is gone by now, so the second read can find the speed only through this
    // one.
    TransferRename local(true);
    {
        // The string dies at the end of the block, before the read. A registry that kept the
        // caller's pointer would compare against freed memory.
        std::string former = "speed";
        local.Add(RecordType, former.c_str(), "velocity");
    }
    SampleV2 again;
    BoundByName second(stored);
    // Has to be set before Read, since the lookups made during the read consult it.
    second.transfer.SetFormerNames(&local);
    second.Read(again, RecordType);
    EXPECT_EQ(again.velocity, 2.5f);
}

TEST_F(TransferByNameTest, AnotherStoredTypeAnswersMinusOneWithItsConversion)
{
    BoundByName read(stored);
    read.transfer.FindField(CommonString::Root, RecordType, nullptr, true);
    TransferByName::ConversionFunction conversion = nullptr;
    // A result of -1 still opens the field, so it needs its EndField just like a match.
    EXPECT_EQ(read.transfer.FindField("count", CommonString::Int32, &conversion, false), -1);
    EXPECT_EQ(conversion, StoredTypeConversions::Find(CommonString::Int16, CommonString::Int32));
    EXPECT_NE(conversion, nullptr);
    read.transfer.EndField();
    // Without a conversion pointer, and for a pair with no conversion: -1 and nothing.
    EXPECT_EQ(read.transfer.FindField("count", CommonString::Int32, nullptr, false), -1);
    read.transfer.EndField();
    // The pointer is first set to a real conversion. Finding it null afterwards proves that the
    // lookup cleared it and did not just leave it alone.
    conversion = StoredTypeConversions::Find(CommonString::Int16, CommonString::Int32);
    EXPECT_EQ(read.transfer.FindField("flag", "float", &conversion, false), -1);
    EXPECT_EQ(conversion, nullptr);
    read.transfer.EndField();
    read.transfer.EndField();
}

TEST_F(TransferByNameTest, VersionQueriesReadTheStoredNode)
{
    for (const int32_t storedVersion : {1, 2}) {
        SampleV1 versioned;
        versioned.version = storedVersion;
        StoredForm form;
        StoreRecord(form, versioned, RecordType);
        BoundByName read(form);
        read.transfer.FindField(CommonString::Root, RecordType, nullptr, true);
        // With stored version 1 this holds; with 2 it does not, while the limit of 2 accepts both.
        EXPECT_EQ(read.transfer.VersionAtMost(1), storedVersion == 1);
        EXPECT_TRUE(read.transfer.VersionAtMost(2));
        EXPECT_TRUE(read.transfer.VersionEquals(storedVersion));
        // Before SetVersion is called, version 1 counts as the current one.
        EXPECT_EQ(read.transfer.IsCurrentVersion(), storedVersion == 1);
        // Raising the current version to 2 reverses the answer: data stored as 1 becomes old and
        // data stored as 2 becomes current.
        read.transfer.SetVersion(2);
        EXPECT_EQ(read.transfer.IsCurrentVersion(), storedVersion == 2);
        read.transfer.EndField();
    }
}

TEST_F(TransferByNameTest, AStoredRootOfAnotherNameIsReportedOnceAndReadAnyway)
{
    FieldTree& tree = stored.tree;
    // Node 0 is the root. Only its name changes, so its type and children still fit the record and
    // the position can be read.
    tree.InternName("legacy_root", tree.nodes[0].fieldName);
    SampleV2 sample;
    BoundByName read(stored);
    ReportCapture reports;
    read.Read(sample, RecordType);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"legacy_root"}), 1u);
    EXPECT_EQ(sample.position, written.position);
}

TEST_F(TransferByNameTest, BigEndianDataIsSwappedBeforeItIsConverted)
{
    // The same layout in big-endian bytes.
    ByteImage image(true);
    // The bytes FF FE stand for -2, unlike the -3 in the original data. Widening before swapping
    // would take them as -257, extend that to 32 bits and then swap it into -65537.
    image.U16(0xFFFE)
        .U32(std::bit_cast<uint32_t>(2.5f))
        .U32(std::bit_cast<uint32_t>(1.0f))
        .U32(std::bit_cast<uint32_t>(2.0f))
        .U32(std::bit_cast<uint32_t>(3.0f))
        .U32(3)
        .Text("abc")
        .Zeros(3)
        .U32(3)
        .U32(10)
        .U32(uint32_t(-20))
        .U32(30)
        .U8(1)
        .Zeros(3);
    // The tree is reused as it is, so the image has to match the original layout byte for byte in
    // length before it replaces the bytes.
    ASSERT_EQ(image.bytes.size(), size_t(stored.size));
    std::memcpy(stored.bytes.Data(), image.bytes.data(), image.bytes.size());

    SampleV2 sample;
    // The flag tells the context that the bytes are in the other order; nothing in the stored form
    // itself says so.
    BoundByName read(stored, FlagBits(TransferFlags::SwapStoredData));
    read.Read(sample, RecordType);
    EXPECT_EQ(sample.count, -2);
    EXPECT_EQ(sample.position, written.position);
    EXPECT_EQ(sample.name, "abc");
    ASSERT_EQ(sample.values.Size(), 3u);
    EXPECT_EQ(sample.values[1], -20);
    EXPECT_EQ(sample.flag, 1);
}

// Scalars stored in one run, two of them under the same name, read through the visitor in
// stored order: a field stored with another type still converts, a name asked for again finds
// the field found last (not its namesake after it), and a field after a skipped one is found.
struct StoredScalars {
    int32_t first = 11;
    int16_t narrow = -5;
    float ratio = 0.25f;
    float ratioNamesake = 0.75f;
    uint8_t small = 7;
    // The value is -2^40, so a read of only 32 bits could not reproduce it.
    int64_t wide = -(int64_t(1) << 40);

    template <class Fields>
    void Visit(Fields& fields)
    {
        // One visit serves both the tree and the write, which keeps the described order and the
        // stored order the same.
        fields.Int32("first", first);
        fields.Int16("narrow", narrow);
        fields.Float("ratio", ratio);
        fields.Float("ratio", ratioNamesake);
        fields.UInt8("small", small);
        fields.Int64("wide", wide);
    }
    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        FieldVisitors::FieldTreeVisitor<Builder> fields{builder};
        Visit(fields);
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        FieldVisitors::StreamWriteVisitor<Writer> fields{writer};
        Visit(fields);
    }
};

struct RequestedScalars {
    int32_t first = 0;
    int32_t narrow = 0;
    float ratio = 0.0f;
    float ratioAgain = 0.0f;
    float missing = -1.0f;
    uint8_t small = 0;
    int64_t wide = 0;
    // Starts as true so that the lookup itself has to turn it false.
    bool foundMissing = true;

    template <class ByName>
    void TransferByName(ByName& context)
    {
        FieldVisitors::ByNameVisitor<ByName> fields{context};
        fields.Int32("first", first);
        // Asks for 32 bits where 16 are stored. Copying four bytes would also take two bytes of
        // the ratio behind it.
        fields.Int32("narrow", narrow);
        fields.Float("ratio", ratio);
        fields.Float("ratio", ratioAgain);
        // The visitor reports whether the field was found. A miss in the middle of the run must
        // not disturb the lookup of small right after it.
        foundMissing = fields.Float("missing", missing);
        fields.UInt8("small", small);
        fields.Int64("wide", wide);
    }
};

TEST_F(TransferByNameTest, ScalarsReadInStoredOrderConvertRepeatAndSkipAsSingleLookupsDo)
{
    StoredScalars written;
    StoredForm form;
    StoreRecord(form, written, RecordType);
    RequestedScalars read;
    BoundByName bound(form);
    bound.Read(read, RecordType);
    EXPECT_EQ(read.first, 11);
    EXPECT_EQ(read.narrow, -5);  // int16 converted, not four raw bytes
    EXPECT_EQ(read.ratio, 0.25f);
    EXPECT_EQ(read.ratioAgain, 0.25f);  // the same field again, not its namesake
    EXPECT_FALSE(read.foundMissing);
    EXPECT_EQ(read.missing, -1.0f);
    EXPECT_EQ(read.small, 7);
    EXPECT_EQ(read.wide, written.wide);
    // The last field requested is also the last one stored, so nothing is left to read.
    EXPECT_TRUE(bound.transfer.IsDone());
    EXPECT_FALSE(bound.transfer.reader.HasError());
}

// ---- Arrays of variable-size elements -----------------------------------------------------

// A sequence of strings: the builder's string-array form, written by hand.
struct StringList {
    std::vector<CoreString> texts;

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        builder.BeginField("texts", TransferName::SequenceType, &texts, 0);
        builder.TransferStringArray(&texts, 0);
        builder.EndField();
        // A marker behind the list with no member of its own, hence the null address. Finding it
        // requires stepping over all the strings.
        builder.BeginField("after", CommonString::Int32, nullptr, 0);
        builder.SetByteSize(4);
        builder.EndField();
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        writer.Write32(uint32_t(texts.size()));
        for (const CoreString& text : texts) {
            writer.TransferString(text);
            writer.Align();
        }
        writer.Write32(0xA5A5A5A5u);
    }
};

TEST_F(TransferByNameTest, StringElementsAreFoundInAnyOrderFromTheCachedElement)
{
    // The lengths 1, 5, 0 and 4 give padded sizes of 8, 12, 4 and 8, so an element's position
    // cannot come from multiplying its index; it has to be reached by walking the earlier ones.
    StringList list{{"a", "bcdef", "", "ghij"}};
    StoredForm form;
    StoreRecord(form, list, "List");
    // count @0; "a" @4 (8 bytes); "bcdef" @12 (12); "" @24 (4); "ghij" @28 (8); after @36.
    BoundByName read(form);
    read.transfer.FindField(CommonString::Root, "List", nullptr, true);
    read.transfer.FindField("texts", TransferName::SequenceType, nullptr, false);
    int32_t count = 0;
    ASSERT_TRUE(read.transfer.BeginArray(CommonString::Array, CommonString::Array, count));
    EXPECT_EQ(count, 4);
    struct Step {
        int32_t index;
        uint32_t position;
        const char* text;
    };
    // The first four steps go forward, then the walk returns from 3 to 1 and jumps ahead to 3
    // again, which a position kept only for forward steps would get wrong.
    for (const Step step : {Step{0, 4, "a"}, Step{1, 12, "bcdef"}, Step{2, 24, ""}, Step{3, 28, "ghij"},
                            Step{1, 12, "bcdef"}, Step{3, 28, "ghij"}}) {
        read.transfer.SetElementIndex(step.index);
        // The preset text matters for element 2: the empty stored string must replace it.
        TempString text("unchanged");
        read.transfer.TransferStringField(text, CommonString::Data);
        EXPECT_EQ(text, step.text) << step.index;
        // Each element is looked up twice, once for its text and once for its position, and the
        // index is selected again before the second lookup.
        read.transfer.SetElementIndex(step.index);
        ASSERT_NE(read.transfer.FindField(CommonString::Data, CommonString::String, nullptr, false), 0);
        EXPECT_EQ(read.transfer.DataPosition(), step.position) << step.index;
        read.transfer.EndField();
    }
    // The array is closed before the field that holds it, in the reverse order of opening.
    read.transfer.EndArray();
    read.transfer.EndField();
    ASSERT_EQ(read.transfer.FindField("after", CommonString::Int32, nullptr, false), 2);
    // The last element starts at 28 and takes 8 bytes, so the marker lies at 36, whichever element
    // was visited last.
    EXPECT_EQ(read.transfer.DataPosition(), 36u);
    read.transfer.EndField();
    read.transfer.EndField();
    EXPECT_EQ(read.transfer.OpenFieldCount(), 0u);
    EXPECT_EQ(read.transfer.OpenArrayCount(), 0u);
}

// ---- Byte arrays and typeless data ----------------------------------------------------------

struct Bytes {
    DynamicArray<uint8_t> bytes{Label68};
    // Changes only the tree; TransferWrite stores the same bytes either way.
    bool withElement = true;

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        builder.BeginField("bytes", "bytes", &bytes, 0);
        if (withElement) {
            builder.TransferByteArray(&bytes);
        } else {
            // Builds an array node with no child for its elements, so the tree has a count but no
            // element type.
            builder.BeginArray(CommonString::Array, CommonString::Array, &bytes, 0);
            builder.EndFieldVariableSize();
            builder.Align();
        }
        builder.EndField();
        builder.BeginTypelessData("blob", nullptr, 0);
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        writer.TransferByteArray(bytes);
        writer.Align();
        // The blob's count is written by hand, ahead of the bytes and their padding. The three
        // bytes of the array before it were padded from 7 to 8, so this count starts at 8.
        writer.Write32(bytes.Size());
        writer.WriteBytesAligned(bytes.Data(), bytes.Size());
    }
    template <class ByName>
    void TransferByName(ByName& context)
    {
        if (context.FindField("bytes", "bytes", nullptr, true) != 0) {
            context.TransferByteArray(bytes);
            context.EndField();
        }
    }
};

TEST_F(TransferByNameTest, ByteArraysAndTypelessDataReadTheirStoredBytes)
{
    Bytes source;
    for (const uint8_t value : {5, 6, 7})
        source.bytes.PushBack(value);
    StoredForm form;
    StoreRecord(form, source, "Bytes");

    Bytes read;
    BoundByName context(form);
    context.Read(read, "Bytes");
    ASSERT_EQ(read.bytes.Size(), 3u);
    EXPECT_EQ(read.bytes[2], 7);
    EXPECT_EQ(read.bytes.Label(), Label51);  // an array without a buffer takes the object's label

    // The record's own by-name routine does not ask for the blob, so a second context fetches it
    // by hand.
    BoundByName blob(form);
    blob.transfer.FindField(CommonString::Root, "Bytes", nullptr, true);
    int32_t size = -1;
    ASSERT_TRUE(blob.transfer.BeginTypelessData("blob", size));
    // Has to be a fatal check: the read below copies three bytes into a buffer of exactly that
    // size.
    ASSERT_EQ(size, 3);
    uint8_t raw[3] = {};
    blob.transfer.ReadRaw(3, raw);
    EXPECT_EQ(raw[0], 5);
    EXPECT_EQ(raw[2], 7);
    // On the reading side the typeless field stays open after BeginTypelessData and has to be
    // closed.
    blob.transfer.EndField();
    EXPECT_EQ(blob.transfer.OpenFieldCount(), 0u);
}

TEST_F(TransferByNameTest, AByteArrayWithoutItsElementMemberReadsZerosAndStaysBalanced)
{
    Bytes source;
    source.withElement = false;
    for (const uint8_t value : {5, 6, 7})
        source.bytes.PushBack(value);
    StoredForm form;
    StoreRecord(form, source, "Bytes");

    Bytes read;
    BoundByName context(form);
    context.Read(read, "Bytes");  // checks the frames
    // The size still comes from the stored count, but with no element node the bytes 5, 6 and 7
    // are not taken and the elements are zero.
    ASSERT_EQ(read.bytes.Size(), 3u);
    EXPECT_EQ(read.bytes[0], 0);
    EXPECT_EQ(read.bytes[2], 0);
}

// ---- Corrupt stored data --------------------------------------------------------------------

// Overwrites the u32 at an offset of the stored bytes.
void Patch(StoredForm& form, uint32_t offset, uint32_t value)
{
    // Copied with memcpy because an offset such as 18 is not aligned for a 32-bit store. The
    // offset is not checked, so it must leave four bytes inside the form.
    std::memcpy(form.bytes.Data() + offset, &value, 4);
}

TEST_F(TransferByNameTest, StoredCountsThatCannotFitAreRangeErrorsAndLeaveTheContainersEmpty)
{
    // The counts are picked for arithmetic that breaks easily: 0x40000000 integers of 4 bytes come
    // to 2^32, which is 0 in 32 bits, 0xFFFFFFFF is -1 when signed, and 0x7FFFFFF0 added to the
    // position passes the int32 maximum.
    struct Case {
        uint32_t offset;
        uint32_t count;
    };
    // The name's byte count, then the integer list's count: too large and negative.
    for (const Case damage : {Case{18, 0x7FFFFFF0u}, Case{28, 0x40000000u}, Case{28, 0xFFFFFFFFu}}) {
        // A new form for each case, because the patch damages the bytes.
        StoredForm form;
        StoreRecord(form, written, RecordType);
        Patch(form, damage.offset, damage.count);
        BoundByName read(form);
        ReportCapture reports;
        read.transfer.FindField(CommonString::Root, RecordType, nullptr, true);
        TempString name("kept?");
        DynamicArray<int32_t> values(Label68);
        values.PushBack(4);
        if (damage.offset == 18) {
            read.transfer.TransferStringField(name, "name");
            // A string and a list differ here: the failed read empties the string, while the list
            // keeps the one element it had.
            EXPECT_TRUE(name.empty());
        } else {
            ASSERT_NE(read.transfer.FindField("values", TransferName::SequenceType, nullptr, true), 0);
            IntArray::TransferByName(read.transfer, values);
            // The field was found and opened before its content failed, so it still has to be
            // closed.
            read.transfer.EndField();
            EXPECT_EQ(values.Size(), 1u);  // the stored elements were never taken
        }
        EXPECT_EQ(reports.Count(), 1u) << damage.offset << " " << damage.count;
        EXPECT_TRUE(read.transfer.reader.HasError());
        // Zeros from then on.
        float speed = 1.0f;
        // The speed lies at position 2, before the damaged count, and its stored 2.5 is intact.
        // Reading 0 therefore comes from the context's error state and not from a wrong position.
        FieldVisitors::ByNameVisitor<TransferByName>{read.transfer}.Float("speed", speed);
        EXPECT_EQ(speed, 0.0f);
        read.transfer.EndField();
        EXPECT_EQ(read.transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(read.transfer.OpenArrayCount(), 0u);
    }
}

TEST_F(TransferByNameTest, SkippingAHugeStoredArrayStopsAtTheRangeEnd)
{
    // Fixed-size and variable-size elements, each stored with an enormous count, and a field
    // behind them that the lookup must skip to.
    StringList list{{"a", "b"}};
    StoredForm strings;
    StoreRecord(strings, list, "List");
    // The string list's count is at 0, the very start of the stored bytes.
    Patch(strings, 0, 0xFFFFFFFFu);
    // Times 4 bytes this count wraps to 0xFFFFFFC0 in 32 bits, which would be a step back of 64
    // bytes if it were taken as signed.
    Patch(stored, 28, 0xFFFFFFF0u);

    {
        BoundByName read(strings);
        ReportCapture reports;
        read.transfer.FindField(CommonString::Root, "List", nullptr, true);
        uint32_t after = 1;
        // The lookup still succeeds, since the tree contains the field; only its data lies out of
        // reach.
        ASSERT_EQ(read.transfer.FindField("after", CommonString::Int32, nullptr, false), 2);
        read.transfer.ReadU32(after);
        read.transfer.EndField();
        read.transfer.EndField();
        // The preset 1 and the stored 0xA5A5A5A5 both differ from 0, so the zero shows that the
        // read was refused and the target cleared.
        EXPECT_EQ(after, 0u);
        EXPECT_EQ(reports.CountContaining({"memory array"}), 1u);
        // The number of reports is left open in this case; each one raised has to carry the range
        // error mode.
        for (const ReportCapture::Entry& report : reports.Reports())
            EXPECT_EQ(report.mode, RangeErrorMode);
    }
    {
        BoundByName read(stored);
        ReportCapture reports;
        read.transfer.FindField(CommonString::Root, RecordType, nullptr, true);
        // The flag is preset to 9 and stored as 1, so a result of 0 can come from neither.
        uint8_t flag = 9;
        ASSERT_EQ(read.transfer.FindField("flag", CommonString::Bool, nullptr, false), 1);
        read.transfer.ReadU8(flag);
        read.transfer.EndField();
        read.transfer.EndField();
        EXPECT_EQ(flag, 0);
        // Elements of fixed size can be skipped in one step, and exactly one report is expected
        // here.
        EXPECT_EQ(reports.Count(), 1u);
    }
}

}  // namespace
