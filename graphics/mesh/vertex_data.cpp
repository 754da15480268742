/*
 * Keeps a mesh's vertices in one block split into interleaved streams, and copies, converts,
 * byte-swaps and restores that block. ComputeLayout decides where each channel lies and how large
 * the block is; Resize, CopyConstruct and the read path run it first and size their block from its
 * dataSize. The channel entries, the streams and the sizes therefore describe data and have to
 * change together with it. A read goes through BeforeRead, the stored fields, ApplyStoredLayout,
 * PrepareBlockForRead and AfterRead, in that order, and a refusal on the way leaves the object
 * empty.
 */
#include "graphics/mesh/vertex_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/mesh/vertex_byte_swap.h"
#include "math/half_float.h"

namespace {

// MemAlloc, MemRealloc and MemFree all get this same label for a block.
constexpr MemoryLabel VertexBlockLabel = Label14;
constexpr uint32_t VertexBlockAlignment = 32;
// Bytes a block holds beyond dataSize, so that vector loads at the last vertex stay inside it.
constexpr uint32_t VertexBlockSlack = 16;
// Each stream starts at a multiple of this within the block, and an owned block is itself aligned
// to 32, so stream starts are 16-byte aligned in memory too.
constexpr uint32_t StreamAlignment = 16;

// Works only for an alignment that is a power of two: for 120 and 16 it clears the low four bits
// of 135 and gives 128.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Returns null when the size with its slack passes 32 bits or when memory runs out. A dataSize
// that ComputeLayout clamped to UINT32_MAX always fails here, because the slack pushes it over the
// limit.
uint8_t* AllocateBlock(uint64_t dataSize, VertexData::NewVertices fill = VertexData::NewVertices::Zeroed)
{
    const bool zeroVertices = fill == VertexData::NewVertices::Zeroed;
    const uint64_t bytes = dataSize + VertexBlockSlack;
    if (bytes > UINT32_MAX)
        return nullptr;
    auto* block = static_cast<uint8_t*>(
        MemAlloc(size_t(bytes), VertexBlockAlignment, VertexBlockLabel, AllocOptionAllowFailure));
    // The slack is cleared in both modes, so loads past the last vertex read zeros. Without Zeroed
    // the vertices themselves stay unwritten, and the caller has to write them before they are
    // read.
    if (block != nullptr)
        std::memset(block + (zeroVertices ? 0 : dataSize), 0, size_t(zeroVertices ? bytes : VertexBlockSlack));
    return block;
}

// ---- Component conversion ---------------------------------------------------------------------

float ReadComponent(uint8_t format, const uint8_t* at)
{
    // Multi-byte values go through memcpy because a packed layout can put them at unaligned
    // addresses, for instance a float behind a three-byte channel.
    switch (ChannelFormat(format)) {
        case ChannelFormat::Float: {
            float value;
            std::memcpy(&value, at, 4);
            return value;
        }
        case ChannelFormat::Float16: {
            uint16_t half;
            std::memcpy(&half, at, 2);
            float value;
            HalfToFloat(half, value);
            return value;
        }
        case ChannelFormat::UNorm8:
            return float(*at) / 255.0f;
        // The bytes -127 and 127 give -1 and 1; -128 comes out slightly below -1, since nothing
        // clamps it here.
        case ChannelFormat::SNorm8:
            return float(int8_t(*at)) * (1.0f / 127.0f);
    }
    return 0.0f;
}

void WriteComponent(uint8_t format, uint8_t* at, float value)
{
    switch (ChannelFormat(format)) {
        case ChannelFormat::Float:
            std::memcpy(at, &value, 4);
            return;
        case ChannelFormat::Float16: {
            const uint16_t half = FloatToHalf(value);
            std::memcpy(at, &half, 2);
            return;
        }
        // Adding 0.5 before the cast rounds to the nearest step: 0.5 gives 127.5 + 0.5 and is
        // stored as 128.
        case ChannelFormat::UNorm8: {
            // NaN fails both comparisons and clamps to 0.
            const float clamped = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
            *at = uint8_t(clamped * 255.0f + 0.5f);
            return;
        }
        case ChannelFormat::SNorm8:
            *at = uint8_t(ConvertFloatToSNorm8(value));
            return;
    }
}

// One side of a conversion has to be Float, so Float16 to UNorm8 is refused. Equal formats are
// refused as well: CopyVertexChannels moves those as plain bytes and never asks for a conversion.
bool IsConvertiblePair(uint8_t from, uint8_t to)
{
    if (from >= ChannelFormatCount || to >= ChannelFormatCount || from == to)
        return false;
    return from == VertexChannelFormat::Float32 || to == VertexChannelFormat::Float32;
}

}  // namespace

// Indexed by channel, Position to Tangent. All eight together make a vertex of 12 + 12 + 4 + 4 * 8
// + 16 = 76 bytes.
const ChannelFormatDim DefaultChannelFormats[VertexChannel::Count] = {
    {VertexChannelFormat::Float32, 3}, {VertexChannelFormat::Float32, 3}, {VertexChannelFormat::UNorm8, 4},
    {VertexChannelFormat::Float32, 2}, {VertexChannelFormat::Float32, 2}, {VertexChannelFormat::Float32, 2},
    {VertexChannelFormat::Float32, 2}, {VertexChannelFormat::Float32, 4},
};

const uint32_t DefaultStreamMasks[VertexStreamCount] = {VertexChannel::AllMask, 0, 0, 0};

// The two masks are 0x83 and 0x7C and together cover all eight channels. ComputeLayout drops a
// channel that no stream mask names, so a bit taken out of one mask has to go into another.
const uint32_t DeformableStreamMasks[VertexStreamCount] = {
    (1u << VertexChannel::Position) | (1u << VertexChannel::Normal) | (1u << VertexChannel::Tangent),
    (1u << VertexChannel::Color) | VertexChannel::TexCoordMask, 0, 0};

bool StreamLayoutsEqual(const StreamInfo (&a)[VertexStreamCount], const StreamInfo (&b)[VertexStreamCount])
{
    for (int32_t stream = 0; stream < VertexStreamCount; ++stream)
        if (!(a[stream] == b[stream]))
            return false;
    return true;
}

int8_t ConvertFloatToSNorm8(float value)
{
    // NaN fails both comparisons and clamps to 0.
    const float clamped = value >= -1.0f ? (value <= 1.0f ? value : 1.0f) : (value < -1.0f ? -1.0f : 0.0f);
    // The floor rounds negative values to the nearest step too: -1 gives floor(-126.5) = -127,
    // where a plain cast would give -126. The result therefore stays within -127 to 127.
    return int8_t(std::floor(clamped * 127.0f + 0.5f));
}

// Converts component by component through float. Components that the source lacks become 0, except
// the fourth, which takes fillW: a Float position of three components written as four Float16 with
// fillW 1 becomes (x, y, z, 1). An unsupported pair is reported and returns false with the
// destination untouched.
bool ConvertChannel(uint32_t vertexCount, uint8_t sourceFormat, const uint8_t* source, uint32_t sourceStride,
                    uint32_t sourceDimension, uint8_t destinationFormat, uint8_t* destination,
                    uint32_t destinationStride, uint32_t destinationDimension, float fillW)
{
    if (!IsConvertiblePair(sourceFormat, destinationFormat)) {
        ReportAt(FormatString("Vertex channel conversion from format %u to format %u is not supported",
                              uint32_t(sourceFormat), uint32_t(destinationFormat))
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    const uint32_t sourceSize = GetChannelFormatSize(sourceFormat);
    const uint32_t destinationSize = GetChannelFormatSize(destinationFormat);
    const uint32_t converted = std::min(sourceDimension, destinationDimension);
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        // The product is taken in 64 bits so that a large vertex index times the stride cannot
        // wrap.
        const uint8_t* from = source + uint64_t(vertex) * sourceStride;
        uint8_t* to = destination + uint64_t(vertex) * destinationStride;
        for (uint32_t component = 0; component < converted; ++component)
            WriteComponent(destinationFormat, to + component * destinationSize,
                           ReadComponent(sourceFormat, from + component * sourceSize));
        for (uint32_t component = converted; component < destinationDimension; ++component)
            WriteComponent(destinationFormat, to + component * destinationSize, component == 3 ? fillW : 0.0f);
    }
    return true;
}

// Copies those channels of mask that both layouts hold, each side with its own streams and
// strides. The two blocks must not overlap, since memcpy is used, and both must hold at least
// vertexCount vertices, which is not checked here. A null block on either side makes the call do
// nothing.
void CopyVertexChannels(uint32_t vertexCount, uint32_t mask, const StreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                        const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationData)
{
    if (sourceData == nullptr || destinationData == nullptr)
        return;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if ((mask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[channel];
        const ChannelInfo& to = destinationChannels[channel];
        if (from.dimension == 0 || to.dimension == 0)
            continue;
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        const uint8_t* source = sourceData + fromStream.offset + from.offset;
        uint8_t* destination = destinationData + toStream.offset + to.offset;
        // The result is not needed: a refused pair has been reported by ConvertChannel and leaves
        // only this channel unwritten, while the others are still copied. Position alone gets a
        // fourth component of 1.
        if (from.format != to.format) {
            ConvertChannel(vertexCount, from.format, source, fromStream.stride, from.dimension, to.format,
                           destination, toStream.stride, to.dimension,
                           channel == VertexChannel::Position ? 1.0f : 0.0f);
            continue;
        }
        const uint32_t sourceBytes = from.ByteSize();
        const uint32_t destinationBytes = to.ByteSize();
        // Within one format the bytes can move as they are. Three floats into two copy 8 of the 12
        // bytes; two floats into three copy 8 and clear the last 4.
        const uint32_t copied = std::min(sourceBytes, destinationBytes);
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            const uint8_t* in = source + uint64_t(vertex) * fromStream.stride;
            uint8_t* out = destination + uint64_t(vertex) * toStream.stride;
            std::memcpy(out, in, copied);
            if (destinationBytes > sourceBytes)
                std::memset(out + copied, 0, destinationBytes - copied);
        }
    }
}

// Packs the channels of mask in channel order and returns the stride. Position as three floats and
// TexCoord0 as two (mask 0x09) get offsets 0 and 12 and a stride of 20. Offsets may be null when
// only the stride is wanted; entries of channels outside the mask are not written.
uint32_t ComputeChannelOffsets(uint32_t mask, const ChannelFormatDim (&formats)[VertexChannel::Count],
                               uint32_t* offsets)
{
    uint32_t offset = 0;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if ((mask & (1u << channel)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[channel] = offset;
        offset += GetChannelFormatSize(formats[channel].format) * formats[channel].dimension;
    }
    return offset;
}

// Packs the union of both masks into stream 0 and returns its stride; where both masks name a
// channel, formatsA decides. Entries of out beyond the union are left as they were, so a caller
// that reads all eight has to clear them first.
uint32_t BuildInterleavedChannelsMerged(uint32_t maskA, const ChannelFormatDim (&formatsA)[VertexChannel::Count],
                                        uint32_t maskB, const ChannelFormatDim (&formatsB)[VertexChannel::Count],
                                        ChannelInfo (&out)[VertexChannel::Count])
{
    const uint32_t mask = maskA | maskB;
    uint32_t offset = 0;
    // The second condition ends the loop once no higher bit of the mask can be set.
    for (int32_t channel = 0; channel < VertexChannel::Count && (1u << channel) <= mask; ++channel) {
        const uint32_t bit = 1u << channel;
        if ((mask & bit) == 0)
            continue;
        const ChannelFormatDim& format = (maskA & bit) != 0 ? formatsA[channel] : formatsB[channel];
        out[channel] = ChannelInfo{0, uint8_t(offset), format.format, format.dimension};
        offset += GetChannelFormatSize(format.format) * format.dimension;
    }
    return offset;
}

uint32_t BuildInterleavedChannels(uint32_t mask, const ChannelFormatDim (&formats)[VertexChannel::Count],
                                  ChannelInfo (&out)[VertexChannel::Count])
{
    // With an empty second mask its format table is never read, so the same table is passed again
    // just to fill the argument.
    return BuildInterleavedChannelsMerged(mask, formats, 0, formats, out);
}

// ---- VertexData ---------------------------------------------------------------------------------

VertexData::~VertexData() { FreeData(); }

// Overwrites data without freeing it, so an owned block has to go through FreeData first, as in
// MakeEmpty and CopyConstruct. The flags of a running read are not reset here, which lets
// readRefused outlast MakeEmpty.
void VertexData::Init()
{
    channels = ChannelLayout{};
    for (StreamInfo& stream : streams)
        stream = StreamInfo{};
    bytesPerVertex = 0;
    data = nullptr;
    channelMask = 0;
    vertexCount = 0;
    dataSize = 0;
    deviceFriendly = 1;
    wrapsExternal = 0;
}

// Drops the block but keeps the layout and the vertex count. Clearing wrapsExternal makes the next
// block count as owned, and a second call finds data null and does nothing.
void VertexData::FreeData()
{
    if (data != nullptr && wrapsExternal == 0)
        MemFree(data, VertexBlockLabel);
    data = nullptr;
    wrapsExternal = 0;
}

// Points at the channel in vertex 0; the next vertex lies one stride of the channel's stream
// further on. Null stands for an absent channel as well as for a missing block.
uint8_t* VertexData::GetChannelData(int32_t channel) const
{
    if (data == nullptr || !HasChannel(channel))
        return nullptr;
    const ChannelInfo& info = channels[channel];
    return data + streams[info.stream].offset + info.offset;
}

// Rewrites the layout members only and never touches data, so a caller with vertices to keep has
// to save the old layout beforehand. A channel ends up present when addMask names it, or when it
// was present and removeMask does not name it; addMask wins when both do. Added channels take
// their format from formats, kept ones retain their own.
void VertexData::ComputeLayout(uint32_t newVertexCount, uint32_t addMask, uint32_t removeMask,
                               const uint32_t (&streamMasks)[VertexStreamCount],
                               const ChannelFormatDim (&formats)[VertexChannel::Count])
{
    uint32_t wanted = (addMask | (channelMask & ~removeMask)) & VertexChannel::AllMask;
    // A channel that would have no components is absent.
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const uint32_t bit = 1u << channel;
        const uint8_t dimension = (addMask & bit) != 0 ? formats[channel].dimension : channels[channel].dimension;
        if (dimension == 0)
            wanted &= ~bit;
    }
    vertexCount = newVertexCount;
    channelMask = 0;
    bytesPerVertex = 0;
    uint64_t total = 0;
    for (int32_t stream = 0; stream < VertexStreamCount; ++stream) {
        StreamInfo& info = streams[stream];
        info = StreamInfo{};
        // Taking out the channels already placed means that a channel named by two stream masks
        // goes to the first of them only.
        const uint32_t mask = wanted & streamMasks[stream] & ~channelMask;
        if (mask == 0)
            continue;
        channelMask |= mask;
        uint32_t stride = 0;
        for (int32_t channel = 0; channel < VertexChannel::Count && (1u << channel) <= mask; ++channel) {
            const uint32_t bit = 1u << channel;
            if ((mask & bit) == 0)
                continue;
            ChannelInfo& entry = channels[channel];
            if ((addMask & bit) != 0) {
                entry.format = formats[channel].format;
                entry.dimension = formats[channel].dimension;
            }
            entry.stream = uint8_t(stream);
            // With at most four components of four bytes, the eighth channel starts at 7 * 16 =
            // 112 and the stride ends at 128, so both fit in a byte.
            entry.offset = uint8_t(stride);
            stride += entry.ByteSize();
        }
        info.channelMask = mask;
        info.stride = uint8_t(stride);
        // Three vertices with DeformableStreamMasks and the default Position, Normal, Color,
        // TexCoord0 and Tangent: stream 0 has stride 40 and fills 120 bytes, stream 1 starts at
        // 128 with stride 12, and the total is 128 + 36 = 164.
        info.offset = uint32_t(std::min<uint64_t>(AlignUp(total, StreamAlignment), UINT32_MAX));
        bytesPerVertex += stride;
        total = AlignUp(total, StreamAlignment) + uint64_t(newVertexCount) * stride;
    }
    // Absent entries are zeroed because ChannelLayout compares raw bytes: leftovers in an unused
    // entry would make two equal layouts look different to Resize.
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if ((channelMask & (1u << channel)) == 0)
            channels[channel] = ChannelInfo{};
    }
    // Callers keep vertex counts to 16 bits, so the total of 128-byte strides stays far below it.
    dataSize = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
    // Has to come last, since it reads the finished entries and channelMask.
    deviceFriendly = ComputeDeviceFriendly();
}

// Changes the layout and carries the old vertices over in one of three ways: a count of 0 frees
// the block, an unchanged layout keeps or reallocates it, and anything else gets a new block into
// which the shared channels are copied.
bool VertexData::Resize(uint32_t newVertexCount, uint32_t addMask, uint32_t removeMask,
                        const uint32_t (&streamMasks)[VertexStreamCount],
                        const ChannelFormatDim (&formats)[VertexChannel::Count], NewVertices fill)
{
    // ComputeLayout overwrites these members, while the copy and the rollback below still need the
    // old values.
    const ChannelLayout oldChannels = channels;
    StreamInfo oldStreams[VertexStreamCount];
    std::memcpy(oldStreams, streams, sizeof(streams));
    uint8_t* oldData = data;
    const bool oldWrapped = wrapsExternal != 0;
    const uint32_t oldMask = channelMask;
    const uint32_t oldVertexCount = vertexCount;
    const uint32_t oldDataSize = dataSize;
    const uint32_t oldBytesPerVertex = bytesPerVertex;

    ComputeLayout(newVertexCount, addMask, removeMask, streamMasks, formats);
    // The channels stay described although no block is left, so a later Resize can keep them
    // without naming them in addMask again.
    if (newVertexCount == 0) {
        FreeData();
        return true;
    }
    // Wrapped memory is not the memory manager's to reallocate, so it takes the copying route,
    // which ends with an owned block.
    if (oldData != nullptr && !oldWrapped && oldChannels == channels && StreamLayoutsEqual(oldStreams, streams)) {
        // A rewrite of every vertex in the same layout keeps its block as it is.
        if (dataSize == oldDataSize)
            return true;
        auto* grown = static_cast<uint8_t*>(MemRealloc(oldData, size_t(dataSize) + VertexBlockSlack,
                                                       VertexBlockAlignment, VertexBlockLabel,
                                                       AllocOptionAllowFailure));
        if (grown == nullptr) {
            // The old block stays: so does the layout it holds.
            vertexCount = oldVertexCount;
            // The channels and streams need no restoring, since the condition above found them
            // equal to the old ones.
            dataSize = oldDataSize;
            bytesPerVertex = oldBytesPerVertex;
            return false;
        }
        // Clearing starts at the old dataSize because the old slack now belongs to vertices.
        // Growing from 120 to 160 bytes clears 56: 40 of new vertices and 16 of new slack.
        if (dataSize > oldDataSize)
            std::memset(grown + oldDataSize, 0, dataSize + VertexBlockSlack - oldDataSize);
        data = grown;
        return true;
    }
    // Only a first block may be left unwritten: kept vertices are copied into it.
    data = AllocateBlock(dataSize, oldData != nullptr ? NewVertices::Zeroed : fill);
    wrapsExternal = 0;
    // Channels and vertices that the old block lacked are not copied and keep the zeros from
    // AllocateBlock.
    if (oldData != nullptr && data != nullptr)
        CopyVertexChannels(std::min(oldVertexCount, newVertexCount), oldMask & channelMask, oldStreams,
                           oldChannels.Data(), oldData, streams, channels.Data(), data);
    // Freed only after the copy has read it, and also when the new block could not be made. A
    // false from here thus leaves data null under the new layout, whereas a failed reallocation
    // above keeps the old vertices.
    if (oldData != nullptr && !oldWrapped)
        MemFree(oldData, VertexBlockLabel);
    return data != nullptr;
}

// Takes over the channels of source that mask names. A named channel that source lacks has
// dimension 0 in sourceFormats, so ComputeLayout leaves it out. The source has to be another
// object, because this one is emptied before source is read. Nothing is returned on failure: the
// layout is set and data stays null.
void VertexData::CopyConstruct(const VertexData& source, uint32_t mask)
{
    FreeData();
    Init();
    uint32_t sourceStreams[VertexStreamCount];
    ChannelFormatDim sourceFormats[VertexChannel::Count];
    source.GetStreamMasks(sourceStreams);
    source.GetChannelFormats(sourceFormats);
    ComputeLayout(source.vertexCount, mask, 0, sourceStreams, sourceFormats);
    data = AllocateBlock(dataSize);
    if (data == nullptr || source.data == nullptr)
        return;
    if (dataSize == source.dataSize)
        std::memcpy(data, source.data, dataSize);
    else
        CopyChannels(vertexCount, channelMask, source, *this);
}

// The count is not checked against either object, so both have to hold at least that many
// vertices.
void VertexData::CopyChannels(uint32_t count, uint32_t mask, const VertexData& source, VertexData& destination)
{
    CopyVertexChannels(count, mask, source.streams, source.channels.Data(), source.data, destination.streams,
                       destination.channels.Data(), destination.data);
}

// Describes outside memory as one tightly packed channel in stream 0, so 100 vertices of three
// floats give a dataSize of 1200. Ownership stays with the caller: wrapsExternal keeps FreeData
// from releasing the memory, which has to outlive its use here.
void VertexData::WrapSingleChannel(void* externalData, uint32_t count, int32_t channel, ChannelFormatDim formatDim)
{
    FreeData();
    data = static_cast<uint8_t*>(externalData);
    wrapsExternal = 1;
    channels = ChannelLayout{};
    for (StreamInfo& stream : streams)
        stream = StreamInfo{};
    channels[channel] = ChannelInfo{0, 0, formatDim.format, formatDim.dimension};
    const uint32_t stride = channels[channel].ByteSize();
    streams[0].channelMask = 1u << channel;
    streams[0].stride = uint8_t(stride);
    bytesPerVertex = stride;
    channelMask = 1u << channel;
    vertexCount = count;
    dataSize = count * stride;
    deviceFriendly = ComputeDeviceFriendly();
}

// An absent channel is given dimension 0, which ComputeLayout in turn treats as absent even when a
// mask names it.
void VertexData::GetChannelFormats(ChannelFormatDim (&out)[VertexChannel::Count]) const
{
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
        out[channel] = HasChannel(channel) ? ChannelFormatDim{channels[channel].format, channels[channel].dimension}
                                           : ChannelFormatDim{};
}

void VertexData::GetStreamMasks(uint32_t (&out)[VertexStreamCount]) const
{
    for (int32_t stream = 0; stream < VertexStreamCount; ++stream)
        out[stream] = streams[stream].channelMask;
}

// Reverses each multi-byte component in place; a second call restores the first state. One-byte
// formats have no byte order and stay as they are.
void VertexData::SwapEndian()
{
    if (data == nullptr)
        return;
    for (const StreamInfo& stream : streams) {
        if (stream.stride == 0)
            continue;
        // The multi-byte components of one vertex of the stream, found once: every vertex
        // repeats them at the same offsets (strides stay below 256 once descriptors are checked).
        uint32_t wordOffsets[VertexChannel::Count * 4];
        uint32_t halfOffsets[VertexChannel::Count * 4];
        uint32_t words = 0;
        uint32_t halves = 0;
        // This offset adds up the component sizes in channel order, the way ComputeLayout packs a
        // stream, rather than reading the offsets of the entries. One-byte components move it on
        // without being recorded.
        uint32_t at = 0;
        for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
            if ((stream.channelMask & (1u << channel)) == 0)
                continue;
            const ChannelInfo& info = channels[channel];
            const uint32_t size = GetChannelFormatSize(info.format);
            for (uint32_t component = 0; component < info.dimension; ++component, at += size) {
                if (info.format == VertexChannelFormat::Float32)
                    wordOffsets[words++] = at;
                else if (info.format == VertexChannelFormat::Float16)
                    halfOffsets[halves++] = at;
            }
        }
        // Starts as the identity, so one-byte components stay in place, and then mirrors each
        // wider one: a float at offset 4 makes entries 4 to 7 read 7, 6, 5, 4.
        uint8_t sourceOf[256];
        for (uint32_t byte = 0; byte < stream.stride; ++byte)
            sourceOf[byte] = uint8_t(byte);
        for (uint32_t index = 0; index < words; ++index)
            for (uint32_t byte = 0; byte < 4; ++byte)
                sourceOf[wordOffsets[index] + byte] = uint8_t(wordOffsets[index] + 3 - byte);
        for (uint32_t index = 0; index < halves; ++index)
            for (uint32_t byte = 0; byte < 2; ++byte)
                sourceOf[halfOffsets[index] + byte] = uint8_t(halfOffsets[index] + 1 - byte);
        uint8_t* vertexStart = data + stream.offset;
        // The shuffle is tried only when the components fit the stride, which keeps every source
        // byte inside its own vertex.
        const uint32_t shuffled =
            at <= stream.stride ? ReverseStreamWithShuffle(vertexStart, stream.stride, vertexCount, sourceOf)
                : 0;
        vertexStart += size_t(shuffled) * stream.stride;
        // Goes on behind the vertices the shuffle has done, as reversing those again would undo
        // the work.
        for (uint32_t vertex = shuffled; vertex < vertexCount; ++vertex, vertexStart += stream.stride) {
            for (uint32_t index = 0; index < words; ++index) {
                uint32_t word;
                std::memcpy(&word, vertexStart + wordOffsets[index], 4);
                word = __builtin_bswap32(word);
                std::memcpy(vertexStart + wordOffsets[index], &word, 4);
            }
            for (uint32_t index = 0; index < halves; ++index) {
                uint16_t half;
                std::memcpy(&half, vertexStart + halfOffsets[index], 2);
                half = __builtin_bswap16(half);
                std::memcpy(vertexStart + halfOffsets[index], &half, 2);
            }
        }
    }
}

void VertexData::FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t mask)
{
    if (data == nullptr)
        return;
    // The sum is taken in 64 bits so that it cannot wrap, and it is cut at vertexCount. A
    // firstVertex at or beyond the end leaves the loop below empty.
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(firstVertex) + count, vertexCount));
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if ((mask & (1u << channel)) == 0 || !HasChannel(channel))
            continue;
        const ChannelInfo& info = channels[channel];
        const StreamInfo& stream = streams[info.stream];
        // Zero bytes read back as 0 in all four formats, and 0xFF in a UNorm8 color reads back as
        // 1.
        const uint8_t fill = channel == VertexChannel::Color ? 0xFF : 0x00;
        for (uint32_t vertex = firstVertex; vertex < end; ++vertex)
            std::memset(data + stream.offset + uint64_t(vertex) * stream.stride + info.offset, fill, info.ByteSize());
    }
}

// Exchanges the layout and the block without copying a vertex. The wrapsExternal flag travels with
// data, so outside memory is still not freed after the exchange.
void VertexData::Swap(VertexData& other)
{
    std::swap(channels, other.channels);
    for (int32_t stream = 0; stream < VertexStreamCount; ++stream)
        std::swap(streams[stream], other.streams[stream]);
    std::swap(bytesPerVertex, other.bytesPerVertex);
    std::swap(data, other.data);
    std::swap(channelMask, other.channelMask);
    std::swap(vertexCount, other.vertexCount);
    std::swap(dataSize, other.dataSize);
    std::swap(deviceFriendly, other.deviceFriendly);
    std::swap(wrapsExternal, other.wrapsExternal);
}

// Answers 1 when Position, Normal and Tangent, where present, are Float and the texture
// coordinates together fill whole four-byte units.
uint8_t VertexData::ComputeDeviceFriendly() const
{
    for (int32_t channel : {VertexChannel::Position, VertexChannel::Normal, VertexChannel::Tangent})
        if (HasChannel(channel) && channels[channel].format != VertexChannelFormat::Float32)
            return 0;
    uint32_t texCoordBytes = 0;
    for (int32_t channel = VertexChannel::TexCoord0; channel <= VertexChannel::TexCoord3; ++channel)
        if (HasChannel(channel))
            texCoordBytes += channels[channel].ByteSize();
    // The sum counts, not each set: two sets of one Float16 each make 4 bytes and pass, while a
    // single set of three makes 6 and fails.
    return texCoordBytes % 4 == 0 ? 1 : 0;
}

// ---- Stored form --------------------------------------------------------------------------------

void VertexData::BeforeRead()
{
    // If no channel list follows, the emptied one has size 0, which ApplyStoredLayout takes as the
    // mask-only form. The cleared flags let the later steps see which of them have already run.
    storedChannels.Resize(0);
    readLayoutApplied = 0;
    readBlockTaken = 0;
    readRefused = 0;
}

// Puts the eight entries into the list that is stored; ApplyStoredLayout copies a list of that
// length back whole.
void VertexData::StageForWrite()
{
    if (storedChannels.Resize(VertexChannel::Count))
        std::memcpy(storedChannels.Data(), channels.Data(), sizeof(ChannelLayout));
}

// Only reports: setting readRefused and emptying the object is left to the caller. A missing owner
// name is printed as an empty string, since %s must not get a null pointer.
void VertexData::ReportRefusedRead(const char* why, uint64_t value)
{
    ReportAt(FormatString("Mesh '%s' has stored vertex data that cannot be used (%s: %llu); it is read as empty",
                          readOwnerName != nullptr ? readOwnerName : "", why, static_cast<unsigned long long>(value))
                 .c_str(),
             ReportMode::Error, readOwnerInstanceId);
}

// Turns the stored fields into a checked layout and returns false when they are refused. The flag
// is set first because this may run only once per read: a second run would find storedChannels
// freed and take the mask-only branch.
bool VertexData::ApplyStoredLayout()
{
    readLayoutApplied = 1;
    const uint32_t storedCount = storedChannels.Size();
    // A stored mask of 0x2B has bits 0, 1, 3 and 5; the lower three are kept as 0x0B and bit 5
    // becomes 0x80, which gives 0x8B.
    if (storedCount == 0) {
        // The mask-only form: bits 0..4 kept, the old tangent bit 5 moves to channel 7.
        channelMask = (channelMask & 0x1Fu) | ((channelMask & 0x20u) != 0 ? (1u << VertexChannel::Tangent) : 0u);
        channels = ChannelLayout{};
    } else if (storedCount == 6) {
        // Position, Normal, Color, TexCoord0, TexCoord1, Tangent.
        for (int32_t channel = 0; channel < 5; ++channel)
            channels[channel] = storedChannels[uint32_t(channel)];
        channels[VertexChannel::TexCoord2] = ChannelInfo{};
        channels[VertexChannel::TexCoord3] = ChannelInfo{};
        channels[VertexChannel::Tangent] = storedChannels[5];
        // In this form a present UNorm8 color takes four bytes per vertex whatever count is
        // stored. A stored count of 1 left as it is would make the stride three bytes too short.
        ChannelInfo& color = channels[VertexChannel::Color];
        if (color.format == VertexChannelFormat::UNorm8 && color.dimension != 0)
            color.dimension = 4;
    } else if (storedCount == VertexChannel::Count) {
        std::memcpy(channels.Data(), storedChannels.Data(), sizeof(ChannelLayout));
    } else {
        ReportAt(FormatString("Mesh '%s' stores a vertex channel list of %u entries; 0, 6 or 8 were expected",
                              readOwnerName != nullptr ? readOwnerName : "", storedCount)
                     .c_str(),
                 ReportMode::Error, readOwnerInstanceId);
        channelMask = 0;
    }
    storedChannels.ClearAndFree();

    // Descriptors come from the file: a stream byte indexes a four-entry array and the format
    // and dimension size the strides, so each is checked before the layout is computed.
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const ChannelInfo& info = channels[channel];
        // The stream and format of an absent channel are not checked, since ComputeLayout clears
        // such entries and nothing is indexed by them.
        if (info.dimension > 4) {
            ReportRefusedRead("a channel dimension above 4", info.dimension);
            readRefused = 1;
        } else if (info.dimension != 0 && info.stream >= VertexStreamCount) {
            ReportRefusedRead("a channel stream of 4 or more", info.stream);
            readRefused = 1;
        } else if (info.dimension != 0 && info.format >= ChannelFormatCount) {
            ReportRefusedRead("a channel format above 3", info.format);
            readRefused = 1;
        }
        if (readRefused != 0)
            break;
    }
    if (readRefused == 0 && vertexCount > MaxMeshVertexCount) {
        ReportRefusedRead("a vertex count above 65535", vertexCount);
        readRefused = 1;
    }
    // MakeEmpty leaves readRefused set, so PrepareBlockForRead later hands out no block for this
    // data.
    if (readRefused != 0) {
        MakeEmpty();
        return false;
    }

    // The stored offsets are not used: only stream, format and dimension are gathered, and
    // ComputeLayout packs each stream anew in channel order.
    uint32_t streamMasks[VertexStreamCount] = {};
    ChannelFormatDim formats[VertexChannel::Count];
    uint32_t present = 0;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const ChannelInfo& info = channels[channel];
        formats[channel] = ChannelFormatDim{info.format, info.dimension};
        if (info.dimension != 0) {
            present |= 1u << channel;
            streamMasks[info.stream] |= 1u << channel;
        }
    }
    // Passing the complement as removeMask leaves exactly the named channels. Without any
    // described channel the mask and the default formats decide: 0x8B gives offsets 0, 12, 24 and
    // 32 and a stride of 48 in stream 0.
    if (present != 0)
        ComputeLayout(vertexCount, present, ~present, streamMasks, formats);
    else
        ComputeLayout(vertexCount, channelMask, ~channelMask, DefaultStreamMasks, DefaultChannelFormats);
    return true;
}

// Returns the block that the stored bytes are to be read into, or null when there is none to fill.
// The block is sized by the layout and not by storedByteCount, so a caller with more stored bytes
// may write only dataSize of them.
uint8_t* VertexData::PrepareBlockForRead(uint64_t storedByteCount, bool countFits)
{
    if (readLayoutApplied == 0)
        ApplyStoredLayout();
    // Set ahead of every return, so that AfterRead does not run the check again and report a
    // refusal twice.
    readBlockTaken = 1;
    FreeData();
    if (!countFits || readRefused != 0) {
        MakeEmpty();
        return nullptr;
    }
    // Fewer bytes than the layout needs would leave its last vertices without data, so the whole
    // mesh is refused rather than kept in part.
    if (storedByteCount < dataSize) {
        ReportRefusedRead("a stored byte count below the layout's size", storedByteCount);
        readRefused = 1;
        MakeEmpty();
        return nullptr;
    }
    // A dataSize of 0 still gets a block, holding the slack alone. If the allocation fails, null
    // is returned while the layout stays.
    data = AllocateBlock(dataSize);
    return data;
}

void VertexData::MakeEmpty()
{
    FreeData();
    Init();
}

// Has to follow the field reads, whether or not a block was asked for. A layout that needs no
// bytes passes the check below with its stored count of 0.
void VertexData::AfterRead()
{
    if (readLayoutApplied == 0)
        ApplyStoredLayout();
    // Data read by name without its bytes holds none: checked as a stored count of 0, so a
    // layout that needs bytes is refused rather than kept over a missing block.
    if (readBlockTaken == 0)
        PrepareBlockForRead(0, true);
    storedChannels.ClearAndFree();
}
