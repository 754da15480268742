// Engine.Core.AudioClip: the clip's description and load control, its sample data in both
// directions with the checks of sizes and offsets the clip itself does not make, and clips made
// from scripts, whose samples a script generates.

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

AudioClip& ClipOf(ScriptObjectPtr self) { return ThisOrThrow<AudioClip>(self); }

float GetLength(ScriptObjectPtr self) { return ClipOf(self).GetLength(); }
int32_t GetSamples(ScriptObjectPtr self) { return int32_t(ClipOf(self).GetSampleCount()); }
int32_t GetChannels(ScriptObjectPtr self) { return ClipOf(self).GetChannels(); }
int32_t GetFrequency(ScriptObjectPtr self) { return ClipOf(self).GetFrequency(); }
bool IsReadyToPlay(ScriptObjectPtr self) { return ClipOf(self).IsSoundReady(); }
bool LoadAudioData(ScriptObjectPtr self) { return ClipOf(self).LoadAudioData(); }
bool UnloadAudioData(ScriptObjectPtr self) { return ClipOf(self).UnloadAudioData(); }
bool GetPreloadAudioData(ScriptObjectPtr self) { return ClipOf(self).preloadAudioData != 0; }
bool GetLoadInBackground(ScriptObjectPtr self) { return ClipOf(self).loadInBackground != 0; }

// The load states scripts see.
enum ScriptLoadState : int32_t { Unloaded = 0, Loading = 1, Loaded = 2, Failed = 3 };

int32_t GetLoadState(ScriptObjectPtr self)
{
    AudioClip& clip = ClipOf(self);
    // A fed or generated clip has no load of its own: it is loaded once its sound is ready.
    if (clip.GetStreamRecord() != nullptr)
        return clip.IsSoundReady() ? Loaded : Unloaded;
    switch (clip.GetLoadState()) {
    case SoundLoadState::Opening:
    case SoundLoadState::OpeningSubSound:
        return Loading;
    case SoundLoadState::Ready:
        return Loaded;
    case SoundLoadState::Failed:
        return Failed;
    default:
        return Unloaded;
    }
}

// The clip's channel count; 0 after the error naming the clip when it has none.
int32_t ChannelsOrReport(AudioClip& clip, const char* what)
{
    const int32_t channels = clip.GetChannels();
    if (channels <= 0)
        ReportAt(FormatString("The audio clip '%s' has no channels, so its data cannot be %s.", clip.GetName(), what).c_str(),
                 ReportMode::Error, clip.GetInstanceId());
    return channels;
}

float* ElementsOf(ScriptArrayPtr data) { return reinterpret_cast<float*>(ScriptArray::ElementAddress(data, 0, sizeof(float))); }

// Samples that do not fill a whole frame at the end of the array are left out.
bool SetData(ScriptObjectPtr self, ScriptArrayPtr data, int32_t offsetFrames)
{
    if (data == nullptr)
        ScriptException::ThrowArgumentNull("data");
    AudioClip& clip = ClipOf(self);
    const int32_t channels = ChannelsOrReport(clip, "set");
    if (channels <= 0)
        return false;
    return clip.SetData(ElementsOf(data), ScriptArray::Length(data) / uint32_t(channels), uint32_t(offsetFrames));
}

bool GetData(ScriptObjectPtr self, ScriptArrayPtr data, int32_t offsetFrames)
{
    if (data == nullptr)
        ScriptException::ThrowArgumentNull("data");
    AudioClip& clip = ClipOf(self);
    const int32_t channels = ChannelsOrReport(clip, "read");
    if (channels <= 0)
        return false;
    if (offsetFrames < 0 || uint32_t(offsetFrames) >= clip.GetSampleCount())
        ScriptException::ThrowC("The offset %d is outside the clip's %u sample frames.", offsetFrames, clip.GetSampleCount());
    if (ScriptArray::Length(data) == 0)
        ScriptException::ThrowC("The array to read the clip's data into must not be empty.");
    return clip.GetData(ElementsOf(data), ScriptArray::Length(data) / uint32_t(channels), uint32_t(offsetFrames));
}

// The internal constructor: a runtime clip bound to the new script object.
void Construct(ScriptObjectPtr self)
{
    auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, Label50, CreateMode::Normal));
    if (clip == nullptr)
        ScriptException::ThrowD("The audio clip could not be made");
    NativeObject::ResetAndAwake(clip);
    ScriptObject::GetOrCreateWrapperLocked(self, clip);
}

bool CreateGenerated(ScriptObjectPtr self, ScriptStringArg name, int32_t lengthFrames, int32_t channels,
                     int32_t frequency, int32_t stream)
{
    AudioClip& clip = ClipOf(self);
    Binding::ThrowIfNegative(lengthFrames, "lengthSamples");
    return clip.CreateGenerated(name.ToStdString().c_str(), uint32_t(lengthFrames), channels, frequency,
                                        ToBool(stream));
}

#define CLIP_CALL(function) BindNativeCall<&function>(AUDIO_CLIP_CLASS #function)

const NativeCallBinding Entries[] = {
    CLIP_CALL(GetLength),
    CLIP_CALL(GetSamples),
    CLIP_CALL(GetChannels),
    CLIP_CALL(GetFrequency),
    CLIP_CALL(IsReadyToPlay),
    CLIP_CALL(LoadAudioData),
    CLIP_CALL(UnloadAudioData),
    CLIP_CALL(GetPreloadAudioData),
    CLIP_CALL(GetLoadInBackground),
    CLIP_CALL(GetLoadState),
    CLIP_CALL(GetData),
    CLIP_CALL(SetData),
    CLIP_CALL(Construct),
    CLIP_CALL(CreateGenerated),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> AudioBindings::ClipEntries() { return Entries; }
