#include "objects/instance_id_map.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/native_object.h"

InstanceIdMap* InstanceIdMap::instance = nullptr;

InstanceIdMap::InstanceIdMap(uint32_t expectedCount) : entries(expectedCount)
{
    entries.set_empty_key(EmptyKey);
    entries.set_deleted_key(DeletedKey);
}

bool InstanceIdMap::Insert(int32_t instanceId, NativeObject* object)
{
    if (object == nullptr || instanceId == 0 || instanceId == EmptyKey || instanceId == DeletedKey) {
        ReportAt(FormatString("The instance id %d cannot enter the instance-id map", instanceId).c_str(),
                 ReportMode::Error);
        return false;
    }
    auto inserted = entries.insert(Map::value_type(instanceId, object));
    if (!inserted.second && inserted.first->second != object) {
        ReportAt(FormatString("The instance id %d already names another object", instanceId).c_str(), ReportMode::Error);
        return false;
    }
    return true;
}

void InstanceIdMap::Erase(int32_t instanceId, const NativeObject* object)
{
    auto found = entries.find(instanceId);
    if (found == entries.end() || found->second != object)
        return;
    entries.erase(found);
    erasures.fetch_add(1, std::memory_order_release);
}

void InstanceIdMap::FindObjectsOfType(const TypeRecord& record, DynamicArray<NativeObject*>& out, bool sorted)
{
    if (instance == nullptr)
        return;
    const uint32_t first = out.Size();
    // The buckets in the order the map's iterator visits them, read straight from the table
    // with its lines fetched ahead: the table is far larger than the cache and mostly empty,
    // and a walk that waits for each line after every occupied bucket spends its time on memory.
    const Map& map = instance->entries;
    const size_t bucketCount = map.bucket_count();
    const auto* buckets = map.Table();
    // A line of buckets at a time: the keys of its buckets are tested together, so that the
    // walk branches once per line that holds an object rather than once per object.
    constexpr size_t BucketsPerLine = 64 / sizeof(*buckets);
    constexpr size_t PrefetchDistance = 128 * BucketsPerLine;
    static_assert(Map::MinimumBucketCount % BucketsPerLine == 0 && EmptyKey == -1 && DeletedKey == -2);
    for (size_t line = 0; line < bucketCount; line += BucketsPerLine) {
        if (line + PrefetchDistance < bucketCount)
            __builtin_prefetch(buckets + line + PrefetchDistance);
        uint32_t occupied = 0;
        for (size_t index = 0; index < BucketsPerLine; ++index) {
            // Both reserved keys, -1 and -2, are the two largest as unsigned numbers.
            const uint32_t key = static_cast<uint32_t>(buckets[line + index].first);
            occupied |= uint32_t(key < static_cast<uint32_t>(DeletedKey)) << index;
        }
        for (; occupied != 0; occupied &= occupied - 1) {
            NativeObject* object = buckets[line + size_t(__builtin_ctz(occupied))].second;
            if (object->IsDerivedFrom(record))
                out.PushBack(object);
        }
    }
    if (sorted) {
        std::sort(out.begin() + first, out.end(), [](const NativeObject* a, const NativeObject* b) {
            return a->GetInstanceId() < b->GetInstanceId();
        });
    }
}
