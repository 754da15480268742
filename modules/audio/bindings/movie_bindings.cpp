// Engine.Core.MovieTexture: playback of a movie, its loop flag, its readiness, its length and
// the clip that carries its sound.

#include "modules/audio/audio_clip.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/bindings/video_pixel_bindings.h"
#include "modules/audio/video/video_texture.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

// Each call on a movie resolves its script object here and passes straight on to the native movie,
// which holds all the playback state; nothing is cached on this side.
VideoTexture& MovieOf(ScriptObjectPtr self) { return ThisOrThrow<VideoTexture>(self); }

void Play(ScriptObjectPtr self) { MovieOf(self).Play(); }
void Pause(ScriptObjectPtr self) { MovieOf(self).Pause(); }
void Stop(ScriptObjectPtr self) { MovieOf(self).Stop(); }
bool IsPlaying(ScriptObjectPtr self) { return MovieOf(self).IsPlaying(); }
bool GetLoop(ScriptObjectPtr self) { return MovieOf(self).GetLoop(); }
// The script's flag arrives as a 32-bit integer and is reduced to a real bool before the movie
// sees it.
void SetLoop(ScriptObjectPtr self, int32_t on) { MovieOf(self).SetLoop(ToBool(on)); }
bool IsReadyToPlay(ScriptObjectPtr self) { return MovieOf(self).IsReadyToPlay(); }
float GetDuration(ScriptObjectPtr self) { return MovieOf(self).GetDuration(); }
ScriptObjectPtr GetAudioClip(ScriptObjectPtr self) { return Binding::WrapperOf(MovieOf(self).GetAudioClip()); }

// The function's own name becomes the script method name, so the two must stay the same. Names
// such as Play and Stop are also used for audio sources; the unnamed namespace keeps them apart at
// link time.
#define MOVIE_CALL(function) BindNativeCall<&function>(AUDIO_MOVIE_CLASS #function)

// GetPixel is written out in full because its function lives outside this file, and its qualified
// name would not make a valid method name. The end mark stays last.
const NativeCallBinding Entries[] = {
    MOVIE_CALL(Play),
    MOVIE_CALL(Pause),
    MOVIE_CALL(Stop),
    MOVIE_CALL(IsPlaying),
    MOVIE_CALL(GetLoop),
    MOVIE_CALL(SetLoop),
    MOVIE_CALL(IsReadyToPlay),
    MOVIE_CALL(GetDuration),
    MOVIE_CALL(GetAudioClip),
    // The pixel read every video texture shares with the capture texture.
    BindNativeCall<&VideoPixelBindings::GetPixel>(AUDIO_MOVIE_CLASS "GetPixel"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> AudioBindings::MovieEntries() { return Entries; }
