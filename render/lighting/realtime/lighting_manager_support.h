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

// The light falloff table handed to the library: a 64-byte object whose first two floats are 0
// and whose next 13 are the light attenuation at the squares of FalloffSamplePositions.
struct GIFalloffTable {
    float values[16];
};
static_assert(sizeof(GIFalloffTable) == 64);
constexpr int32_t FalloffSampleCount = 13;
// The sample positions x_i = i / 12 over the light's range.
float FalloffSamplePosition(int32_t index);
// Built under label 8 (the engine's new); the caller owns it.
GIFalloffTable* CreateFalloffTable();
void DestroyFalloffTable(GIFalloffTable* table);

// An int array of the library: start, limit and write position.
struct GIIntArray {
    int32_t* start;
    int32_t* limit;
    int32_t* write;
};
// n < 1: all null, true. Otherwise n ints from the library allocator (start = write, limit =
// start + n); a failed allocation is reported at level 16 and leaves start and limit null.
bool ReserveIntArray(GIIntArray& array, int32_t count);

struct GIVector4 {
    float x, y, z, w;
};
inline GIVector4 MakeVector4(float x, float y, float z, float w) { return {x, y, z, w}; }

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
