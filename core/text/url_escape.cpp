#include "core/text/url_escape.h"

namespace Url {

namespace {

constexpr char UpperHexDigits[] = "0123456789ABCDEF";

bool PassesUnescaped(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

// The value of a hexadecimal digit, -1 for any other character.
int DigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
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
            const int high = DigitValue(text[index + 1]);
            const int low = DigitValue(text[index + 2]);
            if (high >= 0 && low >= 0) {
                unescaped.push_back(char((high << 4) | low));
                index += 2;
                continue;
            }
        }
        unescaped.push_back(character);
    }
    return unescaped;
}

}  // namespace Url
