// The camera's conversions between world, viewport and screen, its frustum corners and oblique
// projection, and its renders on request (with a replacement shader, into a cube map) for
// scripts.

#include <cstdint>

#include "core/log/report.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

// Lets scripts convert points and rays through a camera, derive frustum corners and an oblique
// projection from it, and have it render on request. Each call resolves the wrapper to a native
// Camera and leaves the work to it, apart from the oblique matrix, which is computed here from the
// camera's projection. Larger results go back through out pointers or an array the script
// supplies. Missing cube map targets are logged and answered with false, while a missing receiver
// throws. SetupCurrent differs in taking its camera as an ordinary argument, where null has a
// meaning.
Camera& CameraOf(ScriptObjectPtr self) { return ThisOrThrow<Camera>(self); }

// The length test, the local buffer and the copy all use this count and have to agree with the
// number of corners the camera writes.
constexpr int32_t FrustumCornerCount = 4;

// Zero stays zero instead of counting as positive, and NaN gives zero as well because both
// comparisons fail.
float Sign(float value) { return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f; }

// ---- Conversions ------------------------------------------------------------------------------

void WorldToScreenPoint(ScriptObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = CameraOf(self).WorldToScreenPoint(*point);
}
// As in the other conversions, out is assigned only after the camera has answered, so a throw for
// a missing camera leaves the script's value as it was.
void WorldToViewportPoint(ScriptObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = CameraOf(self).WorldToViewportPoint(*point);
}
void ViewportToWorldPoint(ScriptObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = CameraOf(self).ViewportToWorldPoint(*point);
}
void ScreenToWorldPoint(ScriptObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = CameraOf(self).ScreenToWorldPoint(*point);
}
void ScreenToViewportPoint(ScriptObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = CameraOf(self).ScreenToViewportPoint(*point);
}
void ViewportToScreenPoint(ScriptObjectPtr self, const Vector3f* point, Vector3f* out)
{
    *out = CameraOf(self).ViewportToScreenPoint(*point);
}
void ViewportPointToRay(ScriptObjectPtr self, const Vector3f* point, Ray* out)
{
    *out = CameraOf(self).ViewportPointToRay(*point);
}
void ScreenPointToRay(ScriptObjectPtr self, const Vector3f* point, Ray* out)
{
    *out = CameraOf(self).ScreenPointToRay(*point);
}

// The four corners are written into the script's array only once it is known to hold them.
void CalculateFrustumCorners(ScriptObjectPtr self, const Rectf* viewport, float distance, int32_t eye,
                             ScriptArrayPtr corners)
{
    ScriptException::ThrowIfNullArgument(corners);
    // A longer array is accepted, and its elements past the fourth are left alone.
    if (ScriptArray::Length(corners) < uint32_t(FrustumCornerCount))
        ScriptException::ThrowC("The frustum corners need an array of %d vectors, not %u", FrustumCornerCount,
                                ScriptArray::Length(corners));
    // The corners are gathered in a local buffer first, so a throw while resolving the camera
    // leaves the script's array unchanged.
    Vector3f out[FrustumCornerCount];
    CameraOf(self).CalculateFrustumCorners(*viewport, distance, eye, out);
    ScriptArray::CopyValues(corners, 0, out, FrustumCornerCount);
}

// The near plane of the projection replaced by the clip plane (camera space), the far plane
// moved so that the far corner on the plane's side keeps its depth.
void CalculateObliqueMatrix(ScriptObjectPtr self, const float (*plane)[4], Matrix4x4f* out)
{
    // This is a local copy that is edited below. The camera keeps its own projection until a
    // script sets the result.
    Matrix4x4f projection = CameraOf(self).GetProjectionMatrix();
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(projection, inverse);
    // This is a corner of the far plane in clip space, with depth 1 and w 1, on the side the
    // plane's x and y lean to. A plane of (0, 0, -1, -2) leans to neither side and gives (0, 0, 1,
    // 1), the middle of the far plane.
    const float corner[4] = {Sign((*plane)[0]), Sign((*plane)[1]), 1.0f, 1.0f};
    float q[4];
    // The inverse takes the corner back to camera space. There is no division by w, because the
    // formula below relies on row 3 of the projection times q being the corner's w, which is 1.
    for (int row = 0; row < 4; ++row)
        q[row] = inverse.Get(row, 0) * corner[0] + inverse.Get(row, 1) * corner[1] + inverse.Get(row, 2) * corner[2] +
                 inverse.Get(row, 3) * corner[3];
    const float dot = (*plane)[0] * q[0] + (*plane)[1] * q[1] + (*plane)[2] * q[2] + (*plane)[3] * q[3];
    // The new row 2 times q is c * dot - 1, so c = 2 / dot keeps the corner's depth at 1. Take
    // near 1 and far 3, with row 2 as (0, 0, -2, -3) and row 3 as (0, 0, -1, 0), and the plane (0,
    // 0, -1, -2). Then q is (0, 0, -1, 1/3), dot is 1/3 and c is 6.
    const float c = 2.0f / dot;
    // Only the depth row changes, so points keep their place on screen. In the example it becomes
    // (0, 0, -5, -12): z = -2, on the plane, now gets depth -1, and z = -3 still gets 1.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = c * (*plane)[column] - projection.Get(3, column);
    *out = projection;
}

// ---- Rendering --------------------------------------------------------------------------------

void Render(ScriptObjectPtr self) { CameraOf(self).RenderNow(CameraRenderFlag::SetViewport, nullptr, nullptr); }
// This differs from Render only in the added KeepDeviceState flag.
void RenderDontRestore(ScriptObjectPtr self)
{
    CameraOf(self).RenderNow(CameraRenderFlag::SetViewport | CameraRenderFlag::KeepDeviceState, nullptr, nullptr);
}
void RenderWithReplacementShader(ScriptObjectPtr self, ScriptObjectPtr shader, ScriptStringArg tag)
{
    Camera& camera = CameraOf(self);
    // A null tag from the script becomes empty text, so the camera receives a valid C string in
    // either case. The local string has to outlive the call that reads its characters.
    const std::string tagText = tag.IsNull() ? std::string() : tag.ToStdString();
    camera.RenderNow(CameraRenderFlag::SetViewport, Binding::ObjectOrNull<Shader>(shader), tagText.c_str());
}
void SetReplacementShader(ScriptObjectPtr self, ScriptObjectPtr shader, ScriptStringArg tag)
{
    Camera& camera = CameraOf(self);
    const std::string tagText = tag.IsNull() ? std::string() : tag.ToStdString();
    // The shader is handed over by instance id here, whereas the one-off render above passes the
    // object itself.
    camera.SetReplacementShader(ScriptWrapper::InstanceId(shader), tagText.c_str());
}
void ResetReplacementShader(ScriptObjectPtr self) { CameraOf(self).ResetReplacementShader(); }

// Shared by both cube map calls, which differ in the texture type they look up and in the message.
// The camera is resolved first because the report for a missing target names it by instance id.
bool RenderToCubemap(ScriptObjectPtr self, Texture* target, int32_t faceMask, const char* message)
{
    Camera& camera = CameraOf(self);
    if (target == nullptr) {
        ReportAt(message, ReportMode::Error, camera.GetInstanceId());
        return false;
    }
    // The cast keeps the bits of the mask, so a script's -1 arrives with all 32 bits set.
    return camera.RenderToCubemap(target, uint32_t(faceMask), nullptr, nullptr);
}
bool RenderToCubemapTexture(ScriptObjectPtr self, ScriptObjectPtr cubemap, int32_t faceMask)
{
    return RenderToCubemap(self, Binding::ObjectOrNull<Texture>(cubemap), faceMask,
                           "Camera.RenderToCubemap needs a cube map texture to render into");
}
bool RenderToCubemapRenderTexture(ScriptObjectPtr self, ScriptObjectPtr texture, int32_t faceMask)
{
    return RenderToCubemap(self, Binding::ObjectOrNull<RenderTexture>(texture), faceMask,
                           "Camera.RenderToCubemap needs a cube map render texture to render into");
}

// With a camera, its render setup is applied as the current one. With null or a camera that no
// longer resolves, the current camera and the active render target are cleared instead, without a
// throw.
void SetupCurrent(ScriptObjectPtr cameraWrapper)
{
    if (Camera* camera = Binding::ObjectOrNull<Camera>(cameraWrapper)) {
        // When there are no global shader properties the setup is skipped, but the call still
        // returns below and does not fall through to the clearing path.
        if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
            camera->SetupRenderForCurrent(*globals);
        return;
    }
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->SetCurrentCamera(nullptr);
    // The active target is reset even when there is no registry to clear the current camera in.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

#define CAMERA_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Camera::" name)

// The other camera binding tables use the name Entries as well, and the unnamed namespace keeps
// them apart at link time.
const NativeCallBinding Entries[] = {
    CAMERA_ENTRY("WorldToScreenPoint", WorldToScreenPoint),
    CAMERA_ENTRY("WorldToViewportPoint", WorldToViewportPoint),
    CAMERA_ENTRY("ViewportToWorldPoint", ViewportToWorldPoint),
    CAMERA_ENTRY("ScreenToWorldPoint", ScreenToWorldPoint),
    CAMERA_ENTRY("ScreenToViewportPoint", ScreenToViewportPoint),
    CAMERA_ENTRY("ViewportToScreenPoint", ViewportToScreenPoint),
    CAMERA_ENTRY("ViewportPointToRay", ViewportPointToRay),
    CAMERA_ENTRY("ScreenPointToRay", ScreenPointToRay),
    CAMERA_ENTRY("CalculateFrustumCorners", CalculateFrustumCorners),
    CAMERA_ENTRY("CalculateObliqueMatrix", CalculateObliqueMatrix),
    CAMERA_ENTRY("Render", Render),
    CAMERA_ENTRY("RenderDontRestore", RenderDontRestore),
    CAMERA_ENTRY("RenderWithReplacementShader", RenderWithReplacementShader),
    CAMERA_ENTRY("SetReplacementShader", SetReplacementShader),
    CAMERA_ENTRY("ResetReplacementShader", ResetReplacementShader),
    CAMERA_ENTRY("RenderToCubemapTexture", RenderToCubemapTexture),
    CAMERA_ENTRY("RenderToCubemapRenderTexture", RenderToCubemapRenderTexture),
    CAMERA_ENTRY("SetupCurrent", SetupCurrent),
    NativeCallBinding::EndMark(),
};

#undef CAMERA_ENTRY

}  // namespace

std::span<const NativeCallBinding> RenderBindings::CameraRenderEntries() { return Entries; }
