#pragma once
// LoadQueue: gives objects that were read from files or set up by code their OnLoaded call
// in a fixed order of classes: managers, entities, transforms, textures, shaders,
// materials, terrain data, every other plain object, canvases, rigid bodies, 2D colliders,
// the other components, animation controllers, script behaviours last.
//
// What it owns: 14 buckets, one DynamicArray of items each, all under the label given to
// Init. A queue is a plain value, usually on the stack, living for one integration or one
// set-up pass (initialised, reserved, filled, awakened, released); nothing in it outlives
// that. Destroying a queue frees its buckets, the last bucket first.
//
// Classes are matched against the bucket rows by persistent id, looked up in the
// TypeRegistry at the time of each query: a row whose class is not registered in this
// process matches nothing. A queue asks BucketForClass once per class index between Init
// (or Release) and the next Init or Release, and files later objects of that class by the
// answer it kept, so a bridge override is asked (and a bad one reported) once per class and
// fill. The script bridge's per-class bucket overrides and execution
// orders and its per-thread script slot come through ScriptBridgeObjectSlots; with those
// slots empty every class goes by the rows, every execution order is 0 and the thread has
// no script slot value.
//
// Two calling orders: AwakeAll, the loading order of the object store's integration (every
// bucket by increasing instance id, OnLoaded (AfterRead)), and AwakeAllOrdered, the order of objects
// set up at run time (only script behaviours sorted, by execution order).
//
// Threads and locks: a queue belongs to one thread. RegisterAll holds the global object lock
// while it enters the items in the InstanceIdMap. Each pass looks every item up again in
// the InstanceIdMap, because an earlier callback may have destroyed it; the global object
// lock is held for that lookup alone, never across a callback or an object-store load, so
// that loader threads may register objects while callbacks run. The items of a bucket are
// walked in place: a callback must not add to the queue that calls it.

#include <array>
#include <cstdint>
#include <utility>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "objects/load_mode.h"

class NativeObject;
struct TypeRecord;

// The buckets in calling order, with the classes each takes.
enum class LoadBucket : int32_t {
    Managers = 0,              // derived from ManagerObject (9)
    Entities = 1,              // exactly Entity (1)
    Transforms = 2,            // derived from Transform (4)
    Textures = 3,              // derived from Texture (27)
    Shaders = 4,               // exactly Shader (48)
    Materials = 5,             // exactly Material (21)
    TerrainData = 6,           // exactly TerrainData (156)
    PlainObjects = 7,          // every class no other row takes
    Canvases = 8,              // exactly UICanvas (223)
    RigidBodies = 9,           // exactly RigidBody3D (54) or RigidBody2D (50)
    Colliders2D = 10,          // derived from Collider2D (53)
    Components = 11,           // every other class derived from Component (2)
    AnimationControllers = 12, // exactly AnimationController (95)
    ScriptBehaviours = 13,     // exactly ScriptBehaviour (114)
};
constexpr int32_t LoadBucketCount = 14;
// The bucket override value meaning "none" in the bridge's ClassLoadSettings.
constexpr int32_t NoBucketOverride = 14;

// One queued object. The object pointer is pointer-sized on 64-bit targets.
struct LoadQueueItem {
    NativeObject* object;          // null for an item added without an object
    int32_t instanceId;            // 0 when object is null; items with id 0 are skipped
    const TypeRecord* typeRecord;  // the record of the object's class index; null when unnumbered
};

class LoadQueue {
public:
    using Bucket = DynamicArray<LoadQueueItem>;

    // Empty buckets under the DynamicArray default label until Init gives them theirs.
    LoadQueue() : buckets(MakeBuckets(LabelTempArray, std::make_integer_sequence<int32_t, LoadBucketCount>{}))
    {
        ForgetClassBuckets();
    }
    LoadQueue(const LoadQueue&) = delete;
    LoadQueue& operator=(const LoadQueue&) = delete;

    // All 14 buckets empty under the label (the engine's integration passes label 1); storage
    // the queue held before is freed with its old label.
    void Init(MemoryLabel label);
    // Room for n items in each of buckets 1 to 13 (exactly n when they hold less; the manager
    // bucket is left alone), so that collecting n objects grows no bucket.
    void Reserve(uint32_t n);
    // Appends the object's item to its class's bucket, doubling the bucket when full. False
    // only when the bucket cannot grow (the array reports it).
    bool Add(NativeObject* object);
    // Distance, in items, at which the passes and fills touch an object ahead of its turn.
    static constexpr uint32_t PrefetchDistance = 8;
    // The bucket of a class: the bridge's override when it names one, else the first rule of
    // load_queue.cpp that holds. Rows that take a class exactly compare the record itself, so
    // subclasses of those classes fall through to the later rules. A null record goes to
    // PlainObjects.
    static LoadBucket BucketForClass(const TypeRecord* typeRecord);

    // Under the global object lock, takes each queued object's class index from its
    // GetTypeRecord and enters it in the InstanceIdMap (an id the map refuses is reported by
    // the map and the object stays out of it). Items without an object are passed over.
    void RegisterAll();
    // The loading order: bucket by bucket, each sorted in place by increasing instance id,
    // OnLoaded (AfterRead). While the entity bucket runs the callback guard flags are exactly
    // CallbackGuardAwakingEntities; the flags held before are restored after it.
    void AwakeAll();

    // The order for objects set up at run time: with prepare, NativeObject::PrepareClone over
    // the entity and transform buckets first; then bucket by bucket (script behaviours sorted
    // by ByExecutionOrder, every other bucket in the order of adding), each bucket's
    // PrepareClone calls (with prepare, entities and transforms excepted) right before its
    // OnLoaded (mode) calls.
    void AwakeAllOrdered(LoadMode mode, bool prepare);

    // Frees every bucket's owned storage with the bucket's label; all buckets empty.
    void Release();

    // The per-bucket passes: the calling thread's script slot is cleared around the pass; each
    // item with an id is looked up again (an earlier callback may have destroyed it) and,
    // when absent from the map, asked of the object store (positive ids only); an object
    // found gets OnLoaded (mode), or PrepareClone.
    static void CallOnLoaded(const LoadQueueItem* items, uint32_t count, LoadMode mode);
    static void Prepare(const LoadQueueItem* items, uint32_t count);

    // An item with the execution order the bridge gives it, as the script bucket is sorted.
    struct OrderedItem {
        int32_t executionOrder;
        LoadQueueItem item;
    };
    // Smaller execution order first; equal orders put the larger instance id first (run-time
    // ids fall by 2, so the larger one belongs to the object made earlier).
    static bool ByExecutionOrder(const OrderedItem& a, const OrderedItem& b);

    const Bucket& GetBucket(LoadBucket bucket) const { return buckets[static_cast<size_t>(bucket)]; }

private:
    template <int32_t... Index>
    static std::array<Bucket, LoadBucketCount> MakeBuckets(MemoryLabel label, std::integer_sequence<int32_t, Index...>)
    {
        return {{(static_cast<void>(Index), Bucket(label))...}};
    }

    Bucket& BucketAt(LoadBucket bucket) { return buckets[static_cast<size_t>(bucket)]; }
    // The bucket of the record of a class index, from bucketOfClass or asked and kept.
    LoadBucket CachedBucketFor(uint32_t classIndex, const TypeRecord* typeRecord);
    void ForgetClassBuckets() { bucketOfClass.fill(UnknownBucket); }
    // Sorts the script behaviour bucket with ByExecutionOrder.
    void SortByExecutionOrder();

    // Elements of a std::array are destroyed last first.
    std::array<Bucket, LoadBucketCount> buckets;
    // The bucket kept for each 11-bit class index during a fill; UnknownBucket until asked.
    static constexpr uint32_t ClassIndexCount = 2048;
    static constexpr uint8_t UnknownBucket = 0xFF;
    std::array<uint8_t, ClassIndexCount> bucketOfClass;
};

// One OnLoaded (mode) call on the object with the script slot cleared around it, as
// LoadQueue::CallOnLoaded makes it. Null does nothing.
void CallOnLoadedGuarded(NativeObject* object, LoadMode mode);
