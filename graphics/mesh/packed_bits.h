#pragma once
// The bit packing of every packed vector (graphics/mesh/packed_vector.h): values back to back,
// least significant bit first. PutPackedBits writes value's low bits at a bit position of bytes
// that are zero there; GetPackedBits reads them back. The caller keeps the positions inside the
// bytes.

#include <cstdint>

void PutPackedBits(uint8_t* bytes, uint64_t position, uint32_t value, uint32_t bits);
uint32_t GetPackedBits(const uint8_t* bytes, uint64_t position, uint32_t bits);
