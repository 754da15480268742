#pragma once
// The audio module's native calls for scripts, in six groups registered in this order from the
// module's native-binding registration callback: the main group (the settings, the listener,
// the record devices, clips, sources, reverb zones and filters), then the mixer, snapshot,
// mixer group, movie and capture texture groups. Each entry is a thin thunk: it checks its
// receiver (the null-reference exception without a message for a null wrapper or a destroyed
// object), checks what its component would not, converts the arguments and calls one
// component operation. Nothing changes before the last check has passed.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

// The class prefixes of the call names (namespace.class::), as literals the call names paste.
#define AUDIO_SETTINGS_CLASS "Engine.Core.AudioSettings::"
#define AUDIO_LISTENER_CLASS "Engine.Core.AudioListener::"
#define AUDIO_RECORD_CLASS "Engine.Core.Microphone::"
#define AUDIO_CLIP_CLASS "Engine.Core.AudioClip::"
#define AUDIO_SOURCE_CLASS "Engine.Core.AudioSource::"
#define AUDIO_REVERB_ZONE_CLASS "Engine.Core.ReverbZone::"
#define AUDIO_MIXER_CLASS "Engine.Core.AudioMixer::"
#define AUDIO_SNAPSHOT_CLASS "Engine.Core.AudioMixerSnapshot::"
#define AUDIO_GROUP_CLASS "Engine.Core.AudioMixerGroup::"
#define AUDIO_MOVIE_CLASS "Engine.Core.MovieTexture::"
#define AUDIO_CAPTURE_CLASS "Engine.Core.CaptureTexture::"

namespace AudioBindings {

// The parts of the main group, each ended by its end mark.
std::span<const NativeCallBinding> SettingsEntries();  // settings, listener, record devices
std::span<const NativeCallBinding> ClipEntries();
std::span<const NativeCallBinding> SourceEntries();
std::span<const NativeCallBinding> ReverbZoneEntries();
std::span<const NativeCallBinding> FilterEntries();

// The six groups, each ended by its end mark.
std::span<const NativeCallBinding> MainEntries();
std::span<const NativeCallBinding> MixerEntries();
std::span<const NativeCallBinding> SnapshotEntries();
std::span<const NativeCallBinding> GroupEntries();
std::span<const NativeCallBinding> MovieEntries();
std::span<const NativeCallBinding> CaptureEntries();

// Registers the six groups in order; answers how many calls were registered.
uint32_t RegisterAll();

}  // namespace AudioBindings
