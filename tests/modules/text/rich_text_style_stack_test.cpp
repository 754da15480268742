#include "modules/text/rich_text_style_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

constexpr uint32_t Grey = 0x80808080u;

// The stack after every tag of the text, as the layout applies them.
RichTextStyleStack AfterTags(std::u16string_view text, size_t count = SIZE_MAX)
{
    RichTextTagList tags(LabelTempThread);
    RichText::ParseTags(text, tags);
    RichTextStyleStack stack(Grey, 20, 0);
    for (size_t index = 0; index < tags.Size() && index < count; ++index)
        stack.ApplyTag(tags[uint32_t(index)]);
    return stack;
}

TEST(RichTextStyleStack, OpeningTagsChangeACopyOfTheTopAndClosingTagsRestoreIt)
{
    const RichTextStyleStack opened = AfterTags(u"<b><i><color=#ff000080><size=30><material=2>x</material></size></color></i></b>", 5);
    const RichTextStyle& top = opened.Top();
    EXPECT_EQ(opened.Depth(), 6u);
    EXPECT_EQ(top.styleBits, 3u);
    EXPECT_EQ(top.colour, 0x800000ffu);
    EXPECT_EQ(top.size, 30);
    EXPECT_EQ(top.material, 2);
    EXPECT_EQ(top.rect[2], 1.0f);

    // The colour's entry was pushed over bold and italic; closing it brings grey back.
    const RichTextStyleStack closed = AfterTags(u"<b><i><color=red>x</color></i>y</b>", 4);
    EXPECT_EQ(closed.Depth(), 3u);
    EXPECT_EQ(closed.Top().styleBits, 3u);
    EXPECT_EQ(closed.Top().colour, Grey);

    const RichTextStyleStack done = AfterTags(u"<b><i><color=red>x</color></i>y</b>");
    EXPECT_EQ(done.Depth(), 1u);
    EXPECT_EQ(done.Top().styleBits, 0u);
    EXPECT_EQ(done.Top().size, 20);
}

TEST(RichTextStyleStack, TheTextsOwnStyleIsNeverPopped)
{
    RichTextStyleStack stack(Grey, 0, 2);
    RichTextTag closing;
    closing.tagBits = 1 | RichTextClosingBit;
    stack.ApplyTag(closing);
    stack.ApplyTag(closing);
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Top().styleBits, 2u);
    EXPECT_EQ(stack.Top().colour, Grey);

    // An image pushes its attributes' style and its own closing record pops it at once.
    const RichTextStyleStack image = AfterTags(u"<quad color=#00ff00 size=8>", 1);
    EXPECT_EQ(image.Top().colour, 0xff00ff00u);
    EXPECT_EQ(image.Top().size, 8);
    EXPECT_EQ(AfterTags(u"<quad color=#00ff00 size=8>").Depth(), 1u);
}

}  // namespace
