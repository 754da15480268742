/*
 * Converts the reverb record to and from its stored bytes. Both directions pass through an array
 * of 32-bit words, and the shifts in Put and Get fix the byte order whatever the host's own is.
 * Floats travel as bit patterns, so nothing is rounded.
 */
#include "platform/audio/reverb_properties.h"

#include <cstring>

namespace AudioEngine {

namespace {

void Put(uint8_t* at, uint32_t word)
{
    // The lowest byte goes first: DefaultFlags, 0x33F, is stored as 3F 03 00 00.
    at[0] = uint8_t(word);
    at[1] = uint8_t(word >> 8);
    at[2] = uint8_t(word >> 16);
    at[3] = uint8_t(word >> 24);
}
uint32_t Get(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

void ReverbProperties::WriteTo(uint8_t (&bytes)[StoredSize]) const
{
    // Every field is a 4-byte word: the record goes word by word, each little-endian.
    uint32_t words[StoredSize / 4];
    std::memcpy(words, this, StoredSize);
    for (uint32_t index = 0; index < StoredSize / 4; ++index)
        Put(bytes + 4 * index, words[index]);
}

ReverbProperties ReverbProperties::ReadFrom(const uint8_t (&bytes)[StoredSize])
{
    uint32_t words[StoredSize / 4];
    for (uint32_t index = 0; index < StoredSize / 4; ++index)
        words[index] = Get(bytes + 4 * index);
    ReverbProperties record;
    std::memcpy(&record, words, StoredSize);
    return record;
}

}  // namespace AudioEngine
