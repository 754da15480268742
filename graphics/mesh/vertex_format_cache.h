#pragma once
// VertexFormatCache: one VertexFormat per distinct channel layout, so every mesh and batch with
// the same layout shares one format and its device declarations. Formats live until the cache is
// destroyed (at shut-down); the cache never removes one.
//
// Threads: GetFormat takes no lock; it belongs to the thread that uploads meshes and draws
// batches (the main thread). The formats' own declaration caches are locked.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/vertex_format.h"

class VertexFormatCache {
public:
    VertexFormatCache() = default;
    ~VertexFormatCache();
    VertexFormatCache(const VertexFormatCache&) = delete;
    VertexFormatCache& operator=(const VertexFormatCache&) = delete;

    // The format of the layout, made on first request; never null. Layouts are told apart by
    // all 32 bytes, so layouts differing in one offset get different formats.
    VertexFormat* GetFormat(const ChannelInfo (&layout)[VertexChannel::Count]);
    uint32_t FormatCount() const { return entries.Size(); }
    // Frees every format.
    void Clear();

private:
    struct Entry {
        ChannelInfo layout[VertexChannel::Count];
        VertexFormat* format;
    };
    // Sorted by layout bytes.
    DynamicArray<Entry> entries{Label16};
};

// The process's cache, made on first use.
VertexFormatCache& GetVertexFormatCache();
// Frees the process's cache and its formats (shut-down); the next GetVertexFormatCache makes a
// new one.
void DestroyVertexFormatCache();
