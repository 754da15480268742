#include "core/text/url_escape.h"

#include <cctype>

#include "core/text/hex_text.h"

namespace Url {

namespace {

constexpr char UpperHexDigits[] = "0123456789ABCDEF";

bool PassesUnescaped(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

}  // namespace

CoreString Escape(const char* text, size_t length)
{
    CoreString escaped;
    if (text == nullptr)
        return escaped;
    escaped.reserve(length);
    for (size_t index = 0; index < length; ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (PassesUnescaped(byte)) {
            escaped.push_back(char(byte));
            continue;
        }
        escaped.push_back('%');
        escaped.push_back(UpperHexDigits[byte >> 4]);
        escaped.push_back(UpperHexDigits[byte & 0x0F]);
    }
    return escaped;
}

CoreString Unescape(const char* text, size_t length)
{
    CoreString unescaped;
    if (text == nullptr)
        return unescaped;
    unescaped.reserve(length);
    for (size_t index = 0; index < length; ++index) {
        const char character = text[index];
        if (character == '+') {
            unescaped.push_back(' ');
            continue;
        }
        if (character == '%' && index + 2 < length) {
            const char high = text[index + 1];
            const char low = text[index + 2];
            if (std::isxdigit(static_cast<unsigned char>(high)) && std::isxdigit(static_cast<unsigned char>(low))) {
                unescaped.push_back(char(HexDigitValue(high) << 4 | HexDigitValue(low)));
                index += 2;
                continue;
            }
        }
        unescaped.push_back(character);
    }
    return unescaped;
}

}  // namespace Url
