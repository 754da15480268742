/*
 * Checks the style operations on a sample record: its exact bytes in a stream, reading those bytes
 * back, its field tree, the visit of its references and its life in raw storage. The write helper
 * makes the bytes that one test probes at fixed offsets and another hands to three readers: native
 * order, swapped order and by field name. The by-name read also needs a field tree, built by the
 * same operations. The fixed offsets share one map: name at 0, states from 12, insets from 236 and
 * the font from 300.
 */
#include "modules/ui/gui_control_style_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree_builder.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/serialize/by_name_test_support.h"

namespace {

// The length of the name matters to the offsets used below: a 4-byte length, five letters and
// three bytes of padding put the first state at 12. A name of another padded length would move
// everything after it.
GUIControlStyle SampleStyle()
{
    GUIControlStyle style;
    style.name = "abcde";
    style.normal.background.instanceId = 11;
    style.onFocused.background.instanceId = 18;
    style.hover.textColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    style.padding = EdgeInsets{1, 2, 3, 4};
    style.font.instanceId = 21;
    style.fontSize = 14;
    style.alignment = 4;
    style.wordWrap = 1;
    style.richText = 0;
    style.imagePosition = 2;
    style.contentOffset = Vector2f(1.5f, -2.0f);
    style.fixedHeight = 30.0f;
    style.stretchHeight = 1;
    return style;
}

// The bytes are complete only once `Complete()` has succeeded, so callers look at them after this
// returns. A failed ASSERT leaves only this helper, and the calling test goes on.
void WriteStyle(const GUIControlStyleOperations& operations, GUIControlStyle& style, DynamicArray<uint8_t>& bytes)
{
    ByteArrayWriteProvider provider(bytes);
    StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                               StreamWriteTransfer::EngineSecondWriterWord);
    writer.writer.Init(&provider);
    operations.StyleWrite(writer, &style);
    ASSERT_TRUE(writer.writer.Complete());
}

// Copies the word out, so the offset need not be aligned. The value is in the machine's own byte
// order, and the caller must keep offset + 4 within the array.
uint32_t WordAt(const DynamicArray<uint8_t>& bytes, uint32_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.Data() + offset, 4);
    return word;
}

// Compares the fields that `SampleStyle` sets, plus `stretchWidth`, which the sample leaves at its
// default. A field added to the sample needs a line here to be checked after a read.
void ExpectSameStyle(const GUIControlStyle& a, const GUIControlStyle& b)
{
    EXPECT_EQ(std::string(a.name.c_str()), std::string(b.name.c_str()));
    EXPECT_EQ(a.normal.background.instanceId, b.normal.background.instanceId);
    EXPECT_EQ(a.onFocused.background.instanceId, b.onFocused.background.instanceId);
    EXPECT_EQ(a.hover.textColor, b.hover.textColor);
    EXPECT_EQ(a.padding, b.padding);
    EXPECT_EQ(a.font.instanceId, b.font.instanceId);
    EXPECT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.wordWrap, b.wordWrap);
    EXPECT_EQ(a.richText, b.richText);
    EXPECT_EQ(a.imagePosition, b.imagePosition);
    EXPECT_EQ(a.contentOffset, b.contentOffset);
    EXPECT_EQ(a.fixedHeight, b.fixedHeight);
    EXPECT_EQ(a.stretchWidth, b.stretchWidth);
    EXPECT_EQ(a.stretchHeight, b.stretchHeight);
}

}  // namespace

TEST(GUIControlStyleOperations, StreamFormBeginsWithTheAlignedNameThenEightStatesOfTwentyEightBytes)
{
    GUIControlStyleOperations operations;
    GUIControlStyle style = SampleStyle();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    WriteStyle(operations, style, bytes);

    // The 8 bytes above the minimum are the five letters padded to a multiple of four; the length
    // word is there for an empty name too. The whole comes to 356 bytes.
    ASSERT_EQ(bytes.Size(), GUIControlStyle::MinimumStreamSize + 8);
    EXPECT_EQ(WordAt(bytes, 0), 5u);
    EXPECT_EQ(std::memcmp(bytes.Data() + 4, "abcde\0\0\0", 8), 0);
    // State i: its reference (instance id, 8 zero bytes) then four floats.
    EXPECT_EQ(WordAt(bytes, 12), 11u);
    // State 7 starts at 12 + 7 * 28 = 208 and is `onFocused`, the last one.
    EXPECT_EQ(WordAt(bytes, 12 + 7 * 28), 18u);
    float green = 0.0f;
    // `hover` is state 1 and starts at 40. Its reference takes 12 bytes, so red is at 52 and green
    // at 56.
    std::memcpy(&green, bytes.Data() + 12 + 28 + 12 + 4, 4);
    EXPECT_EQ(green, 0.5f);
    const uint32_t insets = 12 + 8 * 28;
    // The insets follow in the order border, margin, padding, overflow, 16 bytes each. Padding
    // starts at 236 + 32 = 268, and its top is the third number, at 276.
    EXPECT_EQ(WordAt(bytes, insets + 2 * 16 + 8), 3u);  // the padding's top
    EXPECT_EQ(WordAt(bytes, insets + 64), 21u);         // the font reference
    EXPECT_EQ(WordAt(bytes, insets + 64 + 12), 14u);    // font size
    // The font style stands between size and alignment, hence the step of 8.
    EXPECT_EQ(WordAt(bytes, insets + 64 + 12 + 8), 4u); // alignment
    // The two flags take one byte each, at 324 and 325; padding brings the next word to 328.
    EXPECT_EQ(bytes[insets + 64 + 24], 1u);             // word wrap
    EXPECT_EQ(bytes[insets + 64 + 25], 0u);             // rich text
    EXPECT_EQ(WordAt(bytes, insets + 64 + 28 + 4), 2u); // image position
    // The last four bytes are two flags and two bytes of padding. The sample does not set this
    // one, so the 1 is the default.
    EXPECT_EQ(bytes[bytes.Size() - 4], 1u);             // stretch width
    EXPECT_EQ(bytes[bytes.Size() - 3], 1u);             // stretch height
}

TEST(GUIControlStyleOperations, NativeSwappedAndByNameReadsGiveBackTheWrittenStyle)
{
    GUIControlStyleOperations operations;
    GUIControlStyle style = SampleStyle();

    StoredForm stored;
    {
        FieldTreeBuilder builder(stored.tree, 0, &style, sizeof(style));
        // The holder is only a node in the tree and adds no bytes, so the style's data still
        // starts at offset 0. Tree and bytes must describe the same object for the by-name read.
        builder.BeginField(CommonString::Root, "Holder", &style, 0);
        operations.StyleFieldTree(builder, &style, "style", 0);
        builder.EndField();
    }
    WriteStyle(operations, style, stored.bytes);
    stored.EndObject();

    {
        ByteArrayReadProvider provider(stored.bytes);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, 0, stored.size);
        GUIControlStyle read;
        operations.StyleRead(reader, &read, false);
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(reader.reader.End(), stored.size);
        ExpectSameStyle(read, style);
    }
    {
        // The same data in the other byte order: every word reversed, the name's bytes and
        // the one-byte fields as they are.
        DynamicArray<uint8_t> swapped(LabelTempThread);
        ASSERT_TRUE(swapped.ResizeZeroFilled(stored.bytes.Size(), LabelTempThread));
        std::memcpy(swapped.Data(), stored.bytes.Data(), stored.bytes.Size());
        auto reverseWord = [&](uint32_t offset) { std::reverse(swapped.Data() + offset, swapped.Data() + offset + 4); };
        reverseWord(0);
        // Runs over the words from 12 up to 324, where the one-byte flags begin. In each state it
        // leaves out the words 4 and 8 bytes in, and after the insets those at 304 and 308: they
        // are the zero part of a reference, the same in either order.
        for (uint32_t offset = 12; offset < 12 + 8 * 28 + 64 + 24; offset += 4)
            if ((offset - 12) % 28 != 4 && (offset - 12) % 28 != 8 && offset < 12 + 8 * 28)
                reverseWord(offset);
            else if (offset >= 12 + 8 * 28 && offset != 12 + 8 * 28 + 64 + 4 && offset != 12 + 8 * 28 + 64 + 8)
                reverseWord(offset);
        // Takes up again at 328, after the flags and their padding, and stops before the last four
        // bytes, which hold the stretch flags.
        for (uint32_t offset = 12 + 8 * 28 + 64 + 28; offset < stored.size - 4; offset += 4)
            reverseWord(offset);
        ByteArrayReadProvider provider(swapped);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, 0, stored.size);
        GUIControlStyle read;
        // The last argument asks for the swapped read; the native read above passes false.
        operations.StyleRead(reader, &read, true);
        ExpectSameStyle(read, style);
    }
    {
        BoundByName byName(stored);
        GUIControlStyle read;
        byName.transfer.FindField(CommonString::Root, "Holder", nullptr, true);
        // `StyleReadOpenNode` reads from a node that is already open, so the holder and then the
        // style are opened first. Each needs its own `EndField`, and the open count of 0 confirms
        // that they balance.
        ASSERT_GT(byName.transfer.FindField("style", GUIControlStyle::TypeName, nullptr, true), 0);
        operations.StyleReadOpenNode(byName.transfer, &read);
        byName.transfer.EndField();
        byName.transfer.EndField();
        EXPECT_EQ(byName.transfer.OpenFieldCount(), 0u);
        ExpectSameStyle(read, style);
    }
}

TEST(GUIControlStyleOperations, FieldTreeNamesTheStateAndInsetNodesAndMarksTheOneByteRuns)
{
    GUIControlStyleOperations operations;
    GUIControlStyle style;
    FieldTree tree(LabelTempThread);
    FieldTreeBuilder builder(tree, 0, &style, sizeof(style));
    // Built without a holder this time, so the style itself is the root.
    operations.StyleFieldTree(builder, &style, "style", 0);

    FieldTreeIterator root = tree.Root();
    EXPECT_STREQ(root.TypeName(), GUIControlStyle::TypeName);
    std::vector<std::string> names;
    std::vector<std::string> types;
    for (FieldTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        names.push_back(child.FieldName());
        types.push_back(child.TypeName());
    }
    // Name, states, insets, font, three numbers from font size to alignment, two text flags,
    // clipping and image position, content offset, two fixed sizes and two stretch flags: 26
    // children, in stream order.
    ASSERT_EQ(names.size(), 1u + 8u + 4u + 1u + 3u + 2u + 2u + 1u + 2u + 2u);
    EXPECT_EQ(names[1], "normal");
    EXPECT_EQ(types[1], GUIControlStyleState::TypeName);
    EXPECT_EQ(names[9], "border");
    EXPECT_EQ(types[9], EdgeInsets::TypeName);
    EXPECT_EQ(names[13], "font");
    EXPECT_EQ(names.back(), "stretchHeight");

    FieldTreeIterator state = root.FirstChild().NextSibling();
    // A 12-byte reference and four floats of 4 bytes make 28.
    EXPECT_EQ(state.Node().byteSize, 28);
    FieldTreeIterator insets = state;
    // Eight steps on from `normal`, which is child 1, lead to child 9, `border`.
    for (int step = 0; step < 8; ++step)
        insets = insets.NextSibling();
    EXPECT_EQ(insets.Node().byteSize, 16);
    int children = 0;
    for (FieldTreeIterator child = insets.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        EXPECT_STREQ(child.TypeName(), CommonString::Int32);
        EXPECT_EQ(child.Node().metaFlags, 0u);
        ++children;
    }
    EXPECT_EQ(children, 4);
    // The name has no fixed length, so the whole style has no fixed size and is marked -1, unlike
    // its states and insets.
    EXPECT_EQ(root.Node().byteSize, -1);
}

TEST(GUIControlStyleOperations, VisitsTheEightBackgroundsThenTheFontAndKeepsChangedIds)
{
    GUIControlStyleOperations operations;
    GUIControlStyle style;
    GUIControlStyleState* const states[8] = {&style.normal,   &style.hover,   &style.active,   &style.focused,
                                             &style.onNormal, &style.onHover, &style.onActive, &style.onFocused};
    // Ids are numbered in the order in which the visit should reach them, so the list of seen ids
    // shows the order directly.
    for (int index = 0; index < 8; ++index)
        states[index]->background.instanceId = index + 1;
    style.font.instanceId = 9;

    std::vector<int32_t> seen;
    operations.VisitStyleReferences(
        &style,
        [](int32_t& id, void* user) {
            // The callback captures nothing, so the list comes in through the user pointer. The id
            // is recorded before it is changed, and since it is a reference, the change must end
            // up in the record: 8 becomes 108.
            static_cast<std::vector<int32_t>*>(user)->push_back(id);
            id += 100;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(style.onFocused.background.instanceId, 108);
    EXPECT_EQ(style.font.instanceId, 109);
}

TEST(GUIControlStyleOperations, RecordsAreMadeCopiedAndEndedInRawStorage)
{
    GUIControlStyleOperations operations;
    // Plain bytes have no constructor or destructor of their own, so each record must be
    // constructed before use and destroyed exactly once.
    alignas(std::max_align_t) unsigned char first[sizeof(GUIControlStyle)];
    alignas(std::max_align_t) unsigned char second[sizeof(GUIControlStyle)];
    ASSERT_EQ(operations.StyleRecordSize(), sizeof(GUIControlStyle));
    operations.ConstructStyleRecord(first);
    // The target of the copy is a live record too, so the copy replaces its contents.
    operations.ConstructStyleRecord(second);
    GUIControlStyle& made = *reinterpret_cast<GUIControlStyle*>(first);
    EXPECT_EQ(made.richText, 1u);
    EXPECT_EQ(made.stretchWidth, 1u);
    EXPECT_EQ(made.normal.textColor.a, 1.0f);
    // Long enough to need memory of its own, which both records must then release separately.
    made.name = "a name longer than any short-string buffer holds";
    operations.CopyStyleRecord(second, first);
    EXPECT_STREQ(reinterpret_cast<GUIControlStyle*>(second)->name.c_str(), made.name.c_str());
    operations.DestroyStyleRecord(first);
    operations.DestroyStyleRecord(second);
}
