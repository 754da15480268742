// Engine.Core.ReverbZone: the sphere's distances, the preset and the zone's own reverb
// settings. Every change is checked for consistency and sent to the zone's reverb at once (a
// zone without its reverb keeps the values until it is activated).

#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/reverb_zone.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Getters read the zone's fields directly, while setters go through the zone so that a change also
// reaches its reverb. This helper gives both a reference, so neither tests for null.
ReverbZone& ZoneOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<ReverbZone>(self); }

float GetMinDistance(ScriptObjectPtr self) { return ZoneOf(self).minDistance; }
// The two distances use the zone's own setters and, unlike the settings below, leave all that
// follows from the change to them.
void SetMinDistance(ScriptObjectPtr self, float value) { ZoneOf(self).SetMinDistance(value); }
float GetMaxDistance(ScriptObjectPtr self) { return ZoneOf(self).maxDistance; }
void SetMaxDistance(ScriptObjectPtr self, float value) { ZoneOf(self).SetMaxDistance(value); }
int32_t GetReverbPreset(ScriptObjectPtr self) { return ZoneOf(self).preset; }
void SetReverbPreset(ScriptObjectPtr self, int32_t preset)
{
    ReverbZone& zone = ZoneOf(self);
    zone.SetPreset(preset);
    // Apply takes no argument and works from what the zone holds, so it has to follow SetPreset.
    zone.Apply();
}

// One of the zone's own reverb settings (used by the user preset).
template <class Value, Value ReverbZone::*Field>
Value GetSetting(ScriptObjectPtr self)
{
    return ZoneOf(self).*Field;
}
// One instantiation per setting. A script may read back a value other than the one it wrote if the
// consistency check has adjusted it.
template <class Value, Value ReverbZone::*Field>
void SetSetting(ScriptObjectPtr self, Value value)
{
    ReverbZone& zone = ZoneOf(self);
    zone.*Field = value;
    // The order matters: the check looks at the stored fields, so it follows the store, and it
    // precedes Apply so that the reverb is sent the checked values.
    zone.CheckConsistency();
    zone.Apply();
}

#define ZONE_CALL(function) BindNativeCall<&function>(AUDIO_REVERB_ZONE_CLASS #function)
// Makes the getter and setter entries for one field, so "DecayTime" yields GetDecayTime and
// SetDecayTime. The type must match the field's declaration exactly or the member pointer will not
// compile.
#define ZONE_SETTING(type, field, name)                                                          \
    BindNativeCall<&GetSetting<type, &ReverbZone::field>>(AUDIO_REVERB_ZONE_CLASS "Get" name), \
        BindNativeCall<&SetSetting<type, &ReverbZone::field>>(AUDIO_REVERB_ZONE_CLASS "Set" name)

// Check the types when copying from the reverb filter's table: room, roomHF and roomLF are int32_t
// here but float in the filter.
const NativeCallBinding Entries[] = {
    ZONE_CALL(GetMinDistance),
    ZONE_CALL(SetMinDistance),
    ZONE_CALL(GetMaxDistance),
    ZONE_CALL(SetMaxDistance),
    ZONE_CALL(GetReverbPreset),
    ZONE_CALL(SetReverbPreset),
    ZONE_SETTING(int32_t, room, "Room"),
    ZONE_SETTING(int32_t, roomHF, "RoomHF"),
    ZONE_SETTING(int32_t, roomLF, "RoomLF"),
    ZONE_SETTING(float, decayTime, "DecayTime"),
    ZONE_SETTING(float, decayHFRatio, "DecayHFRatio"),
    ZONE_SETTING(int32_t, reflections, "Reflections"),
    ZONE_SETTING(float, reflectionsDelay, "ReflectionsDelay"),
    ZONE_SETTING(int32_t, reverb, "Reverb"),
    ZONE_SETTING(float, reverbDelay, "ReverbDelay"),
    ZONE_SETTING(float, hfReference, "HFReference"),
    ZONE_SETTING(float, lfReference, "LFReference"),
    ZONE_SETTING(float, roomRolloffFactor, "RoomRolloffFactor"),
    ZONE_SETTING(float, diffusion, "Diffusion"),
    ZONE_SETTING(float, density, "Density"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> AudioBindings::ReverbZoneEntries() { return Entries; }
