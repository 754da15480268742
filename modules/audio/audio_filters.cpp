/*
 * Four concrete filters built on one pattern: Reset sets the default fields, CheckConsistency
 * clamps them, and Update pushes them to the unit through the base class. Update sends the fields
 * as they stand, so the ranges hold only for values that have been through CheckConsistency.
 * RegisterTransfers ties each class's transfer routines to its type record.
 */
#include "modules/audio/audio_filters.h"

#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

using namespace AudioEngine;
namespace C = AudioFilterConstant;

// ---- ChorusFilter ----------------------------------------------------------------------------

void ChorusFilter::RegisterClass() { RegisterNativeClass<ChorusFilter, AudioFilterBase>("ChorusFilter"); }
void ChorusFilter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ChorusFilter>::routines);
}

void ChorusFilter::CheckConsistency()
{
    // The loop runs over pointers so that the clamp writes to the fields themselves and not to
    // copies. A mix of -0.2 becomes 0.
    for (float* mix : {&dryMix, &wetMix1, &wetMix2, &wetMix3})
        ClampField(*mix, 0.0f, C::Unit);
    // The float nearest 0.1 widens to about 0.1000000015, which is above the double floor, so it
    // passes unchanged; 0.05 is raised to that float and 250 is lowered to 100.
    ClampFieldPrecise(delay, C::TenthPrecise, C::HundredPrecise);
    ClampField(rate, 0.0f, C::Twenty);
    ClampField(depth, 0.0f, C::Unit);
}

void ChorusFilter::Reset()
{
    AudioFilterBase::Reset();
    dryMix = wetMix1 = wetMix2 = wetMix3 = C::Half;
    delay = C::ChorusDelayDefault;
    rate = C::ChorusRateDefault;
    depth = C::ChorusDepthDefault;
}

// Has no effect until a unit exists; the base class calls it again once one is made.
void ChorusFilter::Update()
{
    SetUnitParameter(ChorusParameter::DryMix, dryMix);
    SetUnitParameter(ChorusParameter::WetMix1, wetMix1);
    SetUnitParameter(ChorusParameter::WetMix2, wetMix2);
    SetUnitParameter(ChorusParameter::WetMix3, wetMix3);
    SetUnitParameter(ChorusParameter::Delay, delay);
    SetUnitParameter(ChorusParameter::Rate, rate);
    SetUnitParameter(ChorusParameter::Depth, depth);
}

// ---- DistortionFilter ------------------------------------------------------------------------

void DistortionFilter::RegisterClass() { RegisterNativeClass<DistortionFilter, AudioFilterBase>("DistortionFilter"); }
void DistortionFilter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<DistortionFilter>::routines);
}

void DistortionFilter::CheckConsistency() { ClampField(level, 0.0f, C::Unit); }

void DistortionFilter::Reset()
{
    AudioFilterBase::Reset();
    level = C::Half;
}

void DistortionFilter::Update() { SetUnitParameter(DistortionParameter::Level, level); }

// ---- EchoFilter ------------------------------------------------------------------------------

void EchoFilter::RegisterClass() { RegisterNativeClass<EchoFilter, AudioFilterBase>("EchoFilter"); }
void EchoFilter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<EchoFilter>::routines);
}

void EchoFilter::CheckConsistency()
{
    // Below the shortest delay gives the shortest, above the longest gives the longest, and
    // anything between is kept.
    delay = delay < ShortestDelay ? ShortestDelay : delay > LongestDelay ? LongestDelay : delay;
    ClampField(decayRatio, 0.0f, C::Unit);
    ClampField(dryMix, 0.0f, C::Unit);
    ClampField(wetMix, 0.0f, C::Unit);
}

void EchoFilter::Reset()
{
    AudioFilterBase::Reset();
    delay = DelayDefault;
    decayRatio = C::Half;
    // Dry and wet both start at the ceiling that CheckConsistency allows.
    dryMix = wetMix = C::Unit;
}

void EchoFilter::Update()
{
    // The delay goes as the float of its unsigned value; the unit's channel limit is left be.
    SetUnitParameter(EchoParameter::Delay, float(uint32_t(delay)));
    SetUnitParameter(EchoParameter::DecayRatio, decayRatio);
    SetUnitParameter(EchoParameter::DryMix, dryMix);
    SetUnitParameter(EchoParameter::WetMix, wetMix);
}

// ---- HighPassFilter --------------------------------------------------------------------------

void HighPassFilter::RegisterClass() { RegisterNativeClass<HighPassFilter, AudioFilterBase>("HighPassFilter"); }
void HighPassFilter::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<HighPassFilter>::routines);
}

void HighPassFilter::CheckConsistency()
{
    // A cutoff of 30000 becomes 22000. The constant that is the floor here is also the ceiling of
    // the resonance below, so changing it moves both ranges.
    ClampField(cutoffFrequency, C::Ten, C::HighPassCutoffMaximum);
    ClampField(resonance, C::Unit, C::Ten);
}

void HighPassFilter::Reset()
{
    AudioFilterBase::Reset();
    cutoffFrequency = C::HighPassCutoffDefault;
    resonance = C::Unit;
}

void HighPassFilter::Update()
{
    SetUnitParameter(BiquadParameter::Cutoff, cutoffFrequency);
    SetUnitParameter(BiquadParameter::Resonance, resonance);
}
