#pragma once
// VertexData: the vertex store of a mesh. Up to eight channels spread over up to four streams
// in one owned block; the layout (which channel lives in which stream, at which offset, in
// which component format with how many components) stays consistent through every channel or
// vertex count change, values convert between component formats, and the record reads and
// writes its stored form.
//
// Layout invariants after every layout operation:
// - channel i is present exactly when bit i of channelMask is set and its dimension is not 0;
//   an absent channel's entry is all zero;
// - inside a stream the channels are packed in channel order without gaps; the stride is the
//   sum of their sizes (below 256 once the entries are checked);
// - streams are placed in order, each non-empty one at the running total aligned up to 16;
//   dataSize is the total after the last non-empty stream, and the block has 16 bytes more.
// Layout sums are computed in 64 bits.
//
// Ownership: the block is MemAlloc'd under Label14, 32-byte aligned, and freed by FreeData or
// the destructor; a record set up by WrapSingleChannel describes caller memory and never frees
// it. Not thread-safe: a VertexData shared between threads lives in a SharedMeshData block,
// which writers unshare first.

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/transfer/field_list.h"
#include "graphics/mesh/vertex_channel_layout.h"

constexpr int32_t VertexStreamCount = 4;
// The vertex limit of one mesh: its indices are 16-bit.
constexpr uint32_t MaxMeshVertexCount = 65535;

// One stream: the channels it holds, where its first vertex starts in the block and the bytes
// of one vertex. The padding stays zero, so that two stream arrays compare as whole records.
struct StreamInfo {
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
    uint8_t padding[3] = {};

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
};

// The channel formats of a mesh without descriptors and of every channel a setter declares
// anew: Float x3 positions and normals, UNorm8 x4 colours, Float x2 texture sets, Float x4
// tangents.
extern const ChannelFormatDim DefaultChannelFormats[VertexChannel::Count];
// Every channel interleaved in stream 0: the byte layout of stored data without descriptors.
extern const uint32_t DefaultStreamMasks[VertexStreamCount];
// Stream 0 holds exactly Position, Normal and Tangent (what skinning replaces); colours and
// texture sets share stream 1.
extern const uint32_t DeformableStreamMasks[VertexStreamCount];

// Whether two stream arrays are identical.
bool StreamLayoutsEqual(const StreamInfo (&a)[VertexStreamCount], const StreamInfo (&b)[VertexStreamCount]);

class VertexData {
public:
    static constexpr const char* TypeName = "VertexData";
    // mask, count, the channel list's count, the data byte count.
    static constexpr uint32_t MinimumStreamSize = 16;
    // Meta flag of the four stored fields.
    static constexpr uint32_t StoredFieldMetaFlags = 1;

    VertexData() { Init(); }
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Every field zero (the block is not freed: call FreeData first), deviceFriendly 1.
    void Init();
    void FreeData();

    // Recomputes every layout field from the wanted mask, addMask | (channelMask & ~removeMask):
    // a channel in addMask takes its format and dimension from formats, a kept one keeps its
    // own; a channel in no stream mask is dropped. The block is not touched.
    void ComputeLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask,
                       const uint32_t (&streamMasks)[VertexStreamCount],
                       const ChannelFormatDim (&formats)[VertexChannel::Count]);
    // Changes the channel set and the vertex count, keeping the values of the surviving channels
    // and vertices; new channels and vertices are zero. An unchanged layout reallocates the
    // block in place, or keeps it when its size is unchanged too. False when the block could not be allocated (data is then null).
    // With fill Unwritten, a record that holds no block yet gets one whose vertices are left as
    // the allocator gives them (only the slack past them is zero): for a caller that writes
    // every byte of every vertex next.
    enum class NewVertices : uint8_t { Zeroed, Unwritten };
    bool Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask,
                const uint32_t (&streamMasks)[VertexStreamCount],
                const ChannelFormatDim (&formats)[VertexChannel::Count], NewVertices fill = NewVertices::Zeroed);
    // This record (freed first) becomes a copy of the channels of mask of source.
    void CopyConstruct(const VertexData& source, uint32_t mask);
    // Copies and converts the channels of mask of the first vertexCount vertices.
    static void CopyChannels(uint32_t vertexCount, uint32_t mask, const VertexData& source, VertexData& destination);
    // On an initialised record: describes caller memory holding one channel of vertexCount
    // vertices, tightly packed.
    void WrapSingleChannel(void* externalData, uint32_t vertexCount, int32_t channel, ChannelFormatDim formatDim);

    void GetChannelFormats(ChannelFormatDim (&out)[VertexChannel::Count]) const;
    void GetStreamMasks(uint32_t (&out)[VertexStreamCount]) const;
    // Float components swapped as 4-byte words and Float16 as 2-byte words; bytes stay.
    void SwapEndian();
    // 0xFF bytes for Color (opaque white), 0 for every other channel of mask.
    void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t mask);
    // Exchanges every field, the blocks included.
    void Swap(VertexData& other);
    // 0 when Position, Normal or Tangent is present in another format than Float; otherwise 1
    // when the present texture sets' bytes sum to a multiple of 4.
    uint8_t ComputeDeviceFriendly() const;

    // Bit i set when channel i has components (the same as channelMask after every layout
    // operation; callers that fill channels by hand rely on it). Inline and without branches:
    // every stream setup that a mesh's kept draw input does not spare reads it.
    uint32_t ChannelMask() const
    {
        uint32_t mask = 0;
        for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
            mask |= uint32_t(channels[channel].dimension != 0) << channel;
        return mask;
    }
    bool HasChannel(int32_t channel) const
    {
        return (channelMask & (1u << channel)) != 0 && channels[channel].dimension != 0;
    }
    // The first vertex's bytes of the channel, or null without a block or the channel.
    uint8_t* GetChannelData(int32_t channel) const;
    uint32_t GetChannelStride(int32_t channel) const { return streams[channels[channel].stream].stride; }

    // ---- Stored form ------------------------------------------------------------------------
    // The four fields, each with meta flag 1: channelMask, vertexCount, the channel list (8
    // entries written), the data bytes aligned to 4. A read recomputes the layout from the
    // stored entries (stored offsets are not used) and checks it before it takes the bytes;
    // byte-swapped data keeps its components in the file's order until SwapEndian.
    template <class Visitor>
    void Fields(Visitor& visitor);

    // Hooks beside the list.
    void BeforeRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        StageForWrite();
    }
    void AfterRead();

    // The owner that reports of a refused read name (its name must outlive the read).
    void SetReadOwner(const char* name, int32_t instanceId)
    {
        readOwnerName = name;
        readOwnerInstanceId = instanceId;
    }

    // Between the channel list and the data of a read: the stored entries interpreted, the
    // layout recomputed and checked. False (after one report) when the vertex data must be
    // read as empty.
    bool ApplyStoredLayout();
    // The block for a read of storedByteCount bytes, dataSize + 16 bytes, zeroed; null when
    // nothing is taken (the record is then empty, after one report when the count was refused).
    // countFits false: the stream cannot hold the count (the stream reported it).
    uint8_t* PrepareBlockForRead(uint64_t storedByteCount, bool countFits);
    // What remains after a read that ended in the stream's range error: nothing.
    void MakeEmpty();

    ChannelLayout channels;
    StreamInfo streams[VertexStreamCount];
    uint32_t bytesPerVertex = 0;
    uint8_t* data = nullptr;
    uint32_t channelMask = 0;
    uint32_t vertexCount = 0;
    uint32_t dataSize = 0;
    uint8_t deviceFriendly = 1;

    // What a read stages: the stored channel entries (Label68).
    DynamicArray<ChannelInfo> storedChannels{Label68};

private:
    void StageForWrite();
    void ReportRefusedRead(const char* why, uint64_t value);

    // Set by WrapSingleChannel: data is the caller's.
    uint8_t wrapsExternal = 0;
    // Whether this read's layout was applied and its block taken yet.
    uint8_t readLayoutApplied = 0;
    uint8_t readBlockTaken = 0;
    uint8_t readRefused = 0;
    const char* readOwnerName = nullptr;
    int32_t readOwnerInstanceId = 0;
};

// Copies (and converts) the channels of mask for vertexCount vertices between two raw layouts.
void CopyVertexChannels(uint32_t vertexCount, uint32_t mask, const StreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                        const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationData);

// Converts n = min(dimensions) components a vertex; further destination components are
// filled, component 3 with fillW in the destination format and the others with 0. Only
// Float to and from each other format converts: any other pair reports once, converts
// nothing and answers false.
bool ConvertChannel(uint32_t vertexCount, uint8_t sourceFormat, const uint8_t* source, uint32_t sourceStride,
                    uint32_t sourceDimension, uint8_t destinationFormat, uint8_t* destination,
                    uint32_t destinationStride, uint32_t destinationDimension, float fillW);

// Clamp to [-1, 1], x 127, + 0.5, then the floor.
int8_t ConvertFloatToSNorm8(float value);

// Running sum over the channels of mask in channel order; entry i of offsets (when given) gets
// the sum before channel i. Answers the stride of one interleaved vertex.
uint32_t ComputeChannelOffsets(uint32_t mask, const ChannelFormatDim (&formats)[VertexChannel::Count],
                               uint32_t* offsets);
// Entry i of out = {stream 0, running offset, the format of entry i} for each channel of mask;
// the other entries are not written. Answers the stride.
uint32_t BuildInterleavedChannels(uint32_t mask, const ChannelFormatDim (&formats)[VertexChannel::Count],
                                  ChannelInfo (&out)[VertexChannel::Count]);
// The same over maskA | maskB, a channel of maskA taking its format from formatsA.
uint32_t BuildInterleavedChannelsMerged(uint32_t maskA, const ChannelFormatDim (&formatsA)[VertexChannel::Count],
                                        uint32_t maskB, const ChannelFormatDim (&formatsB)[VertexChannel::Count],
                                        ChannelInfo (&out)[VertexChannel::Count]);

// ---- The stored data bytes ------------------------------------------------------------------

// The data field: a u32 byte count, the bytes, alignment to 4 (a typeless-data node).
struct VertexDataBytesForm {
    using Type = VertexData;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return CommonString::TypelessData; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, VertexData&, const char* name, uint32_t)
    {
        builder.BeginTypelessData(name, nullptr, VertexData::StoredFieldMetaFlags);
    }
    template <class Reader>
    static void Read(Reader& reader, VertexData& vertexData, bool swapped)
    {
        uint32_t count = 0;
        if (swapped)
            reader.ReadSwapped32(count);
        else
            reader.Read32(count);
        const bool fits = reader.StoredCountFits(count, 1);
        uint8_t* destination = vertexData.PrepareBlockForRead(count, fits);
        if (!fits)
            return;
        // A larger stored count than the layout needs: the tail is read past and ignored.
        const uint32_t taken = destination != nullptr ? vertexData.dataSize : 0;
        if (taken != 0)
            reader.ReadBytes(destination, taken);
        reader.ReadOrSkip(count - taken, nullptr);
        if (count == taken)
            reader.Align();
        if (reader.Failed())
            vertexData.MakeEmpty();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, VertexData& vertexData)
    {
        Read(reader, vertexData, false);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, VertexData& vertexData)
    {
        Read(reader, vertexData, true);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, VertexData& vertexData)
    {
        const uint32_t count = vertexData.data != nullptr ? vertexData.dataSize : 0;
        writer.Write32(count);
        if (count != 0)
            writer.WriteBytesAligned(vertexData.data, count);
    }
    // Inside the found node: its size member, then the bytes just behind it.
    template <class ByName>
    static void ReadFound(ByName& context, VertexData& vertexData)
    {
        uint32_t count = 0;
        if (context.FindField(CommonString::Size, CommonString::Int32, nullptr, false) != 0) {
            context.ReadU32(count);
            context.EndField();
        }
        const bool fits = count <= context.BytesRemaining();
        if (!fits)
            context.FailRead();
        uint8_t* destination = vertexData.PrepareBlockForRead(count, fits);
        if (destination != nullptr)
            context.ReadRaw(vertexData.dataSize, destination);
    }
};

template <class Visitor>
void VertexData::Fields(Visitor& visitor)
{
    visitor.UInt32("channelMask", channelMask, StoredFieldMetaFlags);
    visitor.UInt32("vertexCount", vertexCount, StoredFieldMetaFlags);
    visitor.Sequence("channels", storedChannels, StoredFieldMetaFlags, "the vertex channel list");
    visitor.Value("data", *this, FieldList::ValueForm<VertexDataBytesForm>{});
}
