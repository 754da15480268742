#pragma once
// VertexFormat: one vertex layout (eight channel entries) and the device vertex declarations made
// for it, one per key {channels a draw asks for, the id of a second format whose streams are drawn
// behind this one's, the device}. A declaration is asked of the device through operation 68
// (CreateVertexDeclaration) the first time a key is drawn and kept for later draws; the device owns
// and frees its declarations, so the key holds the device's serial number too, and a format that
// outlives one device never hands out another's.
//
// The request is masked before it becomes a key: only required channels, the layout's own
// channels and the texture coordinates (a missing set is fed from a lower one) change what is
// declared, so any other bit would only multiply equal declarations.
//
// Channels a draw asks for that neither format has are fed from the device's default streams
// (AddDefaultVertexStreams): DefaultedVertexChannels decides which, for both the declaration and
// the streams, so the stream numbers the declaration reads are the ones the streams fill.
//
// Threads: GetDeclaration may be called from several threads. The declaration list has a
// reader/writer spin lock (lookups share it, inserts hold it alone); the device is asked outside
// the lock, so two threads missing one key may both ask, and the first insert is kept.

#include <cstdint>

#include "core/base/read_write_spin_lock.h"
#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/stream_setup.h"

struct VertexDeclaration;
class GraphicsDevice;

class VertexFormat {
public:
    // A format of the cache: id is its creation number there (from 1).
    VertexFormat(uint32_t id, const ChannelInfo (&channels)[VertexChannel::Count], bool useMainDevice);
    // A format of the caller's own (a back end's or a producer's fixed layout): its id counts down
    // from the top of the 32-bit range, so it never equals 0 (no second format) nor a cache id.
    // useMainDevice: declarations come from the main device instead of the calling thread's.
    VertexFormat(const ChannelInfo (&channels)[VertexChannel::Count], bool useMainDevice);
    ~VertexFormat();
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    uint32_t GetId() const { return id; }
    // Bit i set when channel i has components.
    uint32_t GetChannelMask() const { return channelMask; }
    const ChannelInfo* GetChannels() const { return channels; }
    bool UsesMainDevice() const { return useMainDevice != 0; }
    // 1 + the highest stream of the channels present; 1 when there is none.
    uint32_t CountStreams() const;

    // The declaration of the channels of mask, with the streams of secondFormat (when given)
    // numbered after this format's and winning where both have a channel, and required channels
    // that neither has on default streams after those. Null when there is no device or the device
    // makes none.
    VertexDeclaration* GetDeclaration(uint32_t mask, const VertexFormat* secondFormat = nullptr);
    // The same without the cache: asks the calling thread's (or the main) device every time.
    VertexDeclaration* CreateDeclaration(uint32_t mask, const VertexFormat* secondFormat) const;
    // The eight entries CreateDeclaration hands the device.
    void BuildDeclarationChannels(uint32_t mask, const VertexFormat* secondFormat,
                                  ChannelInfo (&out)[VertexChannel::Count]) const;
    // The part of a requested mask that can change a declaration of this format.
    uint32_t KeyMask(uint32_t mask) const;
    // Declarations held (all devices), for tests and diagnostics.
    uint32_t DeclarationCount() const;

private:
    // Sorted by secondFormatId, then channelMask, then deviceSerial, all unsigned.
    struct DeclarationEntry {
        uint32_t secondFormatId;
        uint32_t channelMask;
        uint32_t deviceSerial;
        VertexDeclaration* declaration;
    };
    static bool Less(const DeclarationEntry& a, const DeclarationEntry& b);
    uint32_t LowerBound(const DeclarationEntry& key) const;
    void Insert(const DeclarationEntry& entry);

    uint32_t id = 0;
    uint32_t channelMask = 0;
    ChannelInfo channels[VertexChannel::Count];
    DynamicArray<DeclarationEntry> declarations{LabelNewDelete};
    mutable ReadWriteSpinLock lock;
    uint8_t useMainDevice = 0;
};

// The channel groups of the default streams: Normal and Tangent read group B's stream, every
// other channel group A's; each stream is 8 bytes a vertex, read at offset 0 and 4 as UNorm8 x 4.
namespace DefaultStreamGroup {
constexpr int32_t A = 0;
constexpr int32_t B = 1;
}  // namespace DefaultStreamGroup
int32_t DefaultStreamGroupOf(int32_t channel);
// The byte offset of a defaulted channel in its group's stream: 0 for Normal and Color, else 4.
uint8_t DefaultStreamOffsetOf(int32_t channel);

// The requested channels that come from default streams, given the channels the draw's formats
// have: those that are required and defaultable (the capability record) and missing, except a
// texture coordinate set that a lower present set feeds.
uint32_t DefaultedVertexChannels(uint32_t requested, uint32_t available);

// Appends behind the setup's streams one device default stream per channel group that
// DefaultedVertexChannels names, lowest channel first (the order the declaration numbers them),
// each holding at least vertexCount vertices. False when the four slots cannot hold them (none of
// the overflowing streams is appended) or the device gives no stream; the caller then skips the
// draw.
bool AddDefaultVertexStreams(GraphicsDevice& device, StreamSetup& setup, uint32_t vertexCount,
                             uint32_t requestedChannels, uint32_t availableChannels);
// The same with the vertex count a draw range reaches: base vertex + first vertex + vertex count.
bool AddDefaultVertexStreamsForRange(GraphicsDevice& device, StreamSetup& setup, const DeviceDrawRange& range,
                                     uint32_t requestedChannels, uint32_t availableChannels);
