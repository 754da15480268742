#pragma once
// CRC-32 as in IEEE 802.3 and zlib: the reflected polynomial 0xEDB88320 (0x04C11DB7
// bit-reversed), a register starting at all ones, and a final complement. Used to
// checksum archive blocks and other buffers, and (through Crc32OfCString) as the common
// name hash of many modules. Safe from any thread.

#include <cstddef>
#include <cstdint>

namespace Crc32 {

constexpr uint32_t Start = 0xFFFFFFFFu;

// Adds length bytes to a running register; callers may update over several pieces
// between Start and Finish.
uint32_t Update(uint32_t crc, const void* data, size_t length);

constexpr uint32_t Finish(uint32_t crc) { return ~crc; }

// Adds the low bytes of count UTF-16 units to a running register, as Update would add those
// bytes, when every unit is ASCII (below 128): the text's UTF-8 bytes without a narrowed copy.
// Answers false, crc unchanged, when a unit is not; the caller then hashes the UTF-8 form.
bool UpdateAsciiUnits(uint32_t& crc, const char16_t* units, size_t count);

// Computes the name-hash table of Crc32OfCString bit by bit from the polynomial (always the
// same values). Start-up calls it; Crc32OfCString also fills the table on first use, so
// it always hashes with the standard values.
void InitTable();

}  // namespace Crc32

// CRC-32 of the text's bytes up to, not including, the terminating zero. A null text
// hashes as the empty text (0).
uint32_t Crc32OfCString(const char* text);
