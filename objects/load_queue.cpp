#include "objects/load_queue.h"

#include <algorithm>
#include <initializer_list>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/instance_id_map.h"
#include "objects/manager_object.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/type_registry.h"

namespace {

// Persistent ids of the classes the bucket rules name. Most belong to libraries above this
// one; a rule whose class is not registered matches nothing.
constexpr int32_t EntityClassId = 1;
constexpr int32_t ComponentClassId = 2;
constexpr int32_t TransformClassId = 4;
constexpr int32_t MaterialClassId = 21;
constexpr int32_t TextureClassId = 27;
constexpr int32_t ShaderClassId = 48;
constexpr int32_t RigidBody2DClassId = 50;
constexpr int32_t Collider2DClassId = 53;
constexpr int32_t RigidBody3DClassId = 54;
constexpr int32_t AnimationControllerClassId = 95;
constexpr int32_t ScriptBehaviourClassId = 114;
constexpr int32_t TerrainDataClassId = 156;
constexpr int32_t UICanvasClassId = 223;

// The record is the one registered for the id (a subclass is not).
bool IsExactly(const TypeRecord& record, int32_t persistentId)
{
    return record.persistentId == persistentId && TypeRegistry::FindByPersistentID(persistentId) == &record;
}

// The registry's range test against the class registered for the id; an unregistered or
// unnumbered base has an empty range.
bool DerivesFrom(const TypeRecord& record, int32_t basePersistentId)
{
    const ClassRange* base = TypeRegistry::RangeOfId(basePersistentId);
    return base != nullptr && record.HasClassIndex() &&
           static_cast<uint32_t>(record.classIndex) - static_cast<uint32_t>(base->classIndex) <
               static_cast<uint32_t>(base->descendantCount);
}

// The bridge's override for the class, or NoBucketOverride. A value that names no bucket
// would index past the bucket table: it is reported and the class goes by the rules.
int32_t BucketOverrideOf(const TypeRecord& record)
{
    const auto bucketOverride = GetScriptBridgeObjectSlots().BucketOverride;
    if (bucketOverride == nullptr)
        return NoBucketOverride;
    const int32_t value = bucketOverride(&record);
    if (value < 0 || value > NoBucketOverride) {
        ReportAt(FormatString("The load bucket override %d of class '%s' names no bucket; the class is queued by its "
                              "own rules",
                              value, record.name != nullptr ? record.name : "")
                     .c_str(),
                 ReportMode::Error);
        return NoBucketOverride;
    }
    return value;
}

// Clears the calling thread's script slot for a scope when it holds a value, and puts the
// value back at the end.
class ScriptThreadSlotCleared {
public:
    ScriptThreadSlotCleared()
    {
        const ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
        setSlot = bridge.SetScriptThreadSlot;
        if (bridge.GetScriptThreadSlot != nullptr)
            held = bridge.GetScriptThreadSlot();
        if (held != nullptr && setSlot != nullptr)
            setSlot(nullptr);
    }
    ~ScriptThreadSlotCleared()
    {
        if (held != nullptr && setSlot != nullptr)
            setSlot(held);
    }
    ScriptThreadSlotCleared(const ScriptThreadSlotCleared&) = delete;
    ScriptThreadSlotCleared& operator=(const ScriptThreadSlotCleared&) = delete;

private:
    void (*setSlot)(void*) = nullptr;
    void* held = nullptr;
};

// The item PrefetchDistance ahead of index, or null near the end.
const LoadQueueItem* ItemAhead(const LoadQueueItem* items, uint32_t count, uint32_t index)
{
    return index + LoadQueue::PrefetchDistance < count ? &items[index + LoadQueue::PrefetchDistance] : nullptr;
}

// Starts loading the object of the item ahead and, with the map (under the global object
// lock), the map bucket of its id, so that the misses of later items overlap the work on the
// current one. A pointer an earlier callback freed is only hinted, never read.
void PrefetchAhead(const LoadQueueItem* ahead, const InstanceIdMap* map)
{
    if (ahead == nullptr)
        return;
    __builtin_prefetch(ahead->object);
    // g++ 12 at -O2 and up drops a __builtin_prefetch of this computed address; the x86-64
    // instruction is written out so that it stays. It never faults.
    if (map != nullptr)
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(map->FirstProbeOf(ahead->instanceId))));
}

// The live object of a queued id: the map's, else the object store's load (positive ids).
// The lookup holds the global object lock, since loader threads insert into the map while
// the callbacks run; the lock is let go before the store is asked or any callback runs.
NativeObject* FindAgain(int32_t instanceId, const LoadQueueItem* ahead)
{
    NativeObject* object = nullptr;
    {
        ObjectLockScope lock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        PrefetchAhead(ahead, map);
        if (map != nullptr)
            object = map->Find(instanceId);
    }
    return object != nullptr ? object : ObjectRef::LoadFromObjectStore(instanceId);
}

template <class Call>
void ForEachLiveItem(const LoadQueueItem* items, uint32_t count, Call call)
{
    ScriptThreadSlotCleared slotCleared;
    for (uint32_t index = 0; index < count; ++index) {
        const int32_t instanceId = items[index].instanceId;
        if (instanceId == 0)
            continue;
        if (NativeObject* object = FindAgain(instanceId, ItemAhead(items, count, index)))
            call(*object);
    }
}

}  // namespace

// ---- Filling ---------------------------------------------------------------------------------

void LoadQueue::Init(MemoryLabel label)
{
    for (Bucket& bucket : buckets)
        bucket = Bucket(label);
    ForgetClassBuckets();
}

void LoadQueue::Reserve(uint32_t n)
{
    for (int32_t index = 1; index < LoadBucketCount; ++index)
        buckets[static_cast<size_t>(index)].Reserve(n);
}

bool LoadQueue::Add(NativeObject* object)
{
    if (object == nullptr)
        return BucketAt(BucketForClass(nullptr)).PushBack(LoadQueueItem{nullptr, 0, nullptr});
    const uint32_t classIndex = object->GetClassIndex();
    const LoadQueueItem item{object, object->GetInstanceId(), TypeRegistry::RecordByIndex(classIndex)};
    return BucketAt(CachedBucketFor(classIndex, item.typeRecord)).PushBack(item);
}

LoadBucket LoadQueue::CachedBucketFor(uint32_t classIndex, const TypeRecord* typeRecord)
{
    static_assert(TypeRegistry::MaxClassCount < static_cast<int32_t>(ClassIndexCount) &&
                      NativeObject::UnsetObjectClassIndex < ClassIndexCount,
                  "every class index of an object has a slot");
    static_assert(LoadBucketCount < UnknownBucket, "a bucket number fits beside the unknown mark");
    uint8_t& kept = bucketOfClass[classIndex & (ClassIndexCount - 1)];
    if (kept == UnknownBucket)
        kept = static_cast<uint8_t>(BucketForClass(typeRecord));
    return static_cast<LoadBucket>(kept);
}

LoadBucket LoadQueue::BucketForClass(const TypeRecord* typeRecord)
{
    if (typeRecord == nullptr)
        return LoadBucket::PlainObjects;
    const TypeRecord& record = *typeRecord;
    // The rules in this order; the first that holds decides.
    const int32_t bucketOverride = BucketOverrideOf(record);
    if (bucketOverride != NoBucketOverride)
        return static_cast<LoadBucket>(bucketOverride);
    if (DerivesFrom(record, TransformClassId))
        return LoadBucket::Transforms;
    if (IsExactly(record, ScriptBehaviourClassId))
        return LoadBucket::ScriptBehaviours;
    if (IsExactly(record, EntityClassId))
        return LoadBucket::Entities;
    if (IsExactly(record, TerrainDataClassId))
        return LoadBucket::TerrainData;
    if (IsExactly(record, AnimationControllerClassId))
        return LoadBucket::AnimationControllers;
    if (IsExactly(record, RigidBody3DClassId) || IsExactly(record, RigidBody2DClassId))
        return LoadBucket::RigidBodies;
    if (DerivesFrom(record, Collider2DClassId))
        return LoadBucket::Colliders2D;
    if (IsExactly(record, UICanvasClassId))
        return LoadBucket::Canvases;
    if (DerivesFrom(record, ComponentClassId))
        return LoadBucket::Components;
    if (DerivesFrom(record, ManagerObject::PersistentId))
        return LoadBucket::Managers;
    if (IsExactly(record, MaterialClassId))
        return LoadBucket::Materials;
    if (IsExactly(record, ShaderClassId))
        return LoadBucket::Shaders;
    if (DerivesFrom(record, TextureClassId))
        return LoadBucket::Textures;
    return LoadBucket::PlainObjects;
}

// ---- Passes ----------------------------------------------------------------------------------

void LoadQueue::RegisterAll()
{
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    for (const Bucket& bucket : buckets) {
        for (uint32_t index = 0; index < bucket.Size(); ++index) {
            PrefetchAhead(ItemAhead(bucket.Data(), bucket.Size(), index), map);
            if (NativeObject* object = bucket[index].object)
                object->RegisterUnlocked();
        }
    }
}

void LoadQueue::AwakeAll()
{
    for (int32_t index = 0; index < LoadBucketCount; ++index) {
        Bucket& bucket = buckets[static_cast<size_t>(index)];
        std::sort(bucket.begin(), bucket.end(),
                  [](const LoadQueueItem& a, const LoadQueueItem& b) { return a.instanceId < b.instanceId; });
        const bool entities = static_cast<LoadBucket>(index) == LoadBucket::Entities;
        const uint32_t previousFlags = entities ? SetCallbackGuardFlags(CallbackGuardAwakingEntities) : 0;
        CallOnLoaded(bucket.Data(), bucket.Size(), LoadMode::AfterRead);
        if (entities)
            SetCallbackGuardFlags(previousFlags);
    }
}

void LoadQueue::AwakeAllOrdered(LoadMode mode, bool prepare)
{
    if (prepare) {
        for (LoadBucket bucket : {LoadBucket::Entities, LoadBucket::Transforms})
            Prepare(BucketAt(bucket).Data(), BucketAt(bucket).Size());
    }
    for (int32_t index = 0; index < LoadBucketCount; ++index) {
        const LoadBucket bucket = static_cast<LoadBucket>(index);
        if (bucket == LoadBucket::ScriptBehaviours)
            SortByExecutionOrder();
        const Bucket& items = BucketAt(bucket);
        if (prepare && bucket != LoadBucket::Entities && bucket != LoadBucket::Transforms)
            Prepare(items.Data(), items.Size());
        CallOnLoaded(items.Data(), items.Size(), mode);
    }
}

void LoadQueue::CallOnLoaded(const LoadQueueItem* items, uint32_t count, LoadMode mode)
{
    ForEachLiveItem(items, count, [mode](NativeObject& object) { object.OnLoaded(mode); });
}

void LoadQueue::Prepare(const LoadQueueItem* items, uint32_t count)
{
    ForEachLiveItem(items, count, [](NativeObject& object) { object.PrepareClone(); });
}

void CallOnLoadedGuarded(NativeObject* object, LoadMode mode)
{
    if (object == nullptr)
        return;
    ScriptThreadSlotCleared slotCleared;
    object->OnLoaded(mode);
}

// ---- Script behaviour order ------------------------------------------------------------------

bool LoadQueue::ByExecutionOrder(const OrderedItem& a, const OrderedItem& b)
{
    if (a.executionOrder != b.executionOrder)
        return a.executionOrder < b.executionOrder;
    return a.item.instanceId > b.item.instanceId;
}

void LoadQueue::SortByExecutionOrder()
{
    Bucket& scripts = BucketAt(LoadBucket::ScriptBehaviours);
    if (scripts.Size() < 2)
        return;
    // Each order is asked of the bridge once, not once per comparison.
    DynamicArray<OrderedItem> ordered(scripts.Label());
    if (!ordered.Resize(scripts.Size()))
        return;  // reported by the array; the bucket keeps the order of adding
    const auto executionOrderOf = GetScriptBridgeObjectSlots().ExecutionOrderOf;
    for (uint32_t index = 0; index < scripts.Size(); ++index) {
        const LoadQueueItem& item = scripts[index];
        const bool asked = executionOrderOf != nullptr && item.instanceId != 0 && item.typeRecord != nullptr;
        ordered[index] = OrderedItem{asked ? executionOrderOf(item.instanceId, item.typeRecord) : 0, item};
    }
    std::sort(ordered.begin(), ordered.end(), &ByExecutionOrder);
    for (uint32_t index = 0; index < scripts.Size(); ++index)
        scripts[index] = ordered[index].item;
}

// ---- Release ---------------------------------------------------------------------------------

void LoadQueue::Release()
{
    for (int32_t index = LoadBucketCount - 1; index >= 0; --index)
        buckets[static_cast<size_t>(index)].ClearAndFree();
    ForgetClassBuckets();
}
