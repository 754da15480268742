#pragma once
// The colour texts scripts parse ("#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name)
// as the colour-parsing binding reads them: a script string is counted, so a text holding a
// zero byte is no colour (the C-string parser would otherwise read only its head as one).

#include <cstdint>
#include <string>
#include <string_view>

#include "math/color.h"

namespace HtmlColourText {
// The answer of a text that is no colour.
constexpr uint32_t FailedWord = 0xFFFFFFFFu;

// True and the colour's word (red in the low byte) for a colour text; false and FailedWord
// for any other.
inline bool Parse(std::string_view text, uint32_t& word)
{
    word = FailedWord;
    if (text.find('\0') != std::string_view::npos)
        return false;
    ColorRGBA32 colour;
    const bool parsed = ParseColor(std::string(text).c_str(), colour);
    word = parsed ? colour.Word() : FailedWord;
    return parsed;
}
}  // namespace HtmlColourText
