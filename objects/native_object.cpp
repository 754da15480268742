/*
 * Creates, numbers, registers and destroys the objects of the class tree, and runs their event
 * listeners and script wrappers. ProduceObject calls the class's factory, gives the object an
 * instance id and class index and normally enters it in the InstanceIdMap. Destruction goes the
 * other way: Unregister notifies listeners, leaves the map and detaches the wrapper, then
 * DestructAndFree returns the memory. One process-wide lock serves map changes and the id counter;
 * functions named Unlocked or InsideLock do not take it themselves and rely on the caller.
 */
#include "objects/native_object.h"

#include <new>

#include "core/base/mutex.h"
#include "core/containers/block_pool.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "objects/instance_id_map.h"
#include "objects/native_class_registration.h"
#include "objects/native_object_internal.h"
#include "objects/object_store_slots.h"
#include "objects/script_bridge_object_slots.h"

namespace {

constexpr uint32_t ListenerPoolBlockSize = 4096;
constexpr uint32_t ListenerPoolAlignment = 16;
// Listeners of one object copied on the stack during a walk; longer chains use LabelTempThread.
constexpr uint32_t InlineListenerWalk = 16;

// Not atomic: NextRuntimeInstanceId changes it without locking, so its caller has to hold the
// object lock.
int32_t runtimeInstanceIdCounter = RuntimeInstanceIdCounterStart;
std::atomic<uint32_t> callbackGuardFlags{0};
BlockPool* listenerPool = nullptr;

// A local static is built on first use, so the lock also works for code that runs during static
// initialisation.
Mutex& GlobalObjectLock()
{
    static Mutex lock;
    return lock;
}

// Created before its first use and kept for the process (freed by BlockPool::DestroyAll).
BlockPool* ListenerPool()
{
    if (listenerPool == nullptr) {
        constexpr uint32_t ListenerSize = static_cast<uint32_t>(sizeof(NativeObject::EventListener));
        listenerPool = NewLabelled<BlockPool>(Label72, ListenerSize, ListenerPoolBlockSize, Label72,
                                              ListenerPoolAlignment);
        BlockPool::RegisterForShutdown(listenerPool);
    }
    return listenerPool;
}

// Drops one hold on a listener; the last returns it to the pool.
void ReleaseListener(NativeObject::EventListener* listener)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last hold. A registered
    // listener has count 1 and one walk in SendEvent raises it to 2; removal during that walk
    // leaves 1, and the walk's own release then frees it.
    if (listener->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        listener->~EventListener();
        listenerPool->Free(listener);
    }
}

bool InsertIntoMap(int32_t instanceId, NativeObject* object)
{
    InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr) {
        ReportAt("An object cannot be registered before the object system has started", ReportMode::Error);
        return false;
    }
    return map->Insert(instanceId, object);
}

}  // namespace

int32_t GetRuntimeInstanceIdCounter() { return runtimeInstanceIdCounter; }
void SetRuntimeInstanceIdCounter(int32_t value) { runtimeInstanceIdCounter = value; }
BlockPool* GetEventListenerPool() { return listenerPool; }

ObjectHooks& GetObjectHooks()
{
    static ObjectHooks hooks;
    return hooks;
}

// ---- Lock and guard word -----------------------------------------------------------------

void ObjectLock::Lock() { GlobalObjectLock().Lock(); }
void ObjectLock::Unlock() { GlobalObjectLock().Unlock(); }

uint32_t GetCallbackGuardFlags() { return callbackGuardFlags.load(std::memory_order_relaxed); }
// Returns the previous flags, so a caller can put them back afterwards.
uint32_t SetCallbackGuardFlags(uint32_t value) { return callbackGuardFlags.exchange(value, std::memory_order_relaxed); }

// ---- Construction and class ----------------------------------------------------------------

NativeObject::NativeObject(MemoryLabel label, CreateMode)
    : word((static_cast<uint32_t>(label) & MemoryLabelMask) | ConstructedWordBits)
{
}

// Does not leave the map or drop listeners; Unregister has to run before an object that was
// registered is destructed.
NativeObject::~NativeObject() = default;

void NativeObject::RegisterClass()
{
    RegisterAbstractClass<NativeObject, NoBaseClass>("NativeObject");
}

const char* NativeObject::GetClassName() const
{
    const TypeRecord* record = TypeRegistry::RecordByIndex(GetClassIndex());
    if (record == nullptr)
        return "";
    const TypeRecord* registered = TypeRegistry::FindByPersistentID(record->persistentId);
    return registered != nullptr ? registered->name : "";
}

void NativeObject::RefreshClassIndex()
{
    // An unnumbered class keeps the unset index: truncating its 0x80000000 to 11 bits would
    // give 0, the root class.
    const TypeRecord* record = GetTypeRecord();
    uint32_t classIndex = UnsetObjectClassIndex;
    if (record != nullptr && record->HasClassIndex() && record->classIndex < TypeRegistry::MaxClassCount)
        classIndex = static_cast<uint32_t>(record->classIndex);
    // Keeps the bits below ClassIndexShift, the memory label among them, and replaces what lies
    // above.
    word = (word & ((1u << ClassIndexShift) - 1)) | (classIndex << ClassIndexShift);
}

void NativeObject::SetPersistent(bool persistent)
{
    word = persistent ? (word | PersistentBit) : (word & ~PersistentBit);
}

void NativeObject::SetHandlingFlags(uint32_t flags)
{
    // The mask is applied before the shift, so excess bits in flags cannot spill into neighbouring
    // fields.
    word = (word & ~(HandlingFlagsMask << HandlingFlagsShift)) | ((flags & HandlingFlagsMask) << HandlingFlagsShift);
}

// ---- Instance ids and registration -----------------------------------------------------------

int32_t NextRuntimeInstanceId()
{
    // The counter stops at the last negative even id instead of wrapping into the positive
    // ids that belong to files.
    if (runtimeInstanceIdCounter < INT32_MIN + 2) {
        ReportAt("No run-time instance ids are left; the object is not created", ReportMode::Error);
        return 0;
    }
    // From -10 the next ids are -12 and -14. A result of 0 means failure, which
    // AllocateInstanceIdUnlocked checks.
    runtimeInstanceIdCounter -= 2;
    return runtimeInstanceIdCounter;
}

bool NativeObject::AllocateInstanceId()
{
    ObjectLockScope lock;
    return AllocateInstanceIdUnlocked();
}

// The caller holds the lock, which covers both drawing the number and the map entry.
bool NativeObject::AllocateInstanceIdUnlocked()
{
    const int32_t id = NextRuntimeInstanceId();
    if (id == 0)
        return false;
    instanceId = id;
    // The class index is set before the insertion, so whoever finds the object in the map can
    // already test its class.
    RefreshClassIndex();
    if (!InsertIntoMap(id, this)) {
        instanceId = 0;
        return false;
    }
    return true;
}

bool NativeObject::RegisterLocked()
{
    ObjectLockScope lock;
    return InsertIntoMap(instanceId, this);
}

bool NativeObject::RegisterUnlocked()
{
    RefreshClassIndex();
    return InsertIntoMap(instanceId, this);
}

// An instanceId of 0 asks for a new run-time id. The result is null on each failure, and an object
// already made by then is freed again.
NativeObject* ProduceObject(const TypeRecord* record, int32_t instanceId, MemoryLabel label, CreateMode mode)
{
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    // A class without an index (registered after finalisation, or past the class limit)
    // would get the root's index 0 in the 11-bit field and pass every test as NativeObject.
    if (!record->HasClassIndex()) {
        ReportAt(FormatString("An object of class '%s' cannot be created: the class has no class index",
                              record->name != nullptr ? record->name : "")
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    if (instanceId == InstanceIdMap::EmptyKey || instanceId == InstanceIdMap::DeletedKey) {
        ReportAt(FormatString("An object of class '%s' cannot take the instance id %d", record->name, instanceId).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    NativeObject* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    // Stays true when an id was given and the mode is neither Normal nor NoLock: the object is
    // then returned with its id set but not in the map, and registering it is left to the caller.
    bool registered = true;
    if (instanceId != 0) {
        object->instanceId = instanceId;
        object->RefreshClassIndex();
        if (mode == CreateMode::Normal)
            registered = object->RegisterLocked();
        else if (mode == CreateMode::NoLock)
            registered = object->RegisterUnlocked();
    } else {
        registered = mode == CreateMode::NoLock ? object->AllocateInstanceIdUnlocked() : object->AllocateInstanceId();
    }
    if (!registered) {
        // The object did not get into the map, so Unregister is not needed.
        NativeObject::DestructAndFree(object);
        return nullptr;
    }
    return object;
}

// True does not mean the object is in memory: it may only be loadable from the store.
bool IsObjectAvailable(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map != nullptr && map->Find(instanceId) != nullptr)
        return true;
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    return store.CanLoad != nullptr && store.CanLoad(instanceId);
}

// ---- Destruction -------------------------------------------------------------------------------

void NativeObject::Destroy(NativeObject* object)
{
    if (object == nullptr)
        return;
    // The store is told first, because Unregister sets instanceId to 0.
    if (object->IsPersistent()) {
        const ObjectStoreSlots& store = GetObjectStoreSlots();
        if (store.ForgetInstanceId != nullptr)
            store.ForgetInstanceId(object->instanceId, ForgetMode::DropFromFile);
    }
    ObjectLockScope lock;
    DestroyInsideLock(object);
}

void NativeObject::DestroyWithoutStore(NativeObject* object)
{
    if (object == nullptr)
        return;
    ObjectLockScope lock;
    DestroyInsideLock(object);
}

// The caller holds the lock. Null is accepted, so DestroyObjectById can pass on the result of Find
// unchecked.
void NativeObject::DestroyInsideLock(NativeObject* object)
{
    if (object == nullptr)
        return;
    object->Unregister();
    DestructAndFree(object);
}

void DestroyObjectById(int32_t instanceId)
{
    // The store hears of the id even if no object in the map has it, and with KeepInFile, where
    // Destroy passes DropFromFile.
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    if (store.ForgetInstanceId != nullptr)
        store.ForgetInstanceId(instanceId, ForgetMode::KeepInFile);
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    NativeObject::DestroyInsideLock(map->Find(instanceId));
}

// The order matters: listeners are told while the object is still in the map, the hook and
// WillDestroy run after it has left but while instanceId can still be read, and only then is the
// id cleared.
void NativeObject::Unregister()
{
    if (listeners != nullptr) {
        SendEvent(ObjectEventDestroyed);
        ReleaseAllListeners();
    }
    if (InstanceIdMap* map = InstanceIdMap::Get())
        map->Erase(instanceId, this);
    if (GetObjectHooks().objectDestroyed != nullptr)
        GetObjectHooks().objectDestroyed(instanceId);
    WillDestroy();
    instanceId = 0;
    if (GetScriptWrapper() != nullptr)
        SetScriptWrapper(nullptr);
}

void NativeObject::DestructAndFree(NativeObject* object)
{
    if (object == nullptr)
        return;
    // The label is part of the object's own word, so it has to be read before the destructor ends
    // the object's life.
    const MemoryLabel label = object->GetMemoryLabel();
    object->~NativeObject();
    MemFree(object, label);
}

void NativeObject::ResetAndAwake(NativeObject* object)
{
    object->Reset();
    object->AfterReset();
    object->OnLoaded(LoadMode::InPlace);
}

// ---- Listeners ---------------------------------------------------------------------------------

void NativeObject::AddEventCallback(EventCallback callback, void* userData)
{
    BlockPool* pool = ListenerPool();
    void* storage = pool != nullptr ? pool->AllocateOne() : nullptr;
    if (storage == nullptr)
        return;
    // The new listener goes to the head, so the latest added is called first, and the same pair
    // added twice is called twice. Its count of 1 stands for the registration.
    listeners = new (storage) EventListener{listeners, userData, callback, 1};
}

void NativeObject::RemoveEventCallback(EventCallback callback, void* userData)
{
    // link points at the pointer that leads to the current listener, so removing the head needs no
    // separate case.
    EventListener** link = &listeners;
    for (EventListener* listener = listeners; listener != nullptr; listener = listener->next) {
        if (listener->callback == callback && listener->userData == userData) {
            // The listener's own next stays, for a walk that still holds it.
            *link = listener->next;
            ReleaseListener(listener);
            return;
        }
        link = &listener->next;
    }
}

bool NativeObject::HasEventCallback(EventCallback callback, void* userData) const
{
    for (const EventListener* listener = listeners; listener != nullptr; listener = listener->next) {
        if (listener->callback == callback && listener->userData == userData)
            return true;
    }
    return false;
}

void NativeObject::SendEvent(int32_t eventCode)
{
    if (listeners == nullptr)
        return;
    // The walk runs over a copy of the chain as it stands now, each listener pinned: a
    // callback that unlinks a listener the walk has not reached yet changes its
    // predecessor's link, and the walk must still come to that listener to unpin it.
    uint32_t count = 0;
    for (const EventListener* listener = listeners; listener != nullptr; listener = listener->next)
        ++count;
    EventListener* inlineChain[InlineListenerWalk];
    DynamicArray<EventListener*> longChain(LabelTempThread);
    EventListener** chain = inlineChain;
    if (count > InlineListenerWalk) {
        // Failing here leaves nothing to undo, since no listener is pinned yet.
        if (!longChain.Resize(count))
            return;
        chain = longChain.Data();
    }
    uint32_t pinned = 0;
    // Pinning the whole chain before the first callback keeps each listener's memory valid until
    // its turn. Listeners added by a callback are not in the copy and miss this event.
    for (EventListener* listener = listeners; listener != nullptr; listener = listener->next) {
        listener->refCount.fetch_add(1, std::memory_order_acq_rel);
        chain[pinned++] = listener;
    }
    for (uint32_t index = 0; index < pinned; ++index) {
        EventListener* listener = chain[index];
        // Above 1: still registered besides this walk's pin.
        if (listener->refCount.load(std::memory_order_acquire) > 1)
            listener->callback(listener->userData, this, eventCode);
        ReleaseListener(listener);
    }
}

void NativeObject::ReleaseAllListeners()
{
    EventListener* listener = listeners;
    listeners = nullptr;
    while (listener != nullptr) {
        // next is read first, since the release may free the listener.
        EventListener* next = listener->next;
        ReleaseListener(listener);
        listener = next;
    }
}

// ---- Script wrapper ------------------------------------------------------------------------------

void NativeObject::SetScriptWrapper(void* wrapper)
{
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    // Writers hold the lock, so a relaxed load sees the last store; the release stores
    // publish the handle with the pointer to readers that take no lock.
    void* const present = scriptWrapper.load(std::memory_order_relaxed);
    // A wrapper is set only when none is present; to replace one, the caller passes null first.
    // Without NewPinnedHandle nothing is stored.
    if (wrapper != nullptr) {
        if (present != nullptr || bridge.NewPinnedHandle == nullptr)
            return;
        scriptHandle = bridge.NewPinnedHandle(wrapper);
        scriptWrapper.store(wrapper, std::memory_order_release);
        return;
    }
    if (present == nullptr)
        return;
    // The wrapper is detached before its handle is freed, and the pointer is cleared last.
    if (GetScriptBridgeObjectSlots().DetachWrapper != nullptr)
        GetScriptBridgeObjectSlots().DetachWrapper(present);
    if (bridge.FreeHandle != nullptr)
        bridge.FreeHandle(scriptHandle);
    scriptHandle = 0;
    scriptWrapper.store(nullptr, std::memory_order_release);
}
