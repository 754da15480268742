#pragma once
// The style that rich-text tags set, as a stack: an opening tag pushes a copy of the current
// style and changes what it names (bold and italic add their style bit; a colour, size or
// material replaces the value), a closing tag pops. The first entry, the text's own style, is
// never popped: a closing tag with nothing to close is ignored.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/text/rich_text.h"

struct RichTextStyle {
    uint32_t styleBits = 0;  // bit 0 bold, bit 1 italic
    uint32_t colour = 0;     // packed as ColorRGBA32's word
    int32_t size = 0;        // 0: the font's size
    int32_t material = 0;
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
static_assert(sizeof(RichTextStyle) == 32, "a style entry is 32 bytes and holds no pointers");

class RichTextStyleStack {
public:
    RichTextStyleStack(uint32_t colour, int32_t size, uint32_t styleBits);

    void ApplyTag(const RichTextTag& tag);
    const RichTextStyle& Top() const { return pushed.Empty() ? base : pushed[pushed.Size() - 1]; }
    uint32_t Depth() const { return 1 + pushed.Size(); }

private:
    RichTextStyle base;
    DynamicArray<RichTextStyle> pushed{Label68};
};
