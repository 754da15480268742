#pragma once
// The word transfers of 16-byte vector slots in streams: a float3 slot stores lanes x, y, z
// (12 bytes; lane w is never touched), a float4 slot all four lanes. The swapped reads
// reverse each 32-bit word on its own.

#include <cstdint>
#include <cstring>

#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace VectorSlotWords {
template <uint32_t N, bool Swapped>
void Read(StreamReadTransfer& transfer, float* slot)
{
    for (uint32_t lane = 0; lane < N; ++lane) {
        uint32_t word = 0;
        if constexpr (Swapped)
            transfer.ReadSwapped32(word);
        else
            transfer.Read32(word);
        std::memcpy(&slot[lane], &word, sizeof(word));
    }
}
template <uint32_t N>
void Write(StreamWriteTransfer& transfer, const float* slot)
{
    for (uint32_t lane = 0; lane < N; ++lane) {
        uint32_t word;
        std::memcpy(&word, &slot[lane], sizeof(word));
        transfer.Write32(word);
    }
}
}  // namespace VectorSlotWords

inline void Read3x32(StreamReadTransfer& transfer, float* slot) { VectorSlotWords::Read<3, false>(transfer, slot); }
inline void Read4x32(StreamReadTransfer& transfer, float* slot) { VectorSlotWords::Read<4, false>(transfer, slot); }
inline void ReadSwapped3Words(StreamReadTransfer& transfer, float* slot)
{
    VectorSlotWords::Read<3, true>(transfer, slot);
}
inline void Read4x32Swapped(StreamReadTransfer& transfer, float* slot)
{
    VectorSlotWords::Read<4, true>(transfer, slot);
}
inline void Write3x32(StreamWriteTransfer& transfer, const float* slot) { VectorSlotWords::Write<3>(transfer, slot); }
inline void Write4x32(StreamWriteTransfer& transfer, const float* slot) { VectorSlotWords::Write<4>(transfer, slot); }
