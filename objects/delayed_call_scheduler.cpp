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
constexpr uint32_t DestroyDelayedFlags = DelayedCallFixedStep | DelayedCallFrame | DelayedCallWhenCleared;

BlockPool* nodePool = nullptr;

NativeObject* LiveTarget(int32_t targetId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(targetId) : nullptr;
}

void PrefetchTargetProbe(int32_t targetId)
{
    if (const InstanceIdMap* map = InstanceIdMap::Get())
        __builtin_prefetch(map->FirstProbeOf(targetId));
}

int32_t DestroyTarget(NativeObject* target, void*)
{
    DestroyObjectChecked(target, false);
    return 0;
}

}  // namespace

BlockPool* DelayedCallNodePool(uint32_t nodeSize)
{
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

DelayedCallScheduler::DelayedCallScheduler(MemoryLabel label, CreateMode mode)
    : GlobalManager(label, mode), cursor(entries.end())
{
}

// Nodes go back to the pool without any callback; ClearAll is the clearing with callbacks.
DelayedCallScheduler::~DelayedCallScheduler() = default;

DelayedCallScheduler* DelayedCallScheduler::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<DelayedCallScheduler*>(manager)
                                                                    : nullptr;
}

void DelayedCallScheduler::Schedule(DelayedCallback callback, int32_t targetId, float delay, void* userData,
                                    float repeatRate, DelayedCleanup cleanup, uint32_t flags)
{
    double base = UnsetTimeBase;
    if ((flags & DelayedCallFixedStep) != 0)
        base = ReadFixedStepTime();
    if ((flags & DelayedCallFrame) != 0) {
        const double frameTime = ReadFrameTime();
        base = frameTime < base ? frameTime : base;
    }
    if ((flags & (DelayedCallFixedStep | DelayedCallFrame)) == 0)
        base = ReadActiveTime();
    DelayedCallEntry entry{};
    entry.dueTime = static_cast<double>(delay) + base;
    entry.notBeforeFrame = (flags & DelayedCallNotBeforeNextFrame) != 0 ? ReadFrameCount() + 1 : -1;
    entry.repeatRate = repeatRate;
    entry.repeating = repeatRate != 0.0f ? 1 : 0;
    entry.userData = userData;
    entry.callback = callback;
    entry.cleanup = cleanup;
    entry.targetId = targetId;
    entry.flags = flags;
    entry.scheduledInPass = passCounter;
    entries.emplace(entry.dueTime, entry);  // after every entry with the same due time
}

void DelayedCallScheduler::Remove(EntryMap::iterator entry)
{
    if (entry == cursor)
        ++cursor;
    entries.erase(entry);
}

template <class Predicate>
void DelayedCallScheduler::CancelWhere(Predicate predicate)
{
    for (auto entry = entries.begin(); entry != entries.end();) {
        auto next = std::next(entry);
        if (predicate(entry->second)) {
            const DelayedCleanup cleanup = entry->second.cleanup;
            void* userData = entry->second.userData;
            Remove(entry);
            if (cleanup != nullptr)
                cleanup(userData);
            // The clean-up may have cancelled more entries; start over from what remains.
            next = entries.begin();
        }
        entry = next;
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
    for (const auto& [dueTime, entry] : entries) {
        if (entry.targetId == targetId && entry.callback == callback &&
            (match == nullptr || match(entry.userData, matchArgument)))
            return true;
    }
    return false;
}

void DelayedCallScheduler::Run(uint32_t mask)
{
    const double now = ReadActiveTime();
    const int32_t frameCount = ReadFrameCount();
    ++passCounter;
    for (auto current = entries.begin(); current != entries.end() && current->first <= now; current = cursor) {
        cursor = std::next(current);
        // The target lookup's first probe and the tree's next node are cache misses most of
        // the time: they are fetched, one and two entries ahead, while this entry's call runs.
        if (cursor != entries.end()) {
            PrefetchTargetProbe(cursor->second.targetId);
            if (const auto after = std::next(cursor); after != entries.end())
                __builtin_prefetch(&after->second);
        }
        DelayedCallEntry& entry = current->second;
        if ((entry.flags & mask) == 0 || entry.scheduledInPass == passCounter || entry.notBeforeFrame > frameCount)
            continue;
        NativeObject* target = LiveTarget(entry.targetId);
        if (target == nullptr) {
            const DelayedCleanup cleanup = entry.cleanup;
            void* userData = entry.userData;
            entries.erase(current);
            if (cleanup != nullptr)
                cleanup(userData);
            continue;
        }
        if (entry.repeating == 0) {
            const DelayedCallEntry call = entry;
            entries.erase(current);
            if (call.callback(target, call.userData) == 1 && call.cleanup != nullptr)
                call.cleanup(call.userData);
            continue;
        }
        // The cadence follows the previous due time, so a late entry catches up one interval
        // per pass.
        DelayedCallEntry next = entry;
        next.dueTime += static_cast<double>(next.repeatRate);
        if ((next.flags & DelayedCallNotBeforeNextFrame) != 0)
            next.notBeforeFrame = frameCount + 1;
        entries.emplace(next.dueTime, next);
        entries.erase(current);
        next.callback(target, next.userData);
    }
    cursor = entries.end();
}

void DelayedCallScheduler::ClearAll()
{
    for (auto entry = entries.begin(); entry != entries.end(); entry = cursor) {
        cursor = std::next(entry);
        const DelayedCallEntry call = entry->second;
        if ((call.flags & DelayedCallWhenCleared) != 0) {
            if (NativeObject* target = LiveTarget(call.targetId))
                call.callback(target, call.userData);
        }
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
    entries.clear();
    cursor = entries.end();
}

void DelayedCallScheduler::WillDestroy()
{
    ClearAll();
    GlobalManagerTable::RemoveManager(this);
    GlobalManager::WillDestroy();
}

void DestroyObjectDelayed(NativeObject* object, float delay)
{
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr)
        return;
    scheduler->Schedule(&DestroyTarget, NativeObject::InstanceIdOrZero(object), delay, nullptr, 0.0f, nullptr,
                        DestroyDelayedFlags);
}
