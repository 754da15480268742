// The camera's projection, viewport, target, masks, clear settings and matrices for scripts.
// Setters that re-sort the registry or recompute the aspect go through the camera's own
// operation; plain fields are read and written as they stand.

#include <cstdint>

#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/texture/render_texture.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/camera/tagged_camera.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"

namespace {

using Binding::ThisOrThrow;

// Each entry that takes self gets its camera here and uses the reference without a further check,
// so a new instance entry should start the same way.
Camera& CameraOf(ScriptObjectPtr self) { return ThisOrThrow<Camera>(self); }

// ---- Projection -------------------------------------------------------------------------------

float GetFieldOfView(ScriptObjectPtr self) { return CameraOf(self).GetFieldOfView(); }
// The value goes to the camera as the script gave it; no range is applied in this layer. The same
// holds for the clip planes, orthographic size and aspect below.
void SetFieldOfView(ScriptObjectPtr self, float degrees) { CameraOf(self).SetFieldOfView(degrees); }
// Has no counterpart value to pass: what the field of view returns to is up to the camera.
// ResetAspect, ResetWorldToCameraMatrix and ResetProjectionMatrix follow the same pattern.
void ResetFieldOfView(ScriptObjectPtr self) { CameraOf(self).ResetFieldOfView(); }
float GetNearClipPlane(ScriptObjectPtr self) { return CameraOf(self).GetNearClipPlane(); }
void SetNearClipPlane(ScriptObjectPtr self, float distance) { CameraOf(self).SetNearClipPlane(distance); }
float GetFarClipPlane(ScriptObjectPtr self) { return CameraOf(self).GetFarClipPlane(); }
void SetFarClipPlane(ScriptObjectPtr self, float distance) { CameraOf(self).SetFarClipPlane(distance); }
float GetOrthographicSize(ScriptObjectPtr self) { return CameraOf(self).GetOrthographicSize(); }
void SetOrthographicSize(ScriptObjectPtr self, float size) { CameraOf(self).SetOrthographicSize(size); }
bool IsOrthographic(ScriptObjectPtr self) { return CameraOf(self).GetOrthographic(); }
// Script booleans arrive as a 32-bit integer and go through Binding::ToBool before they reach the
// camera, while boolean results are returned as plain bool. The other flag setters here do the
// same.
void SetOrthographic(ScriptObjectPtr self, int32_t value) { CameraOf(self).SetOrthographic(Binding::ToBool(value)); }
float GetAspect(ScriptObjectPtr self) { return CameraOf(self).GetAspect(); }
void SetAspect(ScriptObjectPtr self, float aspect) { CameraOf(self).SetAspect(aspect); }
void ResetAspect(ScriptObjectPtr self) { CameraOf(self).ResetAspect(); }

// ---- Render settings --------------------------------------------------------------------------

int32_t GetRenderPathSetting(ScriptObjectPtr self) { return CameraOf(self).GetRenderingPath(); }
void SetRenderPathSetting(ScriptObjectPtr self, int32_t path) { CameraOf(self).SetRenderingPath(path); }
// Reads the effective path, not the stored setting, so it may differ from what
// SetRenderPathSetting was given. Use GetRenderPathSetting to read the setting back.
int32_t GetActualRenderPath(ScriptObjectPtr self) { return CameraOf(self).GetEffectiveRenderingPath(); }
// This is not a plain pair with IsHighRangeInUse: the setter stores a request through SetHDR,
// while the reader asks IsHDREnabled. The table offers no entry that reads the request itself.
void SetAllowHighRange(ScriptObjectPtr self, int32_t value) { CameraOf(self).SetHDR(Binding::ToBool(value)); }
bool IsHighRangeInUse(ScriptObjectPtr self) { return CameraOf(self).IsHDREnabled(); }
// The two sort modes of the camera's opaque and transparent queues.
int32_t GetStoredValueA(ScriptObjectPtr self) { return CameraOf(self).GetOpaqueSortMode(); }
// The number is passed on unchecked as the opaque queue's mode; the B pair does the same for the
// transparent queue.
void SetStoredValueA(ScriptObjectPtr self, int32_t mode) { CameraOf(self).SetOpaqueSortMode(mode); }
int32_t GetStoredValueB(ScriptObjectPtr self) { return CameraOf(self).GetTransparencySortMode(); }
void SetStoredValueB(ScriptObjectPtr self, int32_t mode) { CameraOf(self).SetTransparencySortMode(mode); }
float GetDepth(ScriptObjectPtr self) { return CameraOf(self).GetDepth(); }
void SetDepth(ScriptObjectPtr self, float depth) { CameraOf(self).SetDepth(depth); }
int32_t GetClearFlags(ScriptObjectPtr self) { return int32_t(CameraOf(self).GetClearFlags()); }
// Scripts see a signed integer and the camera an unsigned one. The casts in both directions keep
// the bits, so a value that is written reads back the same.
void SetClearFlags(ScriptObjectPtr self, int32_t flags) { CameraOf(self).SetClearFlags(uint32_t(flags)); }
// Structures travel through pointers instead of return values, so out must point to storage for
// the result. The right side of the assignment is evaluated first, so out stays untouched if self
// does not resolve to a camera.
void GetBackgroundColor(ScriptObjectPtr self, ColorRGBAf* out) { *out = CameraOf(self).GetBackgroundColor(); }
void SetBackgroundColor(ScriptObjectPtr self, const ColorRGBAf* color) { CameraOf(self).SetBackgroundColor(*color); }
// The camera's velocity over the last frame.
void GetStoredVectorD(ScriptObjectPtr self, Vector3f* out) { *out = CameraOf(self).GetVelocity(); }
bool GetStoredFlagK(ScriptObjectPtr self) { return CameraOf(self).GetClearStencilAfterLighting(); }
void SetStoredFlagK(ScriptObjectPtr self, int32_t value)
{
    CameraOf(self).SetClearStencilAfterLighting(Binding::ToBool(value));
}

// ---- Masks ------------------------------------------------------------------------------------

int32_t GetCullingMask(ScriptObjectPtr self) { return int32_t(CameraOf(self).GetCullingMask()); }
// The mask is a bit set, not a quantity: a script's -1 becomes 0xFFFFFFFF, with all 32 bits set,
// and GetCullingMask turns it back into -1.
void SetCullingMask(ScriptObjectPtr self, int32_t mask) { CameraOf(self).SetCullingMask(uint32_t(mask)); }
int32_t GetEventMask(ScriptObjectPtr self) { return int32_t(CameraOf(self).GetEventMask()); }
void SetEventMask(ScriptObjectPtr self, int32_t mask) { CameraOf(self).SetEventMask(uint32_t(mask)); }

// ---- Viewport and target ----------------------------------------------------------------------

void GetNormalizedViewportRect(ScriptObjectPtr self, Rectf* out) { *out = CameraOf(self).GetNormalizedViewportRect(); }
// The rectangle is read through the pointer during the call, so it must not be null. The
// normalized and pixel setters are separate camera operations, and neither is converted into the
// other here.
void SetNormalizedViewportRect(ScriptObjectPtr self, const Rectf* rect)
{
    CameraOf(self).SetNormalizedViewportRect(*rect);
}
// Unlike the other structure getters, this one lets the camera fill out directly.
void GetPixelRect(ScriptObjectPtr self, Rectf* out) { CameraOf(self).GetPixelRect(*out); }
void SetPixelRect(ScriptObjectPtr self, const Rectf* rect) { CameraOf(self).SetPixelRect(*rect); }
// Width and height come from the camera's rounded rectangle, not from the floats GetPixelRect
// returns, so the two can differ by the rounding. Code that needs whole pixels should use these
// rather than round the float rectangle itself.
int32_t GetPixelWidth(ScriptObjectPtr self) { return CameraOf(self).GetRoundedPixelRect().width; }
int32_t GetPixelHeight(ScriptObjectPtr self) { return CameraOf(self).GetRoundedPixelRect().height; }
ScriptObjectPtr GetTargetTexture(ScriptObjectPtr self) { return Binding::WrapperOf(CameraOf(self).GetTargetTexture()); }
void SetTargetTexture(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    // The camera is resolved before the texture wrapper is looked at, so a bad self is dealt with
    // first.
    Camera& camera = CameraOf(self);
    // When ObjectOrNull finds no render texture, the null goes on to the camera as the new target;
    // the call is not skipped.
    camera.SetTargetTexture(Binding::ObjectOrNull<RenderTexture>(texture));
}

// Turns a script's buffer value into the camera's form, which names the render texture by id and
// not by pointer. Only the Depth kind maps to the depth surface; every other kind becomes Color.
// The kind is taken from the value itself, not from whether it was passed as the color or the
// depth argument.
CameraBufferReference ReferenceOf(const ScriptGraphics::RenderBufferValue& value)
{
    return CameraBufferReference{value.renderTextureId, value.surfaceKind == RenderSurfaceKind::Depth
                                                            ? CameraBufferSurface::Depth
                                                            : CameraBufferSurface::Color};
}
void SetTargetBuffers(ScriptObjectPtr self, const ScriptGraphics::RenderBufferValue* color,
                      const ScriptGraphics::RenderBufferValue* depth)
{
    Camera& camera = CameraOf(self);
    // Runs before either buffer value is read and before the camera is touched, so if it raises,
    // the camera keeps its present targets.
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    // The camera takes an array of color references with a count. Scripts can give one color
    // buffer through this entry, so the array size and the count of 1 below must change together.
    const CameraBufferReference colors[1] = {ReferenceOf(*color)};
    camera.SetTargetBuffersChecked(colors, 1, ReferenceOf(*depth));
}

// ---- Matrices ---------------------------------------------------------------------------------

void GetCameraToWorldMatrix(ScriptObjectPtr self, Matrix4x4f* out) { *out = CameraOf(self).GetCameraToWorldMatrix(); }
void GetWorldToCameraMatrix(ScriptObjectPtr self, Matrix4x4f* out) { *out = CameraOf(self).GetWorldToCameraMatrix(); }
void SetWorldToCameraMatrix(ScriptObjectPtr self, const Matrix4x4f* matrix)
{
    // From here on the camera has an explicit matrix from the script; ResetWorldToCameraMatrix is
    // the entry that undoes it.
    CameraOf(self).SetWorldToCameraMatrix(*matrix);
}
void ResetWorldToCameraMatrix(ScriptObjectPtr self) { CameraOf(self).ResetWorldToCameraMatrix(); }
void GetProjectionMatrix(ScriptObjectPtr self, Matrix4x4f* out) { *out = CameraOf(self).GetProjectionMatrix(); }
void SetProjectionMatrix(ScriptObjectPtr self, const Matrix4x4f* matrix) { CameraOf(self).SetProjectionMatrix(*matrix); }
void ResetProjectionMatrix(ScriptObjectPtr self) { CameraOf(self).ResetProjectionMatrix(); }
// Scripts read the projection until they set a culling matrix of their own.
void GetCullingMatrix(ScriptObjectPtr self, Matrix4x4f* out)
{
    // The choice is made on every call. While the culling matrix is implicit, a script that sets a
    // new projection matrix reads that projection here too; after SetCullingMatrix it is expected
    // to read its own matrix. The table has no entry that resets the culling matrix.
    Camera& camera = CameraOf(self);
    *out = camera.IsCullingMatrixImplicit() ? camera.GetProjectionMatrix() : camera.GetCullingMatrix();
}
void SetCullingMatrix(ScriptObjectPtr self, const Matrix4x4f* matrix) { CameraOf(self).SetCullingMatrix(*matrix); }

// ---- All cameras ------------------------------------------------------------------------------

int32_t GetAllCamerasCount()
{
    // The registry may not exist, in which case the count is 0. Otherwise the onscreen and
    // offscreen lists are added: 2 onscreen and 1 offscreen camera give 3.
    const CameraRegistry* registry = GetCameraRegistry();
    return registry != nullptr
               ? int32_t(registry->GetOnscreenCameras().size() + registry->GetOffscreenCameras().size())
               : 0;
}
// The tagged camera is searched for on each call and not cached here, so scripts that need it
// often may want to keep the result.
ScriptObjectPtr GetMainCamera() { return Binding::WrapperOf(FindTaggedCamera()); }
ScriptObjectPtr GetCurrentCamera()
{
    const CameraRegistry* registry = GetCameraRegistry();
    // Without a registry a null camera goes to WrapperOf, the same path as for a registry that has
    // no current camera.
    return Binding::WrapperOf(registry != nullptr ? registry->GetCurrentCamera() : nullptr);
}

// The prefix and the name are joined as adjacent string literals, so name must be a literal. The
// function is a template argument, which gives each entry its own binding for that signature. Name
// and function are given separately, so a C++ function can be renamed without changing what
// scripts look up.
#define CAMERA_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Camera::" name)

// A function above is reachable from scripts only through its line in this table. New entries go
// before the end mark, which has to stay last.
const NativeCallBinding Entries[] = {
    CAMERA_ENTRY("GetFieldOfView", GetFieldOfView),
    CAMERA_ENTRY("SetFieldOfView", SetFieldOfView),
    CAMERA_ENTRY("ResetFieldOfView", ResetFieldOfView),
    CAMERA_ENTRY("GetNearClipPlane", GetNearClipPlane),
    CAMERA_ENTRY("SetNearClipPlane", SetNearClipPlane),
    CAMERA_ENTRY("GetFarClipPlane", GetFarClipPlane),
    CAMERA_ENTRY("SetFarClipPlane", SetFarClipPlane),
    CAMERA_ENTRY("GetOrthographicSize", GetOrthographicSize),
    CAMERA_ENTRY("SetOrthographicSize", SetOrthographicSize),
    CAMERA_ENTRY("IsOrthographic", IsOrthographic),
    CAMERA_ENTRY("SetOrthographic", SetOrthographic),
    CAMERA_ENTRY("GetAspect", GetAspect),
    CAMERA_ENTRY("SetAspect", SetAspect),
    CAMERA_ENTRY("ResetAspect", ResetAspect),
    CAMERA_ENTRY("GetRenderPathSetting", GetRenderPathSetting),
    CAMERA_ENTRY("SetRenderPathSetting", SetRenderPathSetting),
    CAMERA_ENTRY("GetActualRenderPath", GetActualRenderPath),
    CAMERA_ENTRY("SetAllowHighRange", SetAllowHighRange),
    CAMERA_ENTRY("IsHighRangeInUse", IsHighRangeInUse),
    CAMERA_ENTRY("GetStoredValueA", GetStoredValueA),
    CAMERA_ENTRY("SetStoredValueA", SetStoredValueA),
    CAMERA_ENTRY("GetStoredValueB", GetStoredValueB),
    CAMERA_ENTRY("SetStoredValueB", SetStoredValueB),
    CAMERA_ENTRY("GetDepth", GetDepth),
    CAMERA_ENTRY("SetDepth", SetDepth),
    CAMERA_ENTRY("GetClearFlags", GetClearFlags),
    CAMERA_ENTRY("SetClearFlags", SetClearFlags),
    CAMERA_ENTRY("GetBackgroundColor", GetBackgroundColor),
    CAMERA_ENTRY("SetBackgroundColor", SetBackgroundColor),
    CAMERA_ENTRY("GetStoredVectorD", GetStoredVectorD),
    CAMERA_ENTRY("GetStoredFlagK", GetStoredFlagK),
    CAMERA_ENTRY("SetStoredFlagK", SetStoredFlagK),
    CAMERA_ENTRY("GetCullingMask", GetCullingMask),
    CAMERA_ENTRY("SetCullingMask", SetCullingMask),
    CAMERA_ENTRY("GetEventMask", GetEventMask),
    CAMERA_ENTRY("SetEventMask", SetEventMask),
    CAMERA_ENTRY("GetNormalizedViewportRect", GetNormalizedViewportRect),
    CAMERA_ENTRY("SetNormalizedViewportRect", SetNormalizedViewportRect),
    CAMERA_ENTRY("GetPixelRect", GetPixelRect),
    CAMERA_ENTRY("SetPixelRect", SetPixelRect),
    CAMERA_ENTRY("GetPixelWidth", GetPixelWidth),
    CAMERA_ENTRY("GetPixelHeight", GetPixelHeight),
    CAMERA_ENTRY("GetTargetTexture", GetTargetTexture),
    CAMERA_ENTRY("SetTargetTexture", SetTargetTexture),
    CAMERA_ENTRY("SetTargetBuffers", SetTargetBuffers),
    CAMERA_ENTRY("GetCameraToWorldMatrix", GetCameraToWorldMatrix),
    CAMERA_ENTRY("GetWorldToCameraMatrix", GetWorldToCameraMatrix),
    CAMERA_ENTRY("SetWorldToCameraMatrix", SetWorldToCameraMatrix),
    CAMERA_ENTRY("ResetWorldToCameraMatrix", ResetWorldToCameraMatrix),
    CAMERA_ENTRY("GetProjectionMatrix", GetProjectionMatrix),
    CAMERA_ENTRY("SetProjectionMatrix", SetProjectionMatrix),
    CAMERA_ENTRY("ResetProjectionMatrix", ResetProjectionMatrix),
    CAMERA_ENTRY("GetCullingMatrix", GetCullingMatrix),
    CAMERA_ENTRY("SetCullingMatrix", SetCullingMatrix),
    CAMERA_ENTRY("GetAllCamerasCount", GetAllCamerasCount),
    CAMERA_ENTRY("GetMainCamera", GetMainCamera),
    CAMERA_ENTRY("GetCurrentCamera", GetCurrentCamera),
    NativeCallBinding::EndMark(),
};

#undef CAMERA_ENTRY

}  // namespace

// The span views the static table without copying it, so it stays valid while the program runs. It
// covers the whole array, so its size includes the end mark.
std::span<const NativeCallBinding> RenderBindings::CameraEntries() { return Entries; }
