/*
 * Keeps delayed callbacks in two containers, a dense array and a multimap, and walks them as one
 * sequence ordered by due time and scheduling number. Schedule picks the container, while Run and
 * ClearAll merge the two with a place in the array and the shared map cursor. Callbacks may change
 * both containers during a walk, so removal moves the cursor on or only marks an array place, and
 * placesHeld puts off closing the gaps. Entries are copied or taken out before foreign code runs.
 */
#include "objects/delayed_call_scheduler.h"

#include <limits>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "objects/time_source_slots.h"

namespace {

constexpr uint32_t NodePoolBlockSize = 0x8000;
constexpr uint32_t NodePoolAlignment = 16;
// The time base before the flags choose one: with the frame bit alone, the frame time wins.
constexpr double UnsetTimeBase = std::numeric_limits<double>::max();
constexpr size_t QueuedPrefetchDistance = 2;
constexpr uint32_t DestroyDelayedFlags = DelayedCallFixedStep | DelayedCallFrame | DelayedCallWhenCleared;

BlockPool* nodePool = nullptr;

NativeObject* LiveTarget(int32_t targetId)
{
    // Without an id map the target counts as gone, so its entry is dropped when it falls due.
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(targetId) : nullptr;
}

NativeObject* TargetOf(const DelayedCallEntry& entry)
{
    return entry.targetOf != nullptr ? entry.targetOf(entry.userData) : LiveTarget(entry.targetId);
}

// What finding the entry's target reads first: the id's first probe, or the user data.
void PrefetchTargetProbe(const DelayedCallEntry& entry)
{
    if (entry.targetOf != nullptr)
        __builtin_prefetch(entry.userData);
    else if (const InstanceIdMap* map = InstanceIdMap::Get())
        __builtin_prefetch(map->FirstProbeOf(entry.targetId));
}

// Answers 0, so a pass runs no clean-up after it; DestroyObjectDelayed passes none.
int32_t DestroyTarget(NativeObject* target, void*)
{
    DestroyObjectChecked(target, false);
    return 0;
}

}  // namespace

BlockPool* DelayedCallNodePool(uint32_t nodeSize)
{
    // The first request fixes the node size, and later calls get the same pool whatever size they
    // pass. Every user of this pool must therefore need nodes of one size.
    if (nodePool == nullptr) {
        nodePool = NewLabelled<BlockPool>(Label72, nodeSize, NodePoolBlockSize, Label72, NodePoolAlignment);
        BlockPool::RegisterForShutdown(nodePool);
    }
    return nodePool;
}

void DelayedCallScheduler::RegisterClass()
{
    RegisterNativeClass<DelayedCallScheduler, GlobalManager>("DelayedCallScheduler");
}

// The cursor can start at the map's end because entries is declared before it and so is already
// constructed. The end is also its resting value between walks.
DelayedCallScheduler::DelayedCallScheduler(MemoryLabel label, CreateMode mode)
    : GlobalManager(label, mode), cursor(entries.end())
{
}

// Nodes go back to the pool without any callback; ClearAll is the clearing with callbacks.
DelayedCallScheduler::~DelayedCallScheduler() = default;

DelayedCallScheduler* DelayedCallScheduler::Get()
{
    // The slot yields a plain NativeObject, so its type is checked before the downcast.
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<DelayedCallScheduler*>(manager)
                                                                    : nullptr;
}

void DelayedCallScheduler::Schedule(DelayedCallback callback, int32_t targetId, float delay, void* userData,
                                    float repeatRate, DelayedCleanup cleanup, uint32_t flags,
                                    DelayedTargetOf targetOf)
{
    double base = UnsetTimeBase;
    if ((flags & DelayedCallFixedStep) != 0)
        base = ReadFixedStepTime();
    // With both time bits the earlier clock is the base: fixed-step time 10.02, frame time 10.0
    // and delay 0.5 give a due time of 10.5.
    if ((flags & DelayedCallFrame) != 0) {
        const double frameTime = ReadFrameTime();
        base = frameTime < base ? frameTime : base;
    }
    if ((flags & (DelayedCallFixedStep | DelayedCallFrame)) == 0)
        base = ReadActiveTime();
    const double dueTime = static_cast<double>(delay) + base;
    // Clocks differ, so a zero-delay entry may fall due before the array's last one: it then
    // takes the map, as every entry with a delay does. The array's entry is written in place.
    const bool toQueue = delay == 0.0f && (queued.empty() || dueTime >= queued.back().entry.dueTime);
    DelayedCallEntry mapEntry{};
    DelayedCallEntry* entry = &mapEntry;
    if (toQueue) {
        // Gaps are closed only when no walk holds a place and they fill more than half of the
        // array: of 40 places, 21 removed ones trigger it and 20 do not. Closing keeps the order,
        // so the comparison with the last due time made above still holds.
        if (placesHeld == 0 && queuedRemoved > 16 && queuedRemoved * 2 > queued.size())
            CloseQueueGaps();
        // This pointer lasts only until the array grows again, so the entry is filled in before
        // anything else is scheduled.
        entry = &queued.emplace_back(QueuedEntry{}).entry;
    }
    entry->dueTime = dueTime;
    // Scheduled in frame 120, such an entry is held back until the frame count reaches 121.
    entry->notBeforeFrame = (flags & DelayedCallNotBeforeNextFrame) != 0 ? ReadFrameCount() + 1 : -1;
    entry->repeatRate = repeatRate;
    entry->repeating = repeatRate != 0.0f ? 1 : 0;
    entry->userData = userData;
    entry->callback = callback;
    entry->cleanup = cleanup;
    entry->targetId = targetId;
    entry->flags = flags;
    // Equals the running pass's number when scheduled from a callback, which makes Run skip the
    // entry. An entry scheduled between passes carries the previous number and is free to run in
    // the next one.
    entry->scheduledInPass = passCounter;
    entry->order = scheduleCounter++;
    entry->targetOf = targetOf;
    if (!toQueue)
        entries.emplace(dueTime, mapEntry);  // after every entry with the same due time
}

bool DelayedCallScheduler::RunsBefore(const DelayedCallEntry& first, const DelayedCallEntry& second)
{
    // Scheduling numbers are unique, so two different entries never tie and the merge has exactly
    // one order.
    return first.dueTime < second.dueTime || (first.dueTime == second.dueTime && first.order < second.order);
}

size_t DelayedCallScheduler::NextLiveQueued(size_t place) const
{
    while (place < queued.size() && queued[place].removed)
        ++place;
    return place;
}

void DelayedCallScheduler::Remove(EntryMap::iterator entry)
{
    // Erasing invalidates iterators to this node only, so a walk standing on it must step on
    // first.
    if (entry == cursor)
        ++cursor;
    entries.erase(entry);
}

void DelayedCallScheduler::RemoveQueued(size_t place)
{
    // Only marked, since a running walk keeps indices into the array. Each place may be marked
    // once, because EntryCount subtracts this counter.
    queued[place].removed = true;
    ++queuedRemoved;
}

void DelayedCallScheduler::CloseQueueGaps()
{
    // Moves the live entries forward in order; the write position never passes the read position.
    // Call it only while placesHeld is 0.
    size_t kept = 0;
    for (const QueuedEntry& entry : queued) {
        if (!entry.removed)
            queued[kept++] = entry;
    }
    queued.resize(kept);
    queuedRemoved = 0;
}

template <class Predicate>
void DelayedCallScheduler::CancelWhere(Predicate predicate)
{
    // The first match in the one order, removed before its clean-up runs; the clean-up may
    // cancel more entries, so each search starts over from what remains.
    for (;;) {
        auto found = entries.begin();
        while (found != entries.end() && !predicate(found->second))
            ++found;
        size_t place = NextLiveQueued(0);
        while (place < queued.size() && !predicate(queued[place].entry))
            place = NextLiveQueued(place + 1);
        const bool inMap = found != entries.end();
        const bool inQueue = place < queued.size();
        if (!inMap && !inQueue)
            break;
        const bool mapFirst = inMap && (!inQueue || RunsBefore(found->second, queued[place].entry));
        const DelayedCallEntry& match = mapFirst ? found->second : queued[place].entry;
        // Read out first, because erasing the map node ends the entry that match refers to.
        const DelayedCleanup cleanup = match.cleanup;
        void* userData = match.userData;
        if (mapFirst)
            Remove(found);
        else
            RemoveQueued(place);
        if (cleanup != nullptr)
            cleanup(userData);
    }
}

void DelayedCallScheduler::Cancel(int32_t targetId, DelayedCallback callback, DelayedMatch match, void* matchArgument)
{
    CancelWhere([&](const DelayedCallEntry& entry) {
        return entry.targetId == targetId && entry.callback == callback &&
               (match == nullptr || match(entry.userData, matchArgument));
    });
}

void DelayedCallScheduler::CancelByCallbacks(int32_t targetId, DelayedCallback first, DelayedCallback second)
{
    CancelWhere([&](const DelayedCallEntry& entry) {
        return entry.targetId == targetId && (entry.callback == first || entry.callback == second);
    });
}

bool DelayedCallScheduler::HasCall(int32_t targetId, DelayedCallback callback, DelayedMatch match,
                                   void* matchArgument) const
{
    auto matches = [&](const DelayedCallEntry& entry) {
        return entry.targetId == targetId && entry.callback == callback &&
               (match == nullptr || match(entry.userData, matchArgument));
    };
    for (const auto& [dueTime, entry] : entries) {
        if (matches(entry))
            return true;
    }
    for (const QueuedEntry& entry : queued) {
        if (!entry.removed && matches(entry.entry))
            return true;
    }
    return false;
}

void DelayedCallScheduler::Run(uint32_t mask)
{
    // Read once, so entries that become due while callbacks run wait for a later pass.
    const double now = ReadActiveTime();
    const int32_t frameCount = ReadFrameCount();
    ++passCounter;
    ++placesHeld;
    const uint32_t endedBefore = passesEnded;
    // Places past this end were scheduled in this pass, which never runs them.
    const size_t queueEnd = queued.size();
    size_t place = 0;
    cursor = entries.begin();
    for (;;) {
        place = NextLiveQueued(place);
        // The array is ascending in due time, so if its first live entry is not due, none behind
        // it is. The size is checked again because a callback may have called ClearAll.
        const bool queueDue = place < queueEnd && place < queued.size() && queued[place].entry.dueTime <= now;
        const bool mapDue = cursor != entries.end() && cursor->first <= now;
        if (!queueDue && !mapDue)
            break;
        EntryMap::iterator current = entries.end();
        size_t currentPlace = 0;
        DelayedCallEntry* entry = nullptr;
        if (mapDue && (!queueDue || RunsBefore(cursor->second, queued[place].entry))) {
            // The cursor moves on before the callback, so the current node can be erased without
            // losing the walk.
            current = cursor;
            cursor = std::next(current);
            // The target lookup's first probe and the tree's next node are cache misses most
            // of the time: they are fetched, one and two entries ahead, while this entry's
            // call runs.
            if (cursor != entries.end()) {
                PrefetchTargetProbe(cursor->second);
                if (const auto after = std::next(cursor); after != entries.end())
                    __builtin_prefetch(&after->second);
            }
            entry = &current->second;
        } else {
            currentPlace = place++;
            // The array is dense: only the target lookup's probe needs fetching ahead.
            if (currentPlace + QueuedPrefetchDistance < queueEnd && currentPlace + QueuedPrefetchDistance < queued.size())
                PrefetchTargetProbe(queued[currentPlace + QueuedPrefetchDistance].entry);
            entry = &queued[currentPlace].entry;
        }
        // A skipped entry stays where it is for a later pass. The target is looked up only after
        // this test, so an entry with a dead target is also dropped only in a pass that would have
        // run it.
        if ((entry->flags & mask) == 0 || entry->scheduledInPass == passCounter || entry->notBeforeFrame > frameCount)
            continue;
        NativeObject* target = TargetOf(*entry);
        // A copy: the array may grow under the callback.
        const DelayedCallEntry call = *entry;
        const bool fromMap = current != entries.end();
        if (target != nullptr && call.repeating != 0) {
            // The cadence follows the previous due time, so a late entry catches up one
            // interval per pass.
            DelayedCallEntry next = call;
            // Due at 2.0 with a rate of 0.5 and run at 2.3, the next call is due at 2.5, not 2.8.
            next.dueTime += static_cast<double>(next.repeatRate);
            // Keeps a late repeating entry from running again within the same frame.
            if ((next.flags & DelayedCallNotBeforeNextFrame) != 0)
                next.notBeforeFrame = frameCount + 1;
            // A new number places the repeat behind entries already scheduled for the same due
            // time.
            next.order = scheduleCounter++;
            const auto added = entries.emplace(next.dueTime, next);
            // One map of every entry would visit the new one in this pass when it comes after
            // the next entry of either kind; the map alone sees only its own next.
            if (std::next(added) == cursor) {
                // Say the repeat is due at 1.1, the cursor stands at 2.0, the array's next entry
                // is due at 1.05 and the time is 1.2. The cursor steps back to the repeat, which
                // can then run in this pass after the 1.05 entry. Without that array entry it
                // waits for the next pass.
                const size_t queuedNext = NextLiveQueued(place);
                if (queuedNext < queued.size() && RunsBefore(queued[queuedNext].entry, added->second))
                    cursor = added;
            }
            if (fromMap)
                entries.erase(current);
            else
                RemoveQueued(currentPlace);
            // The next occurrence is already in the map, so a callback may cancel its own
            // repetition; the clean-up then runs at once, while the callback is still active.
            next.callback(target, next.userData);
        } else {
            // One-shot entries come here, and also repeating ones whose target is gone, which end
            // without a new occurrence.
            if (fromMap)
                entries.erase(current);
            else
                RemoveQueued(currentPlace);
            if (target == nullptr) {
                if (call.cleanup != nullptr)
                    call.cleanup(call.userData);
            } else if (call.callback(target, call.userData) == 1 && call.cleanup != nullptr) {
                call.cleanup(call.userData);
            }
        }
        // A pass nested in the callback has left the shared cursor at the end, so this one cannot
        // go on; what it had left waits for a later pass.
        if (passesEnded != endedBefore)
            break;
    }
    cursor = entries.end();
    ++passesEnded;
    // Only the outermost walk closes the gaps, since an outer one still relies on its place.
    if (--placesHeld == 0 && queuedRemoved != 0)
        CloseQueueGaps();
}

void DelayedCallScheduler::ClearAll()
{
    ++placesHeld;
    size_t place = 0;
    cursor = entries.begin();
    for (;;) {
        place = NextLiveQueued(place);
        const bool inQueue = place < queued.size();
        if (cursor == entries.end() && !inQueue)
            break;
        DelayedCallEntry call;
        if (cursor != entries.end() && (!inQueue || RunsBefore(cursor->second, queued[place].entry))) {
            call = cursor->second;
            ++cursor;
        } else {
            call = queued[place++].entry;
        }
        // Neither due time nor phase is tested here: flagged entries are called even if their
        // delay has not passed.
        if ((call.flags & DelayedCallWhenCleared) != 0) {
            if (NativeObject* target = TargetOf(call))
                call.callback(target, call.userData);
        }
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
    entries.clear();
    cursor = entries.end();
    queued.clear();
    queuedRemoved = 0;
    --placesHeld;
}

void DelayedCallScheduler::WillDestroy()
{
    // Clearing comes before leaving the slot, so callbacks and clean-ups that ask Get still find
    // the scheduler.
    ClearAll();
    GlobalManagerTable::RemoveManager(this);
    GlobalManager::WillDestroy();
}

void DestroyObjectDelayed(NativeObject* object, float delay)
{
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr)
        return;
    // The object is held by id only, so if it is destroyed earlier by other means the entry finds
    // no target and does nothing.
    scheduler->Schedule(&DestroyTarget, NativeObject::InstanceIdOrZero(object), delay, nullptr, 0.0f, nullptr,
                        DestroyDelayedFlags);
}
