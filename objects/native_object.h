#pragma once
// NativeObject: the base of every object the engine loads, creates, hands to scripts or
// destroys.
//
// What it owns: each object's identity (a 32-bit instance id), a packed word with the label
// of its own storage, its handling flags, the persistent bit and its class index, its hide
// flags, the list of listeners told about its destruction, and the pinned script wrapper. The object system
// (this header) also owns the run-time instance-id counter, the global object lock, the
// callback guard word, the three outside hooks and the listener pool.
//
// Life: objects are made only by ProduceObject (through their class factory) and destroyed
// only by NativeObject::Destroy and its variants, which unregister the object (listeners
// told with event code 2 and released, id out of the InstanceIdMap, wrapper detached) and
// then run the destructor and free the storage with the label read from the word. Deferred
// destruction runs the second half on the deletion thread, so destructors must not need
// the main thread, the lock or the instance id.
//
// Instance ids: 0 none; run-time objects take negative even ids from a counter falling by 2
// (never -1 or -2, the map's empty and deleted keys, and never a positive id: the counter
// refuses at its last value); objects of files take the positive ids the object store gives.
//
// Threads and locks: the global object lock (ObjectLock, a recursive Mutex) guards every
// insertion into and removal from the InstanceIdMap and the creation of script wrappers.
// Plain lookups by id do not take it; they run on the main thread. The wrapper pointer is
// written only under the lock, with a release store after its handle; readers load it with
// acquire and need not take the lock to find a wrapper that is already there. Nothing else is taken
// while it is held, except the object store's own locks when Destroy tells the store (which
// happens before the lock is taken). Listener reference counts change atomically so that
// listeners may be added and removed while an event is being sent; the listener pool itself
// belongs to the main thread.
//
// Adding a class: derive from the nearest base, give the class its `PersistentId` and a static
// `typeRecord`, return it from GetTypeRecord, construct through (label, mode), and register it
// with RegisterNativeClass<T, Base> (objects/native_class_registration.h) from a static
// RegisterClass function called by RegisterCoreClasses (or a module's registration).
// objects/named_object.h is the pattern to follow.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"
#include "core/services/service_slots.h"
#include "objects/create_mode.h"
#include "objects/load_mode.h"
#include "objects/type_record.h"
#include "objects/type_registry.h"

class Entity;

// The transfer contexts of the serialization library; the object model only passes them on.
class TransferByName;
class StreamReadTransfer;
class StreamWriteTransfer;
class FieldTreeBuilder;
class RemapTransfer;

class NativeObject;

// ---- Listeners ---------------------------------------------------------------------------

// Event codes sent to listeners; this library sends only ObjectEventDestroyed.
constexpr int32_t ObjectEventDestroyed = 2;

using EventCallback = void (*)(void* userData, NativeObject* object, int32_t eventCode);

// ---- Outside hooks -------------------------------------------------------------------------

struct ObjectHooks {
    void (*objectDestroyed)(int32_t instanceId) = nullptr;  // called by NativeObject::Unregister
    void (*entityWillBeDestroyed)(Entity* entity) = nullptr;
    void (*entityChanged)(Entity* entity) = nullptr;
};
ObjectHooks& GetObjectHooks();

// ---- The object base -----------------------------------------------------------------------

class NativeObject {
public:
    // Word layout.
    static constexpr uint32_t MemoryLabelMask = 0x7FFu;               // bits 0-10
    static constexpr uint32_t HandlingFlagsShift = 13;                // bits 13-19
    static constexpr uint32_t HandlingFlagsMask = 0x7Fu;
    static constexpr uint32_t PersistentBit = 1u << 20;
    static constexpr uint32_t ClassIndexShift = 21;                   // bits 21-31
    static constexpr uint32_t UnsetObjectClassIndex = 0x7FFu;         // all ones until registered
    static constexpr uint32_t ConstructedWordBits = 0xFFE00000u;

    // handlingFlags values with a meaning in the object model.
    static constexpr uint32_t HandlingKeptByEarlyTeardown = 4;
    static constexpr uint32_t HandlingNoComponentsOnPersistent = 8;
    static constexpr uint32_t HandlingNeverCollected = 32;
    static constexpr uint32_t HandlingDestructionRefused = 64;

    static constexpr int32_t PersistentId = 0;
    static inline TypeRecord typeRecord{};
    // Registers NativeObject itself (id 0, abstract, no factory): ObjectSystem::Startup.
    static void RegisterClass();

    NativeObject(const NativeObject&) = delete;
    NativeObject& operator=(const NativeObject&) = delete;

    // ---- Queries ------------------------------------------------------------------------
    int32_t GetInstanceId() const { return instanceId; }
    static int32_t InstanceIdOrZero(const NativeObject* object) { return object != nullptr ? object->instanceId : 0; }
    uint32_t GetWord() const { return word; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(word & MemoryLabelMask); }
    uint32_t GetClassIndex() const { return word >> ClassIndexShift; }
    uint32_t GetHandlingFlags() const { return (word >> HandlingFlagsShift) & HandlingFlagsMask; }
    bool IsPersistent() const { return (word & PersistentBit) != 0; }
    bool IsDerivedFrom(const TypeRecord& base) const { return TypeRegistry::IsDerivedFrom(GetClassIndex(), base); }
    // The name of the object's class ("" when the class index names no registered class).
    const char* GetClassName() const;

    // ---- Registration (ProduceObject calls these; the object store calls RegisterLocked) --
    // A new run-time id, the class index and the map entry, under the lock (the Unlocked
    // form expects the caller to hold it, or the main thread with no loader running).
    // False, with nothing changed, when the run-time ids are used up.
    bool AllocateInstanceId();
    bool AllocateInstanceIdUnlocked();
    // Enters the existing id into the map (under the lock / the Unlocked form also takes
    // the class index first). False, reported, for an id the map cannot hold or one that
    // already names another object.
    bool RegisterLocked();
    bool RegisterUnlocked();
    // classIndex from GetTypeRecord (all ones when that class is unnumbered); the lower 21
    // bits of the word stay.
    void RefreshClassIndex();
    void SetPersistent(bool persistent);

    // ---- Destruction (all accept null) --------------------------------------------------
    // Tells the object store to forget a persistent object's id (DropFromFile), then under the
    // lock unregisters, destructs and frees the object.
    static void Destroy(NativeObject* object);
    // As Destroy without telling the store.
    static void DestroyWithoutStore(NativeObject* object);
    // As DestroyWithoutStore for callers that already hold the lock.
    static void DestroyInsideLock(NativeObject* object);
    // The detaching half of destruction; the storage stays. Expects the lock.
    void Unregister();
    // The destructor, then MemFree with the label the word held before it ran (the
    // deletion thread's half, for objects unregistered earlier).
    static void DestructAndFree(NativeObject* object);

    // Reset, AfterReset and OnLoaded (InPlace): a freshly produced object that is not a component.
    static void ResetAndAwake(NativeObject* object);

    // ---- Listeners (main thread) -----------------------------------------------------------
    // One registered listener, from the listener pool (4096-byte blocks, Label72,
    // alignment 16). Scoped to the object: the event dispatcher's EventListener (runtime/) is
    // another type of the same name.
    struct EventListener {
        EventListener* next;  // the next (older) listener of the same object
        void* userData;
        EventCallback callback;
        std::atomic<int32_t> refCount;  // 1 while registered, plus one per walk holding it
    };

    void AddEventCallback(EventCallback callback, void* userData);
    // Unlinks the first listener with both equal; nothing when none matches.
    void RemoveEventCallback(EventCallback callback, void* userData);
    bool HasEventCallback(EventCallback callback, void* userData) const;
    // Calls every listener registered when the walk starts and still registered when it
    // comes to it; listeners added meanwhile are not called.
    void SendEvent(int32_t eventCode);

    // ---- Hide flags -----------------------------------------------------------------------
    // Whether tools list, save and show the object; never stored with it. Objects the engine
    // makes for its own use carry EngineMadeHideFlags.
    static constexpr uint32_t EngineMadeHideFlags = 61;
    uint32_t GetHideFlags() const { return hideFlags; }
    void SetHideFlags(uint32_t flags) { hideFlags = flags; }

    // ---- Script wrapper -------------------------------------------------------------------
    void* GetScriptWrapper() const { return scriptWrapper.load(std::memory_order_acquire); }
    ScriptGCHandle GetScriptHandle() const { return scriptHandle; }

    // ---- Virtual operations ---------------------------------------------------------------
    // Called once by Unregister after the id left the map and before it is cleared.
    virtual void WillDestroy() {}
    // After reading (AfterRead), creation by code (MadeByCode), Reset on a fresh object
    // (InPlace), and when a component joins an entity (Activated when the entity is active,
    // else InPlace).
    virtual void OnLoaded(LoadMode mode) { (void)mode; }
    // Right after the object store read the object's data, possibly on a loading thread.
    virtual void AfterRead() {}
    // After clone code (or a copy of serialized data) wrote the object, before OnLoaded.
    virtual void PrepareClone() {}
    // Restores the class defaults: every object made by code, and before a by-name read.
    virtual void Reset() {}
    virtual void AfterReset() {}
    virtual const TypeRecord* GetTypeRecord() const = 0;
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    // Stores the 7-bit handlingFlags; entities pass the value on to their components.
    virtual void SetHandlingFlags(uint32_t flags);
    // A non-null wrapper is pinned and kept, only on an object without one (and only while
    // a script runtime fills the bridge); null detaches and frees a present wrapper.
    virtual void SetScriptWrapper(void* wrapper);
    // True when the serialized fields depend on the object and not only on its class.
    virtual bool HasInstanceFieldLayout() const { return false; }
    // The transfer entry points, in slot order. Each class's routines call its base's first,
    // then transfer its own fields. The classes of this library keep their routines as
    // templates over the serialization library's contexts, which this library may not link:
    // that library instantiates them per class and answers them through transferRoutinesFor,
    // which its start-up registration sets. The defaults run the routines of the object's
    // class (or of its nearest registered base); before the registration, or for a class
    // with none, they transfer nothing. A class of a higher library may override them.
    struct TransferRoutines {
        void (*byName)(NativeObject& object, ::TransferByName& context);
        void (*readSwapped)(NativeObject& object, StreamReadTransfer& context);
        void (*fieldTree)(NativeObject& object, FieldTreeBuilder& context);
        void (*remap)(NativeObject& object, RemapTransfer& context);
        void (*read)(NativeObject& object, StreamReadTransfer& context);
        void (*write)(NativeObject& object, StreamWriteTransfer& context);
    };
    static inline const TransferRoutines* (*transferRoutinesFor)(const NativeObject& object) = nullptr;
    const TransferRoutines* GetTransferRoutines() const
    {
        return transferRoutinesFor != nullptr ? transferRoutinesFor(*this) : nullptr;
    }
    // Runs one slot of the object's routines, when there is one.
    template <class Context>
    void RunTransfer(void (*TransferRoutines::*slot)(NativeObject&, Context&), Context& context)
    {
        const TransferRoutines* routines = GetTransferRoutines();
        if (routines != nullptr && routines->*slot != nullptr)
            (routines->*slot)(*this, context);
    }
    virtual void TransferByName(::TransferByName& context) { RunTransfer(&TransferRoutines::byName, context); }
    virtual void TransferReadSwapped(StreamReadTransfer& context)
    {
        RunTransfer(&TransferRoutines::readSwapped, context);
    }
    virtual void TransferFieldTree(FieldTreeBuilder& context) { RunTransfer(&TransferRoutines::fieldTree, context); }
    virtual void TransferRemap(RemapTransfer& context) { RunTransfer(&TransferRoutines::remap, context); }
    virtual void TransferRead(StreamReadTransfer& context) { RunTransfer(&TransferRoutines::read, context); }
    virtual void TransferWrite(StreamWriteTransfer& context) { RunTransfer(&TransferRoutines::write, context); }

protected:
    // Construct: id 0, no listeners or wrapper, word = (label AND 0x7FF) OR 0xFFE00000.
    NativeObject(MemoryLabel label, CreateMode mode);
    // Only the object system destroys objects (through Destroy or DestructAndFree).
    virtual ~NativeObject();

private:
    friend NativeObject* ProduceObject(const TypeRecord*, int32_t, MemoryLabel, CreateMode);

    void ReleaseAllListeners();

    int32_t instanceId = 0;
    uint32_t word;
    EventListener* listeners = nullptr;
    ScriptGCHandle scriptHandle = 0;
    // In the padding beside the 32-bit handle: the object keeps its size.
    uint32_t hideFlags = 0;
    // Atomic so that the common look-up of a present wrapper takes no lock (see above).
    std::atomic<void*> scriptWrapper{nullptr};
};

// ---- Creation --------------------------------------------------------------------------------

// The object of a record's class, registered as the mode says, or null: no record, no
// factory, a factory answering null (abstract classes), a record without a class index
// (reported), an id the map cannot hold (reported) or run-time ids used up (reported).
// Instance id 0 allocates a run-time id; any other id is stored and registered as given.
NativeObject* ProduceObject(const TypeRecord* record, int32_t instanceId, MemoryLabel label, CreateMode mode);

// The factory of a concrete class T: storage of sizeof(T) under the label (alignment 16 or
// T's), then T(label, mode).
template <class T>
NativeObject* ConstructObject(MemoryLabel label, CreateMode mode);

// The next run-time id: the counter lowered by 2. 0, reported, once the counter has handed
// out its last negative even id. Not locked by itself (main thread, or under the lock).
int32_t NextRuntimeInstanceId();

// True when the map holds the id with an object, else the object store's answer whether it
// can load the id (false without a store).
bool IsObjectAvailable(int32_t instanceId);

// Tells the store to forget the id (KeepInFile), then destroys the object that the map holds
// for it, like DestroyWithoutStore.
void DestroyObjectById(int32_t instanceId);

// ---- Lock and guard word ---------------------------------------------------------------------

namespace ObjectLock {
void Lock();
void Unlock();
}  // namespace ObjectLock

// Holds the global object lock for a scope.
class ObjectLockScope {
public:
    ObjectLockScope() { ObjectLock::Lock(); }
    ~ObjectLockScope() { ObjectLock::Unlock(); }
    ObjectLockScope(const ObjectLockScope&) = delete;
    ObjectLockScope& operator=(const ObjectLockScope&) = delete;
};

// Callback guard word: 1 while physics, particle and animation callbacks run, 4 while the
// load queue awakes entities. Set answers the previous value.
constexpr uint32_t CallbackGuardPhysicsCallbacks = 1;
constexpr uint32_t CallbackGuardAwakingEntities = 4;
uint32_t GetCallbackGuardFlags();
uint32_t SetCallbackGuardFlags(uint32_t value);

// ---- Template definitions ----------------------------------------------------------------------

#include <new>

#include "core/memory/memory_manager.h"

template <class T>
NativeObject* ConstructObject(MemoryLabel label, CreateMode mode)
{
    constexpr uint32_t alignment = alignof(T) > 16 ? alignof(T) : 16;
    void* storage = MemAlloc(sizeof(T), alignment, label, 0);
    if (storage == nullptr)
        return nullptr;
    return new (storage) T(label, mode);
}
