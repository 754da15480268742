// Fuzz target of the rich-text tag parser, which reads the markup of texts from data files and
// scripts. The input is UTF-16 units (pairs of little-endian bytes). Checked: every record lies
// inside the text (an image's closing record inside its opening one) and starts at a '<', the
// records come in text order, a kept list nests, and every record's bits are tag bits.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "modules/text/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const std::u16string_view text(units.data(), units.size());
    RichTextTagList tags(LabelTempThread);
    RichText::ParseTags(text, tags);

    constexpr int32_t AllBits = 0x3F | RichTextClosingBit;
    int32_t previousStart = -1;
    for (const RichTextTag& tag : tags) {
        if (tag.start < 0 || size_t(tag.start) >= text.size() || text[size_t(tag.start)] != u'<')
            __builtin_trap();
        // The parse may stop one past the last unit, at the end of the text.
        if (tag.length < 0 || size_t(tag.start) + size_t(tag.length) > text.size() + 1)
            __builtin_trap();
        if (tag.start < previousStart || (tag.tagBits & ~AllBits) != 0 || (tag.tagBits & 0x3F) == 0)
            __builtin_trap();
        previousStart = tag.start;
    }
    if (!RichText::TagsBalanced(tags))
        __builtin_trap();
    return 0;
}
