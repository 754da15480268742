// BC6H, unsigned: fourteen modes, each a published map from block bits to end-point bits, a
// base precision and (for transformed modes) the precisions of the three deltas.

#include "graphics/image/block_decoders.h"
#include "graphics/image/bptc_tables.h"

namespace BlockDecoders {
namespace {

// End-point channels: subset s, end e, channel c at index 6 s + 3 e + c (r0 g0 b0 r1 g1 b1 of
// the first subset, then r2 g2 b2 r3 g3 b3 of the second).
enum Field : uint8_t { R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3 };

// A run of stream bits into one field: the first goes to bit `first`, the next ones upward,
// or downward for the reversed runs of modes 13 and 14.
struct BitRun {
    uint8_t field;
    uint8_t first;
    uint8_t count;
    // 1 or -1, added to the target bit after each stream bit.
    int8_t direction;
};

// Takes the high bit first, as the table writes its ranges: Up(R0, 9, 0) starts at bit 0 and reads
// ten bits.
constexpr BitRun Up(Field field, uint8_t high, uint8_t low)
{
    return {field, low, uint8_t(high - low + 1), 1};
}
constexpr BitRun Bit(Field field, uint8_t bit)
{
    return {field, bit, 1, 1};
}
// Takes the low bit first but starts at the high one: Down(R0, 10, 15) reads six bits into 15, 14
// and so on down to 10.
constexpr BitRun Down(Field field, uint8_t from, uint8_t to)
{
    return {field, to, uint8_t(to - from + 1), -1};
}

// One row of the mode table. The runs stand in stream order, and unused places at the end are
// zero, so a count of 0 ends the list.
struct Bc6hMode {
    uint8_t modeBits;
    uint8_t subsets;
    uint8_t transformed;
    uint8_t baseBits;
    // Widths of the red, green and blue deltas, used for sign extension in transformed modes only.
    uint8_t deltaBits[3];
    BitRun runs[24];
};

// Rows are found by position: 0 and 1 come straight from the two-bit codes, 2 to 13 from
// ModeIndex. Moving a row or a run changes which bits are read, since each run starts where the
// one before it stopped.
constexpr Bc6hMode Modes[14] = {
    {2, 2, 1, 10, {5, 5, 5},
     {Bit(G2, 4), Bit(B2, 4), Bit(B3, 4), Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 4, 0), Bit(G3, 4),
      Up(G2, 3, 0), Up(G1, 4, 0), Bit(B3, 0), Up(G3, 3, 0), Up(B1, 4, 0), Bit(B3, 1), Up(B2, 3, 0), Up(R2, 4, 0),
      Bit(B3, 2), Up(R3, 4, 0), Bit(B3, 3)}},
    {2, 2, 1, 7, {6, 6, 6},
     {Bit(G2, 5), Bit(G3, 4), Bit(G3, 5), Up(R0, 6, 0), Bit(B3, 0), Bit(B3, 1), Bit(B2, 4), Up(G0, 6, 0),
      Bit(B2, 5), Bit(B3, 2), Bit(G2, 4), Up(B0, 6, 0), Bit(B3, 3), Bit(B3, 5), Bit(B3, 4), Up(R1, 5, 0),
      Up(G2, 3, 0), Up(G1, 5, 0), Up(G3, 3, 0), Up(B1, 5, 0), Up(B2, 3, 0), Up(R2, 5, 0), Up(R3, 5, 0)}},
    {5, 2, 1, 11, {5, 4, 4},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 4, 0), Bit(R0, 10), Up(G2, 3, 0), Up(G1, 3, 0), Bit(G0, 10),
      Bit(B3, 0), Up(G3, 3, 0), Up(B1, 3, 0), Bit(B0, 10), Bit(B3, 1), Up(B2, 3, 0), Up(R2, 4, 0), Bit(B3, 2),
      Up(R3, 4, 0), Bit(B3, 3)}},
    {5, 2, 1, 11, {4, 5, 4},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 3, 0), Bit(R0, 10), Bit(G3, 4), Up(G2, 3, 0), Up(G1, 4, 0),
      Bit(G0, 10), Up(G3, 3, 0), Up(B1, 3, 0), Bit(B0, 10), Bit(B3, 1), Up(B2, 3, 0), Up(R2, 3, 0), Bit(B3, 0),
      Bit(B3, 2), Up(R3, 3, 0), Bit(G2, 4), Bit(B3, 3)}},
    {5, 2, 1, 11, {4, 4, 5},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 3, 0), Bit(R0, 10), Bit(B2, 4), Up(G2, 3, 0), Up(G1, 3, 0),
      Bit(G0, 10), Bit(B3, 0), Up(G3, 3, 0), Up(B1, 4, 0), Bit(B0, 10), Up(B2, 3, 0), Up(R2, 3, 0), Bit(B3, 1),
      Bit(B3, 2), Up(R3, 3, 0), Bit(B3, 4), Bit(B3, 3)}},
    {5, 2, 1, 9, {5, 5, 5},
     {Up(R0, 8, 0), Bit(B2, 4), Up(G0, 8, 0), Bit(G2, 4), Up(B0, 8, 0), Bit(B3, 4), Up(R1, 4, 0), Bit(G3, 4),
      Up(G2, 3, 0), Up(G1, 4, 0), Bit(B3, 0), Up(G3, 3, 0), Up(B1, 4, 0), Bit(B3, 1), Up(B2, 3, 0), Up(R2, 4, 0),
      Bit(B3, 2), Up(R3, 4, 0), Bit(B3, 3)}},
    {5, 2, 1, 8, {6, 5, 5},
     {Up(R0, 7, 0), Bit(G3, 4), Bit(B2, 4), Up(G0, 7, 0), Bit(B3, 2), Bit(G2, 4), Up(B0, 7, 0), Bit(B3, 3),
      Bit(B3, 4), Up(R1, 5, 0), Up(G2, 3, 0), Up(G1, 4, 0), Bit(B3, 0), Up(G3, 3, 0), Up(B1, 4, 0), Bit(B3, 1),
      Up(B2, 3, 0), Up(R2, 5, 0), Up(R3, 5, 0)}},
    {5, 2, 1, 8, {5, 6, 5},
     {Up(R0, 7, 0), Bit(B3, 0), Bit(B2, 4), Up(G0, 7, 0), Bit(G2, 5), Bit(G2, 4), Up(B0, 7, 0), Bit(G3, 5),
      Bit(B3, 4), Up(R1, 4, 0), Bit(G3, 4), Up(G2, 3, 0), Up(G1, 5, 0), Up(G3, 3, 0), Up(B1, 4, 0), Bit(B3, 1),
      Up(B2, 3, 0), Up(R2, 4, 0), Bit(B3, 2), Up(R3, 4, 0), Bit(B3, 3)}},
    {5, 2, 1, 8, {5, 5, 6},
     {Up(R0, 7, 0), Bit(B3, 1), Bit(B2, 4), Up(G0, 7, 0), Bit(B2, 5), Bit(G2, 4), Up(B0, 7, 0), Bit(B3, 5),
      Bit(B3, 4), Up(R1, 4, 0), Bit(G3, 4), Up(G2, 3, 0), Up(G1, 4, 0), Bit(B3, 0), Up(G3, 3, 0), Up(B1, 5, 0),
      Up(B2, 3, 0), Up(R2, 4, 0), Bit(B3, 2), Up(R3, 4, 0), Bit(B3, 3)}},
    {5, 2, 0, 6, {6, 6, 6},
     {Up(R0, 5, 0), Bit(G3, 4), Bit(B3, 0), Bit(B3, 1), Bit(B2, 4), Up(G0, 5, 0), Bit(G2, 5), Bit(B2, 5),
      Bit(B3, 2), Bit(G2, 4), Up(B0, 5, 0), Bit(G3, 5), Bit(B3, 3), Bit(B3, 5), Bit(B3, 4), Up(R1, 5, 0),
      Up(G2, 3, 0), Up(G1, 5, 0), Up(G3, 3, 0), Up(B1, 5, 0), Up(B2, 3, 0), Up(R2, 5, 0), Up(R3, 5, 0)}},
    {5, 1, 0, 10, {10, 10, 10},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 9, 0), Up(G1, 9, 0), Up(B1, 9, 0)}},
    {5, 1, 1, 11, {9, 9, 9},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 8, 0), Bit(R0, 10), Up(G1, 8, 0), Bit(G0, 10), Up(B1, 8, 0),
      Bit(B0, 10)}},
    {5, 1, 1, 12, {8, 8, 8},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 7, 0), Down(R0, 10, 11), Up(G1, 7, 0), Down(G0, 10, 11),
      Up(B1, 7, 0), Down(B0, 10, 11)}},
    {5, 1, 1, 16, {4, 4, 4},
     {Up(R0, 9, 0), Up(G0, 9, 0), Up(B0, 9, 0), Up(R1, 3, 0), Down(R0, 10, 15), Up(G1, 3, 0), Down(G0, 10, 15),
      Up(B1, 3, 0), Down(B0, 10, 15)}},
};

// The 5-bit mode numbers of modes 3 to 14 (2, 6, 10, ... in the first five bits); the others
// are reserved.
int32_t ModeIndex(uint32_t fiveBits)
{
    // The returned number is a row of Modes, one less than the mode's number. Reserved codes give
    // -1, which the caller must catch before indexing.
    switch (fiveBits) {
    case 0x02: return 2;
    case 0x06: return 3;
    case 0x0A: return 4;
    case 0x0E: return 5;
    case 0x12: return 6;
    case 0x16: return 7;
    case 0x1A: return 8;
    case 0x1E: return 9;
    case 0x03: return 10;
    case 0x07: return 11;
    case 0x0B: return 12;
    case 0x0F: return 13;
    default: return -1;
    }
}

// Flipping the sign bit and subtracting it again extends the sign without a branch. With 5 bits,
// 31 becomes 15 and then -1, while 15 becomes 31 and then 15 again. The value must have no bits
// set above the given width.
int32_t SignExtend(uint32_t value, uint32_t bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

// Widens an end point to the 16-bit range. Zero and the highest code are handled apart so that
// they land exactly on 0 and 0xFFFF; values of 15 bits or more pass unchanged.
uint32_t Unquantise(uint32_t value, uint32_t bits)
{
    if (bits >= 15 || value == 0)
        return value;
    if (value == (1u << bits) - 1)
        return 0xFFFF;
    // Adds half a step before the shift: with 10 bits, 512 becomes 32800.
    return ((value << 16) + 0x8000) >> bits;
}

// 16 pixels of three channels make 48 values. The output holds no alpha.
void FillOpaqueBlack(uint16_t* rgb)
{
    for (int i = 0; i < 48; ++i)
        rgb[i] = 0;
}

}  // namespace

// Reads the block strictly in stream order, with position carried through each read: mode,
// end-point fields, partition, then pixel indices. The output must have room for 48 half-float
// values.
void DecodeBC6HBlock(const uint8_t* block, uint16_t* rgb)
{
    uint32_t position = 0;
    int32_t index = int32_t(ReadBlockBits(block, position, 2));
    // Codes 0 and 1 are complete with two bits. For 2 and 3 the next three bits go above them: 2
    // followed by 3 gives 14, which is row 5.
    if (index >= 2) {
        index = ModeIndex(uint32_t(index) | ReadBlockBits(block, position, 3) << 2);
        if (index < 0) {
            FillOpaqueBlack(rgb);
            return;
        }
    }
    const Bc6hMode& mode = Modes[index];
    uint32_t fields[12] = {};
    for (const BitRun& run : mode.runs) {
        if (run.count == 0)
            break;
        for (uint32_t i = 0; i < run.count; ++i) {
            const uint32_t bit = uint32_t(int32_t(run.first) + run.direction * int32_t(i));
            // Bits are joined with OR one at a time, because the runs of one field can lie far
            // apart in the stream; this needs the fields to start at zero.
            fields[run.field] |= ReadBlockBits(block, position, 1) << bit;
        }
    }
    uint32_t partition = 0;
    // One-subset modes store no partition bits, so reading them here would shift every index after
    // it.
    if (mode.subsets == 2)
        partition = ReadBlockBits(block, position, 5);

    const uint32_t endpointCount = 2u * mode.subsets;
    const uint32_t baseMask = (1u << mode.baseBits) - 1;
    uint32_t endpoints[4][3];
    for (uint32_t e = 0; e < endpointCount; ++e) {
        for (uint32_t c = 0; c < 3; ++c) {
            uint32_t value = fields[3 * e + c];
            // Deltas are all relative to the first end point of the first subset, those of the
            // second subset too. The mask wraps the sum to the base width: with 10 bits, 1023 plus
            // 1 gives 0. This has to happen before the value is widened.
            if (mode.transformed && e > 0)
                value = uint32_t(int32_t(fields[c]) + SignExtend(value, mode.deltaBits[c])) & baseMask;
            endpoints[e][c] = Unquantise(value, mode.baseBits);
        }
    }

    const uint32_t indexBits = mode.subsets == 2 ? 3 : 4;
    const uint8_t* weights = BptcTables::WeightsFor(indexBits);
    for (uint32_t pixel = 0; pixel < 16; ++pixel) {
        // An anchor pixel's index is stored without its top bit, which is taken as 0. Pixel 0 is
        // an anchor in every mode; with two subsets the partition names a second one.
        const bool anchor = pixel == 0 || (mode.subsets == 2 && pixel == BptcTables::TwoSubsetAnchor[partition]);
        const uint32_t weight = weights[ReadBlockBits(block, position, indexBits - (anchor ? 1 : 0))];
        // Subset 1 uses end points 2 and 3. These are filled only in two-subset modes, so the
        // subset must stay 0 otherwise.
        const uint32_t subset = mode.subsets == 2 ? BptcTables::TwoSubsetPartitions[partition][pixel] : 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t value =
                BptcTables::Interpolate(endpoints[2 * subset][c], endpoints[2 * subset + 1][c], weight);
            // Scales the 16-bit result to the bits of a half float: 65535 becomes 31743, or
            // 0x7BFF, the largest finite half.
            rgb[3 * pixel + c] = uint16_t((value * 31) >> 6);
        }
    }
    // A block has 128 bits. A one-subset mode uses them up exactly: 5 for the mode, 60 for the end
    // points and 63 for the indices.
    if (position > 128)
        FillOpaqueBlack(rgb);
}

}  // namespace BlockDecoders
