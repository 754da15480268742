/*
 * Looks up ids in an update object's sorted arrays, turns a processor share into a worker count,
 * and builds falloff tables and int arrays. Both position look-ups share one lower-bound search,
 * which LookUp narrows to an exact match. Tables and array blocks are handed to the caller, and
 * nothing is kept between calls.
 */
#include "render/lighting/realtime/lighting_manager_support.h"

#include <algorithm>

#include "core/memory/labelled_new.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/lighting_settings.h"

// Starts in the middle and halves the step down to 1, then walks by single indices; the ids must
// be sorted. With 8 ids and a key between ids[2] and ids[3], i goes 4, 2, 3 and 3 is returned.
int32_t HalvingLowerBound(const Hash128* ids, int32_t count, const Hash128& key)
{
    int32_t i = count / 2;
    int32_t step = std::max(i / 2, 1);
    if (i >= count)
        return i;
    for (;;) {
        const Hash128& element = ids[i];
        const bool keyNotAbove = !(element < key);
        if (keyNotAbove && (i == 0 || ids[i - 1] < key))
            return i;
        i = keyNotAbove ? i - step : i + step;
        step = std::max(step / 2, 1);
        if (i >= count)
            return count;
        if (i < 0)
            return 0;
    }
}

// With 8 processors a share of 25 gives 2; with 2 processors it gives 0.5, which truncates to 0
// and is raised to 1.
int32_t WorkerCountForShare(int32_t processorCount, int32_t share)
{
    const double fraction = std::clamp(double(share) / double(ProcessorShareDivisor), 0.0, 1.0);
    int32_t count = int32_t(double(processorCount) * fraction);
    count = std::min(count, processorCount);
    return std::max(count, 1);
}

int32_t ComputeWorkerCount(int32_t processorCount)
{
    const LightingSettings* settings = LightingSettings::Get();
    return WorkerCountForShare(processorCount,
                               settings != nullptr ? settings->GetProcessorShare() : LightingSettings::DefaultProcessorShare);
}

namespace {

int32_t LookUp(const Hash128* ids, const int32_t* positions, int32_t count, const Hash128& id)
{
    const int32_t index = HalvingLowerBound(ids, count, id);
    // The index equals count when every id is below the key, so it is tested before ids[index] is
    // read.
    return index < count && ids[index] == id ? positions[index] : 0;
}

}  // namespace

int32_t LookUpSystemPosition(const GIUpdateObject& update, const Hash128& id)
{
    return LookUp(update.SystemIds(), update.SystemPositions(), update.SystemCount(), id);
}

int32_t LookUpProbeSetPosition(const GIUpdateObject& update, const Hash128& id)
{
    return LookUp(update.ProbeSetIds(), update.ProbeSetPositions(), update.ProbeSetCount(), id);
}

float FalloffSamplePosition(int32_t index) { return float(index) / float(FalloffSampleCount - 1); }

GIFalloffTable* CreateFalloffTable()
{
    GIFalloffTable* table = NewLabelled<GIFalloffTable>(MemoryLabel::LabelNewDelete);
    std::fill(table->values, table->values + 16, 0.0f);
    for (int32_t i = 0; i < FalloffSampleCount; ++i) {
        // Index 6 gives x = 0.5 and stores the attenuation at 0.25 in values[8]; values[15] keeps
        // the 0 from the fill.
        const float x = FalloffSamplePosition(i);
        table->values[2 + i] = LightAttenuation(x * x);
    }
    return table;
}

void DestroyFalloffTable(GIFalloffTable* table) { DeleteLabelled(table, MemoryLabel::LabelNewDelete); }

bool ReserveIntArray(GIIntArray& array, int32_t count)
{
    // This also keeps a negative count from turning into a huge size_t below.
    if (count < 1) {
        array = {nullptr, nullptr, nullptr};
        return true;
    }
    const size_t bytes = size_t(count) * sizeof(int32_t);
    auto* block = static_cast<int32_t*>(GIAllocate(bytes, 4, "lighting_manager_support", __LINE__, "int array"));
    if (block == nullptr) {
        GIReportError(GIErrorLevel, "Could not allocate %zu bytes for %d ints", bytes, count);
        array.start = nullptr;
        array.limit = nullptr;
        return false;
    }
    array = {block, block + count, block};
    return true;
}
