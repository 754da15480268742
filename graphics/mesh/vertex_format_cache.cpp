#include "graphics/mesh/vertex_format_cache.h"

#include <cstring>

#include "core/memory/labelled_new.h"

namespace {

constexpr MemoryLabel FormatLabel = Label16;

VertexFormatCache* processCache = nullptr;

int32_t CompareLayouts(const ChannelInfo* a, const ChannelInfo* b)
{
    return std::memcmp(a, b, sizeof(ChannelInfo) * VertexChannel::Count);
}

}  // namespace

VertexFormatCache::~VertexFormatCache() { Clear(); }

VertexFormat* VertexFormatCache::GetFormat(const ChannelInfo (&layout)[VertexChannel::Count])
{
    uint32_t low = 0, high = entries.Size();
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (CompareLayouts(entries[middle].layout, layout) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < entries.Size() && CompareLayouts(entries[low].layout, layout) == 0)
        return entries[low].format;
    Entry entry;
    std::memcpy(entry.layout, layout, sizeof(entry.layout));
    entry.format = NewLabelled<VertexFormat>(FormatLabel, layout, false);
    // Out of memory for the table: the format is answered unshared and lives on.
    if (!entries.PushBack(entry))
        return entry.format;
    std::memmove(static_cast<void*>(entries.Data() + low + 1), entries.Data() + low,
                 size_t(entries.Size() - 1 - low) * sizeof(Entry));
    entries[low] = entry;
    return entry.format;
}

void VertexFormatCache::Clear()
{
    for (Entry& entry : entries)
        DeleteLabelled(entry.format, FormatLabel);
    entries.ClearAndFree();
}

VertexFormatCache& GetVertexFormatCache()
{
    if (processCache == nullptr)
        processCache = NewLabelled<VertexFormatCache>(FormatLabel);
    return *processCache;
}

void DestroyVertexFormatCache()
{
    DeleteLabelled(processCache, FormatLabel);
    processCache = nullptr;
}
