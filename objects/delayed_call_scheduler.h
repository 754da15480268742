#pragma once
// DelayedCallScheduler (persistent id 98, base GlobalManager, global manager slot 8): runs
// plain callbacks later, once after a delay or repeatedly at a fixed rate, on behalf of a
// target object named by its instance id. A call happens only while its target is alive;
// an entry whose target is gone is dropped at its due time and only its clean-up runs.
//
// Passes: the frame runs the scheduler several times with a phase mask (27: 4; 43: 1, in
// each fixed step while the frame is active; 53 and 66: 2; 84: 32 while graphics are active;
// after a scene has loaded: 16). An entry runs in a pass when its flags share a bit with the
// mask. Flag bits: 1 the fixed-step time enters the time base (and phase 1), 2 the frame time
// enters it (and phase 2), neither: the active time; 4, 16, 32 their phases; 8 not before
// the next frame; 64 still called at ClearAll when the target is alive.
//
// A target is looked up by its instance id when its entry falls due, unless the entry names a
// function that finds it from the user data (see Schedule).
//
// Ownership of user data: the clean-up releases it. A one-shot entry whose callback does not
// return exactly 1 never gets its clean-up: the callback then owns the user data (callers
// rely on this). Repeating entries get their clean-up only when cancelled, cleared, or
// dropped for a dead target.
//
// Entries run in due-time order, ties in scheduling order. Most entries are scheduled with no
// delay (a coroutine waiting for the next frame, a start) and so fall due in the order they
// were scheduled: those go to a dense array in scheduling order while each is due no earlier
// than the one before, and every other entry to a multimap ordered by due time whose nodes come
// from one process-wide BlockPool (0x8000-byte blocks, Label72, alignment 16, released at
// shut-down). Every entry carries its scheduling number, and the passes merge the two by due
// time and number, which is the order one map of every entry would give. Main thread only; no
// locks. Callbacks may schedule and cancel: an entry scheduled during a pass never runs in that
// pass, and one cancelled before its turn is not visited.

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <vector>

#include "core/containers/block_pool.h"
#include "core/memory/stl_allocator.h"
#include "objects/manager_object.h"

using DelayedCallback = int32_t (*)(NativeObject* target, void* userData);
using DelayedCleanup = void (*)(void* userData);
using DelayedMatch = bool (*)(void* userData, void* matchArgument);
// The target of an entry found from its user data; null once the target is gone.
using DelayedTargetOf = NativeObject* (*)(void* userData);

// Delayed-call flag bits.
constexpr uint32_t DelayedCallFixedStep = 1;
constexpr uint32_t DelayedCallFrame = 2;
constexpr uint32_t DelayedCallBeforeFixedLoop = 4;
constexpr uint32_t DelayedCallNotBeforeNextFrame = 8;
constexpr uint32_t DelayedCallSceneLoaded = 16;
constexpr uint32_t DelayedCallRendering = 32;
constexpr uint32_t DelayedCallWhenCleared = 64;

struct DelayedCallEntry {
    double dueTime;          // seconds, on the clock chosen at scheduling
    int32_t notBeforeFrame;  // -1 = no limit
    float repeatRate;        // seconds
    uint8_t repeating;
    void* userData;  // pointer-sized: it carries records such as coroutines
    DelayedCallback callback;
    DelayedCleanup cleanup;  // or null
    int32_t targetId;
    uint32_t flags;
    int32_t scheduledInPass;
    uint64_t order;  // scheduling number: orders entries of equal due time
    DelayedTargetOf targetOf;  // or null: the target is looked up by id
};

// Hands the multimap its nodes from the scheduler's pool.
template <class T>
struct DelayedCallNodeAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = DelayedCallNodeAllocator<U>;
    };
    DelayedCallNodeAllocator() noexcept = default;
    template <class U>
    DelayedCallNodeAllocator(const DelayedCallNodeAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count);
    void deallocate(T* pointer, size_t count) noexcept;
    template <class U>
    bool operator==(const DelayedCallNodeAllocator<U>&) const noexcept
    {
        return true;
    }
};

// The pool of the scheduler's nodes, made on first use for the node size (Label72).
BlockPool* DelayedCallNodePool(uint32_t nodeSize);

class DelayedCallScheduler : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 98;
    static constexpr int32_t GlobalManagerSlot = 8;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    DelayedCallScheduler(MemoryLabel label, CreateMode mode);
    ~DelayedCallScheduler() override;

    // The scheduler of global manager slot 8, or null.
    static DelayedCallScheduler* Get();

    // The scheduler is read from the global managers file like the other global managers but
    // keeps nothing there: every entry belongs to the running game.
    template <class Visitor>
    void Fields(Visitor&)
    {
    }

    // With targetOf, the target is what targetOf answers for the user data instead of the object
    // the id names: the caller makes it answer what the id would at every moment the entry is
    // kept (the target while it lives, null once it is gone), for example by cancelling the entry
    // before the target goes; a pass then takes no lookup per entry.
    void Schedule(DelayedCallback callback, int32_t targetId, float delay, void* userData, float repeatRate,
                  DelayedCleanup cleanup, uint32_t flags, DelayedTargetOf targetOf = nullptr);
    // Removes every entry of the target with the callback (and, with a match function, for
    // which it answers true); each removed entry's clean-up runs after it left the map.
    void Cancel(int32_t targetId, DelayedCallback callback, DelayedMatch match, void* matchArgument);
    void CancelByCallbacks(int32_t targetId, DelayedCallback first, DelayedCallback second);
    bool HasCall(int32_t targetId, DelayedCallback callback, DelayedMatch match, void* matchArgument) const;
    // One pass: every due entry whose flags share a bit with the mask, in due-time order.
    void Run(uint32_t mask);
    // In due-time order: the callback of each flag-64 entry whose target is alive, then
    // every clean-up; the map ends empty.
    void ClearAll();
    uint32_t EntryCount() const { return static_cast<uint32_t>(entries.size() + queued.size() - queuedRemoved); }

    // Before destruction: ClearAll, then the scheduler leaves every global manager slot.
    void WillDestroy() override;

private:
    using EntryMap = std::multimap<double, DelayedCallEntry, std::less<double>,
                                   DelayedCallNodeAllocator<std::pair<const double, DelayedCallEntry>>>;

    // A zero-delay entry in the dense array; removed ones stay as gaps while a pass or a
    // clearing walks the array, so that places do not move under it.
    struct QueuedEntry {
        DelayedCallEntry entry;
        bool removed;
    };
    using Queue = std::vector<QueuedEntry, StlAllocator<QueuedEntry, Label72>>;

    void Remove(EntryMap::iterator entry);
    void RemoveQueued(size_t place);
    void CloseQueueGaps();
    // The first live place of the array from `place` on (past the end when none).
    size_t NextLiveQueued(size_t place) const;
    // Whether the first entry comes before the second in the one order of every entry.
    static bool RunsBefore(const DelayedCallEntry& first, const DelayedCallEntry& second);
    template <class Predicate>
    void CancelWhere(Predicate predicate);

    EntryMap entries;
    EntryMap::iterator cursor;
    Queue queued;
    size_t queuedRemoved = 0;
    uint64_t scheduleCounter = 0;
    int32_t passCounter = 0;
    uint32_t passesEnded = 0;  // a pass run from a callback ends the pass that called it
    int32_t placesHeld = 0;    // passes and clearings walking the array: its gaps stay
};

// Destroys the object through DestroyObjectChecked once the delay has passed, in the
// fixed-step or frame phases (flags 0x43), and also when the scheduler is cleared. Nothing
// without a scheduler.
void DestroyObjectDelayed(NativeObject* object, float delay);

template <class T>
T* DelayedCallNodeAllocator<T>::allocate(size_t count)
{
    BlockPool* pool = count == 1 ? DelayedCallNodePool(sizeof(T)) : nullptr;
    void* node = pool != nullptr ? pool->Allocate(sizeof(T)) : nullptr;
    if (node == nullptr)
        throw std::bad_alloc();
    return static_cast<T*>(node);
}

template <class T>
void DelayedCallNodeAllocator<T>::deallocate(T* pointer, size_t) noexcept
{
    DelayedCallNodePool(sizeof(T))->Free(pointer);
}
