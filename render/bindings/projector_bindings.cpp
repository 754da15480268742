// Engine.Core.Projector (its projection, ignored layers and material), the material of
// Engine.Core.SkyComponent, the box of Engine.Core.VisibilityArea, the open state of
// Engine.Core.VisibilityPortal, and Engine.Core.EngineObject's lookup of the object behind an
// instance id.

#include <cstdint>

#include "graphics/materials/material.h"
#include "math/vector3.h"
#include "objects/object_ref.h"
#include "render/bindings/render_bindings.h"
#include "render/lighting/visibility_area.h"
#include "render/lighting/visibility_portal.h"
#include "render/pipeline/projector.h"
#include "render/sky/sky_component.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// Every projector entry resolves its receiver here, so a null or destroyed projector raises before
// anything is read or written.
Projector& Self(ScriptObjectPtr self) { return ThisOrThrow<Projector>(self); }

// Every projection setter goes through the projector's check, so an empty depth range or a zero
// field of view never stays.
template <class Change>
void ChangeSettings(ScriptObjectPtr self, Change change)
{
    // The receiver is resolved once, before the copy is made, so a raise leaves the settings as
    // they were.
    Projector& projector = Self(self);
    // The whole block is copied, changed and written back, so the fields a setter's lambda does
    // not touch keep their values.
    ProjectorSettings settings = projector.GetSettings();
    change(settings);
    projector.SetSettings(settings);
    // The check takes no value and works on what the projector now holds, so it has to follow
    // SetSettings. It runs after each single setter: with a near clip of 0.3 and a far clip of
    // 100, a script that sets near to 200 and then far to 500 has the pair 200 and 100 checked
    // before the second call arrives.
    projector.CheckConsistency();
}

void SetNearClip(ScriptObjectPtr self, float value)
{
    ChangeSettings(self, [value](ProjectorSettings& settings) { settings.nearClip = value; });
}
float GetFarClip(ScriptObjectPtr self) { return Self(self).GetSettings().farClip; }
void SetFarClip(ScriptObjectPtr self, float value)
{
    ChangeSettings(self, [value](ProjectorSettings& settings) { settings.farClip = value; });
}
void SetFieldOfView(ScriptObjectPtr self, float value)
{
    ChangeSettings(self, [value](ProjectorSettings& settings) { settings.fieldOfView = value; });
}
void SetAspectRatio(ScriptObjectPtr self, float value)
{
    ChangeSettings(self, [value](ProjectorSettings& settings) { settings.aspectRatio = value; });
}
bool GetOrthographic(ScriptObjectPtr self) { return Self(self).GetSettings().orthographic != 0; }
void SetOrthographic(ScriptObjectPtr self, int32_t value)
{
    // The flag is stored as a number; whatever integer the script passes, the field ends up as
    // exactly 1 or 0.
    ChangeSettings(self, [value](ProjectorSettings& settings) { settings.orthographic = Binding::ToBool(value) ? 1 : 0; });
}
void SetOrthographicSize(ScriptObjectPtr self, float value)
{
    ChangeSettings(self, [value](ProjectorSettings& settings) { settings.orthographicSize = value; });
}
// The cast keeps the bit pattern, so a mask of -1 arrives as 0xFFFFFFFF with all 32 layer bits
// set. The mask is no part of ProjectorSettings and skips the consistency check.
void SetLayerSetting(ScriptObjectPtr self, int32_t value) { Self(self).SetIgnoreLayers(uint32_t(value)); }
// The material is looked up from its reference at each call; no pointer is kept here between
// calls.
ScriptObjectPtr GetMaterial(ScriptObjectPtr self) { return Binding::WrapperOf(Self(self).GetMaterialRef().Dereference()); }
void SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    // A null material is no error: it becomes instance id 0, the id that FindObjectFromInstanceId
    // also treats as no object. Only a bad receiver raises.
    Self(self).SetMaterialRef(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Material>(material))});
}

// What the component holds is an instance id: an object that is gone, or is no material, reads
// as null.
ScriptObjectPtr GetSkyMaterial(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ThisOrThrow<SkyComponent>(self).GetMaterial());
}
void SetSkyMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    // This component takes the material as a pointer, which may be null, where the projector takes
    // an ObjectRef.
    ThisOrThrow<SkyComponent>(self).SetMaterial(Binding::ObjectOrNull<Material>(material));
}

// Vectors cross the script boundary by pointer. When the receiver check raises, the caller's
// vector is left unwritten.
void GetAreaSize(ScriptObjectPtr self, Vector3f* out) { *out = ThisOrThrow<VisibilityArea>(self).GetSize(); }
void SetAreaSize(ScriptObjectPtr self, const Vector3f* value) { ThisOrThrow<VisibilityArea>(self).SetSize(*value); }
void GetAreaCenter(ScriptObjectPtr self, Vector3f* out) { *out = ThisOrThrow<VisibilityArea>(self).GetCenter(); }
void SetAreaCenter(ScriptObjectPtr self, const Vector3f* value)
{
    ThisOrThrow<VisibilityArea>(self).SetCenter(*value);
}
void SetOpen(ScriptObjectPtr self, int32_t value) { ThisOrThrow<VisibilityPortal>(self).SetOpen(Binding::ToBool(value)); }

ScriptObjectPtr FindObjectFromInstanceId(int32_t instanceId)
{
    // Id 0 is answered with null without a lookup; any other id goes through the object table's
    // Dereference.
    return instanceId == 0 ? nullptr : Binding::WrapperOf(ObjectRef::Dereference(instanceId));
}

// The function's own name becomes the script method name through #function, so renaming one of
// these functions also renames its registered entry.
#define PROJECTOR_CALL(function) BindNativeCall<&function>("Engine.Core.Projector::" #function)

// EndMark has to stay last, with new entries added above it. The entries of the other classes
// spell out their names because the C++ names differ: GetMaterial is already the projector's here,
// so the sky's version is GetSkyMaterial.
const NativeCallBinding Calls[] = {
    PROJECTOR_CALL(SetNearClip),
    PROJECTOR_CALL(GetFarClip),
    PROJECTOR_CALL(SetFarClip),
    PROJECTOR_CALL(SetFieldOfView),
    PROJECTOR_CALL(SetAspectRatio),
    PROJECTOR_CALL(GetOrthographic),
    PROJECTOR_CALL(SetOrthographic),
    PROJECTOR_CALL(SetOrthographicSize),
    PROJECTOR_CALL(SetLayerSetting),
    PROJECTOR_CALL(GetMaterial),
    PROJECTOR_CALL(SetMaterial),
    BindNativeCall<&GetSkyMaterial>("Engine.Core.SkyComponent::GetMaterial"),
    BindNativeCall<&SetSkyMaterial>("Engine.Core.SkyComponent::SetMaterial"),
    BindNativeCall<&GetAreaSize>("Engine.Core.VisibilityArea::GetSize"),
    BindNativeCall<&SetAreaSize>("Engine.Core.VisibilityArea::SetSize"),
    BindNativeCall<&GetAreaCenter>("Engine.Core.VisibilityArea::GetCenter"),
    BindNativeCall<&SetAreaCenter>("Engine.Core.VisibilityArea::SetCenter"),
    BindNativeCall<&SetOpen>("Engine.Core.VisibilityPortal::SetOpen"),
    BindNativeCall<&FindObjectFromInstanceId>("Engine.Core.EngineObject::FindObjectFromInstanceId"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::ProjectorEntries() { return Calls; }
