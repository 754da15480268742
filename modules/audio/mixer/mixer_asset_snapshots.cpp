// The mixer asset's snapshot transitions: to one snapshot along its curves, or linearly to a
// weighted blend of several. The runtime's Evaluate computes the values on each advance.

#include <algorithm>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_runtime.h"

namespace {

void ReportUnknownSnapshot(const MixerAsset& mixer, const NativeObject* snapshot)
{
    ReportAt(FormatString("The audio mixer '%s' has no snapshot named '%s'", mixer.GetName(),
                          snapshot != nullptr ? snapshot->GetName() : "")
                 .c_str(),
             ReportMode::Error, mixer.GetInstanceId());
}

}  // namespace

// A null object gives 0 silently and an unknown name gives 0 after an error report. The caller
// always gets an index it can use, but cannot tell this fallback from a real match on the first
// snapshot.
int32_t MixerAsset::SnapshotIndexOf(const NativeObject* snapshot)
{
    if (constantData == nullptr)
        constantData = ProvideConstantData();
    if (constantData == nullptr || snapshot == nullptr)
        return 0;
    const int32_t index = constantData->FindSnapshot(snapshot->GetName());
    if (index >= 0)
        return index;
    ReportUnknownSnapshot(*this, snapshot);
    return 0;
}

void MixerAsset::TransitionToSnapshot(ObjectRef snapshot, float duration)
{
    if (!PrepareChange())
        return;
    // From here on index 0 may be the fallback, so a call with an unknown snapshot still starts a
    // transition, towards the first one.
    const int32_t index = SnapshotIndexOf(snapshot.Dereference());
    MixerRuntime& r = *runtime;
    // Targeting the snapshot already targeted keeps the progress: only the speed changes.
    if (index != r.currentSnapshot || r.blendMode) {
        // The values reached so far become the new start, so a transition interrupted midway goes
        // on without a jump. A slot that has got to -10 on its way from -20 to 0 starts the next
        // transition at -10.
        std::copy(r.currentValues.Data(), r.currentValues.Data() + r.valueCount, r.startValues.Data());
        r.progress = 0.0f;
        r.blendMode = false;
        r.currentSnapshot = index;
    }
    r.duration = duration;
    SnapshotChanged(snapshot);
}

// Entries are paired by position, and those beyond the shorter array are ignored. All names are
// resolved before the runtime is written, so one null or unknown entry leaves the running
// transition as it was.
void MixerAsset::TransitionToSnapshots(const DynamicArray<ObjectRef>& references, const DynamicArray<float>& weights,
                                       float duration)
{
    if (!PrepareChange())
        return;
    MixerRuntime& r = *runtime;
    const MixerConstantData& data = *r.constant;
    const uint32_t count = std::min(references.Size(), weights.Size());
    DynamicArray<int32_t> indices(LabelTempThread);
    for (uint32_t entry = 0; entry < count; ++entry) {
        const NativeObject* snapshot = references[entry].Dereference();
        const int32_t index = snapshot != nullptr ? data.FindSnapshot(snapshot->GetName()) : -1;
        if (index < 0) {
            ReportUnknownSnapshot(*this, snapshot);
            return;
        }
        indices.PushBack(index);
    }
    float sum = 0.0f;
    for (uint32_t entry = 0; entry < count; ++entry)
        sum += std::max(weights[entry], 0.0f);
    // Negative weights count as 0 and the rest are scaled to sum to 1: weights 1, 3 and -2 give
    // sum 4, scale 0.25 and shares 0.25, 0.75 and 0. Without a positive weight the scale is 0,
    // which avoids a division by zero and leaves each target at 0.
    const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
    std::fill(r.blendTargets.Data(), r.blendTargets.Data() + r.valueCount, 0.0f);
    for (uint32_t entry = 0; entry < count; ++entry) {
        const MixerSnapshotConstant& snapshot = data.snapshots[uint32_t(indices[entry])];
        const float weight = std::max(weights[entry], 0.0f) * scale;
        // Reading valueCount values from each snapshot relies on Validate having refused blobs
        // whose snapshots differ in value count.
        for (uint32_t slot = 0; slot < r.valueCount; ++slot)
            r.blendTargets[slot] += snapshot.values[slot] * weight;
    }
    std::copy(r.currentValues.Data(), r.currentValues.Data() + r.valueCount, r.startValues.Data());
    r.progress = 0.0f;
    // currentSnapshot keeps its old index during a blend. This flag is what makes a later
    // TransitionToSnapshot to that same index start afresh instead of only changing the duration.
    r.blendMode = true;
    r.duration = duration;
}

void MixerAsset::ResetToStartSnapshot()
{
    if (!EnsureRuntime())
        return;
    std::fill(runtime->exposedOverrides.Data(), runtime->exposedOverrides.Data() + runtime->exposedOverrides.Size(),
              MixerRuntime::UnsetMarker);
    // If the start snapshot is already the single target, this call keeps the progress and only
    // sets the duration to 0.
    TransitionToSnapshot(startSnapshot, 0.0f);
}
