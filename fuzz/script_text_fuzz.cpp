// Fuzz target of the texts scripts hand the engine to read: URL escaping and unescaping over
// arbitrary bytes (Url::Escape, Url::Unescape).
//
// Escaping must give plain unreserved ASCII and percent triples only, and unescaping it must
// give the input back; unescaping arbitrary bytes never grows them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text/url_escape.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckUrlEscape(reinterpret_cast<const char*>(data), size);
    return 0;
}
