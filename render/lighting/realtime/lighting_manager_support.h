#pragma once
// Small operations the lighting data manager and the library's update object rely on: the
// halving-step id search of command dispatch, the worker count from the processor share, and
// the delivery of command records to the library (queued or run at once).

#include <cstdint>
#include <new>

#include "core/hash/hash128.h"
#include "platform/realtime_gi/realtime_gi_library.h"

// The divisor D of the lighting settings' processor share: the share is a percentage.
constexpr int32_t ProcessorShareDivisor = 100;

// The index of the first of n sorted ids not less than the key, or n.
int32_t HalvingLowerBound(const Hash128* ids, int32_t count, const Hash128& key);

// max(1, min(P, trunc(P x clamp(share / D, 0, 1)))).
int32_t WorkerCountForShare(int32_t processorCount, int32_t share);
// The same with the share of the lighting settings in slot 26 (25 when there are none).
int32_t ComputeWorkerCount(int32_t processorCount);

// The position of the system or probe set with the id in the update object, or 0 when absent.
int32_t LookUpSystemPosition(const GIUpdateObject& update, const Hash128& id);
int32_t LookUpProbeSetPosition(const GIUpdateObject& update, const Hash128& id);

// Queued in the asynchronous mode (constructed by copy in the update object's buffer, then
// committed and the consumer woken once), else run at once on the calling thread.
template <typename Command>
bool DeliverCommand(GIUpdateObject& update, const Command& command)
{
    if (!update.IsAsynchronous())
        return const_cast<Command&>(command).Run(update);
    void* memory = update.Reserve(sizeof(Command));
    if (memory == nullptr)
        return false;
    new (memory) Command(command);
    update.Commit();
    update.Wake(1);
    return true;
}
