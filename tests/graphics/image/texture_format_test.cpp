// Texture formats: level and chain sizes (with the 64-bit forms past 2^32), mip counts, the
// family sets over every code, the layout records and the usage decode values.

#include "graphics/image/texture_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "graphics/graphics_caps.h"
#include "math/color_space.h"

namespace {

// Compares the size, mip count, family, layout and decode functions of texture formats with tables
// of expected values written out by hand. Most tests hold a local array of cases and loop over it,
// printing the call or code that failed. The functions take plain integer format codes, so invalid
// codes such as -1, 0 and 62 can be passed as easily as real ones. The layout test also uses the
// family predicates, so a wrong predicate can show up there too. One test writes to the shared
// graphics caps; the others work on constants alone.
TEST(TextureFormat, SizesFollowTheLevelRules)
{
    // The call is kept as text because the results are computed while the table is built; without
    // it a failure would show two bare numbers.
    struct Case {
        const char* call;
        uint32_t result;
        uint32_t expected;
    };
    using namespace TextureFormat;
    // Block formats round up to whole blocks: 5 x 5 in format 12 is 2 x 2 blocks of 16 bytes, 64.
    // Format 34 counts bits instead: 5 x 5 x 4 is 100 bits, rounded up to 13 bytes, while 1 x 1 is
    // raised to 4 x 4 and gives 8. Chains add their levels: 4 x 4 in format 4 is 64 + 16 + 4 = 84.
    // For 8 x 2 in format 10 the levels are 16 + 8 + 8 + 8 = 40, since a level below one block
    // still takes a whole one.
    const Case cases[] = {
        {"Level(1,1,10)", LevelSizeInBytes(1, 1, 10), 8},
        {"Level(1,1,12)", LevelSizeInBytes(1, 1, 12), 16},
        {"Level(5,5,12)", LevelSizeInBytes(5, 5, 12), 64},
        {"Level(13,13,53)", LevelSizeInBytes(13, 13, 53), 64},
        {"Level(1,1,30)", LevelSizeInBytes(1, 1, 30), 32},
        {"Level(1,1,32)", LevelSizeInBytes(1, 1, 32), 32},
        {"Level(1,1,34)", LevelSizeInBytes(1, 1, 34), 8},
        {"Level(5,5,34)", LevelSizeInBytes(5, 5, 34), 13},
        {"Level(3,3,43)", LevelSizeInBytes(3, 3, 43), 16},
        {"Level(7,3,21)", LevelSizeInBytes(7, 3, 21), 42},
        {"Level(8,8,60)", LevelSizeInBytes(8, 8, 60), 32},
        {"Level(3,2,23)", LevelSizeInBytes(3, 2, 23), 72},
        {"Level(0,8,4)", LevelSizeInBytes(0, 8, 4), 0},
        {"Level(8,-1,4)", LevelSizeInBytes(8, -1, 4), 0},
        {"Level(4,4,28) crunched", LevelSizeInBytes(4, 4, 28), 0},
        {"Level(4,4,62) unlisted", LevelSizeInBytes(4, 4, 62), 0},
        {"Total(8,8,4,0)", TotalSizeInBytes(8, 8, 4, 0), 0},
        {"Total(4,4,4,3)", TotalSizeInBytes(4, 4, 4, 3), 84},
        {"Total(8,2,10,4)", TotalSizeInBytes(8, 2, 10, 4), 40},
        {"Total(-4,4,4,2)", TotalSizeInBytes(-4, 4, 4, 2), 0},
        {"FullChain(4,4,4)", FullChainSizeInBytes(4, 4, 4), 84},
        {"MipLevel(8,2,10,1)", MipLevelSizeInBytes(8, 2, 10, 1), 8},
        {"MipLevel(64,64,4,40)", MipLevelSizeInBytes(64, 64, 4, 40), 4},
        {"RowBytes(5,17)", RowBytes(5, 17), 40},
        {"RowBytes(-5,17)", RowBytes(-5, 17), 0},
    };
    // A zero or negative side, a crunched format and an unlisted code share the answer 0, so a
    // caller cannot tell these cases apart by the size.
    for (const Case& test : cases)
        EXPECT_EQ(test.result, test.expected) << test.call;
}

TEST(TextureFormat, SizesPastFourGigabytesAreNotWrapped)
{
    using namespace TextureFormat;
    // 16384 x 16384 x 16 bytes is exactly 2^32: the 32-bit product wraps to 0.
    EXPECT_EQ(LevelSizeInBytes64(16384, 16384, 20), uint64_t(1) << 32);
    // The 32-bit form stops at its maximum. A wrapped 0 would read as the answer for an empty
    // level.
    EXPECT_EQ(LevelSizeInBytes(16384, 16384, 20), UINT32_MAX);
    // A side of 16384 is 2^14, so 15 levels make the full chain. The top level alone is 2^32, and
    // the smaller ones push the total above it.
    EXPECT_GT(TotalSizeInBytes64(16384, 16384, 20, 15), uint64_t(1) << 32);
    EXPECT_EQ(TotalSizeInBytes(16384, 16384, 20, 15), UINT32_MAX);
    // The largest sides saturate rather than wrap in 64 bits too.
    EXPECT_EQ(LevelSizeInBytes64(INT32_MAX, INT32_MAX, 20), UINT64_MAX);
    // A mip count from a file far past the chain's end answers at once, counting 1 x 1 levels.
    EXPECT_EQ(TotalSizeInBytes64(1, 1, 4, INT32_MAX), uint64_t(INT32_MAX) * 4);
    // 2147483647 levels of 4 bytes are 8589934588 bytes, about twice what 32 bits hold, so the
    // narrow form is capped here as well.
    EXPECT_EQ(TotalSizeInBytes(1, 1, 4, INT32_MAX), UINT32_MAX);
    // Just below 2^32 the 32-bit form keeps the exact value.
    EXPECT_EQ(LevelSizeInBytes(16384, 16383, 20), 16384u * 16383u * 16u);
}

// The largest of the three sides decides. 256 has bit 8 as its highest and gives 9 levels, 255 has
// bit 7 and gives 8, and a depth of 300 gives 9 although the other sides are 1. Zero and negative
// sides still give one level.
TEST(TextureFormat, MipCountIsOnePlusTheHighestBitOfTheLargestSide)
{
    struct Case {
        int32_t width, height, depth, expected;
    };
    // INT32_MAX has bit 30 as its highest, so 31 is the largest count a 32-bit signed side can
    // give.
    const Case cases[] = {
        {1, 1, 1, 1},    {256, 1, 1, 9},      {255, 1, 1, 8},   {1, 1, 300, 9},  {1024, 512, 1, 11},
        {1024, 1024, 1, 11}, {2048, 1, 1, 12}, {1, 65536, 1, 17}, {INT32_MAX, 1, 1, 31}, {0, 0, 0, 1},
        {-8, 1, 1, 1},
    };
    for (const Case& test : cases)
        EXPECT_EQ(TextureFormat::MipCountForSize(test.width, test.height, test.depth), test.expected)
            << test.width << " x " << test.height << " x " << test.depth;
}

// Expands ranges into a set of codes. Both ends are included, so a single code is written as a
// pair with equal ends, such as {9, 9}.
std::set<int32_t> Codes(std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    std::set<int32_t> codes;
    // The inclusive upper end matters: with a strict comparison a pair such as {6, 6} would add
    // nothing.
    for (auto [first, last] : ranges)
        for (int32_t code = first; code <= last; ++code)
            codes.insert(code);
    return codes;
}

// Tests membership in both directions. A predicate fails if it misses a code of its set and also
// if it accepts a code outside it.
TEST(TextureFormat, FamilyPredicatesMatchTheirSetsForEveryCode)
{
    struct Family {
        const char* name;
        // A plain function pointer lets one loop run all predicates, which requires them to keep
        // the same signature.
        bool (*predicate)(TextureFormatCode);
        std::set<int32_t> members;
    };
    using namespace TextureFormat;
    // The sets overlap on purpose: code 24 is compressed, high dynamic range and software
    // decodable at once. A new format code has to be added to each set it belongs to, and to the
    // range of codes tried below.
    const Family families[] = {
        {"IsValid", &IsValid, Codes({{1, 36}, {41, 61}})},
        {"IsCompressed", &IsCompressed, Codes({{10, 12}, {24, 36}, {41, 59}})},
        {"HasAlpha", &HasAlpha,
         Codes({{1, 2}, {4, 6}, {9, 9}, {11, 14}, {17, 17}, {20, 20}, {25, 25}, {29, 29}, {31, 31}, {33, 33},
                {36, 36}, {46, 47}, {54, 59}, {61, 61}})},
        {"IsHalf", &IsHalf, Codes({{15, 17}})},
        {"IsFloat", &IsFloat, Codes({{6, 6}, {18, 20}, {23, 23}})},
        {"IsHighDynamicRange", &IsHighDynamicRange, Codes({{6, 6}, {15, 20}, {23, 24}})},
        {"HasSoftwareDecoder", &HasSoftwareDecoder, Codes({{10, 12}, {24, 27}})},
        {"IsBC4OrBC5", &IsBC4OrBC5, Codes({{26, 27}})},
        {"IsBC6HOrBC7", &IsBC6HOrBC7, Codes({{24, 25}})},
        {"IsCrunched", &IsCrunched, Codes({{28, 29}})},
        {"IsPair35Or36", &IsPair35Or36, Codes({{35, 36}})},
        {"IsPair60Or61", &IsPair60Or61, Codes({{60, 61}})},
    };
    // The run from -1 to 62 goes one past the valid codes at the top and takes in the gap from 37
    // to 40. No set holds those codes, so each predicate must answer false for them.
    std::vector<int32_t> codes;
    for (int32_t code = -1; code <= 62; ++code)
        codes.push_back(code);
    // ImageViewABGR lies far outside the run, so it is added separately. It is in none of the sets
    // either.
    codes.push_back(ImageViewABGR);
    for (const Family& family : families)
        for (int32_t code : codes)
            EXPECT_EQ(family.predicate(code), family.members.count(code) == 1) << family.name << "(" << code << ")";
}

// Covers three lookups that depend on the format code: whether a screen read accepts it for a
// given kind, the alignment of its blocks and the smallest side a level is counted with.
TEST(TextureFormat, ScreenReadTargetsAlignmentAndMinimumLevels)
{
    using namespace TextureFormat;
    for (int32_t kind = 0; kind <= 20; ++kind) {
        // Format 1 is the one whose answer depends on the kind: it is accepted for 8, 11 and 16
        // and refused for the other kinds from 0 to 20.
        bool alphaAllowed = kind == 8 || kind == 11 || kind == 16;
        EXPECT_EQ(IsScreenReadTarget(1, kind), alphaAllowed) << "kind " << kind;
        for (int32_t format : {3, 4, 5, 6, 17, 20})
            EXPECT_TRUE(IsScreenReadTarget(format, kind)) << format << ", kind " << kind;
        // The refused formats include the invalid code 0 and the image code 1000, which must not
        // pass for whatever kind is asked.
        for (int32_t format : {0, 2, 7, 10, 18, 1000})
            EXPECT_FALSE(IsScreenReadTarget(format, kind)) << format << ", kind " << kind;
    }
    struct Case {
        int32_t format, alignment, minimumLevel;
    };
    // Alignment and minimum side are independent. Format 30 has alignment 1 but a minimum of 16,
    // while crunched format 28 has alignment 4 and a minimum of 1. Codes 0 and 1000 get the
    // neutral 1 and 1.
    const Case cases[] = {
        {10, 4, 4}, {27, 4, 4}, {28, 4, 1}, {30, 1, 16}, {32, 1, 8}, {12, 4, 4}, {34, 4, 4},
        {47, 4, 4}, {48, 1, 1}, {60, 1, 8}, {61, 1, 8}, {4, 1, 1},  {0, 1, 1},  {1000, 1, 1},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(BlockAlignment(test.format), test.alignment) << test.format;
        EXPECT_EQ(MinimumLevelDimension(test.format), test.minimumLevel) << test.format;
    }
}

// Checks the layout records against BytesPerPixel and HasAlpha, then checks that the channel masks
// are consistent with their own shifts and bit counts.
TEST(TextureFormat, LayoutRecordsAgreeWithTheStorageTable)
{
    using namespace TextureFormat;
    // These compare pointers, not contents: codes 22, 0 and 10 must give the very record of format
    // 4, which serves as the fallback.
    EXPECT_EQ(GetLayout(4), GetLayout(22));
    EXPECT_EQ(GetLayout(4), GetLayout(0));
    EXPECT_EQ(GetLayout(4), GetLayout(10));
    // The three sets are disjoint, so a format has at most one of the swap flags. Formats in none
    // of them, such as 3 and 4, need all three flags clear.
    const std::set<int32_t> packed = {2, 7, 13};
    const std::set<int32_t> swap32 = {6, 18, 19, 20, 23};
    const std::set<int32_t> swap16 = {15, 16, 17};
    for (int32_t format : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 23, 1000}) {
        const TextureFormatLayout* layout = GetLayout(format);
        // An assertion that ends the test, because the following lines read through the pointer.
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->bytesPerPixel, BytesPerPixel(format)) << format;
        EXPECT_EQ(layout->swapPackedPixels, packed.count(format)) << format;
        EXPECT_EQ(layout->swap32BitChannels, swap32.count(format)) << format;
        EXPECT_EQ(layout->swap16BitChannels, swap16.count(format)) << format;
        // 1000 is no texture format, so no family holds it, but its pixels carry alpha.
        EXPECT_EQ(layout->alpha.bitCount != 0, HasAlpha(format) || format == ImageViewABGR) << format;
        // Sharing the record of format 4 would mean the code had fallen through to the fallback
        // instead of having a layout of its own.
        if (format != 4) {
            EXPECT_NE(layout, GetLayout(4)) << format;
        }
        // Integer channels of pixels up to 4 bytes: masks lie inside the pixel and do not overlap.
        if (layout->bytesPerPixel <= 4 && !IsHalf(format) && !IsFloat(format) && format != 1) {
            // Gives one bit for each bit of the pixel: for 2 bytes, (1 << 16) - 1 is 0xFFFF.
            uint64_t pixelMask = layout->bytesPerPixel == 4 ? 0xFFFFFFFFull : (1ull << (8 * layout->bytesPerPixel)) - 1;
            // Collects the masks of the channels already visited, so an overlap is found when the
            // later of the two channels is compared with it.
            uint64_t seen = 0;
            for (const TextureFormatChannel& channel : {layout->alpha, layout->red, layout->green, layout->blue}) {
                // A bit count of 0 marks an absent channel, which has no position to check.
                if (channel.bitCount == 0)
                    continue;
                // The mask must follow from count and shift. Red of format 7 has 5 bits at shift
                // 11, and 31 << 11 is 0xF800.
                EXPECT_EQ(channel.mask, ((1ull << channel.bitCount) - 1) << channel.shift) << format;
                EXPECT_EQ(channel.mask & ~pixelMask, 0u) << format;
                EXPECT_EQ(seen & channel.mask, 0u) << format;
                seen |= channel.mask;
            }
        }
    }
    // Spot checks of channel positions against the storage table.
    EXPECT_EQ(GetLayout(7)->red.mask, 0xF800u);
    EXPECT_EQ(GetLayout(7)->green.mask, 0x07E0u);
    EXPECT_EQ(GetLayout(2)->alpha.mask, 0xF000u);
    EXPECT_EQ(GetLayout(13)->alpha.mask, 0x000Fu);
    EXPECT_EQ(GetLayout(5)->alpha.shift, 0u);
    EXPECT_EQ(GetLayout(1000)->red.shift, 24u);
    EXPECT_EQ(GetLayout(6)->alpha.shift, 0u);
    // 96 places alpha in the last 32 bits of a 16-byte pixel, beyond the pixel sizes whose masks
    // are tested in the loop.
    EXPECT_EQ(GetLayout(20)->alpha.shift, 96u);
    // Formats 1 and 15 are left out of the mask loop, so the width of their single channel is
    // checked here.
    EXPECT_EQ(GetLayout(1)->single.bitCount, 8u);
    EXPECT_EQ(GetLayout(15)->single.bitCount, 16u);
}

// Code 24 decodes to 17 when the caps list 17 as supported and to 4 otherwise. Codes 10 and 25
// give 4 even while 17 is supported.
TEST(TextureFormat, DecodedFormatFollowsTheSupportTable)
{
    // The reference matters: the writes below must reach the caps object that DecodedFormatFor
    // reads, and a copy would leave its answers unchanged.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsTextureFormat[17] = 0;
    EXPECT_EQ(TextureFormat::DecodedFormatFor(24), 4);
    caps.supportsTextureFormat[17] = 1;
    EXPECT_EQ(TextureFormat::DecodedFormatFor(24), 17);
    EXPECT_EQ(TextureFormat::DecodedFormatFor(10), 4);
    EXPECT_EQ(TextureFormat::DecodedFormatFor(25), 4);
    caps.supportsTextureFormat[17] = 0;
    // Indices just below and just past the support table must be answered with false, not looked
    // up.
    EXPECT_FALSE(caps.SupportsTextureFormat(-1));
    EXPECT_FALSE(caps.SupportsTextureFormat(GraphicsCapsTextureFormatCount));
}

// Modes 1 and 7 scale by RangeScale, modes 2 and 5 use the double range and set w to 1, and mode 4
// fills z. Modes 3 and -1 give the neutral 1, 1, 0, 0.
TEST(TextureUsage, DecodeValuesPerMode)
{
    using namespace TextureUsage;
    struct Case {
        int32_t mode;
        bool linear;
        TextureDecodeValues expected;
    };
    // In linear space the range factor passes through GammaToLinear, but the double range is
    // raised to a power of its own. The two conversions are not interchangeable.
    const float linearRange = GammaToLinear(RangeScale);
    const float linearDouble = std::pow(DoubleRangeScale, DoubleRangePower);
    // Mode 4 keeps RangeScale unconverted although its linear flag is set, unlike mode 7. Mode 5
    // in linear also changes y, which stays 1 in the other rows.
    const Case cases[] = {
        {0, false, {1, 1, 0, 0}},
        {1, false, {RangeScale, 1, 0, 0}},
        {7, true, {linearRange, 1, 0, 0}},
        {2, false, {DoubleRangeScale, 1, 0, 1}},
        {5, true, {linearDouble, LinearDoubleRangeSecond, 0, 1}},
        {4, true, {RangeScale, 1, DirectionalThird, 0}},
        {3, true, {1, 1, 0, 0}},
        {-1, false, {1, 1, 0, 0}},
    };
    for (const Case& test : cases) {
        TextureDecodeValues values = DecodeValues(test.mode, test.linear);
        EXPECT_FLOAT_EQ(values.x, test.expected.x) << test.mode;
        EXPECT_FLOAT_EQ(values.y, test.expected.y) << test.mode;
        EXPECT_FLOAT_EQ(values.z, test.expected.z) << test.mode;
        EXPECT_FLOAT_EQ(values.w, test.expected.w) << test.mode;
    }
}

// The intensity multiplies x, but where it is converted depends on the mode, so the expected value
// is spelled out for each call.
TEST(TextureUsage, DecodeValuesWithIntensityConvertTheIntensity)
{
    using namespace TextureUsage;
    const float i = 0.5f;
    const float linearI = GammaToLinear(i);
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(0, false, ColorSpace::Gamma, i).x, i);
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(0, false, ColorSpace::Linear, i).x, linearI);
    // Mode 1 without the linear flag uses the raw intensity even when the colour space is linear,
    // whereas mode 0 converts it there.
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(1, false, ColorSpace::Linear, i).x, i * RangeScale);
    // The product is converted, not the factors one by one. The linear flag is enough for this, as
    // the colour space passed is gamma.
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(7, true, ColorSpace::Gamma, i).x, GammaToLinear(i * RangeScale));
    // In the double-range mode the intensity alone is converted and then multiplied by the scale,
    // the reverse of the order used for mode 7.
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(2, false, ColorSpace::Linear, i).x, linearI * DoubleRangeScale);
    TextureDecodeValues linearDouble = DecodeValuesWithIntensity(5, true, ColorSpace::Gamma, i);
    EXPECT_FLOAT_EQ(linearDouble.x, linearI * std::pow(DoubleRangeScale, DoubleRangePower));
    EXPECT_FLOAT_EQ(linearDouble.y, LinearDoubleRangeSecond);
    EXPECT_FLOAT_EQ(linearDouble.w, 1.0f);
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(4, false, ColorSpace::Gamma, i).z, DirectionalThird);
    // Mode 9 is unknown and answers 1, so the intensity of 0.5 is ignored rather than applied to
    // the neutral value.
    EXPECT_FLOAT_EQ(DecodeValuesWithIntensity(9, false, ColorSpace::Gamma, i).x, 1.0f);
}

}  // namespace
