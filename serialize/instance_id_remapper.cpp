#include "serialize/instance_id_remapper.h"

#include <limits>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"

namespace {

constexpr int32_t LargestInstanceId = std::numeric_limits<int32_t>::max() - 1;  // the largest even id

}  // namespace

InstanceIdRemapper::InstanceIdRemapper()
    : nodePool(NodeSize, PoolBlockSize, Label72, PoolAlignment),
      byLocation(std::less<ObjectLocation>(), ByLocation::allocator_type(&nodePool)),
      byId(std::less<int32_t>(), ById::allocator_type(&nodePool))
{
}

bool InstanceIdRemapper::RangeHolds(const ObjectLocation& location) const
{
    return rangeFile != -1 && location.fileIndex == rangeFile && location.localId >= 0 &&
           location.localId <= (int64_t(rangeLast) - rangeFirst) / 2;
}

int32_t InstanceIdRemapper::InstanceIdFor(const ObjectLocation& location)
{
    if (location.fileIndex == -1)
        return 0;
    if (RangeHolds(location))
        return rangeFirst + 2 * static_cast<int32_t>(location.localId);
    // One descent finds the location or the place to insert it.
    const auto place = byLocation.lower_bound(location);
    if (place != byLocation.end() && !(location < place->first))
        return place->second;
    if (lastId > LargestInstanceId - 2) {
        ReportAt(FormatString("No instance id is left for local id %lld of file %d",
                              static_cast<long long>(location.localId), location.fileIndex)
                     .c_str(),
                 ReportMode::Error);
        return 0;
    }
    lastId += 2;
    byLocation.emplace_hint(place, location, lastId);
    // A new id is larger than every mapped one: it goes at the end of the by-id map.
    byId.emplace_hint(byId.end(), lastId, location);
    return lastId;
}

void InstanceIdRemapper::InstanceIdsFor(int32_t fileIndex, const int64_t* localIds, int32_t* outIds, uint32_t count)
{
    // Steps forward from the previous place before a new descent is worth it.
    constexpr int32_t StepLimit = 8;
    // Invariant while placed: place is the lower bound of previous.
    auto place = byLocation.end();
    bool placed = false;
    ObjectLocation previous{fileIndex, 0};
    for (uint32_t index = 0; index < count; ++index) {
        const ObjectLocation location{fileIndex, localIds[index]};
        if (fileIndex == -1 || RangeHolds(location)) {
            outIds[index] = InstanceIdFor(location);
            continue;
        }
        if (placed && !(location < previous)) {
            for (int32_t step = 0; step < StepLimit && place != byLocation.end() && place->first < location; ++step)
                ++place;
            if (place != byLocation.end() && place->first < location)
                place = byLocation.lower_bound(location);
        } else {
            place = byLocation.lower_bound(location);
        }
        previous = location;
        placed = true;
        if (place != byLocation.end() && !(location < place->first)) {
            outIds[index] = place->second;
            continue;
        }
        if (lastId > LargestInstanceId - 2) {
            outIds[index] = InstanceIdFor(location);  // reports that no id is left
            continue;
        }
        lastId += 2;
        place = byLocation.emplace_hint(place, location, lastId);
        byId.emplace_hint(byId.end(), lastId, location);
        outIds[index] = lastId;
    }
}

bool InstanceIdRemapper::Lookup(int32_t instanceId, ObjectLocation& outLocation) const
{
    if (rangeFile != -1 && rangeFirst <= instanceId && instanceId <= rangeLast) {
        // An odd id inside the range takes the truncated quotient.
        outLocation = ObjectLocation{rangeFile, static_cast<int64_t>((instanceId - rangeFirst) / 2)};
        return true;
    }
    const auto found = byId.find(instanceId);
    if (found == byId.end()) {
        outLocation = ObjectLocation{-1, 0};
        return false;
    }
    outLocation = found->second;
    return true;
}

void InstanceIdRemapper::Forget(int32_t instanceId)
{
    const auto found = byId.find(instanceId);
    if (found == byId.end())
        return;
    byLocation.erase(found->second);
    byId.erase(found);
}

void InstanceIdRemapper::ForgetFile(int32_t fileIndex, DynamicArray<int32_t>& outIds)
{
    const auto first = byLocation.lower_bound(ObjectLocation{fileIndex, std::numeric_limits<int64_t>::min()});
    const auto last = byLocation.upper_bound(ObjectLocation{fileIndex, std::numeric_limits<int64_t>::max()});
    for (auto node = first; node != last; ++node) {
        byId.erase(node->second);
        outIds.PushBack(node->second);
    }
    byLocation.erase(first, last);
}

void InstanceIdRemapper::CollectLiveIds(int32_t fileIndex, InstanceIdSet& outIds) const
{
    const auto first = byLocation.lower_bound(ObjectLocation{fileIndex, std::numeric_limits<int64_t>::min()});
    const auto last = byLocation.upper_bound(ObjectLocation{fileIndex, std::numeric_limits<int64_t>::max()});
    for (auto node = first; node != last; ++node) {
        bool live = false;
        {
            ObjectLockScope lock;
            const InstanceIdMap* map = InstanceIdMap::Get();
            live = map != nullptr && map->Find(node->second) != nullptr;
        }
        if (live)
            outIds.insert(node->second);
    }
}

bool InstanceIdRemapper::SetActiveRange(int64_t count, int32_t fileIndex, int32_t& outFirst, int32_t& outLast)
{
    if (count < 0 || count > (int64_t(LargestInstanceId) - lastId - 2) / 2)
        return false;
    rangeFirst = lastId + 2;
    lastId += 2 + 2 * static_cast<int32_t>(count);
    rangeLast = lastId;
    rangeFile = fileIndex;
    outFirst = rangeFirst;
    outLast = rangeLast;
    return true;
}

void InstanceIdRemapper::ClearActiveRange()
{
    rangeFirst = 0;
    rangeLast = 0;
    rangeFile = -1;
}
