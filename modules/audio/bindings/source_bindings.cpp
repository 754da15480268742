// Engine.Core.AudioSource: the source's properties, its play forms (a delay counted in frames,
// a delay in seconds, an absolute mixing-clock time, one shots), its custom curves and its
// spatializer parameters. A pitch that is not a usable number is refused here with a warning.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "math/curves/animation_curve.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/bindings/audio_binding_support.h"
#include "modules/audio/mixer/mixer_group.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

// Every call starts by resolving its script object here, before arguments such as clips and curves
// are looked at, except where an output pointer is checked first. Most properties pass straight to
// the source; the functions with a body of their own are those that must refuse a value, translate
// a time or turn script objects into native ones.
AudioSource& SourceOf(ScriptObjectPtr self) { return ThisOrThrow<AudioSource>(self); }

// ---- Properties -----------------------------------------------------------------------------------

float GetVolume(ScriptObjectPtr self) { return SourceOf(self).GetVolume(); }
void SetVolume(ScriptObjectPtr self, float value) { SourceOf(self).SetVolume(value); }
float GetPitch(ScriptObjectPtr self) { return SourceOf(self).GetPitch(); }

// A refused pitch leaves the old one in place and only warns, so the script carries on. Zero and
// negative pitches are allowed: -1.0 is a normal number and passes both tests.
void SetPitch(ScriptObjectPtr self, float value)
{
    AudioSource& source = SourceOf(self);
    // Infinity and NaN are taken out first, which leaves only normal, zero and subnormal values
    // for the classification below and lets each case have its own message.
    if (!std::isfinite(value)) {
        ReportAt(FormatString("The audio source '%s' keeps its pitch: the new one is not finite.", source.GetName()).c_str(),
                 ReportMode::Warning, source.GetInstanceId());
        return;
    }
    // A subnormal pitch is refused as well: the channel's period, its reciprocal, overflows.
    const int32_t kind = std::fpclassify(value);
    // Zero has to be named because it is not a normal number either. As an example, 1e-40 is
    // subnormal and its reciprocal, 1e40, is beyond the largest float of about 3.4e38, while the
    // smallest normal float, about 1.18e-38, still has a reciprocal that fits.
    if (kind != FP_NORMAL && kind != FP_ZERO) {
        ReportAt(FormatString("The audio source '%s' keeps its pitch: the new one is too small to use.", source.GetName()).c_str(),
                 ReportMode::Warning, source.GetInstanceId());
        return;
    }
    source.SetPitch(value);
}

float GetTime(ScriptObjectPtr self) { return SourceOf(self).GetTime(); }
void SetTime(ScriptObjectPtr self, float seconds) { SourceOf(self).SetTime(seconds); }
// The source counts its position in unsigned frames while the script property is a signed 32-bit
// integer, hence the casts in this pair.
int32_t GetTimeSamples(ScriptObjectPtr self) { return int32_t(SourceOf(self).GetTimeSamples()); }
void SetTimeSamples(ScriptObjectPtr self, int32_t frames) { SourceOf(self).SetTimeSamples(uint32_t(frames)); }

ScriptObjectPtr GetClip(ScriptObjectPtr self) { return Binding::WrapperOf(SourceOf(self).clip.Dereference()); }
// A null clip is passed on and not refused, so a script can take the clip away from a source.
// PlayOneShot treats null differently and stops there.
void SetClip(ScriptObjectPtr self, ScriptObjectPtr clip)
{
    AudioSource& source = SourceOf(self);
    source.SetClip(Binding::ObjectOrNull<AudioClip>(clip));
}

ScriptObjectPtr GetOutputAudioMixerGroup(ScriptObjectPtr self)
{
    return Binding::WrapperOf(SourceOf(self).outputMixerGroup.Dereference());
}
// As with the mixer's own output, a null group becomes a reference with instance id zero, which
// routes the source to no group.
void SetOutputAudioMixerGroup(ScriptObjectPtr self, ScriptObjectPtr group)
{
    AudioSource& source = SourceOf(self);
    source.SetOutputMixerGroup(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<MixerGroup>(group))});
}

bool GetLoop(ScriptObjectPtr self) { return SourceOf(self).GetLoop(); }
// Flags come from the script as 32-bit integers, and ToBool reduces them before they reach the
// source. The flag setters below do the same.
void SetLoop(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetLoop(ToBool(on)); }
bool GetIgnoreListenerVolume(ScriptObjectPtr self) { return SourceOf(self).GetIgnoreListenerVolume(); }
void SetIgnoreListenerVolume(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetIgnoreListenerVolume(ToBool(on)); }
// The flag is kept as a number in the source, so the getter compares it with zero. The setter
// still goes through a method and does not write the field.
bool GetPlayOnAwake(ScriptObjectPtr self) { return SourceOf(self).playOnAwake != 0; }
void SetPlayOnAwake(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetPlayOnAwake(ToBool(on)); }
bool GetIgnoreListenerPause(ScriptObjectPtr self) { return SourceOf(self).GetIgnoreListenerPause(); }
void SetIgnoreListenerPause(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetIgnoreListenerPause(ToBool(on)); }
float GetPanStereo(ScriptObjectPtr self) { return SourceOf(self).GetPanStereo(); }
void SetPanStereo(ScriptObjectPtr self, float value) { SourceOf(self).SetPanStereo(value); }
float GetSpatialBlend(ScriptObjectPtr self) { return SourceOf(self).GetSpatialBlend(); }
void SetSpatialBlend(ScriptObjectPtr self, float value) { SourceOf(self).SetSpatialBlend(value); }
bool GetSpatialize(ScriptObjectPtr self) { return SourceOf(self).GetSpatialize(); }
void SetSpatialize(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetSpatialize(ToBool(on)); }
// The script name and the native name differ here: "post effects" on the script side is "after
// effects" in the source.
bool GetSpatializePostEffects(ScriptObjectPtr self) { return SourceOf(self).GetSpatializeAfterEffects(); }
void SetSpatializePostEffects(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetSpatializeAfterEffects(ToBool(on)); }
float GetReverbZoneMix(ScriptObjectPtr self) { return SourceOf(self).GetReverbZoneMix(); }
void SetReverbZoneMix(ScriptObjectPtr self, float value) { SourceOf(self).SetReverbZoneMix(value); }
bool GetBypassEffects(ScriptObjectPtr self) { return SourceOf(self).bypassEffects != 0; }
void SetBypassEffects(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetBypassEffects(ToBool(on)); }
bool GetBypassListenerEffects(ScriptObjectPtr self) { return SourceOf(self).bypassListenerEffects != 0; }
void SetBypassListenerEffects(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetBypassListenerEffects(ToBool(on)); }
bool GetBypassReverbZones(ScriptObjectPtr self) { return SourceOf(self).bypassReverbZones != 0; }
void SetBypassReverbZones(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetBypassReverbZones(ToBool(on)); }
float GetDopplerLevel(ScriptObjectPtr self) { return SourceOf(self).GetDopplerLevel(); }
void SetDopplerLevel(ScriptObjectPtr self, float value) { SourceOf(self).SetDopplerLevel(value); }
float GetSpread(ScriptObjectPtr self) { return SourceOf(self).GetSpread(); }
void SetSpread(ScriptObjectPtr self, float angle) { SourceOf(self).SetSpread(angle); }
int32_t GetPriority(ScriptObjectPtr self) { return SourceOf(self).GetPriority(); }
void SetPriority(ScriptObjectPtr self, int32_t value) { SourceOf(self).SetPriority(value); }
bool GetMute(ScriptObjectPtr self) { return SourceOf(self).GetMute(); }
void SetMute(ScriptObjectPtr self, int32_t on) { SourceOf(self).SetMute(ToBool(on)); }
float GetMinDistance(ScriptObjectPtr self) { return SourceOf(self).GetMinDistance(); }
void SetMinDistance(ScriptObjectPtr self, float value) { SourceOf(self).SetMinDistance(value); }
float GetMaxDistance(ScriptObjectPtr self) { return SourceOf(self).GetMaxDistance(); }
void SetMaxDistance(ScriptObjectPtr self, float value) { SourceOf(self).SetMaxDistance(value); }
int32_t GetRolloffMode(ScriptObjectPtr self) { return SourceOf(self).GetRolloffMode(); }
void SetRolloffMode(ScriptObjectPtr self, int32_t mode) { SourceOf(self).SetRolloffMode(mode); }
// The native property is plainly called the update mode. The longer name is the one the script
// binds, and it must stay because the table takes it from this function.
int32_t GetVelocityUpdateMode(ScriptObjectPtr self) { return SourceOf(self).GetUpdateMode(); }
void SetVelocityUpdateMode(ScriptObjectPtr self, int32_t mode) { SourceOf(self).SetUpdateMode(mode); }

bool IsPlaying(ScriptObjectPtr self) { return SourceOf(self).IsPlaying(); }
// True only when all the source's channels are virtual; a single real channel makes it false.
bool IsVirtual(ScriptObjectPtr self) { return SourceOf(self).AreAllChannelsVirtual(); }

// ---- Playing --------------------------------------------------------------------------------------

// The deprecated delay counts frames at the reference rate. The time it gives is negative,
// a delay from now: a positive one would be an absolute mixing-clock time, long past, and the
// sound would start at once.
constexpr double DelayFramesToPlayTime = -1.0 / 44100.0;

// The sign of the time given to the source selects its meaning: negative is a delay from now,
// positive is an absolute mixing-clock time and zero starts at once. All three play forms
// translate into this one convention.
void Play(ScriptObjectPtr self, uint64_t delayFrames)
{
    AudioSource& source = SourceOf(self);
    // The warning is tied to a real delay, so an ordinary Play with zero frames stays quiet. The
    // sound is still played after the warning.
    if (delayFrames != 0)
        ReportAt("Playing with a delay in frames is deprecated: use the delay in seconds or the scheduled play.",
                 ReportMode::Warning, source.GetInstanceId());
    // 22050 frames become -0.5, half a second from now. Zero frames give -0.0, which compares
    // equal to 0.0, so no separate case is needed for playing at once.
    source.Play(double(delayFrames) * DelayFramesToPlayTime);
}

// A negative time is a delay from now; a negative delay plays at once.
void PlayDelayed(ScriptObjectPtr self, float seconds) { SourceOf(self).Play(seconds > 0.0f ? -double(seconds) : 0.0); }
// A time of zero or less is replaced by 0.0, because a negative number would be taken as a delay:
// -2.0 would otherwise start the sound two seconds from now. NaN fails the comparison as well and
// plays at once.
void PlayScheduled(ScriptObjectPtr self, double time) { SourceOf(self).Play(time > 0.0 ? time : 0.0); }
void SetScheduledStartTime(ScriptObjectPtr self, double time) { SourceOf(self).SetScheduledStartTime(time); }
void SetScheduledEndTime(ScriptObjectPtr self, double time) { SourceOf(self).SetScheduledEndTime(time); }
void Stop(ScriptObjectPtr self) { SourceOf(self).Stop(true); }
void Pause(ScriptObjectPtr self) { SourceOf(self).Pause(); }
void UnPause(ScriptObjectPtr self) { SourceOf(self).UnPause(); }

// A null clip is ignored without a report. The source is resolved first, so a call on a missing
// source still raises even when the clip is null too.
void PlayOneShot(ScriptObjectPtr self, ScriptObjectPtr clip, float volumeScale)
{
    AudioSource& source = SourceOf(self);
    AudioClip* oneShot = Binding::ObjectOrNull<AudioClip>(clip);
    if (oneShot == nullptr)
        return;
    source.PlayOneShot(oneShot, volumeScale);
}

// ---- Output data ----------------------------------------------------------------------------------

void GetOutputData(ScriptObjectPtr self, ScriptArrayPtr samples, int32_t channel)
{
    // OutputSamples turns the script array into a float pointer, or gives null when the request
    // cannot be served, in which case the source is not asked for anything. The data is written
    // straight into the script's own array, and the array's length decides how many samples are
    // requested.
    AudioSource& source = SourceOf(self);
    AudioEngine::System* system = nullptr;
    if (float* data = OutputSamples(samples, channel, system))
        source.GetOutputData(data, int32_t(ScriptArray::Length(samples)), channel);
}

// Takes the same path as GetOutputData and passes on the window as well. The window is not
// examined here.
void GetSpectrumData(ScriptObjectPtr self, ScriptArrayPtr samples, int32_t channel, int32_t window)
{
    AudioSource& source = SourceOf(self);
    AudioEngine::System* system = nullptr;
    if (float* data = OutputSamples(samples, channel, system))
        source.GetSpectrumData(data, int32_t(ScriptArray::Length(samples)), channel, window);
}

// ---- Spatializer and curves -----------------------------------------------------------------------

bool SetSpatializerFloat(ScriptObjectPtr self, int32_t index, float value)
{
    return SourceOf(self).SetSpatializerFloat(index, value);
}
bool GetSpatializerFloat(ScriptObjectPtr self, int32_t index, float* value)
{
    // The source writes its answer through this pointer, so null is refused before the call.
    ScriptException::ThrowIfNullArgument(value);
    return SourceOf(self).GetSpatializerFloat(index, value);
}

// The curve of a script curve type; null for a type outside them.
AnimationCurve* CurveOfType(AudioSource& source, int32_t type)
{
    // The pointers lead to the source's own members, not to copies, so the getter and the setter
    // can share this mapping. They are good only while the source exists. A new curve type needs
    // its case here and nowhere else in this file.
    switch (type) {
    case AudioCurveType::CustomRolloff:
        return &source.rolloffCurve;
    case AudioCurveType::SpatialBlend:
        return &source.spatialBlendCurve;
    case AudioCurveType::ReverbZoneMix:
        return &source.reverbZoneMixCurve;
    case AudioCurveType::Spread:
        return &source.spreadCurve;
    default:
        return nullptr;
    }
}

// Shared by the getter and the setter so that both report an unknown type with the same words.
void ReportInvalidCurveType(int32_t type)
{
    ReportAt(FormatString("The audio source curve type %d is not valid.", type).c_str(), ReportMode::Error);
}

// Both arguments are checked before anything is changed, so a refused call leaves all the source's
// curves as they were. The curve is looked at first: when the curve is empty and the type is
// unknown too, only the curve is reported.
void SetCustomCurve(ScriptObjectPtr self, int32_t type, ScriptObjectPtr curve)
{
    AudioSource& source = SourceOf(self);
    const AnimationCurve* value = ScriptCurveRecord(curve);
    // An empty curve is refused like a missing one, and the null test has to come first because
    // the key count is read through the pointer.
    if (value == nullptr || value->keys.Empty()) {
        ReportAt("An audio source curve needs at least one key.", ReportMode::Error, source.GetInstanceId());
        return;
    }
    AnimationCurve* target = CurveOfType(source, type);
    if (target == nullptr)
        return ReportInvalidCurveType(type);
    // The target is one of the source's own curves, passed by reference. Going through
    // SetCustomCurve instead of assigning to the target lets the source know that a curve has
    // changed.
    source.SetCustomCurve(*target, *value);
}

// An unknown type gives the script null along with an error in the log, not an exception, so
// callers have to be ready for null.
ScriptObjectPtr GetCustomCurve(ScriptObjectPtr self, int32_t type)
{
    const AnimationCurve* curve = CurveOfType(SourceOf(self), type);
    if (curve == nullptr) {
        ReportInvalidCurveType(type);
        return nullptr;
    }
    return NewScriptCurve(*curve);
}

// The function's name doubles as the script method name, so these functions cannot be renamed
// freely. They also cannot be overloaded, because taking the address of an overloaded name would
// be ambiguous here.
#define SOURCE_CALL(function) BindNativeCall<&function>(AUDIO_SOURCE_CLASS #function)
// For a script name that differs from the function's: GetSpatialBlend is bound a second time as
// GetPanLevel, and both names read the same property.
#define SOURCE_ALIAS(function, name) BindNativeCall<&function>(AUDIO_SOURCE_CLASS name)

// A function written above is out of a script's reach until it has an entry here. The order of the
// entries follows the order of the functions, and the end mark must remain the last one.
const NativeCallBinding Entries[] = {
    SOURCE_CALL(GetVolume), SOURCE_CALL(SetVolume),
    SOURCE_CALL(GetPitch), SOURCE_CALL(SetPitch),
    SOURCE_CALL(GetTime), SOURCE_CALL(SetTime),
    SOURCE_CALL(GetTimeSamples), SOURCE_CALL(SetTimeSamples),
    SOURCE_CALL(GetClip), SOURCE_CALL(SetClip),
    SOURCE_CALL(GetOutputAudioMixerGroup), SOURCE_CALL(SetOutputAudioMixerGroup),
    SOURCE_CALL(GetLoop), SOURCE_CALL(SetLoop),
    SOURCE_CALL(GetIgnoreListenerVolume), SOURCE_CALL(SetIgnoreListenerVolume),
    SOURCE_CALL(GetPlayOnAwake), SOURCE_CALL(SetPlayOnAwake),
    SOURCE_CALL(GetIgnoreListenerPause), SOURCE_CALL(SetIgnoreListenerPause),
    SOURCE_CALL(GetPanStereo), SOURCE_CALL(SetPanStereo),
    SOURCE_CALL(GetSpatialBlend), SOURCE_CALL(SetSpatialBlend),
    // The older name of the spatial blend, which scripts built against earlier assemblies bind.
    SOURCE_ALIAS(GetSpatialBlend, "GetPanLevel"), SOURCE_ALIAS(SetSpatialBlend, "SetPanLevel"),
    SOURCE_CALL(GetSpatialize), SOURCE_CALL(SetSpatialize),
    SOURCE_CALL(GetSpatializePostEffects), SOURCE_CALL(SetSpatializePostEffects),
    SOURCE_CALL(GetReverbZoneMix), SOURCE_CALL(SetReverbZoneMix),
    SOURCE_CALL(GetBypassEffects), SOURCE_CALL(SetBypassEffects),
    SOURCE_CALL(GetBypassListenerEffects), SOURCE_CALL(SetBypassListenerEffects),
    SOURCE_CALL(GetBypassReverbZones), SOURCE_CALL(SetBypassReverbZones),
    SOURCE_CALL(GetDopplerLevel), SOURCE_CALL(SetDopplerLevel),
    SOURCE_CALL(GetSpread), SOURCE_CALL(SetSpread),
    SOURCE_CALL(GetPriority), SOURCE_CALL(SetPriority),
    SOURCE_CALL(GetMute), SOURCE_CALL(SetMute),
    SOURCE_CALL(GetMinDistance), SOURCE_CALL(SetMinDistance),
    SOURCE_CALL(GetMaxDistance), SOURCE_CALL(SetMaxDistance),
    SOURCE_CALL(GetRolloffMode), SOURCE_CALL(SetRolloffMode),
    SOURCE_CALL(GetVelocityUpdateMode), SOURCE_CALL(SetVelocityUpdateMode),
    SOURCE_CALL(IsPlaying), SOURCE_CALL(IsVirtual),
    SOURCE_CALL(Play), SOURCE_CALL(PlayDelayed), SOURCE_CALL(PlayScheduled),
    SOURCE_CALL(SetScheduledStartTime), SOURCE_CALL(SetScheduledEndTime),
    SOURCE_CALL(Stop), SOURCE_CALL(Pause), SOURCE_CALL(UnPause), SOURCE_CALL(PlayOneShot),
    SOURCE_CALL(GetOutputData), SOURCE_CALL(GetSpectrumData),
    SOURCE_CALL(SetSpatializerFloat), SOURCE_CALL(GetSpatializerFloat),
    SOURCE_CALL(SetCustomCurve), SOURCE_CALL(GetCustomCurve),
    NativeCallBinding::EndMark(),
};

}  // namespace

// Other binding files have a table called Entries too. Each is private to its unnamed namespace,
// so this accessor is the way to reach the source's table from outside.
std::span<const NativeCallBinding> AudioBindings::SourceEntries() { return Entries; }
