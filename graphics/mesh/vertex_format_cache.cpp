/*
 * Interns channel layouts: equal layout bytes yield one shared format, found by binary search in
 * an array kept sorted by those bytes. Lookups run under the shared lock, and a miss searches
 * again under the exclusive lock before inserting. Static PredefinedVertexFormat instances queue
 * themselves in a fixed table, which InitPredefinedFormats later walks to request their formats
 * through the same path. The process-wide cache is published through an atomic pointer, and
 * destroying it also nulls the predefined pointers into it.
 */
#include "graphics/mesh/vertex_format_cache.h"

#include <cstring>

#include <atomic>

#include "core/base/mutex.h"
#include "core/memory/labelled_new.h"
#include "graphics/mesh/vertex_data.h"

namespace {

constexpr MemoryLabel FormatLabel = Label16;

// Made on first use by whichever thread asks first; read without the lock once published.
std::atomic<VertexFormatCache*> processCache{nullptr};

Mutex& ProcessCacheMutex()
{
    static Mutex mutex;
    return mutex;
}

// Filled by static initialisers, before main: a plain array, as no allocator may exist yet.
struct PredefinedTable {
    PredefinedVertexFormat* entries[PredefinedVertexFormat::Capacity];
    uint32_t count;
};

PredefinedTable& Predefined()
{
    // Being local to the function, the table exists as soon as the first static instance
    // registers, whatever order the translation units initialise in.
    static PredefinedTable table{};
    return table;
}

int32_t CompareLayouts(const ChannelInfo* a, const ChannelInfo* b)
{
    // Byte order is not numeric order of the fields; the search only needs the same total order at
    // insertion and lookup.
    return std::memcmp(a, b, sizeof(ChannelInfo) * VertexChannel::Count);
}

}  // namespace

PredefinedVertexFormat::PredefinedVertexFormat(uint32_t mask) : channelMask(mask)
{
    PredefinedTable& table = Predefined();
    if (table.count < Capacity) {
        table.entries[table.count++] = this;
        registered = true;
    }
}

VertexFormatCache::~VertexFormatCache() { Clear(); }

uint32_t VertexFormatCache::LowerBound(const ChannelInfo (&layout)[VertexChannel::Count]) const
{
    // The answer stays within [low, high]. With three entries and only the first two below layout:
    // middle 1 gives low 2, middle 2 gives high 2, answer 2. An empty table answers 0.
    uint32_t low = 0, high = entries.Size();
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (CompareLayouts(entries[middle].layout, layout) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

VertexFormat* VertexFormatCache::GetFormat(const ChannelInfo (&layout)[VertexChannel::Count])
{
    {
        RWLockReadScope held(lock);
        const uint32_t at = LowerBound(layout);
        if (at < entries.Size() && CompareLayouts(entries[at].layout, layout) == 0)
            return entries[at].format;
    }
    RWLockWriteScope held(lock);
    // Another thread may have added the layout between the two locks.
    const uint32_t at = LowerBound(layout);
    if (at < entries.Size() && CompareLayouts(entries[at].layout, layout) == 0)
        return entries[at].format;
    Entry entry;
    std::memcpy(entry.layout, layout, sizeof(entry.layout));
    entry.format = NewLabelled<VertexFormat>(FormatLabel, ++createdCount, layout, false);
    // Out of memory for the table: the format is answered unshared and lives on.
    if (!entries.PushBack(entry))
        return entry.format;
    // PushBack only made room at the end. With three old entries and at 1, Size() is 4, so two
    // entries move from 1 and 2 to 2 and 3. The ranges overlap, hence memmove.
    std::memmove(static_cast<void*>(entries.Data() + at + 1), entries.Data() + at,
                 size_t(entries.Size() - 1 - at) * sizeof(Entry));
    entries[at] = entry;
    return entry.format;
}

uint32_t VertexFormatCache::FormatCount()
{
    RWLockReadScope held(lock);
    return entries.Size();
}

void VertexFormatCache::InitPredefinedFormats()
{
    PredefinedTable& table = Predefined();
    for (uint32_t index = 0; index < table.count; ++index) {
        PredefinedVertexFormat& predefined = *table.entries[index];
        // Zeroed because absent channels are not written below, yet their bytes take part in the
        // comparison.
        ChannelInfo layout[VertexChannel::Count] = {};
        BuildInterleavedChannels(predefined.channelMask & VertexChannel::AllMask, DefaultChannelFormats, layout);
        predefined.format = GetFormat(layout);
    }
}

void VertexFormatCache::Clear()
{
    RWLockWriteScope held(lock);
    for (Entry& entry : entries)
        DeleteLabelled(entry.format, FormatLabel);
    entries.ClearAndFree();
    createdCount = 0;
}

VertexFormatCache& GetVertexFormatCache()
{
    // Acquire pairs with the release store below, so a non-null pointer implies a fully
    // constructed cache.
    VertexFormatCache* cache = processCache.load(std::memory_order_acquire);
    if (cache != nullptr)
        return *cache;
    MutexLock held(ProcessCacheMutex());
    cache = processCache.load(std::memory_order_relaxed);
    if (cache == nullptr) {
        cache = NewLabelled<VertexFormatCache>(FormatLabel);
        processCache.store(cache, std::memory_order_release);
    }
    return *cache;
}

void DestroyVertexFormatCache()
{
    MutexLock held(ProcessCacheMutex());
    DeleteLabelled(processCache.exchange(nullptr, std::memory_order_acq_rel), FormatLabel);
    PredefinedTable& table = Predefined();
    // The instances stay in the table, so a later InitPredefinedFormats can fill them again.
    for (uint32_t index = 0; index < table.count; ++index)
        table.entries[index]->format = nullptr;
}
