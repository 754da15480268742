// Vertex data: layouts, resizing, channel conversion, byte order and the stored form with the
// checks of stored descriptors, counts and bytes.

#include "graphics/mesh/vertex_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "math/half_float.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

// Channel masks carry one bit per channel, at the channel's own number.
constexpr uint32_t PositionBit = 1u << VertexChannel::Position;
constexpr uint32_t NormalBit = 1u << VertexChannel::Normal;
constexpr uint32_t ColorBit = 1u << VertexChannel::Color;
constexpr uint32_t TexCoord0Bit = 1u << VertexChannel::TexCoord0;
constexpr uint32_t TangentBit = 1u << VertexChannel::Tangent;
// One mask per stream. 0xFF puts the eight channels into stream 0, interleaved.
constexpr uint32_t Stream0Only[VertexStreamCount] = {0xFF, 0, 0, 0};

// Returns the stored bits without conversion, so it suits channels with 32-bit float components.
// Copying with memcpy avoids any demand on alignment.
float FloatAt(const VertexData& data, int32_t channel, uint32_t vertex, uint32_t component)
{
    float value;
    std::memcpy(&value, data.GetChannelData(channel) + vertex * data.GetChannelStride(channel) + component * 4, 4);
    return value;
}

// The counterpart of FloatAt, with the same addressing and the same limit to 32-bit components.
void SetFloat(VertexData& data, int32_t channel, uint32_t vertex, uint32_t component, float value)
{
    std::memcpy(data.GetChannelData(channel) + vertex * data.GetChannelStride(channel) + component * 4, &value, 4);
}

// Positions (i, 10 i, 100 i) on a Float x3 Position channel of count vertices in stream 0.
void MakePositions(VertexData& data, uint32_t count)
{
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(data.Resize(count, PositionBit, 0, Stream0Only, DefaultChannelFormats));
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            SetFloat(data, VertexChannel::Position, i, c, float(i) * (c == 0 ? 1.0f : c == 1 ? 10.0f : 100.0f));
}

// The factors 1, 10 and 100 make swapped components or vertices visible. Vertex 0 is zero
// throughout, so at least two vertices are needed for the check to mean much.
void ExpectPositionsKept(const VertexData& data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(FloatAt(data, VertexChannel::Position, i, 0), float(i));
        EXPECT_EQ(FloatAt(data, VertexChannel::Position, i, 1), 10.0f * float(i));
        EXPECT_EQ(FloatAt(data, VertexChannel::Position, i, 2), 100.0f * float(i));
    }
}

class VertexDataTest : public RecordTransferTest {
protected:
    // The half-float tables are built before each test body, ahead of the Float16 conversions in
    // it.
    void SetUp() override
    {
        RecordTransferTest::SetUp();
        BuildHalfFloatTables();
    }
};

// ---- Layout and conversion -------------------------------------------------------------------

TEST_F(VertexDataTest, LayoutResizeAndConversionCases)
{
    // Each check is a lambda of its own, so a failed ASSERT ends that case and the loop goes on
    // with the next.
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"adding Normal after Position packs it behind the positions",
         [] {
             VertexData data;
             MakePositions(data, 4);
             // The mask names the channels to add, and Position stays although it isn't listed.
             // The stride grows from 12 to 24, so the old positions have to be moved apart; four
             // vertices take 96 bytes.
             ASSERT_TRUE(data.Resize(4, NormalBit, 0, Stream0Only, DefaultChannelFormats));
             EXPECT_EQ(data.channels[VertexChannel::Position].offset, 0);
             EXPECT_EQ(data.channels[VertexChannel::Normal].offset, 12);
             EXPECT_EQ(data.streams[0].stride, 24);
             EXPECT_EQ(data.dataSize, 96u);
             ExpectPositionsKept(data, 4);
             // A channel that had no earlier data starts as zeros.
             EXPECT_EQ(FloatAt(data, VertexChannel::Normal, 3, 2), 0.0f);
         }},
        {"a second stream starts at the total aligned up to 16",
         [] {
             VertexData data;
             const uint32_t masks[VertexStreamCount] = {PositionBit, TexCoord0Bit, 0, 0};
             ASSERT_TRUE(data.Resize(3, PositionBit | TexCoord0Bit, 0, masks, DefaultChannelFormats));
             EXPECT_EQ(data.streams[0].offset, 0u);
             // Three positions take 36 bytes, and the next multiple of 16 is 48.
             EXPECT_EQ(data.streams[1].offset, 48u);
             EXPECT_EQ(data.streams[1].stride, 8);
             EXPECT_EQ(data.dataSize, 48u + 24u);
             // Summed over both streams: 12 for the position and 8 for the texture set.
             EXPECT_EQ(data.bytesPerVertex, 20u);
             EXPECT_EQ(data.channels[VertexChannel::TexCoord0].stream, 1);
         }},
        {"resizing to 0 vertices frees the block; growing from 0 gives zeros",
         [] {
             VertexData data;
             MakePositions(data, 3);
             ASSERT_TRUE(data.Resize(0, 0, 0, Stream0Only, DefaultChannelFormats));
             EXPECT_EQ(data.data, nullptr);
             // The channels outlive the block, so growing again needs no new mask.
             EXPECT_EQ(data.channelMask, PositionBit);
             ASSERT_TRUE(data.Resize(5, 0, 0, Stream0Only, DefaultChannelFormats));
             ASSERT_NE(data.data, nullptr);
             // The 16 bytes after dataSize are readable and zero too. They belong to the block but
             // aren't counted in its size.
             for (uint32_t i = 0; i < data.dataSize + 16; ++i)
                 ASSERT_EQ(data.data[i], 0) << i;
         }},
        {"an unchanged layout keeps the values and zeroes the new tail",
         [] {
             VertexData data;
             MakePositions(data, 3);
             ASSERT_TRUE(data.Resize(6, 0, 0, Stream0Only, DefaultChannelFormats));
             EXPECT_EQ(data.dataSize, 72u);
             ExpectPositionsKept(data, 3);
             // The three old vertices end at 3 x 12 = 36. Zeros must follow up to 72 and through
             // the 16 extra bytes.
             for (uint32_t i = 36; i < 72 + 16; ++i)
                 ASSERT_EQ(data.data[i], 0) << i;
             ASSERT_TRUE(data.Resize(2, 0, 0, Stream0Only, DefaultChannelFormats));
             ExpectPositionsKept(data, 2);
         }},
        {"a kept channel keeps its format; a channel in no stream mask is dropped",
         [] {
             VertexData data;
             MakePositions(data, 2);
             ChannelFormatDim formats[VertexChannel::Count];
             std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
             // Asks for another format for a channel that already exists. Formats passed to Resize
             // apply to channels being added, so Position stays Float32 x3.
             formats[VertexChannel::Position] = {VertexChannelFormat::Float16, 4};
             ASSERT_TRUE(data.Resize(2, NormalBit, 0, Stream0Only, formats));
             EXPECT_EQ(data.channels[VertexChannel::Position].format, VertexChannelFormat::Float32);
             EXPECT_EQ(data.channels[VertexChannel::Position].dimension, 3);
             const uint32_t noNormal[VertexStreamCount] = {PositionBit, 0, 0, 0};
             // Nothing is added or removed by mask here. Normal goes because no stream claims it,
             // and its dimension falls to 0, which marks an absent channel.
             ASSERT_TRUE(data.Resize(2, 0, 0, noNormal, DefaultChannelFormats));
             EXPECT_EQ(data.channelMask, PositionBit);
             EXPECT_EQ(data.channels[VertexChannel::Normal].dimension, 0);
             ExpectPositionsKept(data, 2);
         }},
        {"Float x3 to Float x4 leaves w 0; Float16 x3 Position to Float x4 gives w 1",
         [] {
             VertexData data;
             MakePositions(data, 2);
             float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
             VertexData wrapped;
             // Lays a vertex data view over the local array, so CopyChannels writes straight into
             // out. The array has to outlive the view.
             wrapped.WrapSingleChannel(out, 2, VertexChannel::Position, {VertexChannelFormat::Float32, 4});
             VertexData::CopyChannels(2, PositionBit, data, wrapped);
             // Vertex 1 starts at float 4 of the wrapped array: (1, 10, 100), with w written as 0
             // over the 9.
             EXPECT_EQ(out[4], 1.0f);
             EXPECT_EQ(out[6], 100.0f);
             EXPECT_EQ(out[7], 0.0f);

             VertexData halves;
             ChannelFormatDim formats[VertexChannel::Count] = {};
             formats[VertexChannel::Position] = {VertexChannelFormat::Float16, 3};
             ASSERT_TRUE(halves.Resize(2, PositionBit, 0, Stream0Only, formats));
             const uint16_t values[6] = {FloatToHalf(0.5f), FloatToHalf(-2.0f), FloatToHalf(3.0f),
                                         FloatToHalf(1.0f), FloatToHalf(0.0f),  FloatToHalf(-0.25f)};
             // Copied as one run, which relies on Float16 x3 vertices being 6 bytes apart with no
             // padding.
             std::memcpy(halves.data, values, sizeof(values));
             VertexData::CopyChannels(2, PositionBit, halves, wrapped);
             EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{0.5f, -2, 3, 1, 1, 0, -0.25f, 1}));
         }},
        {"floats to UNorm8 and SNorm8 clamp, scale, round half up and floor",
         [] {
             // For SNorm8, -0.004 x 127 = -0.508, and adding 0.5 gives -0.008, which floors to -1;
             // truncation would give 0. The outer values are first clamped to 1 and -1, giving
             // 255, 127 and -127.
             const float in[3] = {1.5f, -0.004f, -3.0f};
             uint8_t unorm[3] = {};
             int8_t snorm[3] = {};
             ASSERT_TRUE(ConvertChannel(3, VertexChannelFormat::Float32, reinterpret_cast<const uint8_t*>(in), 4, 1,
                                        VertexChannelFormat::UNorm8, unorm, 1, 1, 0.0f));
             ASSERT_TRUE(ConvertChannel(3, VertexChannelFormat::Float32, reinterpret_cast<const uint8_t*>(in), 4, 1,
                                        VertexChannelFormat::SNorm8, reinterpret_cast<uint8_t*>(snorm), 1, 1, 0.0f));
             EXPECT_EQ(unorm[0], 255);
             EXPECT_EQ(unorm[1], 0);
             EXPECT_EQ(snorm[0], 127);
             EXPECT_EQ(snorm[1], -1);
             EXPECT_EQ(snorm[2], -127);
         }},
        {"a Float16 denormal converts exactly",
         [] {
             // The smallest positive half, 2^-24, and the negative denormal with all ten mantissa
             // bits set, -1023 x 2^-24. Both fit a float without rounding.
             const uint16_t denormals[2] = {0x0001, 0x83FF};
             float out[2] = {};
             ASSERT_TRUE(ConvertChannel(2, VertexChannelFormat::Float16, reinterpret_cast<const uint8_t*>(denormals),
                                        2, 1, VertexChannelFormat::Float32, reinterpret_cast<uint8_t*>(out), 4, 1,
                                        0.0f));
             EXPECT_EQ(out[0], std::ldexp(1.0f, -24));
             EXPECT_EQ(out[1], -std::ldexp(1023.0f, -24));
         }},
        {"UNorm8 to SNorm8 reports once and keeps the destination",
         [] {
             const uint8_t in[4] = {1, 2, 3, 4};
             // The sevens show whether a refused conversion wrote anything.
             uint8_t out[4] = {7, 7, 7, 7};
             ReportCapture reports;
             EXPECT_FALSE(ConvertChannel(1, VertexChannelFormat::UNorm8, in, 4, 4, VertexChannelFormat::SNorm8, out,
                                         4, 4, 0.0f));
             EXPECT_EQ(reports.Count(), 1u);
             EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{7, 7, 7, 7}));
         }},
        {"layouts compare their bytes unsigned",
         [] {
             ChannelLayout high, low;
             // As a signed byte 0x80 is -128 and would sort before 0x7F, so this pair fails if the
             // bytes are compared as signed.
             high[VertexChannel::Normal].offset = 0x80;
             low[VertexChannel::Normal].offset = 0x7F;
             EXPECT_TRUE(ChannelLayout::Less(low, high));
             EXPECT_FALSE(ChannelLayout::Less(high, low));
             // A layout must not be less than itself, or the order couldn't be used for sorting or
             // as a map key.
             EXPECT_FALSE(ChannelLayout::Less(low, low));
         }},
        {"device friendliness: Float16 positions, odd texture bytes, even texture bytes",
         [] {
             struct Friendly {
                 uint32_t mask;
                 ChannelFormatDim position;
                 ChannelFormatDim texCoord0;
                 uint8_t expected;
             };
             // Two bytes of texture coordinate are refused and four are accepted. Float16
             // positions are refused even though the mask has no other channel.
             for (const Friendly& f : {Friendly{PositionBit, {VertexChannelFormat::Float16, 3}, {}, 0},
                                       Friendly{TexCoord0Bit, {}, {VertexChannelFormat::Float16, 1}, 0},
                                       Friendly{PositionBit | TexCoord0Bit, {VertexChannelFormat::Float32, 3},
                                                {VertexChannelFormat::Float16, 2}, 1}}) {
                 ChannelFormatDim formats[VertexChannel::Count] = {};
                 formats[VertexChannel::Position] = f.position;
                 formats[VertexChannel::TexCoord0] = f.texCoord0;
                 VertexData data;
                 // The layout has to exist first, since the verdict is drawn from its channels.
                 // The result is both returned and kept in deviceFriendly.
                 data.ComputeLayout(2, f.mask, 0, Stream0Only, formats);
                 EXPECT_EQ(data.ComputeDeviceFriendly(), f.expected) << f.mask;
                 EXPECT_EQ(data.deviceFriendly, f.expected);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST_F(VertexDataTest, CopiesSwapsAndDefaults)
{
    VertexData source;
    const uint32_t masks[VertexStreamCount] = {PositionBit, ColorBit, 0, 0};
    ASSERT_TRUE(source.Resize(3, PositionBit | ColorBit, 0, masks, DefaultChannelFormats));
    SetFloat(source, VertexChannel::Position, 2, 1, 5.0f);
    // The range reaches past the third and last vertex and must be cut off there. Vertex 0 lies
    // before it and keeps its zeros, while colours from vertex 1 on become 0xFF.
    source.FillChannelDefaults(1, 5, ColorBit | PositionBit);
    EXPECT_EQ(source.GetChannelData(VertexChannel::Color)[0], 0);
    EXPECT_EQ(source.GetChannelData(VertexChannel::Color)[4], 0xFF);
    EXPECT_EQ(source.GetChannelData(VertexChannel::Color)[11], 0xFF);
    EXPECT_EQ(FloatAt(source, VertexChannel::Position, 2, 1), 0.0f);  // positions take zeros
    // The defaults have just cleared this value, and the copies below need something to recognise.
    SetFloat(source, VertexChannel::Position, 2, 1, 5.0f);

    // A copy with one channel fewer is converted channel by channel.
    VertexData copy;
    copy.CopyConstruct(source, PositionBit);
    EXPECT_EQ(copy.channelMask, PositionBit);
    // With the colour stream gone, three positions of 12 bytes remain, and the padding between the
    // streams has gone too.
    EXPECT_EQ(copy.dataSize, 36u);
    EXPECT_EQ(FloatAt(copy, VertexChannel::Position, 2, 1), 5.0f);
    VertexData whole;
    // The same mask means the same layout, so the whole block must match, including the padding
    // between the streams.
    whole.CopyConstruct(source, source.channelMask);
    ASSERT_EQ(whole.dataSize, source.dataSize);
    EXPECT_EQ(std::memcmp(whole.data, source.data, source.dataSize), 0);

    // Byte order: floats reversed in 4-byte words, colour bytes kept.
    whole.SwapEndian();
    uint32_t word;
    // Vertex 2, component 1: two strides of 12 bytes plus one float. It is read as an integer
    // because the swapped bits aren't a meaningful float.
    std::memcpy(&word, whole.GetChannelData(VertexChannel::Position) + 2 * 12 + 4, 4);
    EXPECT_EQ(word, __builtin_bswap32(std::bit_cast<uint32_t>(5.0f)));
    EXPECT_EQ(whole.GetChannelData(VertexChannel::Color)[4], 0xFF);

    // Channel masks must travel with the data, so each side ends up describing the other's layout.
    whole.Swap(copy);
    EXPECT_EQ(whole.channelMask, PositionBit);
    EXPECT_EQ(copy.channelMask, PositionBit | ColorBit);
}

TEST_F(VertexDataTest, InterleavedOffsetsAndMergedTables)
{
    ChannelFormatDim formats[VertexChannel::Count] = {};
    formats[VertexChannel::Position] = {VertexChannelFormat::Float32, 3};
    formats[VertexChannel::Color] = {VertexChannelFormat::UNorm8, 4};
    formats[VertexChannel::TexCoord0] = {VertexChannelFormat::Float16, 2};
    // The 99s mark entries that must be left alone: absent channels get no offset, not even 0.
    uint32_t offsets[VertexChannel::Count] = {99, 99, 99, 99, 99, 99, 99, 99};
    // Channels are packed in the order of their numbers: 12 bytes of position, 4 of colour, 4 of
    // texture set.
    EXPECT_EQ(ComputeChannelOffsets(PositionBit | ColorBit | TexCoord0Bit, formats, offsets), 20u);
    EXPECT_EQ(offsets[VertexChannel::Color], 12u);
    EXPECT_EQ(offsets[VertexChannel::TexCoord0], 16u);
    EXPECT_EQ(offsets[VertexChannel::Normal], 99u);

    ChannelFormatDim other[VertexChannel::Count] = {};
    other[VertexChannel::Normal] = {VertexChannelFormat::SNorm8, 4};
    other[VertexChannel::Color] = {VertexChannelFormat::Float32, 4};
    ChannelInfo out[VertexChannel::Count] = {};
    // Colour is in both tables and the first one wins: UNorm8 x4 with 4 bytes, not Float32 x4 with
    // 16. Normal comes from the second table but still goes before colour, which gives 12 + 4 + 4
    // = 20.
    EXPECT_EQ(BuildInterleavedChannelsMerged(PositionBit | ColorBit, formats, NormalBit | ColorBit, other, out), 20u);
    EXPECT_EQ(out[VertexChannel::Normal].offset, 12);
    EXPECT_EQ(out[VertexChannel::Color].format, VertexChannelFormat::UNorm8);
    EXPECT_EQ(out[VertexChannel::Color].offset, 16);
}

// ---- Stored form -------------------------------------------------------------------------------

// A stored vertex data block laid out by hand, in this machine's byte order.
struct StoredVertexData {
    uint32_t mask = 0;
    uint32_t vertexCount = 0;
    std::vector<ChannelInfo> channels;
    // Kept apart from bytes.size() so that a test can store a count that disagrees with the data
    // that follows.
    uint32_t byteCount = 0;
    std::vector<uint8_t> bytes;

    std::vector<uint8_t> Bytes() const
    {
        // Produces the mask, the vertex count, the channel list with its count, the byte count and
        // the data, in that order. Tests that patch the result depend on these positions: with
        // eight channels the byte count is at 12 + 32 = 44.
        std::vector<uint8_t> out;
        auto word = [&](uint32_t value) {
            const auto* at = reinterpret_cast<const uint8_t*>(&value);
            out.insert(out.end(), at, at + 4);
        };
        word(mask);
        word(vertexCount);
        word(uint32_t(channels.size()));
        for (const ChannelInfo& channel : channels)
            out.insert(out.end(), {channel.stream, channel.offset, channel.format, channel.dimension});
        word(byteCount);
        out.insert(out.end(), bytes.begin(), bytes.end());
        // What comes before the data is a multiple of 4 long, so padding the total is the same as
        // padding the data.
        while (out.size() % 4 != 0)
            out.push_back(0);
        return out;
    }
};

// Copies the object's memory as it stands, so T should be a plain number or a struct without
// pointers.
template <class T>
void Append(std::vector<uint8_t>& bytes, const T& value)
{
    const auto* at = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), at, at + sizeof(T));
}

// Runs the write pass over the bare record, with nothing before or after it, so offsets in the
// result count from the mask.
std::vector<uint8_t> Write(VertexData& data)
{
    BoundWriter writer;
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, data, writer.transfer);
    return writer.Complete();
}

// Two vertices of Position Float x3 and Color UNorm8 x4 in stream 0, and TexCoord0 Float x2 in
// stream 1.
void MakeMixed(VertexData& data)
{
    // Stream 0 holds 2 x 16 = 32 bytes, already a multiple of 16, so stream 1 follows without
    // padding and the block is 48 bytes.
    const uint32_t masks[VertexStreamCount] = {PositionBit | ColorBit, TexCoord0Bit, 0, 0};
    ASSERT_TRUE(data.Resize(2, PositionBit | ColorBit | TexCoord0Bit, 0, masks, DefaultChannelFormats));
    for (uint32_t i = 0; i < data.dataSize; ++i)
        data.data[i] = uint8_t(i * 7 + 1);
}

TEST_F(VertexDataTest, WriteGivesTheMaskCountEightChannelsAndPaddedBytes)
{
    VertexData data;
    ChannelFormatDim formats[VertexChannel::Count] = {};
    // Three colour bytes make a one-vertex block of 3 bytes, which forces a pad byte into the
    // stream.
    formats[VertexChannel::Color] = {VertexChannelFormat::UNorm8, 3};
    ASSERT_TRUE(data.Resize(1, ColorBit, 0, Stream0Only, formats));
    std::memcpy(data.data, "\x11\x22\x33", 3);

    StoredVertexData expected;
    expected.mask = ColorBit;
    expected.vertexCount = 1;
    // Eight entries are written whatever the mask says, with zeros for absent channels.
    expected.channels.resize(8);
    expected.channels[VertexChannel::Color] = {0, 0, VertexChannelFormat::UNorm8, 3};
    expected.byteCount = 3;
    expected.bytes = {0x11, 0x22, 0x33};
    EXPECT_EQ(Write(data), expected.Bytes());

    FieldTree tree(LabelTempThread);
    RecordTransfers::BuildTree(data, tree);
    // Lines give the path, type, size and flags of a field, and a size of -1 stands for a field
    // whose length varies.
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(tree);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "root.channelMask uint32 4 meta 0x1");
    EXPECT_EQ(lines[2], "root.vertexCount uint32 4 meta 0x1");
    EXPECT_EQ(lines[3], "root.channels vector -1 meta 0x1");
    EXPECT_EQ(lines[5], "root.channels.array.size int32 4 meta 0x1");
    EXPECT_EQ(lines[6], "root.channels.array.data ChannelInfo 4 meta 0x1");
    EXPECT_EQ(lines[7], "root.channels.array.data.stream uint8 1 meta 0x1");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[11], "root.data typeless_data -1 meta 0x4001 array");
}

TEST_F(VertexDataTest, RoundTripsInEveryContext)
{
    VertexData source;
    MakeMixed(source);
    const std::vector<uint8_t> bytes = Write(source);

    VertexData native;
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(native, bytes, false);
    EXPECT_FALSE(outcome.failed);
    // The read must end exactly at the end of the record, or the next field in a larger stream
    // would be read from the wrong place.
    EXPECT_EQ(outcome.end, bytes.size());
    EXPECT_TRUE(native.channels == source.channels);
    // Streams aren't part of the stored form, so the reader has to work them out from the
    // channels.
    EXPECT_TRUE(StreamLayoutsEqual(native.streams, source.streams));
    ASSERT_EQ(native.dataSize, source.dataSize);
    EXPECT_EQ(std::memcmp(native.data, source.data, source.dataSize), 0);

    // The other byte order's file: the swapped read leaves the floats in the file's order until
    // SwapEndian, and keeps bytes as they are.
    VertexData big;
    big.CopyConstruct(source, source.channelMask);
    big.SwapEndian();
    // Builds a file in the other byte order in two steps: SwapEndian has turned the vertex data,
    // and the words around it are turned by hand. The channel entries are single bytes and need
    // nothing.
    std::vector<uint8_t> swappedBytes = Write(big);
    for (size_t word : {0u, 4u, 8u})
        std::reverse(swappedBytes.begin() + word, swappedBytes.begin() + word + 4);
    // Three header words, then eight entries of 4 bytes, put the byte count at 44.
    const size_t countAt = 12 + 32;
    std::reverse(swappedBytes.begin() + countAt, swappedBytes.begin() + countAt + 4);
    VertexData swapped;
    EXPECT_FALSE(RecordTransfers::Read(swapped, swappedBytes, true).failed);
    swapped.SwapEndian();
    ASSERT_EQ(swapped.dataSize, source.dataSize);
    EXPECT_EQ(std::memcmp(swapped.data, source.data, source.dataSize), 0);

    // By name, against the record's own tree.
    RecordTransfers::Stored stored;
    // The tree describes the fields of the bytes written above, and reading by name finds them
    // through it instead of by position.
    RecordTransfers::BuildTree(source, stored.tree);
    stored.bytes = bytes;
    VertexData byName;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    EXPECT_TRUE(byName.channels == source.channels);
    ASSERT_EQ(byName.dataSize, source.dataSize);
    EXPECT_EQ(std::memcmp(byName.data, source.data, source.dataSize), 0);
}

TEST_F(VertexDataTest, OlderChannelListsUpgrade)
{
    // The mask-only form: bit 5 was the tangent; the defaults interleave everything in stream 0:
    // position 0, normal 12, colour 24, texture set 28, tangent 36, 52 bytes a vertex.
    StoredVertexData maskOnly;
    // Bits 0 to 3 and bit 5. The channel list stays empty, and that is how the reader can tell the
    // mask-only form.
    maskOnly.mask = 0x2F;
    maskOnly.vertexCount = 2;
    for (uint32_t vertex = 0; vertex < 2; ++vertex) {
        // Position and normal, 24 bytes. Four colour bytes and another six floats bring the vertex
        // to 52.
        for (float value : {1.0f + vertex, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f})
            Append(maskOnly.bytes, value);
        maskOnly.bytes.insert(maskOnly.bytes.end(), {uint8_t(10 + vertex), 20, 30, 40});
        for (float value : {0.5f, 0.25f, 1.0f, 0.0f, 0.0f, -1.0f})
            Append(maskOnly.bytes, value);
    }
    maskOnly.byteCount = uint32_t(maskOnly.bytes.size());
    VertexData upgraded;
    ASSERT_FALSE(RecordTransfers::Read(upgraded, maskOnly.Bytes(), false).failed);
    // Bits 0 to 3 stay where they were and bit 5 has moved to bit 7, the tangent's present place.
    EXPECT_EQ(upgraded.channelMask, 0x8Fu);
    EXPECT_EQ(upgraded.streams[0].stride, 52);
    EXPECT_EQ(upgraded.channels[VertexChannel::Color].offset, 24);
    EXPECT_EQ(upgraded.channels[VertexChannel::Tangent].offset, 36);
    EXPECT_EQ(FloatAt(upgraded, VertexChannel::Position, 1, 0), 2.0f);
    // One stride of 52 bytes into the colours is vertex 1's first byte, 10 + 1.
    EXPECT_EQ(upgraded.GetChannelData(VertexChannel::Color)[52], 11);
    EXPECT_EQ(FloatAt(upgraded, VertexChannel::Tangent, 1, 3), -1.0f);

    // Six entries: Color UNorm8 of dimension 1 reads as 4, the sixth entry becomes the tangent.
    StoredVertexData six;
    six.mask = 0x25;
    six.vertexCount = 1;
    // The stored tangent offset, 13, follows from a colour of one byte. Once colour counts as four
    // bytes the tangent has to move to 16, and 12 + 4 + 16 = 32 matches the byte count.
    six.channels = {{0, 0, 0, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 1}, {}, {}, {0, 13, 0, 4}};
    six.byteCount = 32;
    six.bytes.assign(32, 0);
    VertexData fromSix;
    ASSERT_FALSE(RecordTransfers::Read(fromSix, six.Bytes(), false).failed);
    EXPECT_EQ(fromSix.channelMask, PositionBit | ColorBit | TangentBit);
    EXPECT_EQ(fromSix.channels[VertexChannel::Color].dimension, 4);
    EXPECT_EQ(fromSix.channels[VertexChannel::Tangent].dimension, 4);
    EXPECT_EQ(fromSix.channels[VertexChannel::Tangent].offset, 16);

    // Five entries: one report, no channel.
    StoredVertexData five = six;
    // Drops the tangent's entry while the mask still has its bit, so the list fits neither the
    // current form nor the six-entry one.
    five.channels.resize(5);
    ReportCapture reports;
    VertexData fromFive;
    const std::vector<uint8_t> fiveBytes = five.Bytes();
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(fromFive, fiveBytes, false);
    EXPECT_FALSE(outcome.failed);
    // Even a list that isn't understood is read to its end, data included, so whatever follows
    // stays in step.
    EXPECT_EQ(outcome.end, fiveBytes.size());
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(fromFive.channelMask, 0u);
}

TEST_F(VertexDataTest, StoredOffsetsAreRecomputed)
{
    VertexData source;
    MakeMixed(source);
    std::vector<uint8_t> bytes = Write(source);
    // Channel entries start after mask, count and the list count: scramble every offset byte.
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
        bytes[12 + 4 * channel + 1] = uint8_t(200 - channel);
    VertexData read;
    ASSERT_FALSE(RecordTransfers::Read(read, bytes, false).failed);
    // Offsets of 200 down to 193 were stored, yet the table matches the source. The reader
    // therefore builds the layout from stream, format and dimension and ignores stored offsets.
    EXPECT_TRUE(read.channels == source.channels);
    EXPECT_TRUE(StreamLayoutsEqual(read.streams, source.streams));
}

TEST_F(VertexDataTest, RefusedStoredDataReadsEmptyAndTheStreamGoesOn)
{
    // A record that reads without complaint. Each case makes its change to a fresh copy, so the
    // outcome can be put down to that change.
    auto base = [] {
        StoredVertexData stored;
        stored.mask = PositionBit | ColorBit;
        stored.vertexCount = 2;
        stored.channels.resize(8);
        stored.channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        stored.channels[VertexChannel::Color] = {1, 0, VertexChannelFormat::UNorm8, 4};
        stored.byteCount = 40;  // 24 bytes, aligned to 32, then 8
        stored.bytes.assign(40, 0x5A);
        return stored;
    };
    struct Case {
        const char* name;
        std::function<void(StoredVertexData&)> edit;
        const char* reported;  // null: read normally
    };
    // A refusal must name what was wrong, hence the words looked for in the report. Descriptors
    // are checked for present channels only: Normal has dimension 0 here, so its bad stream number
    // is ignored.
    const Case cases[] = {
        {"a stream of 4", [](StoredVertexData& s) { s.channels[VertexChannel::Color].stream = 4; }, "stream"},
        {"a format above 3", [](StoredVertexData& s) { s.channels[VertexChannel::Color].format = 4; }, "format"},
        {"a dimension above 4", [](StoredVertexData& s) { s.channels[VertexChannel::Position].dimension = 5; },
         "dimension"},
        {"a stream byte of an absent channel",
         [](StoredVertexData& s) { s.channels[VertexChannel::Normal].stream = 9; }, nullptr},
        {"more than 65535 vertices",
         [](StoredVertexData& s) {
             s.vertexCount = 65536;
             // Supplies the full amount of data at 16 bytes a vertex and 16 more, so the vertex
             // count is the one thing left to refuse.
             s.byteCount = 65536u * 16u + 16u;
             s.bytes.assign(s.byteCount, 0);
         },
         "65535"},
        {"fewer bytes than the layout",
         [](StoredVertexData& s) {
             // One byte short of the 40 the layout needs. Bytes() pads the record back to a
             // multiple of 4, so the sentinel stays aligned.
             s.byteCount = 39;
             s.bytes.resize(39);
         },
         "byte count"},
        {"more bytes than the layout", [](StoredVertexData& s) {
             s.byteCount = 45;
             // A filler other than 0x5A, so a surplus byte taken into the block would show at its
             // end. The block keeps its 40 bytes and the five extra are skipped.
             s.bytes.resize(45, 0x77);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredVertexData stored = base();
        c.edit(stored);
        std::vector<uint8_t> bytes = stored.Bytes();
        // A sentinel word after the record tells whether the stream still lines up.
        Append(bytes, uint32_t(0xC0FFEE));
        ReportCapture reports;
        VertexData read;
        BoundReader reader(bytes);
        // The pass is run directly because the reader is needed again afterwards to fetch the
        // sentinel from the same stream.
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, read, reader.transfer);
        uint32_t sentinel = 0;
        reader.transfer.Read32(sentinel);
        // A refused record isn't a stream failure: its bytes are consumed and later fields can
        // still be read.
        EXPECT_FALSE(reader.transfer.Failed());
        EXPECT_EQ(sentinel, 0xC0FFEEu);
        if (c.reported == nullptr) {
            EXPECT_EQ(reports.Count(), 0u);
            EXPECT_EQ(read.channelMask, PositionBit | ColorBit);
            ASSERT_EQ(read.dataSize, 40u);
            EXPECT_EQ(read.data[39], 0x5A);
            continue;
        }
        // One report for each refusal, not one per channel or vertex, and what remains equals a
        // newly made object with no half-built layout.
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.reported}), 1u);
        EXPECT_EQ(read.vertexCount, 0u);
        EXPECT_EQ(read.channelMask, 0u);
        EXPECT_EQ(read.data, nullptr);
        EXPECT_TRUE(read.channels == ChannelLayout{});
    }
}

TEST_F(VertexDataTest, ACountTheStreamCannotHoldLeavesNothing)
{
    StoredVertexData stored;
    stored.mask = PositionBit;
    stored.vertexCount = 1;
    stored.channels.resize(8);
    stored.channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    // Claims 1000 bytes with 12 present. Unlike the refusals above, the stream itself runs out, so
    // the read as a whole fails.
    stored.byteCount = 1000;
    stored.bytes.assign(12, 1);
    ReportCapture reports;
    VertexData read;
    EXPECT_TRUE(RecordTransfers::Read(read, stored.Bytes(), false).failed);
    EXPECT_EQ(read.data, nullptr);
    EXPECT_EQ(read.channelMask, 0u);

    StoredVertexData list = stored;
    // Puts the byte count right again, so the channel list count is the only thing wrong in this
    // record.
    list.byteCount = 12;
    std::vector<uint8_t> bytes = list.Bytes();
    // Byte 8 is the low byte of the list count on a little-endian machine. At 4 bytes an entry,
    // 255 entries need 1020 bytes, and the whole record has 60.
    bytes[8] = 0xFF;  // a channel list count of 255 that cannot fit
    VertexData fromList;
    EXPECT_TRUE(RecordTransfers::Read(fromList, bytes, false).failed);
    EXPECT_EQ(fromList.data, nullptr);
    EXPECT_EQ(fromList.vertexCount, 0u);
}

}  // namespace
