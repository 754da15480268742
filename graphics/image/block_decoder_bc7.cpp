// BC7: eight modes, each a fixed description of subsets, partition, rotation and
// index-selection fields, end-point precisions, p-bits and index precisions.

#include <cstring>

#include "graphics/image/block_decoders.h"
#include "graphics/image/bptc_tables.h"

namespace BlockDecoders {
namespace {

// Apart from subsets, the members are field widths in bits, listed in the order DecodeBC7Block
// consumes the block. A width of 0 means the mode lacks the field, which then reads as 0 without
// moving the position. The two p-bit members are only tested against 0.
struct Bc7Mode {
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t colourBits;
    uint8_t alphaBits;
    // One p-bit per end point, or one shared by both end points of a subset.
    uint8_t endpointPBits;
    uint8_t sharedPBits;
    uint8_t indexBits;
    uint8_t secondaryIndexBits;
};

// The row number is the mode, so the order matters. Each row has to add up to 128 bits: mode 6
// uses 7 for the mode, 42 for colour, 14 for alpha, 2 p-bits and 63 for indices.
constexpr Bc7Mode Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Repeats the top bits in the vacated low bits so that the largest input gives 255. With 5 bits,
// 16 becomes 128 | 4 = 132 and 31 becomes 248 | 7 = 255; 8-bit values pass unchanged.
uint8_t Widen(uint32_t value, uint32_t bits)
{
    const uint32_t shifted = value << (8 - bits);
    return uint8_t(shifted | shifted >> bits);
}

// An anchor pixel's index is stored one bit short because its top bit is implied to be 0. A wrong
// answer here shifts the index of every later pixel. Pixel 0 is the anchor of the first subset in
// all partitions.
bool IsAnchor(uint32_t pixel, uint32_t subsets, uint32_t partition)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return pixel == BptcTables::TwoSubsetAnchor[partition];
    if (subsets == 3)
        return pixel == BptcTables::ThreeSubsetSecondAnchor[partition] ||
               pixel == BptcTables::ThreeSubsetThirdAnchor[partition];
    return false;
}

uint32_t SubsetOf(uint32_t pixel, uint32_t subsets, uint32_t partition)
{
    if (subsets == 2)
        return BptcTables::TwoSubsetPartitions[partition][pixel];
    if (subsets == 3)
        return BptcTables::ThreeSubsetPartitions[partition][pixel];
    return 0;
}

}  // namespace

void DecodeBC7Block(const uint8_t* block, uint8_t* rgba)
{
    // The mode is the count of clear bits below the lowest set bit. A first byte of 0x40 gives
    // mode 6, with its fields starting at bit 7.
    uint32_t mode = 0;
    while (mode < 8 && (block[0] >> mode & 1) == 0)
        ++mode;
    // Eight clear bits leave mode one past the last row of Modes, so the return has to come before
    // the lookup.
    if (mode == 8) {
        std::memset(rgba, 0, 64);
        return;
    }
    const Bc7Mode& m = Modes[mode];
    uint32_t position = mode + 1;
    const uint32_t partition = ReadBlockBits(block, position, m.partitionBits);
    const uint32_t rotation = ReadBlockBits(block, position, m.rotationBits);
    const uint32_t indexSelection = ReadBlockBits(block, position, m.indexSelectionBits);

    // End points: [subset x 2 + end][channel], read channel by channel.
    uint32_t endpoints[6][4] = {};
    const uint32_t endpointCount = 2u * m.subsets;
    for (uint32_t channel = 0; channel < 3; ++channel)
        for (uint32_t e = 0; e < endpointCount; ++e)
            endpoints[e][channel] = ReadBlockBits(block, position, m.colourBits);
    for (uint32_t e = 0; e < endpointCount; ++e)
        endpoints[e][3] = ReadBlockBits(block, position, m.alphaBits);
    uint32_t colourBits = m.colourBits, alphaBits = m.alphaBits;
    // A p-bit becomes the new lowest bit of all channels of its end point: a 7-bit 100 with p-bit
    // 1 turns into the 8-bit 201.
    if (m.endpointPBits != 0 || m.sharedPBits != 0) {
        uint32_t pBits[6] = {};
        if (m.endpointPBits != 0) {
            for (uint32_t e = 0; e < endpointCount; ++e)
                pBits[e] = ReadBlockBits(block, position, 1);
        } else {
            for (uint32_t s = 0; s < m.subsets; ++s)
                pBits[2 * s] = pBits[2 * s + 1] = ReadBlockBits(block, position, 1);
        }
        for (uint32_t e = 0; e < endpointCount; ++e)
            for (uint32_t channel = 0; channel < 4; ++channel)
                endpoints[e][channel] = endpoints[e][channel] << 1 | pBits[e];
        ++colourBits;
        // Without stored alpha the width stays 0 even though channel 3 now holds a p-bit; the 0 is
        // what selects opaque 255 below.
        if (alphaBits != 0)
            ++alphaBits;
    }
    uint8_t widened[6][4];
    for (uint32_t e = 0; e < endpointCount; ++e) {
        for (uint32_t channel = 0; channel < 3; ++channel)
            widened[e][channel] = Widen(endpoints[e][channel], colourBits);
        widened[e][3] = alphaBits != 0 ? Widen(endpoints[e][3], alphaBits) : 255;
    }

    uint32_t primary[16], secondary[16] = {};
    for (uint32_t pixel = 0; pixel < 16; ++pixel)
        primary[pixel] =
            ReadBlockBits(block, position, m.indexBits - (IsAnchor(pixel, m.subsets, partition) ? 1 : 0));
    // Only the single-subset modes 4 and 5 have a second index set, so pixel 0 is its sole anchor.
    if (m.secondaryIndexBits != 0)
        for (uint32_t pixel = 0; pixel < 16; ++pixel)
            secondary[pixel] = ReadBlockBits(block, position, m.secondaryIndexBits - (pixel == 0 ? 1 : 0));

    for (uint32_t pixel = 0; pixel < 16; ++pixel) {
        const uint32_t subset = SubsetOf(pixel, m.subsets, partition);
        const uint8_t* e0 = widened[2 * subset];
        const uint8_t* e1 = widened[2 * subset + 1];
        uint32_t colourWeight, alphaWeight;
        if (m.secondaryIndexBits == 0) {
            colourWeight = alphaWeight = BptcTables::WeightsFor(m.indexBits)[primary[pixel]];
        } else if (indexSelection == 0) {
            // Each weight table must match the width of the index that selects from it, so index
            // and width are exchanged together when the selection bit is set.
            colourWeight = BptcTables::WeightsFor(m.indexBits)[primary[pixel]];
            alphaWeight = BptcTables::WeightsFor(m.secondaryIndexBits)[secondary[pixel]];
        } else {
            colourWeight = BptcTables::WeightsFor(m.secondaryIndexBits)[secondary[pixel]];
            alphaWeight = BptcTables::WeightsFor(m.indexBits)[primary[pixel]];
        }
        uint8_t* out = rgba + 4 * pixel;
        for (uint32_t channel = 0; channel < 3; ++channel)
            out[channel] = uint8_t(BptcTables::Interpolate(e0[channel], e1[channel], colourWeight));
        out[3] = uint8_t(BptcTables::Interpolate(e0[3], e1[3], alphaWeight));
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It has to follow
        // interpolation, because the alpha weight belongs to the channel as stored, not as shown.
        if (rotation != 0) {
            const uint8_t swapped = out[rotation - 1];
            out[rotation - 1] = out[3];
            out[3] = swapped;
        }
    }
}

}  // namespace BlockDecoders
