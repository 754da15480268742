/*
 * Converts between bytes and hexadecimal text, two digits per byte, without reporting malformed
 * input.
 */
#include "core/text/hex_text.h"

uint8_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

CoreString BytesToHexString(const void* data, uint32_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The full length is set up front so that the loop can write by index; count is widened before
    // doubling so that the product is not computed in 32 bits.
    CoreString text(size_t{count} * 2, '\0');
    for (uint32_t i = 0; i < count; ++i) {
        text[2 * size_t{i}] = LowerHexDigits[bytes[i] >> 4];
        text[2 * size_t{i} + 1] = LowerHexDigits[bytes[i] & 0x0F];
    }
    return text;
}

void HexStringToBytes(const char* text, uint32_t count, void* out)
{
    auto* bytes = static_cast<uint8_t*>(out);
    // Once set, text is not read again. "A" with count 2 gives 0xA0, 0x00, and a null text gives
    // count zero bytes.
    bool ended = text == nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t nibbles[2] = {0, 0};
        for (uint8_t& nibble : nibbles) {
            if (!ended && *text == '\0')
                ended = true;
            if (!ended)
                nibble = HexDigitValue(*text++);
        }
        bytes[i] = static_cast<uint8_t>((nibbles[0] << 4) | nibbles[1]);
    }
}
