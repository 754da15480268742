// Fuzz target of the texts scripts hand the engine to read, over arbitrary bytes (zero bytes
// included): URL escaping and unescaping (Url::Escape, Url::Unescape) and colour texts
// (HtmlColourText::Parse). Every reader takes the whole input.
//
// Escaping must give plain unreserved ASCII and percent triples only, and unescaping it must
// give the input back; unescaping arbitrary bytes never grows them.
//
// A colour text that fails leaves the all-bits-set word; one that parses is either a hash sign
// and 3, 4, 6 or 8 hexadecimal digits or no hash text at all (a colour name), and its colour
// written back as "#RRGGBBAA" parses again to the same word.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/text/url_escape.h"
#include "scripting/bindings/html_colour_text.h"

namespace {

bool IsEscapedCharacter(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '_' || character == '.' ||
           character == '~' || character == '%';
}

void CheckUrlEscape(const char* text, size_t size)
{
    const CoreString escaped = Url::Escape(text, size);
    for (const char character : escaped)
        if (!IsEscapedCharacter(character))
            std::abort();
    const CoreString back = Url::Unescape(escaped.data(), escaped.size());
    if (back.size() != size || (size != 0 && std::memcmp(back.data(), text, size) != 0))
        std::abort();
    if (Url::Unescape(text, size).size() > size)
        std::abort();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void CheckColourText(std::string_view text)
{
    uint32_t word = 0;
    if (!HtmlColourText::Parse(text, word)) {
        if (word != HtmlColourText::FailedWord)
            std::abort();
        return;
    }
    if (!text.empty() && text[0] == '#') {
        const size_t digits = text.size() - 1;
        if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
            std::abort();
        for (char c : text.substr(1))
            if (!IsHexDigit(c))
                std::abort();
    }
    char written[10];
    std::snprintf(written, sizeof(written), "#%02X%02X%02X%02X", word & 0xFFu, (word >> 8) & 0xFFu,
                  (word >> 16) & 0xFFu, word >> 24);
    uint32_t again = 0;
    if (!HtmlColourText::Parse(written, again) || again != word)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    CheckUrlEscape(text, size);
    CheckColourText(std::string_view(text, size));
    return 0;
}
