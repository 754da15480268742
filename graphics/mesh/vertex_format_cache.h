#pragma once
// VertexFormatCache: one VertexFormat per distinct channel layout, so every mesh, batch and
// dynamic geometry producer with the same layout shares one format and its device declarations.
// Formats are numbered densely from 1 in creation order and live until the cache is destroyed (at
// shut-down); the cache never removes one, so a pointer it answered stays valid until then.
//
// Threads: GetFormat is reached from mesh upload (on a device thread too) and from renderer and
// dynamic geometry set-up on job workers. The map has the core's reader/writer lock: lookups
// share it, an insertion holds it alone. The formats' own declaration lists have their own lock.
// The process's cache itself is made and destroyed on the main thread (start-up, shut-down).

#include <cstdint>

#include "core/base/rw_lock.h"
#include "core/containers/dynamic_array.h"
#include "graphics/vertex_format.h"

class VertexFormatCache {
public:
    VertexFormatCache() = default;
    ~VertexFormatCache();
    VertexFormatCache(const VertexFormatCache&) = delete;
    VertexFormatCache& operator=(const VertexFormatCache&) = delete;

    // The format of the layout, made on first request with the next id; never null. Layouts are
    // told apart by all 32 bytes, so layouts differing in one offset get different formats.
    VertexFormat* GetFormat(const ChannelInfo (&layout)[VertexChannel::Count]);
    VertexFormat* GetFormat(const ChannelLayout& layout) { return GetFormat(layout.channels); }
    uint32_t FormatCount();
    // Gives every registered PredefinedVertexFormat the format of its channels interleaved in
    // stream 0 with the default channel formats, in registration order. Run once at start-up,
    // after the device exists.
    void InitPredefinedFormats();
    // Frees every format; ids start again from 1.
    void Clear();

private:
    struct Entry {
        ChannelInfo layout[VertexChannel::Count];
        VertexFormat* format;
    };
    // The index of the first entry whose layout is not below layout.
    uint32_t LowerBound(const ChannelInfo (&layout)[VertexChannel::Count]) const;

    RWLock lock;
    // Sorted by layout bytes (ChannelLayout::Less).
    DynamicArray<Entry> entries{Label16};
    uint32_t createdCount = 0;
};

// A vertex layout that some module draws with and wants made at start-up: a static instance
// registers itself (at most PredefinedVertexFormat::Capacity of them in the process) and
// InitPredefinedFormats gives it its format; until then, and after the cache is destroyed, format
// is null.
struct PredefinedVertexFormat {
    static constexpr uint32_t Capacity = 32;

    explicit PredefinedVertexFormat(uint32_t channelMask);
    PredefinedVertexFormat(const PredefinedVertexFormat&) = delete;
    PredefinedVertexFormat& operator=(const PredefinedVertexFormat&) = delete;

    uint32_t channelMask;
    VertexFormat* format = nullptr;
    // False when the process's table was full: the instance then never gets a format.
    bool registered = false;
};

// The process's cache, made on first use.
VertexFormatCache& GetVertexFormatCache();
// Frees the process's cache and its formats (shut-down) and clears every predefined format; the
// next GetVertexFormatCache makes a new one.
void DestroyVertexFormatCache();
