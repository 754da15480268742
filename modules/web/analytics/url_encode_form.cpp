#include "modules/web/analytics/url_encode_form.h"

#include <cstring>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
// Printable characters that a form value must not carry as they are.
constexpr char Reserved[] = "!\"#$%&'()*+,/:;<=>?@[\\]^`{|}";

bool PassesUnchanged(unsigned char byte)
{
    return byte > 32 && byte <= 126 && std::strchr(Reserved, byte) == nullptr;
}

}  // namespace

CoreString UrlEncodeForm(const char* text, size_t length)
{
    CoreString encoded;
    encoded.reserve(length);
    for (size_t index = 0; index < length; ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte == ' ') {
            encoded += '+';
        } else if (PassesUnchanged(byte)) {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            encoded += HexDigits[byte >> 4];
            encoded += HexDigits[byte & 0x0f];
        }
    }
    return encoded;
}
