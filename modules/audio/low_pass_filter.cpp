/*
 * The cutoff is kept as a curve of normalized values, and changes to it stay in the stored curve
 * until a caller passes hertz to ApplyCutoff. CheckConsistency gives the curve at least one key
 * after a read or a reset, but SetCustomCutoffCurve can still store one without keys, so the
 * readers handle that case themselves. Code here that edits the keys directly also invalidates the
 * curve's cache.
 */
#include "modules/audio/low_pass_filter.h"

#include "core/memory/labelled_new.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/audio_source.h"
#include "objects/native_class_registration.h"
#include "platform/audio/builtin_units.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

using namespace AudioEngine;
namespace C = AudioFilterConstant;

namespace {

float ClampUnit(float value) { return value < 0.0f ? 0.0f : value > C::Unit ? C::Unit : value; }

void MakeSingleKey(AnimationCurve& curve, float value)
{
    curve.keys.Resize(0);
    curve.AddKey(Keyframe(0.0f, value, 0.0f, 0.0f));
    curve.InvalidateCache();
}

// The comparison is exact, so a difference of one rounding step counts as a change, and so does a
// different wrap mode.
bool SameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.keys.Size() != b.keys.Size() || a.preWrapMode != b.preWrapMode || a.postWrapMode != b.postWrapMode ||
        a.auxMode != b.auxMode)
        return false;
    for (uint32_t index = 0; index < a.keys.Size(); ++index) {
        const Keyframe& x = a.keys[index];
        const Keyframe& y = b.keys[index];
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}

}  // namespace

void LowPassFilter::RegisterClass() { RegisterNativeClass<LowPassFilter, AudioFilterBase>("LowPassFilter"); }
void LowPassFilter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<LowPassFilter>::routines);
}

LowPassFilter::LowPassFilter(MemoryLabel label, CreateMode mode)
    : AudioFilterBase(label, mode, int32_t(UnitType::LowPass))
{
}

void LowPassFilter::CheckConsistency()
{
    ClampField(resonance, C::Unit, C::Ten);
    if (cutoffCurve.keys.Empty())
        MakeSingleKey(cutoffCurve, C::LowPassNormalizedDefault);
}

void LowPassFilter::Reset()
{
    AudioFilterBase::Reset();
    legacyCurve = 0;
    resonance = C::Unit;
    // Emptying the curve is what makes CheckConsistency put the default key back.
    cutoffCurve.keys.Resize(0);
    cutoffCurve.InvalidateCache();
    CheckConsistency();
}

void LowPassFilter::OnLoaded(LoadMode mode)
{
    AudioFilterBase::OnLoaded(mode);
    // Fields sets legacyCurve for stored versions up to 2. Newer curves already run over fractions
    // of the distance, and scaling them again would squeeze them towards 0.
    if (legacyCurve == 0 || GetEntity() == nullptr)
        return;
    for (uint32_t index = 0; index < GetEntity()->GetComponentCount(); ++index) {
        Component* component = GetEntity()->GetComponentAtIndex(index);
        if (component == nullptr || !component->IsDerivedFrom(AudioSource::typeRecord))
            continue;
        // Legacy curves ran over distances; a source without a reach keeps them as they are.
        const float reach = static_cast<AudioSource*>(component)->GetMaxDistance();
        // With a maximum distance of 200, a key at 50 moves to 0.25. The loop ends at the first
        // audio source even when its distance is not positive.
        if (reach > 0.0f)
            cutoffCurve.ScaleTime(1.0f / reach);
        break;
    }
}

void LowPassFilter::Update() { SetUnitParameter(BiquadParameter::Resonance, resonance); }

void LowPassFilter::ApplyCutoff(float hertz) { SetUnitParameter(BiquadParameter::Cutoff, hertz); }

float LowPassFilter::GetCutoffFrequency() const
{
    const float first = cutoffCurve.keys.Empty() ? C::LowPassNormalizedDefault : cutoffCurve.keys[0].value;
    return FrequencyOf(ClampUnit(first));
}

void LowPassFilter::SetCutoffFrequency(float hertz)
{
    // The inverse of FrequencyOf. A frequency outside the range is clamped, so GetCutoffFrequency
    // then answers the nearer limit.
    MakeSingleKey(cutoffCurve, ClampUnit((hertz - C::LowPassLowestFrequency) / C::LowPassFrequencyRange));
}

AnimationCurve* LowPassFilter::GetCustomCutoffCurve() const
{
    // The filter keeps no pointer to the copy, so changing it does not affect the filter.
    AnimationCurve* copy = NewLabelled<AnimationCurve>(AudioLabels::Module);
    *copy = cutoffCurve;
    return copy;
}

void LowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    // The stored curve is already scaled, so handing back an unchanged copy of it stops here,
    // while a curve ending at time 4 is copied and scaled again on each call.
    if (SameCurve(curve, cutoffCurve))
        return;
    cutoffCurve = curve;
    cutoffCurve.InvalidateCache();
    // A curve whose last key is not after time 0 cannot be stretched onto [0, 1]: it is kept
    // as given rather than scaled by an infinite factor.
    const uint32_t count = cutoffCurve.keys.Size();
    if (count == 0 || !(cutoffCurve.keys[count - 1].time > 0.0f))
        return;
    // With the last key at time 4 the factor is 0.25, and a key at 2 lands on 0.5.
    cutoffCurve.ScaleTime(C::Unit / cutoffCurve.keys[count - 1].time);
}

float LowPassFilter::NormalizedCutoffAt(float fraction)
{
    if (cutoffCurve.keys.Empty())
        return ClampUnit(C::LowPassNormalizedDefault);
    if (cutoffCurve.keys.Size() == 1)
        return ClampUnit(cutoffCurve.keys[0].value);
    return ClampUnit(cutoffCurve.Evaluate(fraction));
}
