#pragma once
// The fixed tables of the BC6H and BC7 formats as their definition publishes them: the subset
// of every pixel for the 64 two-subset and 64 three-subset partitions, the anchor pixel of
// the second and third subsets, and the interpolation weights of 2-, 3- and 4-bit indices.

#include <cstdint>

namespace BptcTables {

extern const uint8_t TwoSubsetPartitions[64][16];
extern const uint8_t ThreeSubsetPartitions[64][16];
extern const uint8_t TwoSubsetAnchor[64];
extern const uint8_t ThreeSubsetSecondAnchor[64];
extern const uint8_t ThreeSubsetThirdAnchor[64];
extern const uint8_t Weights2[4];
extern const uint8_t Weights3[8];
extern const uint8_t Weights4[16];

inline const uint8_t* WeightsFor(uint32_t indexBits)
{
    return indexBits == 2 ? Weights2 : indexBits == 3 ? Weights3 : Weights4;
}

inline uint32_t Interpolate(uint32_t e0, uint32_t e1, uint32_t weight)
{
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

}  // namespace BptcTables
