#pragma once
// The engine's published hash functions, each for a fixed purpose. The algorithms are the
// published ones, unchanged; only the text hash adds its avalanche steps. Data is read
// byte-exactly whatever its alignment, so results do not depend on where a buffer lies.
// SpookyHash V2 lives in spooky_hash.h, CRC-32 in crc32.h.

#include <cstddef>
#include <cstdint>

// 32-bit FNV-1a of the text up to its terminating zero, each byte taken as a signed 8-bit
// value (0x80 to 0xFF enter as 0xFFFFFF80 to 0xFFFFFFFF), followed by avalanche steps.
// The input manager's name hash. A null text hashes as the empty text.
uint32_t HashStringFNV1a(const char* text);

// MurmurHash64A (64-bit, multiplier 0xC6A4A7935BD1E995, shift 47).
uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed);

// MurmurHash2A, the 32-bit incremental variant (multiplier 0x5BD1E995, shift 24).
uint32_t MurmurHash2A(const void* data, size_t length, uint32_t seed);

// MurmurHash3 for x86, 32-bit result written to out.
void MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed, uint32_t* out);
