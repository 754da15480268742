/*
 * Tracks the style in force while rich-text tags are applied in text order, so each opening tag
 * inherits what surrounds it and its closing tag brings that back.
 */
#include "modules/text/rich_text_style_stack.h"

#include <cstring>

namespace {

uint32_t PackedColour(const ColorRGBA32& colour)
{
    uint32_t word = 0;
    static_assert(sizeof(colour) == sizeof(word));
    std::memcpy(&word, &colour, sizeof(word));
    return word;
}

}  // namespace

RichTextStyleStack::RichTextStyleStack(uint32_t colour, int32_t size, uint32_t styleBits)
{
    base.styleBits = styleBits;
    base.colour = colour;
    base.size = size;
}

void RichTextStyleStack::ApplyTag(const RichTextTag& tag)
{
    if ((tag.tagBits & RichTextClosingBit) != 0) {
        if (!pushed.Empty())
            pushed.Resize(pushed.Size() - 1);
        return;
    }
    // Inside "<b><i>" the style bits are 3, and one pop returns them to 1. An image pushes an
    // entry too, which its zero-length closing record removes.
    RichTextStyle style = Top();
    if ((tag.tagBits & 0x1) != 0)
        style.styleBits |= 1u;
    if ((tag.tagBits & 0x2) != 0)
        style.styleBits |= 2u;
    if ((tag.tagBits & 0x4) != 0)
        style.colour = PackedColour(tag.colour);
    if ((tag.tagBits & 0x8) != 0)
        style.size = tag.size;
    if ((tag.tagBits & 0x10) != 0)
        style.material = tag.material;
    // Without room for one more entry the current style goes on: the text keeps drawing.
    pushed.PushBack(style);
}
