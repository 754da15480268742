// The camera's per-eye matrices, its stereo and display settings, the stored flags, the depth
// texture mode, the non-jittered projection, copying another camera and its configuration
// warnings for scripts. Eyes outside 0 and 1 read and write the nearer eye's slot.

#include <cstdint>

#include "core/text/string_utilities.h"
#include "core/log/report.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/graphics_device.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace {

using Binding::ThisOrThrow;

// Gives scripts access to a camera's per-eye matrices, stereo values, display and culling
// settings, and non-jittered projection, and lets them copy one camera to another or read its
// warnings. Nearly every function resolves the wrapper and calls one getter or setter, so the
// state lives in the camera and nothing is kept here. What this layer adds is conversion: integers
// to booleans, matrices and floats to script arrays, and warning texts to script strings. Several
// script names say little about the setting they reach, so the camera method called is the guide
// to what a call changes.
Camera& CameraOf(ScriptObjectPtr self) { return ThisOrThrow<Camera>(self); }

// The array is made before the receiver is looked at, so a destroyed camera still costs one.
template <class Read>
ScriptArrayPtr EyeMatrices(ScriptObjectPtr self, Read read)
{
    // The matrix class is looked up first because the array cannot be made without it, and an
    // unknown class raises before the camera is touched.
    const ScriptClassPtr klass = GraphicsScript::ClassOrRaise(GraphicsScriptClassCache::Get().matrixClass,
                                                              GraphicsScriptClassCache::MatrixClassName);
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(Matrix4x4f), 2);
    Camera& camera = CameraOf(self);
    // This test comes after the camera is resolved, so a missing camera throws even when the array
    // could not be made.
    if (array == nullptr)
        return nullptr;
    for (int32_t eye = 0; eye < 2; ++eye) {
        // The reader's answer is held in a local because the copy needs an address. Eye 0 fills
        // element 0 and eye 1 fills element 1.
        const Matrix4x4f matrix = read(camera, eye);
        ScriptArray::CopyValues(array, uintptr_t(eye), &matrix, 1);
    }
    return array;
}

// ---- Stereo -----------------------------------------------------------------------------------

bool IsStereoActive(ScriptObjectPtr self) { return CameraOf(self).IsStereoEnabled(); }
// Parameter A is the camera's stereo separation and parameter B below is its stereo convergence.
float GetStereoParameterA(ScriptObjectPtr self) { return CameraOf(self).GetStereoSeparation(); }
void SetStereoParameterA(ScriptObjectPtr self, float value) { CameraOf(self).SetStereoSeparation(value); }
float GetStereoParameterB(ScriptObjectPtr self) { return CameraOf(self).GetStereoConvergence(); }
void SetStereoParameterB(ScriptObjectPtr self, float value) { CameraOf(self).SetStereoConvergence(value); }
bool GetStereoTargetFlag(ScriptObjectPtr self) { return CameraOf(self).GetSingleRenderStereo(); }
// Script booleans arrive as 32-bit integers in the setters here and go through ToBool, while the
// getters return a plain bool.
void SetStereoTargetFlag(ScriptObjectPtr self, int32_t value)
{
    CameraOf(self).SetSingleRenderStereo(Binding::ToBool(value));
}
// The device keeps no eye of its own between renders: a stereo camera answers the first eye it
// renders, and any other camera both eyes.
int32_t GetStereoActiveEye(ScriptObjectPtr self)
{
    // The camera is resolved once and asked twice, so both questions go to the same object.
    Camera& camera = CameraOf(self);
    return camera.IsStereoEnabled() ? camera.GetFirstStereoEye() : StereoEye::BothEyes;
}
// The eyes the camera renders to; a change registers it with the VR manager or takes it out.
int32_t GetDeviceRenderFlag(ScriptObjectPtr self) { return CameraOf(self).GetTargetEye(); }
void SetDeviceRenderFlag(ScriptObjectPtr self, int32_t eyes) { CameraOf(self).SetTargetEye(eyes); }

ScriptArrayPtr GetStereoViewMatrices(ScriptObjectPtr self)
{
    // The lambda picks which matrix is read, so the view and projection arrays share all their
    // array handling in EyeMatrices.
    return EyeMatrices(self, [](Camera& camera, int32_t eye) { return camera.GetEyeViewMatrix(eye); });
}
ScriptArrayPtr GetStereoProjectionMatrices(ScriptObjectPtr self)
{
    return EyeMatrices(self, [](Camera& camera, int32_t eye) { return camera.GetEyeProjectionMatrix(eye); });
}
void GetStereoViewMatrix(ScriptObjectPtr self, int32_t eye, Matrix4x4f* out)
{
    *out = CameraOf(self).GetEyeViewMatrix(eye);
}
// This reads through the same camera method as the array version, so for eyes 0 and 1 it answers
// what that array holds at the same index.
void GetStereoProjectionMatrix(ScriptObjectPtr self, int32_t eye, Matrix4x4f* out)
{
    *out = CameraOf(self).GetEyeProjectionMatrix(eye);
}
void SetStereoViewMatrices(ScriptObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // The camera is resolved once, before either eye is written, so a missing camera throws with
    // neither changed. The left matrix goes to the first eye and the right one to the second.
    Camera& camera = CameraOf(self);
    camera.SetStereoViewMatrix(StereoEye::First, *left);
    camera.SetStereoViewMatrix(StereoEye::Second, *right);
}
void SetStereoProjectionMatrices(ScriptObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // The order matches the view matrices: left is the first eye, right is the second. Swapping
    // them would exchange the two eyes' images.
    Camera& camera = CameraOf(self);
    camera.SetStereoProjectionMatrix(StereoEye::First, *left);
    camera.SetStereoProjectionMatrix(StereoEye::Second, *right);
}
void SetStereoViewMatrix(ScriptObjectPtr self, int32_t eye, const Matrix4x4f* matrix)
{
    // The eye index goes to the camera as given, without a range check or a throw here, so the
    // nearer-slot rule has to be kept by the camera.
    CameraOf(self).SetStereoViewMatrix(eye, *matrix);
}
void SetStereoProjectionMatrix(ScriptObjectPtr self, int32_t eye, const Matrix4x4f* matrix)
{
    CameraOf(self).SetStereoProjectionMatrix(eye, *matrix);
}
void ResetStereoViewMatrices(ScriptObjectPtr self) { CameraOf(self).ResetStereoViewMatrices(); }
void ResetStereoProjectionMatrices(ScriptObjectPtr self) { CameraOf(self).ResetStereoProjectionMatrices(); }

// ---- Settings ---------------------------------------------------------------------------------

int32_t GetCameraKind(ScriptObjectPtr self) { return CameraOf(self).GetCameraKind(); }
void SetCameraKind(ScriptObjectPtr self, int32_t kind) { CameraOf(self).SetCameraKind(kind); }
int32_t GetDisplaySetting(ScriptObjectPtr self) { return CameraOf(self).GetTargetDisplay(); }
void SetDisplaySetting(ScriptObjectPtr self, int32_t display) { CameraOf(self).SetTargetDisplay(display); }
// The stored flags are separate settings: E is occlusion culling, F is spherical layer culling,
// and G is the use of the jittered projection for transparents.
bool GetStoredFlagE(ScriptObjectPtr self) { return CameraOf(self).GetOcclusionCulling(); }
void SetStoredFlagE(ScriptObjectPtr self, int32_t value) { CameraOf(self).SetOcclusionCulling(Binding::ToBool(value)); }
bool GetStoredFlagF(ScriptObjectPtr self) { return CameraOf(self).GetSphericalLayerCulling(); }
void SetStoredFlagF(ScriptObjectPtr self, int32_t value)
{
    CameraOf(self).SetSphericalLayerCulling(Binding::ToBool(value));
}
bool GetStoredFlagG(ScriptObjectPtr self) { return CameraOf(self).GetJitteredProjectionForTransparents(); }
void SetStoredFlagG(ScriptObjectPtr self, int32_t value)
{
    CameraOf(self).SetJitteredProjectionForTransparents(Binding::ToBool(value));
}
// The mode is a set of unsigned bits in the camera and a signed integer in scripts. The casts in
// the getter and the setter keep the bit pattern, so a value read here can be written back
// unchanged.
int32_t GetTextureModeFlags(ScriptObjectPtr self) { return int32_t(CameraOf(self).GetDepthTextureMode()); }
void SetTextureModeFlags(ScriptObjectPtr self, int32_t flags) { CameraOf(self).SetDepthTextureMode(uint32_t(flags)); }

ScriptArrayPtr GetLayerCullDistances(ScriptObjectPtr self)
{
    // The camera is resolved before the array is made, the reverse of EyeMatrices, so a missing
    // camera throws without costing an array.
    const float* distances = CameraOf(self).GetLayerCullDistances();
    // There is one distance for each of the 32 layers that a 32-bit layer mask can name. The array
    // length and the copy count below must stay equal, and the camera must supply at least that
    // many floats.
    ScriptArrayPtr array = ScriptArray::New(GraphicsScript::FloatClassOrRaise(), sizeof(float), 32);
    if (array != nullptr)
        ScriptArray::CopyValues(array, 0, distances, 32);
    return array;
}

// The projection without the sub-pixel jitter: the camera's projection until one is set.
void GetAlternateProjectionMatrix(ScriptObjectPtr self, Matrix4x4f* out)
{
    *out = CameraOf(self).GetNonJitteredProjectionMatrix();
}
void SetAlternateProjectionMatrix(ScriptObjectPtr self, const Matrix4x4f* matrix)
{
    // The matrix is stored apart from the per-eye projections, which have their own setters above.
    CameraOf(self).SetNonJitteredProjectionMatrix(*matrix);
}
void ResetAlternateProjectionMatrix(ScriptObjectPtr self) { CameraOf(self).ResetNonJitteredProjectionMatrix(); }

void CopyFrom(ScriptObjectPtr self, ScriptObjectPtr other)
{
    // The receiving camera is resolved first because the report below needs its instance id. A
    // missing receiver therefore throws, while a missing source is only logged.
    Camera& camera = CameraOf(self);
    Camera* source = Binding::ObjectOrNull<Camera>(other);
    if (source == nullptr) {
        ReportAt("Camera.CopyFrom needs a camera to copy from", ReportMode::Error, camera.GetInstanceId());
        // Returning here leaves the receiving camera as it was, and the script carries on because
        // nothing is thrown.
        return;
    }
    camera.CopyFrom(*source);
}

ScriptArrayPtr GetConfigurationWarnings(ScriptObjectPtr self)
{
    // The camera gives standard strings while the array helper takes the core string type, so each
    // text is copied across. A camera without warnings leaves the vector empty, and the conversion
    // still runs.
    CoreStringVector texts;
    for (const std::string& warning : CameraOf(self).GetRenderWarnings())
        texts.emplace_back(warning.c_str());
    return Binding::StringVectorToArray(texts);
}

// The string is the name scripts are bound by, and the function is passed separately. A function
// can be renamed without changing the binding as long as its string stays the same.
#define CAMERA_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Camera::" name)

// Each getter and setter is a separate entry, so a new setting needs a line for both, placed
// before the end mark.
const NativeCallBinding Entries[] = {
    CAMERA_ENTRY("IsStereoActive", IsStereoActive),
    CAMERA_ENTRY("GetStereoParameterA", GetStereoParameterA),
    CAMERA_ENTRY("SetStereoParameterA", SetStereoParameterA),
    CAMERA_ENTRY("GetStereoParameterB", GetStereoParameterB),
    CAMERA_ENTRY("SetStereoParameterB", SetStereoParameterB),
    CAMERA_ENTRY("GetStereoTargetFlag", GetStereoTargetFlag),
    CAMERA_ENTRY("SetStereoTargetFlag", SetStereoTargetFlag),
    CAMERA_ENTRY("GetStereoActiveEye", GetStereoActiveEye),
    CAMERA_ENTRY("GetDeviceRenderFlag", GetDeviceRenderFlag),
    CAMERA_ENTRY("SetDeviceRenderFlag", SetDeviceRenderFlag),
    CAMERA_ENTRY("GetStereoViewMatrices", GetStereoViewMatrices),
    CAMERA_ENTRY("GetStereoViewMatrix", GetStereoViewMatrix),
    CAMERA_ENTRY("SetStereoViewMatrices", SetStereoViewMatrices),
    CAMERA_ENTRY("SetStereoViewMatrix", SetStereoViewMatrix),
    CAMERA_ENTRY("ResetStereoViewMatrices", ResetStereoViewMatrices),
    CAMERA_ENTRY("GetStereoProjectionMatrices", GetStereoProjectionMatrices),
    CAMERA_ENTRY("GetStereoProjectionMatrix", GetStereoProjectionMatrix),
    CAMERA_ENTRY("SetStereoProjectionMatrices", SetStereoProjectionMatrices),
    CAMERA_ENTRY("SetStereoProjectionMatrix", SetStereoProjectionMatrix),
    CAMERA_ENTRY("ResetStereoProjectionMatrices", ResetStereoProjectionMatrices),
    CAMERA_ENTRY("GetCameraKind", GetCameraKind),
    CAMERA_ENTRY("SetCameraKind", SetCameraKind),
    CAMERA_ENTRY("GetDisplaySetting", GetDisplaySetting),
    CAMERA_ENTRY("SetDisplaySetting", SetDisplaySetting),
    CAMERA_ENTRY("GetStoredFlagE", GetStoredFlagE),
    CAMERA_ENTRY("SetStoredFlagE", SetStoredFlagE),
    CAMERA_ENTRY("GetStoredFlagF", GetStoredFlagF),
    CAMERA_ENTRY("SetStoredFlagF", SetStoredFlagF),
    CAMERA_ENTRY("GetStoredFlagG", GetStoredFlagG),
    CAMERA_ENTRY("SetStoredFlagG", SetStoredFlagG),
    CAMERA_ENTRY("GetTextureModeFlags", GetTextureModeFlags),
    CAMERA_ENTRY("SetTextureModeFlags", SetTextureModeFlags),
    CAMERA_ENTRY("GetLayerCullDistances", GetLayerCullDistances),
    CAMERA_ENTRY("GetAlternateProjectionMatrix", GetAlternateProjectionMatrix),
    CAMERA_ENTRY("SetAlternateProjectionMatrix", SetAlternateProjectionMatrix),
    CAMERA_ENTRY("ResetAlternateProjectionMatrix", ResetAlternateProjectionMatrix),
    CAMERA_ENTRY("CopyFrom", CopyFrom),
    CAMERA_ENTRY("GetConfigurationWarnings", GetConfigurationWarnings),
    NativeCallBinding::EndMark(),
};

#undef CAMERA_ENTRY

}  // namespace

// The table has static storage, so the span stays valid for as long as the program runs.
std::span<const NativeCallBinding> RenderBindings::CameraStereoEntries() { return Entries; }
