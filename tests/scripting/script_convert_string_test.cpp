/*
 * Checks string fields and string arrays in each transfer form: written, read in both byte orders,
 * read by name, and described as a tree. The fixture declares one field of each kind on the shared
 * holder class, and its two command helpers pair them with the single and the element converters.
 * Tests build a holder, run a command list over it, and compare the bytes or the texts read out of
 * a second holder. A recurring rule is that stream reads turn null into an empty string or array,
 * while by-name reads leave absent fields as they were. The last test holds the script
 * descriptions against those of an equivalent native record.
 */
#include "scripting/script_convert_string.h"

#include <gtest/gtest.h>

#include "tests/scripting/script_convert_fixture.h"

namespace {

class ScriptStringConvertTest : public ScriptConvertTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the fields and the core class below are declared on
        // the fake runtime.
        ScriptConvertTest::SetUp();
        text = Field("text", "String");
        // Has to be set before the array field is declared, because it is the element class.
        stringClass = fake.CoreClass("String");
        texts = ArrayField("texts", stringClass);
    }

    ScriptFieldCommand FieldCommand(ScriptTransferKind kind)
    {
        return Command(text, ScriptStringConverters::Field().For(kind));
    }
    ScriptFieldCommand ArrayCommand(ScriptTransferKind kind)
    {
        // Uses the element converters, and passes the element class along with the field, where
        // the single string needs just its field converter.
        return ElementCommand(texts, stringClass, ScriptStringConverters::Element().For(kind));
    }
    std::string TextOf(ScriptObjectPtr object)
    {
        ScriptObjectPtr string = ReferenceOf(object, text);
        // The marker keeps a null field apart from an empty string, which the tests on null
        // handling depend on.
        return string != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(string)) : "<null>";
    }
    std::vector<std::string> TextsOf(ScriptObjectPtr object)
    {
        std::vector<std::string> out;
        auto array = static_cast<ScriptArrayPtr>(ReferenceOf(object, texts));
        for (uint32_t index = 0; index < ScriptArray::Length(array); ++index)
            out.push_back(ScriptString::ToStdString(static_cast<ScriptStringPtr>(ScriptArray::GetRef(array, index))));
        return out;
    }
    void SetTexts(ScriptObjectPtr object, const std::vector<const char*>& values)
    {
        ScriptArrayPtr array = NewArray(stringClass, static_cast<uint32_t>(values.size()));
        // A null entry is skipped and its slot stays as the new array left it. That is how the
        // tests make arrays with holes, such as {nullptr, "c"}.
        for (size_t index = 0; index < values.size(); ++index)
            if (values[index] != nullptr)
                ScriptArray::SetRef(array, index, ScriptString::NewFromUtf8(values[index]));
        SetReference(object, texts, array);
    }

    ScriptFieldPtr text = nullptr;
    ScriptFieldPtr texts = nullptr;
    ScriptClassPtr stringClass = nullptr;
};

// A native record of the same two fields.
struct NativeTexts {
    std::string text;
    std::vector<std::string> texts;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("text", text);
        visitor.StringArray("texts", texts, "texts");
    }
};

}  // namespace

TEST_F(ScriptStringConvertTest, StreamFormsOfSingleStringsAndReadsNeverGiveNull)
{
    struct Case {
        const char* name;
        const char* value;  // null: a null field
        std::vector<uint8_t> expected;
        const char* readBack;
    };
    // The count is in bytes, not characters: the accented text has three characters but five
    // bytes. Those take 4 + 5 + 3 = 12 bytes with padding, while "four" ends on a boundary and
    // takes 8. Null and empty have the same stored form, so both read back as empty.
    const Case cases[] = {
        {"null", nullptr, ExpectedBytes().Word(0).bytes, ""},
        {"empty", "", ExpectedBytes().Word(0).bytes, ""},
        {"five bytes", "hello", ExpectedBytes().Word(5).Text("hello").Pad().bytes, "hello"},
        {"two-byte character", "\xC3\xA9t\xC3\xA9", ExpectedBytes().Word(5).Text("\xC3\xA9t\xC3\xA9").Pad().bytes,
         "\xC3\xA9t\xC3\xA9"},
        {"four bytes", "four", ExpectedBytes().Word(4).Text("four").bytes, "four"},
    };
    for (const Case& value : cases) {
        SCOPED_TRACE(value.name);
        ScriptObjectPtr object = NewHolder();
        if (value.value != nullptr)
            SetReference(object, text, ScriptString::NewFromUtf8(value.value));
        const DynamicArray<uint8_t> bytes = Write({FieldCommand(ScriptTransferKind::Write)}, object);
        EXPECT_EQ(BytesOf(bytes), value.expected);

        ScriptObjectPtr copy = NewHolder();
        EXPECT_EQ(Read({FieldCommand(ScriptTransferKind::ReadNative)}, copy, bytes), bytes.Size());
        EXPECT_EQ(TextOf(copy), value.readBack);

        // Swapped: only the count is reversed, never the bytes.
        std::vector<uint8_t> other = BytesOf(bytes);
        // Turns the count 05 00 00 00 into 00 00 00 05 and leaves the text behind it alone.
        std::reverse(other.begin(), other.begin() + 4);
        ScriptObjectPtr swapped = NewHolder();
        Read({FieldCommand(ScriptTransferKind::ReadSwapped)}, swapped, ArrayOf(other));
        EXPECT_EQ(TextOf(swapped), value.readBack);
    }
}

// The text stops at the zero byte, but the stream position must not. It moves on by the stored 5
// bytes plus 3 of padding, so 4 + 8 = 12 is where the 42 begins.
TEST_F(ScriptStringConvertTest, StoredZeroByteEndsTheTextAndAlignmentStillFollowsTheStoredCount)
{
    ScriptFieldPtr after = Field("after", "Int32");
    const DynamicArray<uint8_t> bytes =
        ArrayOf(ExpectedBytes().Word(5).Text("ab").Byte(0).Text("cd").Pad().Word(42).bytes);
    ScriptObjectPtr object = NewHolder();
    // The second command reads nothing, so the returned position is the one the string read left
    // behind.
    EXPECT_EQ(Read({FieldCommand(ScriptTransferKind::ReadNative),
                    Command(after, ScriptFieldConverters::DoNothing)},
                   object, bytes),
              12u);
    EXPECT_EQ(TextOf(object), "ab");
}

TEST_F(ScriptStringConvertTest, StringArrayWritesEachTextPaddedAndReadsNullElementsAsEmpty)
{
    ScriptObjectPtr object = NewHolder();
    SetTexts(object, {"a", "bb"});
    const DynamicArray<uint8_t> bytes = Write({ArrayCommand(ScriptTransferKind::Write)}, object);
    // Each text has its own count and padding: 4 for the array count, then 4 + 4 for "a" and 4 + 4
    // for "bb", 20 bytes in all.
    EXPECT_EQ(BytesOf(bytes), ExpectedBytes().Word(2).Word(1).Text("a").Pad().Word(2).Text("bb").Pad().bytes);

    // Into an array of another length: a new array; of the same length: the same array.
    ScriptObjectPtr other = NewHolder();
    SetTexts(other, {"x", "y", "z"});
    Read({ArrayCommand(ScriptTransferKind::ReadNative)}, other, bytes);
    EXPECT_EQ(TextsOf(other), (std::vector<std::string>{"a", "bb"}));
    ScriptObjectPtr same = NewHolder();
    // Two slots match the stored count of 2. The array must be kept while both slots, the null one
    // included, get new strings.
    SetTexts(same, {nullptr, "q"});
    const ScriptObjectPtr sameArray = ReferenceOf(same, texts);
    Read({ArrayCommand(ScriptTransferKind::ReadNative)}, same, bytes);
    EXPECT_EQ(ReferenceOf(same, texts), sameArray);
    EXPECT_EQ(TextsOf(same), (std::vector<std::string>{"a", "bb"}));

    // A null array writes count 0; null elements write empty texts.
    ScriptObjectPtr empty = NewHolder();
    EXPECT_EQ(BytesOf(Write({ArrayCommand(ScriptTransferKind::Write)}, empty)), ExpectedBytes().Word(0).bytes);
    ScriptObjectPtr holes = NewHolder();
    SetTexts(holes, {nullptr, "c"});
    EXPECT_EQ(BytesOf(Write({ArrayCommand(ScriptTransferKind::Write)}, holes)),
              ExpectedBytes().Word(2).Word(0).Word(1).Text("c").Pad().bytes);
}

// A count that the remaining bytes cannot satisfy gives an empty value and one report, and the
// field still ends up non-null.
TEST_F(ScriptStringConvertTest, ImpossibleStoredCountsReadAsNothingWithOneReport)
{
    ScriptObjectPtr object = NewHolder();
    // Claims 0x40000000 elements with just four more bytes in the stream.
    Read({ArrayCommand(ScriptTransferKind::ReadNative)}, object, ArrayOf(ExpectedBytes().Word(0x40000000).Word(1).bytes));
    EXPECT_TRUE(TextsOf(object).empty());
    EXPECT_NE(ReferenceOf(object, texts), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    // Resets the count, so the check after the second read covers that read alone.
    reports.Clear();

    ScriptObjectPtr single = NewHolder();
    // Claims 1000 bytes of text where two follow. The two are not taken as a shortened text; the
    // result is empty.
    Read({FieldCommand(ScriptTransferKind::ReadNative)}, single, ArrayOf(ExpectedBytes().Word(1000).Text("ab").bytes));
    EXPECT_EQ(TextOf(single), "");
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ScriptStringConvertTest, ByNameReadsStoredStringsAndLeavesAbsentOnesAlone)
{
    ScriptObjectPtr source = NewHolder();
    SetReference(source, text, ScriptString::NewFromUtf8("stored"));
    SetTexts(source, {"one", "two", "three"});
    StoredForm stored;
    // The tree describes the bytes, so both command lists must name the same fields in the same
    // order.
    Store(stored, {FieldCommand(ScriptTransferKind::FieldTree), ArrayCommand(ScriptTransferKind::FieldTree)},
          {FieldCommand(ScriptTransferKind::Write), ArrayCommand(ScriptTransferKind::Write)}, source);

    ScriptObjectPtr object = NewHolder();
    ReadByName(stored, {FieldCommand(ScriptTransferKind::ReadByName), ArrayCommand(ScriptTransferKind::ReadByName)},
               object);
    EXPECT_EQ(TextOf(object), "stored");
    EXPECT_EQ(TextsOf(object), (std::vector<std::string>{"one", "two", "three"}));

    // Against a tree that has neither field, both keep what they hold (null included).
    StoredForm none;
    Store(none, {}, {}, source);
    ScriptObjectPtr untouched = NewHolder();
    SetTexts(untouched, {"kept"});
    // Neither field is in the stored tree. The null string stays null here, where a stream read
    // would have made it empty.
    ReadByName(none, {FieldCommand(ScriptTransferKind::ReadByName), ArrayCommand(ScriptTransferKind::ReadByName)},
               untouched);
    EXPECT_EQ(ReferenceOf(untouched, text), nullptr);
    EXPECT_EQ(TextsOf(untouched), (std::vector<std::string>{"kept"}));
}

TEST_F(ScriptStringConvertTest, FieldTreesMatchTheNativeStringAndTextVectorDescriptions)
{
    ScriptObjectPtr object = NewHolder();
    FieldTree script(LabelTempThread);
    BuildTree(script, {FieldCommand(ScriptTransferKind::FieldTree), ArrayCommand(ScriptTransferKind::FieldTree)}, object);

    NativeTexts native;
    FieldTree expected(LabelTempThread);
    {
        FieldTreeBuilder builder(expected, 0, &native, sizeof(native));
        // Opens a root with the name used for the script side, so that the comparison can start at
        // the root node itself.
        builder.BeginField(CommonString::Root, "Holder", &native, 0);
        FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{builder};
        native.Fields(visitor);
        builder.EndField();
    }
    std::vector<std::string> scriptNodes;
    std::vector<std::string> nativeNodes;
    // Walks a tree depth first with a stack of its own and turns each node into one line of name,
    // type, size, flags and array mark. Offsets are left out, since a script object and a native
    // struct place their fields differently.
    const auto collect = [](FieldTree& tree, std::vector<std::string>& out) {
        std::vector<FieldTreeIterator> pending{tree.Root()};
        while (!pending.empty()) {
            FieldTreeIterator node = pending.back();
            pending.pop_back();
            out.push_back(std::string(node.FieldName()) + ":" + node.TypeName() + ":" +
                          std::to_string(node.Node().byteSize) + ":" + std::to_string(node.Node().metaFlags) + ":" +
                          std::to_string(node.Node().isArray));
            std::vector<FieldTreeIterator> children;
            for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
                children.push_back(child);
            // Pushed in reverse, so the first child is popped first and the lines come out in
            // declaration order.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    };
    collect(script, scriptNodes);
    collect(expected, nativeNodes);
    // Comparing flat lists covers the shape of the trees as well as each node, and a mismatch
    // shows the lines that differ.
    EXPECT_EQ(scriptNodes, nativeNodes);
}
