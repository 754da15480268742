// The filters' parameters: Engine.Core.ChorusFilter, DistortionFilter, EchoFilter,
// HighPassFilter, LowPassFilter and ReverbFilter. A setter stores the value and pushes the
// filter's parameters to its unit at once.

#include <algorithm>

#include "core/log/report.h"
#include "math/curves/animation_curve.h"
#include "modules/audio/audio_filters.h"
#include "modules/audio/bindings/audio_binding_support.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/low_pass_filter.h"
#include "modules/audio/reverb_filter.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// The field is a template argument, so every parameter gets its own plain function whose address
// can go straight into the table below, with no lookup by name or offset at call time. The getter
// reads what the filter holds and does not ask the audio unit for its current value.
template <class Filter, class Value, Value Filter::*Field>
Value GetParameter(ScriptObjectPtr self)
{
    return ThisOrThrow<Filter>(self).*Field;
}
// The write half of the pair. It makes no range check of its own, so the value is stored exactly
// as the script passed it.
template <class Filter, class Value, Value Filter::*Field>
void SetParameter(ScriptObjectPtr self, Value value)
{
    Filter& filter = ThisOrThrow<Filter>(self);
    // The store has to come before Update: Update takes no argument, so the filter's own fields
    // are its only source for the new value.
    filter.*Field = value;
    filter.Update();
}

// The echo keeps its delay in whole milliseconds: the fraction is dropped, and a value outside
// the echo's range (or not a number) is taken to its nearest end before it is converted.
float GetEchoDelay(ScriptObjectPtr self) { return float(uint32_t(ThisOrThrow<EchoFilter>(self).delay)); }
// With a range of 10 to 5000, for example, 250.7 is stored as 250, 3 as 10 and 9000 as 5000.
// GetEchoDelay then returns the whole number, so a script may read back something other than what
// it wrote.
void SetEchoDelay(ScriptObjectPtr self, float milliseconds)
{
    EchoFilter& echo = ThisOrThrow<EchoFilter>(self);
    // The limits are turned into floats so that the comparison and std::min work on one type, and
    // the conversion to an integer happens once, at the end.
    const float shortest = float(EchoFilter::ShortestDelay);
    const float longest = float(EchoFilter::LongestDelay);
    // The test is written so that NaN fails it and takes the shortest delay. Asking for "less than
    // shortest" instead would let NaN through to the cast, and converting NaN or an out-of-range
    // float to an integer is undefined in C++.
    echo.delay = int32_t(milliseconds >= shortest ? std::min(milliseconds, longest) : shortest);
    echo.Update();
}

// The preset does not go through SetParameter: the setter hands the whole change to SetPreset and
// makes no Update call here.
int32_t GetReverbFilterPreset(ScriptObjectPtr self) { return ThisOrThrow<ReverbFilter>(self).preset; }
void SetReverbFilterPreset(ScriptObjectPtr self, int32_t preset) { ThisOrThrow<ReverbFilter>(self).SetPreset(preset); }

// The cutoff is reached through accessors, not a member pointer, because it works together with
// the cutoff curve; that is why it has its own pair of functions.
float GetLowPassCutoff(ScriptObjectPtr self) { return ThisOrThrow<LowPassFilter>(self).GetCutoffFrequency(); }
void SetLowPassCutoff(ScriptObjectPtr self, float hertz)
{
    LowPassFilter& filter = ThisOrThrow<LowPassFilter>(self);
    filter.SetCutoffFrequency(hertz);
    // The cutoff is read back instead of passing hertz on, so the unit receives the value the
    // filter really kept.
    filter.ApplyCutoff(filter.GetCutoffFrequency());
}

ScriptObjectPtr GetLowPassCurve(ScriptObjectPtr self) { return NewScriptCurve(ThisOrThrow<LowPassFilter>(self).GetCurve()); }
// Replaces the cutoff curve. A refused curve is reported against this filter and the call returns
// normally, with the previous curve still in place.
void SetLowPassCurve(ScriptObjectPtr self, ScriptObjectPtr curve)
{
    LowPassFilter& filter = ThisOrThrow<LowPassFilter>(self);
    const AnimationCurve* value = ScriptCurveRecord(curve);
    // The null test must come first, as the second half reads through the pointer. Both cases
    // share one message.
    if (value == nullptr || value->keys.Empty()) {
        ReportAt("The low-pass filter's cutoff curve needs at least one key.", ReportMode::Error, filter.GetInstanceId());
        return;
    }
    filter.SetCustomCutoffCurve(*value);
    // The cutoff itself has not changed, but it has to be applied again for the new curve to take
    // effect.
    filter.ApplyCutoff(filter.GetCutoffFrequency());
}

// Expands to two table entries, getter then setter, joined by a comma; the use supplies the last
// comma. The literals join at compile time, so "EchoFilter" and "DryMix" give
// "Engine.Core.EchoFilter::GetDryMix" and "Engine.Core.EchoFilter::SetDryMix". The type must be
// the field's declared type exactly, since a pointer to a member does not convert to one of
// another type.
#define FILTER_PARAMETER(klass, filter, type, field, name)                                           \
    BindNativeCall<&GetParameter<filter, type, &filter::field>>("Engine.Core." klass "::Get" name), \
        BindNativeCall<&SetParameter<filter, type, &filter::field>>("Engine.Core." klass "::Set" name)
// For the hand-written functions. Here the name is the complete method name, with its Get or Set,
// because one entry is made and not two.
#define FILTER_CALL(klass, function, name) BindNativeCall<&function>("Engine.Core." klass "::" name)

// Two names may share one field: both spellings of a resonance resolve to the same pair of
// functions, so they always read and write the same value. New entries belong before the end mark,
// which must stay last.
const NativeCallBinding Entries[] = {
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, dryMix, "DryMix"),
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, wetMix1, "WetMix1"),
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, wetMix2, "WetMix2"),
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, wetMix3, "WetMix3"),
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, delay, "Delay"),
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, rate, "Rate"),
    FILTER_PARAMETER("ChorusFilter", ChorusFilter, float, depth, "Depth"),
    FILTER_PARAMETER("DistortionFilter", DistortionFilter, float, level, "DistortionLevel"),
    FILTER_CALL("EchoFilter", GetEchoDelay, "GetDelay"),
    FILTER_CALL("EchoFilter", SetEchoDelay, "SetDelay"),
    FILTER_PARAMETER("EchoFilter", EchoFilter, float, decayRatio, "DecayRatio"),
    FILTER_PARAMETER("EchoFilter", EchoFilter, float, dryMix, "DryMix"),
    FILTER_PARAMETER("EchoFilter", EchoFilter, float, wetMix, "WetMix"),
    FILTER_PARAMETER("HighPassFilter", HighPassFilter, float, cutoffFrequency, "CutoffFrequency"),
    FILTER_PARAMETER("HighPassFilter", HighPassFilter, float, resonance, "HighpassResonanceQ"),
    // The misspelt older names of the resonance properties, which scripts built against
    // earlier assemblies still bind.
    FILTER_PARAMETER("HighPassFilter", HighPassFilter, float, resonance, "HighpassResonaceQ"),
    FILTER_CALL("LowPassFilter", GetLowPassCutoff, "GetCutoffFrequency"),
    FILTER_CALL("LowPassFilter", SetLowPassCutoff, "SetCutoffFrequency"),
    FILTER_PARAMETER("LowPassFilter", LowPassFilter, float, resonance, "LowpassResonanceQ"),
    FILTER_PARAMETER("LowPassFilter", LowPassFilter, float, resonance, "LowpassResonaceQ"),
    FILTER_CALL("LowPassFilter", GetLowPassCurve, "GetCustomCutoffCurve"),
    FILTER_CALL("LowPassFilter", SetLowPassCurve, "SetCustomCutoffCurve"),
    FILTER_CALL("ReverbFilter", GetReverbFilterPreset, "GetReverbPreset"),
    FILTER_CALL("ReverbFilter", SetReverbFilterPreset, "SetReverbPreset"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, dryLevel, "DryLevel"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, room, "Room"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, roomHF, "RoomHF"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, roomLF, "RoomLF"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, roomRolloffFactor, "RoomRolloffFactor"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, decayTime, "DecayTime"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, decayHFRatio, "DecayHFRatio"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, reflectionsLevel, "ReflectionsLevel"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, reflectionsDelay, "ReflectionsDelay"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, reverbLevel, "ReverbLevel"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, reverbDelay, "ReverbDelay"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, diffusion, "Diffusion"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, density, "Density"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, hfReference, "HFReference"),
    FILTER_PARAMETER("ReverbFilter", ReverbFilter, float, lfReference, "LFReference"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span covers the whole array, end mark included. The table has static storage, so the span
// stays valid while the program runs.
std::span<const NativeCallBinding> AudioBindings::FilterEntries() { return Entries; }
