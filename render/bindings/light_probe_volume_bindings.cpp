// The light probe volume's calls. A setter stores a value only when it differs from the stored
// one and then marks the volume dirty, so the manager resamples it at its next update; the
// values are stored as given: the volume's own check clamps them when it next validates.

#include <cstdint>

#include "render/bindings/render_bindings.h"
#include "render/lighting/light_probe_volume.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

LightProbeVolume& VolumeOf(ScriptObjectPtr self) { return ThisOrThrow<LightProbeVolume>(self); }

template <class T>
void StoreIfChanged(LightProbeVolume& volume, T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    volume.dirty = 1;
}

// Unchanged only when all three components are equal.
void StoreIfChanged(LightProbeVolume& volume, Vector3f& field, const Vector3f& value)
{
    if (field.x == value.x && field.y == value.y && field.z == value.z)
        return;
    field = value;
    volume.dirty = 1;
}

void GetWorldBounds(ScriptObjectPtr self, AABB* out) { *out = VolumeOf(self).worldBounds; }

void SetBoxSize(ScriptObjectPtr self, const Vector3f* value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.boxSize, *value);
}
void SetBoxOrigin(ScriptObjectPtr self, const Vector3f* value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.boxOrigin, *value);
}
void SetBoundingMode(ScriptObjectPtr self, int32_t value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.boundingMode, value);
}
void SetResolutionMode(ScriptObjectPtr self, int32_t value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.resolutionMode, value);
}
void SetRefreshMode(ScriptObjectPtr self, int32_t value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.refreshMode, value);
}
void SetProbePositionMode(ScriptObjectPtr self, int32_t value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.probePositionMode, value);
}

// The custom grid sizes are stored unsigned; a negative value keeps its bits, and the volume's
// check brings it into 1 to 32.
template <int Axis>
void SetResolution(ScriptObjectPtr self, int32_t value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.customGridResolution[Axis], static_cast<uint32_t>(value));
}

float GetProbeDensity(ScriptObjectPtr self) { return VolumeOf(self).probeDensity; }
void SetProbeDensity(ScriptObjectPtr self, float value)
{
    LightProbeVolume& volume = VolumeOf(self);
    StoreIfChanged(volume, volume.probeDensity, value);
}

void Update(ScriptObjectPtr self) { VolumeOf(self).dirty = 1; }

#define VOLUME_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.LightProbeVolume::" name)

const NativeCallBinding Entries[] = {
    VOLUME_ENTRY("GetWorldBounds", GetWorldBounds),
    VOLUME_ENTRY("SetBoxSize", SetBoxSize),
    VOLUME_ENTRY("SetBoxOrigin", SetBoxOrigin),
    VOLUME_ENTRY("SetBoundingMode", SetBoundingMode),
    VOLUME_ENTRY("SetResolutionMode", SetResolutionMode),
    VOLUME_ENTRY("SetRefreshMode", SetRefreshMode),
    VOLUME_ENTRY("SetProbePositionMode", SetProbePositionMode),
    VOLUME_ENTRY("SetResolutionX", SetResolution<0>),
    VOLUME_ENTRY("SetResolutionY", SetResolution<1>),
    VOLUME_ENTRY("SetResolutionZ", SetResolution<2>),
    VOLUME_ENTRY("GetProbeDensity", GetProbeDensity),
    VOLUME_ENTRY("SetProbeDensity", SetProbeDensity),
    VOLUME_ENTRY("Update", Update),
    NativeCallBinding::EndMark(),
};

#undef VOLUME_ENTRY

}  // namespace

std::span<const NativeCallBinding> RenderBindings::LightProbeVolumeEntries() { return Entries; }
