#pragma once
// VertexFormat: one vertex layout (eight channel entries) and the device vertex declarations made
// for it, one per combination of channels a draw asks for. A declaration is asked of the device
// through operation 68 (CreateVertexDeclaration) the first time a mask is drawn on that device and
// kept for later draws; the device owns and frees its declarations, so the cache is keyed by the
// device's serial number as well, and a format outliving one device never hands out another's.
// The cache holds a fixed number of entries and allocates nothing, so formats may be static;
// when it is full the oldest entry makes room (the device then makes that declaration again).
//
// Threads: GetDeclaration may be called from several threads; the cache has its own lock, which is
// not held while the device makes a declaration.

#include <cstdint>

#include "core/base/mutex.h"
#include "graphics/mesh/vertex_channel_layout.h"

struct VertexDeclaration;

class VertexFormat {
public:
    // useMainDevice: declarations come from the main device instead of the calling thread's.
    VertexFormat(const ChannelInfo (&channels)[VertexChannel::Count], bool useMainDevice);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    // Bit i set when channel i has components.
    uint32_t GetChannelMask() const { return channelMask; }
    const ChannelInfo* GetChannels() const { return channels; }
    bool UsesMainDevice() const { return useMainDevice != 0; }

    // The declaration of the channels of mask (limited to this layout's channels and the texture
    // coordinates); null when there is no device or the device makes none.
    VertexDeclaration* GetDeclaration(uint32_t mask);
    // The eight entries of the declaration for mask: this layout's channels in mask, a texture
    // coordinate channel the layout lacks taking the nearest lower set present, the rest empty.
    void BuildDeclarationChannels(uint32_t mask, ChannelInfo (&out)[VertexChannel::Count]) const;

private:
    struct Entry {
        uint32_t mask;
        uint32_t deviceSerial;
        VertexDeclaration* declaration;
    };

    ChannelInfo channels[VertexChannel::Count];
    uint32_t channelMask = 0;
    uint8_t useMainDevice = 0;
    static constexpr uint32_t CachedDeclarationCount = 16;

    Mutex lock;
    Entry declarations[CachedDeclarationCount] = {};
    uint32_t declarationCount = 0;
    uint32_t nextReplaced = 0;
};
