// Runs of plain scalar fields in the built stream write and read lists: where the builder
// places run commands, the stored layout they read and write (padding after 1- and 2-byte
// fields, fields of every width, a run inside an inline struct), and that from any stream
// position and block split they leave the bytes, the object and the reader exactly as the
// fields' own commands do.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "scripting/script_convert_array.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_convert_string.h"
#include "tests/scripting/script_field_converter_fixture.h"

namespace {

class ScriptScalarRunTest : public ScriptFieldConverterTest {
protected:
    static constexpr ScriptTransferKind StreamKinds[] = {ScriptTransferKind::Write, ScriptTransferKind::ReadNative,
                                                         ScriptTransferKind::ReadSwapped};

    void SetUp() override
    {
        ScriptFieldConverterTest::SetUp();
        if (HasFatalFailure())
            return;
        ScriptScalarConverters::Register();
        ScriptStringConverters::Register();
        RegisterArrayNestedReferenceConverters();
    }

    // Two rounds of the twelve scalar kinds with an inline struct of a 16-bit value and a
    // double between them: 60 + 12 + 60 stored bytes. span: the bytes of its fields after the
    // object header.
    ScriptClassPtr EveryWidthHolder(uint32_t& span)
    {
        ScriptClassPtr inner = SerializableClass("Inner", nullptr, true);
        Field(inner, "a", Core("Int16"));
        Field(inner, "b", Core("Double"));
        ScriptClassPtr holder = SerializableClass("Holder");
        const char* types[] = {"Boolean", "Char",  "SByte",  "Byte",   "Int16",  "UInt16",
                               "Int32",   "UInt32", "Int64", "UInt64", "Single", "Double"};
        ScriptFieldPtr last = nullptr;
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (const char* type : types) {
                names.push_back(std::string(type) + std::to_string(repeat));
                last = Field(holder, names.back().c_str(), Core(type));
            }
            if (repeat == 0)
                Field(holder, "inner", inner);
        }
        span = ScriptField::Offset(last) + 8 - GetScriptObjectLayout().objectHeaderSize;
        return holder;
    }
    std::deque<std::string> names;  // the fields' names point into these

    static bool IsRun(const ScriptFieldCommand& command, ScriptTransferKind kind)
    {
        return command.converter != nullptr &&
               command.converter == ScriptScalarConverters::RunCommand(kind, 0).converter;
    }

    // The class's built list of the kind; lists cannot be copied, so each caller keeps one.
    struct Built {
        Built(ScriptClassPtr klass, ScriptTransferKind kind)
        {
            uint8_t depthReported = 0;
            ScriptTransferTable::BuildList(klass, kind, list, depthReported);
        }
        TransferCommandList list;
    };

    // "run<n>" for a run command, else the field's name, in list order.
    static std::string Shape(const TransferCommandList& list, ScriptTransferKind kind)
    {
        std::string text;
        for (const ScriptFieldCommand& command : list) {
            if (!text.empty())
                text += ' ';
            text += IsRun(command, kind) ? "run" + std::to_string(command.nestedCount)
                                         : std::string(command.info.name != nullptr ? command.info.name : "?");
        }
        return text;
    }

    // The same list without its run commands: every field through its own command. A nested
    // command keeps owning exactly its class's commands.
    static void WithoutRuns(const TransferCommandList& list, ScriptTransferKind kind, TransferCommandList& plain)
    {
        std::vector<ScriptFieldCommand> kept;
        CopyWithoutRuns(list.begin(), list.end(), kind, kept);
        for (const ScriptFieldCommand& command : kept)
            plain.Push(command);
    }
    static void CopyWithoutRuns(const ScriptFieldCommand* from, const ScriptFieldCommand* to, ScriptTransferKind kind,
                                std::vector<ScriptFieldCommand>& out)
    {
        while (from != to) {
            const ScriptFieldCommand& command = *from++;
            if (IsRun(command, kind))
                continue;
            const size_t at = out.size();
            out.push_back(command);
            if (command.nestedCount == 0)
                continue;
            CopyWithoutRuns(from, from + command.nestedCount, kind, out);
            from += command.nestedCount;
            out[at].nestedCount = out.size() - at - 1;
        }
    }

    struct ReadResult {
        std::vector<uint8_t> memory;  // the whole object after the read
        uint32_t end = 0;
        bool failed = false;
        size_t reports = 0;
    };

    // The stored bytes placed after prefix bytes of a store of 256-byte blocks, read from
    // there into a fresh object whose fields (span bytes after the header) start as 0xCD.
    ReadResult ReadWith(const TransferCommandList& list, ScriptClassPtr klass, uint32_t span,
                        const std::vector<uint8_t>& stored, uint32_t prefix, uint32_t size)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        EXPECT_TRUE(bytes.ResizeZeroFilled(prefix + uint32_t(stored.size()), LabelTempThread));
        std::memcpy(bytes.Data() + prefix, stored.data(), stored.size());
        ScriptObjectPtr object = fake.NewObject(klass);
        char* const fields = reinterpret_cast<char*>(object) + GetScriptObjectLayout().objectHeaderSize;
        std::memset(fields, 0xCD, span);

        reports.Clear();
        ByteArrayReadProvider provider(bytes);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, prefix, size);
        TransferCommandCursor cursor = list.Cursor();
        TransferCommandList::Run(cursor, reader, ScriptFieldHost::ForObject(object, klass));
        ReadResult result;
        result.failed = reader.Failed();
        result.end = reader.reader.End();
        result.reports = reports.Count();
        reports.Clear();
        result.memory.assign(fields, fields + span);
        return result;
    }
};

TEST_F(ScriptScalarRunTest, RunsCoverConsecutivePlainScalarsOfTheStreamKindsOnly)
{
    ScriptClassPtr inner = SerializableClass("Inner", nullptr, true);
    Field(inner, "a", int32Class);
    Field(inner, "b", Core("Single"));
    ScriptFakeClassDeclaration enumDeclaration;
    enumDeclaration.isValueType = true;
    enumDeclaration.isEnum = true;
    enumDeclaration.enumBaseType = TypeOf(int32Class);
    ScriptClassPtr mode = fake.AddClass(user, "", "Mode", fake.CoreClass("ValueType"), enumDeclaration);
    ScriptClassPtr holder = SerializableClass("Holder");
    Field(holder, "flag", Core("Boolean"));
    Field(holder, "small", Core("Int16"));
    Field(holder, "wide", int32Class);
    Field(holder, "name", Core("String"));
    Field(holder, "ratio", Core("Single"));
    Field(holder, "weight", Core("Double"));
    Field(holder, "mode", mode);
    Field(holder, "lone", Core("Int16"));
    Field(holder, "inner", inner);
    Field(holder, "last", Core("Int64"));
    ArrayField(holder, "values", int32Class);
    Field(holder, "tail", int32Class);

    const std::string fused = "run3 flag small wide name run2 ratio weight mode lone inner run2 a b last values tail";
    for (ScriptTransferKind kind : StreamKinds) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(Shape(Built(holder, kind).list, kind), fused);
    }
    for (ScriptTransferKind kind : {ScriptTransferKind::ReadByName, ScriptTransferKind::FieldTree,
                                    ScriptTransferKind::Remap}) {
        SCOPED_TRACE(int(kind));
        for (const ScriptFieldCommand& command : Built(holder, kind).list)
            for (ScriptTransferKind streamKind : StreamKinds)
                EXPECT_FALSE(IsRun(command, streamKind));
    }

    // A derived class's fields continue its base's run.
    ScriptClassPtr derived = SerializableClass("Derived", holder);
    Field(derived, "extra", Core("Byte"));
    Field(derived, "more", Core("UInt32"));
    EXPECT_EQ(Shape(Built(derived, ScriptTransferKind::ReadNative).list, ScriptTransferKind::ReadNative),
              "run3 flag small wide name run2 ratio weight mode lone inner run2 a b last values run3 tail extra more");
}

TEST_F(ScriptScalarRunTest, RunReadsThePaddedStoredLayoutInBothByteOrders)
{
    ScriptClassPtr inner = SerializableClass("Inner", nullptr, true);
    ScriptFieldPtr innerFlag = Field(inner, "flag", Core("Boolean"));
    ScriptFieldPtr innerValue = Field(inner, "value", Core("UInt16"));
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr flag = Field(holder, "flag", Core("Boolean"));
    ScriptFieldPtr small = Field(holder, "small", Core("Int16"));
    ScriptFieldPtr wide = Field(holder, "wide", int32Class);
    ScriptFieldPtr sign = Field(holder, "sign", Core("SByte"));
    ScriptFieldPtr weight = Field(holder, "weight", Core("Double"));
    ScriptFieldPtr letter = Field(holder, "letter", Core("Char"));
    ScriptFieldPtr nested = Field(holder, "inner", inner);
    ScriptFieldPtr stamp = Field(holder, "stamp", Core("UInt64"));
    ScriptFieldPtr ratio = Field(holder, "ratio", Core("Single"));

    // Little endian, then the same values big endian; padding bytes are not read.
    const std::vector<uint8_t> little = {
        0x01, 0xEE, 0xEE, 0xEE,  0xFE, 0xFF, 0xEE, 0xEE,  0x04, 0x03, 0x02, 0x01,  0x80, 0xEE, 0xEE, 0xEE,
        0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40,   0x41, 0x00, 0xEE, 0xEE,
        0x01, 0xEE, 0xEE, 0xEE,  0xEF, 0xBE, 0xEE, 0xEE,
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,   0x00, 0x00, 0xC0, 0x3F};
    const std::vector<uint8_t> big = {
        0x01, 0xEE, 0xEE, 0xEE,  0xFF, 0xFE, 0xEE, 0xEE,  0x01, 0x02, 0x03, 0x04,  0x80, 0xEE, 0xEE, 0xEE,
        0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18,   0x00, 0x41, 0xEE, 0xEE,
        0x01, 0xEE, 0xEE, 0xEE,  0xBE, 0xEF, 0xEE, 0xEE,
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,   0x3F, 0xC0, 0x00, 0x00};
    struct Case {
        ScriptTransferKind kind;
        const std::vector<uint8_t>* bytes;
    };
    for (const Case& order : {Case{ScriptTransferKind::ReadNative, &little}, Case{ScriptTransferKind::ReadSwapped, &big}}) {
        SCOPED_TRACE(int(order.kind));
        const Built built(holder, order.kind);
        const TransferCommandList& list = built.list;
        ASSERT_EQ(Shape(list, order.kind), "run6 flag small wide sign weight letter inner run2 flag value run2 stamp ratio");
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(bytes.ResizeZeroFilled(uint32_t(order.bytes->size()), LabelTempThread));
        std::memcpy(bytes.Data(), order.bytes->data(), order.bytes->size());
        ScriptObjectPtr object = fake.NewObject(holder);
        ByteArrayReadProvider provider(bytes);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, 0, bytes.Size());
        TransferCommandCursor cursor = list.Cursor();
        TransferCommandList::Run(cursor, reader, ScriptFieldHost::ForObject(object, holder));
        EXPECT_EQ(reader.reader.End(), bytes.Size());
        EXPECT_FALSE(reader.Failed());

        EXPECT_EQ(Get<uint8_t>(object, flag), 1u);
        EXPECT_EQ(Get<int16_t>(object, small), -2);
        EXPECT_EQ(Get<int32_t>(object, wide), 0x01020304);
        EXPECT_EQ(Get<int8_t>(object, sign), -128);
        EXPECT_EQ(Get<double>(object, weight), 3.141592653589793);
        EXPECT_EQ(Get<uint16_t>(object, letter), u'A');
        // The struct's field offsets count a header the inline struct does not have.
        char* const boxed = reinterpret_cast<char*>(object) + ScriptField::Offset(nested) -
                            GetScriptObjectLayout().objectHeaderSize;
        EXPECT_EQ(Get<uint8_t>(boxed, innerFlag), 1u);
        EXPECT_EQ(Get<uint16_t>(boxed, innerValue), 0xBEEF);
        EXPECT_EQ(Get<uint64_t>(object, stamp), 0x0102030405060708ull);
        EXPECT_EQ(Get<float>(object, ratio), 1.5f);

        // Written back: the same layout with zero padding.
        if (order.kind != ScriptTransferKind::ReadNative)
            continue;
        const Built write(holder, ScriptTransferKind::Write);
        ASSERT_EQ(Shape(write.list, ScriptTransferKind::Write), Shape(list, order.kind));
        BoundWriter writer;
        TransferCommandCursor writeCursor = write.list.Cursor();
        TransferCommandList::Run(writeCursor, writer.transfer, ScriptFieldHost::ForObject(object, holder));
        std::vector<uint8_t> padded = little;
        for (uint8_t& byte : padded)
            byte = byte == 0xEE ? 0 : byte;
        EXPECT_EQ(writer.Complete(), padded);
    }
}

// Each position and block split against the same list without its runs: the object's memory,
// the position reached, the failure and the reports agree. Unaligned starts, runs crossing
// the end of a block and a range that ends inside a run take the fields' own commands.
TEST_F(ScriptScalarRunTest, RunsReadAsTheFieldsOwnCommandsFromAnyPositionAndBlockSplit)
{
    uint32_t span = 0;
    ScriptClassPtr holder = EveryWidthHolder(span);
    // Two rounds of the twelve widths (60 stored bytes each) around the struct (12 bytes);
    // every stored byte differs from its neighbours, so a field read from the wrong place shows.
    std::vector<uint8_t> stored(60 + 12 + 60);
    for (size_t index = 0; index < stored.size(); ++index)
        stored[index] = uint8_t(index * 37 + 11);

    struct Case {
        const char* what;
        uint32_t prefix;
        uint32_t cut;  // bytes dropped from the end of the range
    };
    const Case cases[] = {
        {"aligned start", 0, 0},           {"start + 1", 1, 0},
        {"start + 2", 2, 0},               {"start + 3", 3, 0},
        {"run across a block end", 244, 0}, {"unaligned across a block end", 243, 0},
        {"eight-byte field across a block end", 252, 0}, {"range ends inside a run", 0, 13},
        {"range ends inside a run after a block end", 200, 30},
    };
    for (ScriptTransferKind kind : {ScriptTransferKind::ReadNative, ScriptTransferKind::ReadSwapped}) {
        const Built built(holder, kind);
        const TransferCommandList& fused = built.list;
        TransferCommandList plain;
        WithoutRuns(fused, kind, plain);
        ASSERT_GT(fused.Count(), plain.Count());
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.what) + (kind == ScriptTransferKind::ReadSwapped ? " swapped" : ""));
            const uint32_t size = uint32_t(stored.size()) - test.cut;
            const ReadResult expected = ReadWith(plain, holder, span, stored, test.prefix, size);
            const ReadResult actual = ReadWith(fused, holder, span, stored, test.prefix, size);
            EXPECT_EQ(actual.memory, expected.memory);
            EXPECT_EQ(actual.end, expected.end);
            EXPECT_EQ(actual.failed, expected.failed);
            EXPECT_EQ(actual.reports, expected.reports);
            // Inside the first block the range end is enforced, so the cut read fails there.
            if (test.prefix == 0 && test.cut != 0) {
                EXPECT_TRUE(expected.failed);
            }
        }
    }
}

// The write against the same list without its runs, after prefix bytes that move the
// position off alignment or next to a block end: the bytes agree.
TEST_F(ScriptScalarRunTest, RunsWriteAsTheFieldsOwnCommandsFromAnyPositionAndBlockSplit)
{
    uint32_t span = 0;
    ScriptClassPtr holder = EveryWidthHolder(span);
    ScriptObjectPtr object = fake.NewObject(holder);
    uint8_t* const fields = reinterpret_cast<uint8_t*>(object) + GetScriptObjectLayout().objectHeaderSize;
    for (uint32_t at = 0; at < span; ++at)
        fields[at] = uint8_t(at * 37 + 11);

    const Built built(holder, ScriptTransferKind::Write);
    TransferCommandList plain;
    WithoutRuns(built.list, ScriptTransferKind::Write, plain);
    ASSERT_GT(built.list.Count(), plain.Count());
    const auto write = [&](const TransferCommandList& list, uint32_t prefix) {
        BoundWriter writer;
        for (uint32_t index = 0; index < prefix; ++index)
            writer.transfer.Write8(0x5A);
        TransferCommandCursor cursor = list.Cursor();
        TransferCommandList::Run(cursor, writer.transfer, ScriptFieldHost::ForObject(object, holder));
        return writer.Complete();
    };
    // Aligned and unaligned starts; a run filling a block to its last byte; an eight-byte
    // field and a padded one meeting a block end.
    for (uint32_t prefix : {0u, 1u, 2u, 3u, 124u, 196u, 244u, 248u, 252u, 253u}) {
        SCOPED_TRACE(prefix);
        const std::vector<uint8_t> expected = write(plain, prefix);
        EXPECT_EQ(write(built.list, prefix), expected);
        if (prefix % 4 == 0) {
            EXPECT_EQ(expected.size(), prefix + 132u);
        }
    }
}

}  // namespace
