/*
 * Maps channel layouts to device vertex declarations and supplies default streams for channels a
 * draw lacks. GetDeclaration reduces a request to a key and searches a sorted list under the
 * shared lock; on a miss it builds the channel entries, asks the device and inserts the result
 * under the exclusive lock. DefaultedVertexChannels is the shared decision:
 * BuildDeclarationChannels numbers streams from it and AddDefaultVertexStreams appends buffers
 * from it. Both walk the channels upward and open a group's stream at its first defaulted channel,
 * which keeps numbers and slots in step.
 */
#include "graphics/vertex_format.h"

#include <atomic>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

namespace {

// fetch_sub returns the value before the step, so the first such format gets 4294967295 and the
// next 4294967294. Relaxed order is enough because only the uniqueness of the number matters.
std::atomic<uint32_t> nextOwnFormatId{UINT32_MAX};

bool IsTexCoord(int32_t channel)
{
    return channel >= VertexChannel::TexCoord0 && channel <= VertexChannel::TexCoord3;
}

// 1 + the highest stream of the channels present; 1 when there is none.
uint32_t StreamsOf(const ChannelInfo* channels)
{
    uint32_t streams = 1;
    // Gaps count too: channels on streams 0 and 2 give 3, so a second format's streams start past
    // the highest number in use.
    for (int32_t index = 0; index < VertexChannel::Count; ++index)
        if (channels[index].dimension != 0 && uint32_t(channels[index].stream) + 1 > streams)
            streams = uint32_t(channels[index].stream) + 1;
    return streams;
}

}  // namespace

// ---- Default streams ------------------------------------------------------------------------

int32_t DefaultStreamGroupOf(int32_t channel)
{
    return channel == VertexChannel::Normal || channel == VertexChannel::Tangent ? DefaultStreamGroup::B
                                                                                 : DefaultStreamGroup::A;
}

uint8_t DefaultStreamOffsetOf(int32_t channel)
{
    return channel == VertexChannel::Normal || channel == VertexChannel::Color ? 0 : 4;
}

uint32_t DefaultedVertexChannels(uint32_t requested, uint32_t available)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A channel is defaulted only if it is asked for, required, defaultable and absent from the
    // formats. A missing channel that fails one of these tests gets no default stream.
    uint32_t missing = requested & caps.requiredChannels & caps.defaultableChannels & ~available;
    // A texture coordinate set is fed from the nearest lower set present before any default.
    for (int32_t channel = VertexChannel::TexCoord1; channel <= VertexChannel::TexCoord3; ++channel) {
        // For TexCoord2 this mask holds TexCoord0 and TexCoord1, and either one in available
        // clears the bit. TexCoord0 has no lower set, so the loop starts after it and a missing
        // TexCoord0 can still be defaulted.
        const uint32_t lowerSets = VertexChannel::TexCoordMask & ((1u << channel) - 1);
        if ((available & lowerSets) != 0)
            missing &= ~(1u << channel);
    }
    return missing;
}

bool AddDefaultVertexStreams(GraphicsDevice& device, StreamSetup& setup, uint32_t vertexCount,
                             uint32_t requestedChannels, uint32_t availableChannels)
{
    const uint32_t missing = DefaultedVertexChannels(requestedChannels, availableChannels);
    bool groupAdded[2] = {false, false};
    for (int32_t channel = 0; channel < VertexChannel::Count && (1u << channel) <= missing; ++channel) {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int32_t group = DefaultStreamGroupOf(channel);
        // One stream serves its whole group: when Normal and Tangent are both missing, a single
        // buffer is appended and read at offsets 0 and 4.
        if (groupAdded[group])
            continue;
        if (setup.streamCount >= StreamSetup::SlotCount)
            return false;
        const DefaultVertexStream stream = device.GetDefaultVertexStream(channel, group, vertexCount);
        if (stream.buffer == nullptr)
            return false;
        setup.Append(VertexStreamSource{stream.buffer, stream.stride});
        groupAdded[group] = true;
    }
    return true;
}

bool AddDefaultVertexStreamsForRange(GraphicsDevice& device, StreamSetup& setup, const DeviceDrawRange& range,
                                     uint32_t requestedChannels, uint32_t availableChannels)
{
    // Added in 64 bits and then capped, since a wrapped 32-bit sum would ask for too small a
    // buffer. Base 100, first 50 and count 6 ask for 156 vertices, as the draw reads the default
    // streams up to index 155 as well.
    const uint64_t reached = uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount;
    const uint32_t vertexCount = reached > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(reached);
    return AddDefaultVertexStreams(device, setup, vertexCount, requestedChannels, availableChannels);
}

// ---- VertexFormat ---------------------------------------------------------------------------

VertexFormat::VertexFormat(uint32_t formatId, const ChannelInfo (&source)[VertexChannel::Count], bool useMain)
    : id(formatId), useMainDevice(useMain ? 1 : 0)
{
    for (int32_t index = 0; index < VertexChannel::Count; ++index) {
        channels[index] = source[index];
        if (source[index].dimension != 0)
            channelMask |= 1u << index;
    }
}

VertexFormat::VertexFormat(const ChannelInfo (&source)[VertexChannel::Count], bool useMain)
    : VertexFormat(nextOwnFormatId.fetch_sub(1, std::memory_order_relaxed), source, useMain)
{
}

VertexFormat::~VertexFormat() { declarations.ClearAndFree(); }

uint32_t VertexFormat::CountStreams() const { return StreamsOf(channels); }

uint32_t VertexFormat::KeyMask(uint32_t mask) const
{
    return mask & (GetGraphicsCaps().requiredChannels | channelMask | VertexChannel::TexCoordMask);
}

// Each requested channel is settled by the first source that has it: the second format, this
// format, a lower texture coordinate set, then a default stream. A channel with none of these, or
// outside mask, is left as an empty entry.
void VertexFormat::BuildDeclarationChannels(uint32_t mask, const VertexFormat* second,
                                            ChannelInfo (&out)[VertexChannel::Count]) const
{
    // This is the next free stream number throughout. If this format uses streams 0 and 1, the
    // second format's stream 0 becomes 2, and default streams follow the second format's last.
    uint32_t streams = CountStreams();
    ChannelInfo shifted[VertexChannel::Count] = {};
    uint32_t available = channelMask;
    if (second != nullptr) {
        for (int32_t index = 0; index < VertexChannel::Count; ++index) {
            shifted[index] = second->channels[index];
            if (shifted[index].dimension != 0)
                shifted[index].stream = static_cast<uint8_t>(shifted[index].stream + streams);
        }
        streams += second->CountStreams();
        available |= second->channelMask;
    }
    const uint32_t defaulted = DefaultedVertexChannels(mask, available);
    int32_t groupStream[2] = {-1, -1};
    ChannelInfo remembered{};
    bool haveRemembered = false;
    for (int32_t index = 0; index < VertexChannel::Count; ++index) {
        out[index] = ChannelInfo{};
        const ChannelInfo& channel = shifted[index].dimension != 0 ? shifted[index] : channels[index];
        // Remembered before the mask test, so a set the draw did not ask for can still feed a
        // higher one. DefaultedVertexChannels also judges by what is available; after the test, a
        // higher set could end up with neither a source nor a default.
        if (IsTexCoord(index) && channel.dimension != 0) {
            remembered = channel;
            haveRemembered = true;
        }
        if ((mask & (1u << index)) == 0)
            continue;
        if (channel.dimension != 0) {
            out[index] = channel;
        } else if (IsTexCoord(index) && haveRemembered) {
            out[index] = remembered;
        } else if ((defaulted & (1u << index)) != 0) {
            int32_t& stream = groupStream[DefaultStreamGroupOf(index)];
            // Numbered on first use in ascending channel order, exactly as AddDefaultVertexStreams
            // appends; another order here would swap the two groups' buffers.
            if (stream < 0)
                stream = static_cast<int32_t>(streams++);
            out[index] = ChannelInfo{static_cast<uint8_t>(stream), DefaultStreamOffsetOf(index),
                                     VertexChannelFormat::UNorm8, 4};
        }
    }
}

VertexDeclaration* VertexFormat::CreateDeclaration(uint32_t mask, const VertexFormat* second) const
{
    GraphicsDevice* device = useMainDevice != 0 ? GetMainGraphicsDevice() : GetThreadGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    ChannelInfo declared[VertexChannel::Count];
    BuildDeclarationChannels(mask, second, declared);
    return device->CreateVertexDeclaration(declared);
}

bool VertexFormat::Less(const DeclarationEntry& a, const DeclarationEntry& b)
{
    if (a.secondFormatId != b.secondFormatId)
        return a.secondFormatId < b.secondFormatId;
    if (a.channelMask != b.channelMask)
        return a.channelMask < b.channelMask;
    return a.deviceSerial < b.deviceSerial;
}

// The caller holds the lock. The result is Size() when every entry is less than key, so the index
// has to be checked before it is used.
uint32_t VertexFormat::LowerBound(const DeclarationEntry& key) const
{
    uint32_t low = 0, high = declarations.Size();
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (Less(declarations[middle], key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void VertexFormat::Insert(const DeclarationEntry& entry)
{
    const uint32_t at = LowerBound(entry);
    if (declarations.Size() == declarations.Capacity()) {
        // The list grows by half again, as the draw-time lookups prefer a short, dense vector.
        const uint32_t grown = declarations.Capacity() + declarations.Capacity() / 2 + 1;
        if (!declarations.Reserve(grown))
            return;  // out of memory: the declaration is answered uncached
    }
    declarations.PushBack(entry);
    // Shifts from the back so that each entry is copied before its slot is overwritten; PushBack
    // only made room for one more.
    for (uint32_t index = declarations.Size() - 1; index > at; --index)
        declarations[index] = declarations[index - 1];
    declarations[at] = entry;
}

uint32_t VertexFormat::DeclarationCount() const
{
    ReadSpinLockScope held(lock);
    return declarations.Size();
}

VertexDeclaration* VertexFormat::GetDeclaration(uint32_t mask, const VertexFormat* second)
{
    GraphicsDevice* device = useMainDevice != 0 ? GetMainGraphicsDevice() : GetThreadGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    // The second format's channels count as this draw's own: its streams supply them.
    const uint32_t keyMask = KeyMask(mask) | (second != nullptr ? mask & second->channelMask : 0);
    const DeclarationEntry key{second != nullptr ? second->id : 0, keyMask, device->GetSerialNumber(), nullptr};
    {
        ReadSpinLockScope held(lock);
        const uint32_t at = LowerBound(key);
        if (at < declarations.Size() && !Less(key, declarations[at]))
            return declarations[at].declaration;
    }
    ChannelInfo declared[VertexChannel::Count];
    // Built from keyMask, not mask, because every request that maps to this key has to get the
    // same declaration.
    BuildDeclarationChannels(keyMask, second, declared);
    VertexDeclaration* declaration = device->CreateVertexDeclaration(declared);
    WriteSpinLockScope held(lock);
    // Searched again because the list may have changed between the two locks, which makes the
    // earlier position stale.
    const uint32_t at = LowerBound(key);
    if (at < declarations.Size() && !Less(key, declarations[at]))
        return declarations[at].declaration;  // another thread made one meanwhile; the first stays
    Insert(DeclarationEntry{key.secondFormatId, key.channelMask, key.deviceSerial, declaration});
    return declaration;
}
