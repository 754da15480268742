// Batch loading: lists of ids, the objects of one file, produced-but-unread entries. Batches
// read and leave complete entries; they do not integrate (LoadFile excepted).

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/memory/memory_label.h"
#include "objects/native_object.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"

void ObjectStore::LoadObjects(const int32_t* ids, uint32_t count, LoadProgress& progress)
{
    if (count == 0)
        return;
    MutexLock lock(loadLock);
    DynamicArray<int32_t> unknown(LabelTempThread);
    if (!unknown.Resize(count))
        return;
    std::memcpy(unknown.Data(), ids, count * sizeof(int32_t));
    SkipKnownIds(unknown.Data(), count);
    for (uint32_t index = 0; index < count && cancelRequested == 0; ++index) {
        progress.TakeStep();
        const int32_t instanceId = unknown[index];
        if (instanceId == 0)
            continue;
        if (NativeObject* object = ReadMappedObject(instanceId))
            progress.NotifyLoaded(object);
    }
    LoadProducedEntries();
}

namespace {

// Whether every id of an active range for these local ids stays a positive 32-bit value:
// no negative local id, and first + 2 * largest inside the range.
bool FitsActiveRange(int32_t lastId, const int64_t* localIds, int32_t count, int64_t& outLargest)
{
    outLargest = 0;
    for (int32_t index = 0; index < count; ++index) {
        if (localIds[index] < 0)
            return false;
        outLargest = std::max(outLargest, localIds[index]);
    }
    const int64_t first = int64_t(lastId) + 2;
    return outLargest <= (int64_t(std::numeric_limits<int32_t>::max()) - first) / 2;
}

// The bucket count the table grows to for this many entries: the smallest power of two,
// from the minimum, whose growth threshold lies above the count.
size_t BucketsFor(const LoadedObjectTable& table, size_t count)
{
    size_t buckets = LoadedObjectTable::MinimumBucketCount;
    while (static_cast<float>(count) >= static_cast<float>(buckets) * table.max_load_factor())
        buckets *= 2;
    return buckets;
}

// Objects ahead of the one being loaded whose table bucket is fetched.
constexpr int32_t EntryPrefetchDistance = 4;

}  // namespace

int32_t ObjectStore::LoadFileObjects(std::string_view path, int64_t* localIds, int32_t* ids, int32_t count, bool fast,
                                     LoadProgress& progress)
{
    MutexLock lock(loadLock);
    const int32_t fileIndex = FileIndexForPath(path, true);
    FileSlot* slot = FileForIndex(fileIndex);
    if (slot == nullptr || slot->file == nullptr)
        return 1;
    ObjectFile* file = slot->file;
    DynamicArray<int64_t> listedLocalIds(LabelTempThread);
    DynamicArray<int32_t> listedIds(LabelTempThread);
    if (count == -1) {
        ListObjectsOfFile(path, listedLocalIds);
        count = static_cast<int32_t>(listedLocalIds.Size());
        progress.total += static_cast<float>(count);
        listedIds.ResizeZeroFilled(static_cast<uint32_t>(count), LabelTempThread);
        localIds = listedLocalIds.Data();
        ids = listedIds.Data();
    }
    if (count <= 0)
        return 0;

    // Ids past the positive 32-bit range, or negative local ids, cannot come from a range:
    // such a list is loaded id by id.
    int64_t largest = 0;
    int32_t rangeFirst = 0;
    int32_t rangeLast = 0;
    if (fast)
        fast = FitsActiveRange(remapper.LastId(), localIds, count, largest) &&
               remapper.SetActiveRange(largest, fileIndex, rangeFirst, rangeLast);
    if (fast) {
        for (int32_t index = 0; index < count; ++index)
            ids[index] = rangeFirst + 2 * static_cast<int32_t>(localIds[index]);
    } else {
        remapper.InstanceIdsFor(fileIndex, localIds, ids, static_cast<uint32_t>(count));
        SkipKnownIds(ids, static_cast<uint32_t>(count));
    }
    {
        // Room for every entry of the batch, so that the table does not rehash as it fills. An
        // empty table that erasures left at the very size the batch needs is emptied in place:
        // resizing would shrink it first and copy it twice (down, then up again).
        MutexLock tableLock(integrationLock);
        if (loaded.empty() && loaded.bucket_count() == BucketsFor(loaded, static_cast<size_t>(count)))
            loaded.clear_no_resize();
        loaded.resize(loaded.size() + static_cast<size_t>(count));
    }

    // Without callbacks, an object is marked complete under the same hold of the integration
    // lock that makes the next one's entry: nothing runs between the two either way.
    const bool notify = !progress.callbacks.Empty();
    int32_t unmarkedId = 0;
    for (int32_t index = 0; index < count && cancelRequested == 0; ++index) {
        progress.TakeStep();
        if (ids[index] == 0)
            continue;
        LoadedEntry* entry = nullptr;
        {
            MutexLock tableLock(integrationLock);
            // The ids are scattered over the table: the bucket of an object a few steps ahead
            // is fetched while this one is produced and read.
            if (index + EntryPrefetchDistance < count)
                loaded.PrefetchHomeBucket(ids[index + EntryPrefetchDistance]);
            if (unmarkedId != 0)
                MarkLoadCompleteLocked(unmarkedId);
            unmarkedId = 0;
            entry = GetOrCreateEntryLocked(*file, fileIndex, localIds[index], ids[index], true);
        }
        if (entry == nullptr)
            continue;
        NativeObject* object = entry->object;
        // Objects of a range are not marked persistent: their ids stop mapping back to the
        // file once the range ends.
        ReadInto(*file, fileIndex, localIds[index], !fast, *object);
        if (notify) {
            MarkLoadComplete(ids[index]);
            progress.NotifyLoaded(object);
        } else {
            unmarkedId = ids[index];
        }
    }
    if (unmarkedId != 0)
        MarkLoadComplete(unmarkedId);
    LoadProducedEntries();
    if (fast)
        remapper.ClearActiveRange();
    return 0;
}

int32_t ObjectStore::LoadFile(std::string_view path)
{
    MutexLock lock(loadLock);
    LoadProgress progress;
    progress.scale = 0.0f;
    // Id by id: the objects keep ids that map back to the file, and objects already loaded
    // are skipped instead of being read a second time under range ids.
    const int32_t result = LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllPending();
    return result;
}

void ObjectStore::LoadProducedEntries()
{
    DynamicArray<int32_t> unread(LabelTempThread);
    while (cancelRequested == 0) {
        {
            MutexLock lock(integrationLock);
            unread.Resize(0);
            if (!unrequestedEntriesMayExist)
                break;
            for (const auto& [instanceId, entry] : loaded) {
                if (entry.requested == 0)
                    unread.PushBack(instanceId);
            }
            if (unread.Empty())
                unrequestedEntriesMayExist = false;
        }
        if (unread.Empty())
            break;
        for (uint32_t index = 0; index < unread.Size() && cancelRequested == 0; ++index) {
            if (LoadObjectNow(unread[index]) != nullptr)
                continue;
            // An entry whose id lost its file meanwhile (forgotten, its local id deleted)
            // cannot be read; it counts as requested so that the loop ends, and is
            // integrated as produced.
            MutexLock lock(integrationLock);
            const auto found = loaded.find(unread[index]);
            if (found != loaded.end())
                found->second.requested = 1;
        }
    }
}
