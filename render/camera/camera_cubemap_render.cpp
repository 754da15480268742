// A camera render into the six faces of a cube map or a cube render texture: each face is drawn
// into one square temporary under a 90-degree view, then copied (cube map) or blitted (cube
// render texture) into its face. The camera is reconfigured for the call and put back after it.

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/texture_format.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture_copy.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"
#include "render/camera/culling_request.h"
#include "render/camera/device_frame_scope.h"
#include "render/camera/saved_render_state.h"
#include "render/effects/blit.h"
#include "render/pipeline/renderer_scene.h"

namespace {

// Half of 90 degrees is 45, whose tangent is 1, so at depth d a face reaches exactly d to each
// side and meets its neighbours along the cube's edges. A smaller angle would leave gaps between
// faces, a larger one would show the same scenery twice.
constexpr float CubeFieldOfView = 90.0f;
constexpr int32_t ForwardRenderingPath = 1;
constexpr int32_t CubeFaceCount = 6;
constexpr int32_t TemporaryDepthFormat = 2;
// Face targets keep what they held: each blit writes its whole face.
constexpr uint32_t FaceTargetFlags = RenderTargetFlag::ForceColorLoad | RenderTargetFlag::ForceDepthLoad;

// Each face looks along -back, with right and up running along the face's columns and rows as
// the device's cube faces store them (a face's first row is its -up edge), so that a sampled
// direction finds what the camera saw there.
struct CubeFaceAxes {
    Vector3f right;
    Vector3f up;
    Vector3f back;
};
// In each row back is the cross product of right and up: for +x, (0, 0, -1) x (0, -1, 0) = (-1, 0,
// 0). That keeps the rotation free of mirroring, so triangle winding holds on every face. The row
// index is also the face's bit in the mask and the face number handed to the copy and the blit.
constexpr CubeFaceAxes FaceAxes[CubeFaceCount] = {
    {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},  // +x
    {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},    // -x
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},    // +y
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},    // -y
    {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},   // +z
    {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},   // -z
};

const char* NameOf(const Camera& camera)
{
    const Entity* entity = camera.GetEntity();
    return entity != nullptr ? entity->GetName() : "";
}

// What the faces go into: exactly one of the two, or neither for a target refused.
struct CubeTarget {
    Cubemap* cubemap = nullptr;
    RenderTexture* renderTexture = nullptr;
    // The format of the temporary; for a cube map target it is the device's default, not the cube
    // map's own.
    int32_t format = 0;
    int32_t size = 0;
    int32_t samples = 1;
};

// Writes out only on the paths that return true. Each refusal reports its error here, so the
// caller has nothing to add.
bool ClassifyTarget(Camera& camera, Texture* target, int32_t defaultFormat, CubeTarget& out)
{
    if (target != nullptr && target->IsDerivedFrom(Cubemap::typeRecord)) {
        auto* cubemap = static_cast<Cubemap*>(target);
        if (!cubemap->IsUploaded()) {
            ReportAt("RenderToCubemap: the cube map has no device texture yet to render into; apply its pixels first",
                     ReportMode::Error);
            return false;
        }
        const TextureFormatCode format = cubemap->GetEffectiveFormat();
        GraphicsDevice* device = GetThreadGraphicsDevice();
        const int32_t kind = device != nullptr ? int32_t(device->GetDeviceType()) : 0;
        if (!TextureFormat::IsScreenReadTarget(format, kind)) {
            ReportAt(FormatString("Camera %s cannot render into a cube map of texture format %d on this device",
                                  NameOf(camera), int32_t(format))
                         .c_str(),
                     ReportMode::Error, camera.GetInstanceId());
            return false;
        }
        out.cubemap = cubemap;
        out.format = defaultFormat;
        out.size = cubemap->GetDataWidth();
        return true;
    }
    RenderTexture* renderTexture = RenderTexture::FromObject(target);
    if (renderTexture != nullptr) {
        if (renderTexture->GetDimension() != TextureDimension::Cube) {
            ReportAt(FormatString("Camera %s: RenderToCubemap needs a cube render texture; %s has dimension %d",
                                  NameOf(camera), renderTexture->GetName(), renderTexture->dimension)
                         .c_str(),
                     ReportMode::Error, camera.GetInstanceId());
            return false;
        }
        out.renderTexture = renderTexture;
        out.format = renderTexture->colorFormat;
        out.size = renderTexture->GetWidth();
        out.samples = renderTexture->antiAliasing;
        return true;
    }
    ReportAt(FormatString("Camera %s: RenderToCubemap renders into a cube map or a cube render texture only",
                          NameOf(camera))
                 .c_str(),
             ReportMode::Error, camera.GetInstanceId());
    return false;
}

// A device that renders flipped leaves the face's rows upside down in the temporary: they are
// copied one by one in reverse order, since a region copy keeps the order of its rows.
void CopyIntoFace(RenderTexture& temporary, Cubemap& cubemap, int32_t face, int32_t size)
{
    if (GetGraphicsCaps().renderTextures.needsFlip == 0) {
        CopyTextureRegion(&temporary, 0, 0, 0, 0, size, size, &cubemap, face, 0, 0, 0);
        return;
    }
    // With size 4, rows 0, 1, 2 and 3 of the temporary land in rows 3, 2, 1 and 0 of the face. The
    // columns keep their order.
    for (int32_t row = 0; row < size; ++row)
        CopyTextureRegion(&temporary, 0, 0, 0, row, size, 1, &cubemap, face, 0, 0, size - 1 - row);
}

}  // namespace

// Bit n of faceMask selects face n, so 0x05 draws +x and +y alone and bits from 6 up are ignored.
// A mask that selects no face still goes through the set-up and returns true.
bool Camera::RenderToCubemap(Texture* target, uint32_t faceMask, UserCullingCallback callback, void* callbackData)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const int32_t defaultFormat = device != nullptr ? device->GetDefaultRenderTextureFormat() : 0;
    CubeTarget cube;
    // The target is judged before the device, so a wrong target is reported even where cube
    // rendering is not available. The device and capability test that follows returns false
    // without a message.
    if (!ClassifyTarget(*this, target, defaultFormat, cube))
        return false;
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (GetGraphicsCaps().renderTextures.supportsCube == 0 || device == nullptr || globals == nullptr)
        return false;

    // Once Begin has run, each way out has to call End, the early returns included.
    DeviceFrameScope frame;
    frame.Begin();
    if (frame.frameUsable == 0) {
        frame.End();
        return false;
    }
    PrepareSceneForRendering();

    TemporaryTextureDescriptor descriptor;
    descriptor.width = cube.size;
    descriptor.height = cube.size;
    descriptor.depthFormat = TemporaryDepthFormat;
    descriptor.colorFormat = cube.format;
    descriptor.antiAliasing = cube.samples;
    RenderTexturePool* pool = RenderTexturePool::Get();
    // A non-null temporary implies a non-null pool, which is why the release at the end does not
    // test the pool again.
    RenderTexture* temporary = pool != nullptr && cube.size > 0 ? pool->GetTemporary(descriptor) : nullptr;
    if (temporary == nullptr) {
        ReportAt(FormatString("Camera %s: RenderToCubemap could not get a %d x %d temporary render texture",
                              NameOf(*this), cube.size, cube.size)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        frame.End();
        return false;
    }

    // The failure returns all lie above this point, before the camera's target, projection or view
    // is touched. A new one further down would have to undo those changes itself.
    SavedRenderState saved;
    saved.Capture(*globals);
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->SetCurrentCamera(this);
    const int32_t savedTargetId = targetTexture.instanceId;
    targetTexture.instanceId = temporary->GetInstanceId();
    const CameraProjectionParams savedParams = GetProjectionParams();

    CameraProjectionParams faceParams = savedParams;
    faceParams.fieldOfView = CubeFieldOfView;
    faceParams.aspect = CameraDefaults::Unit;
    faceParams.aspectFollowsViewport = 0;
    faceParams.fieldOfViewFromDevice = 0;
    SetProjectionParams(faceParams);
    if (GetEffectiveRenderingPath() > ForwardRenderingPath)
        renderingPath = ForwardRenderingPath;

    Matrix4x4f translation;
    // Only the position is taken from the camera, not its rotation, so the faces stay aligned to
    // the world axes however the camera is turned.
    translation.SetTranslate(-GetPosition());
    // The old value is read before it is overwritten, so a caller that already had this mode on
    // finds it on afterwards.
    const bool cubeFaceRendering = device->GetSecondFlagByte() != 0;
    device->SetCubeFaceRendering(true);
    if (cube.renderTexture != nullptr)
        cube.renderTexture->Create();

    for (int32_t face = 0; face < CubeFaceCount; ++face) {
        if ((faceMask & (1u << face)) == 0)
            continue;
        // Bound again for each face, since blitting the previous one into a cube render texture
        // left that texture as the active target.
        RenderTexture::SetActive(temporary, 0, -1, 0, 0);
        Matrix4x4f rotation;
        rotation.SetRows3x3(FaceAxes[face].right, FaceAxes[face].up, FaceAxes[face].back);
        Matrix4x4f view;
        // The translation applies first, then the rotation. For a camera at (2, 0, 0) and face +x,
        // the point (5, 0, 0) becomes (3, 0, 0) and then (0, 0, -3): three units ahead, as the
        // view looks along its -z.
        Matrix4x4f::Multiply(rotation, translation, view);
        SetWorldToCameraMatrix(view);

        // Each face needs a fresh record: the prepared render nodes are built once per record, so
        // a reused one would draw the first face's nodes again. Its destructor, at the end of each
        // turn, waits for the face's jobs and frees its buffers.
        CameraCullingResults results;
        results.parameters.userCulling = callback;
        results.parameters.userCullingData = callbackData;
        CullingRequest request;
        request.camera = this;
        // Without IgnoreDisabled, CullWithRequest would return false for a disabled camera or one
        // whose owner is inactive. EvenWhenDisabled carries the same choice into Render below.
        request.flags = CullingFlag::IgnoreDisabled | CullingFlag::CullLights |
                        (GetOcclusionCulling() ? CullingFlag::UseBakedVisibility : 0u);
        CullWithRequest(request, results);
        UpdateVelocity();
        Render(results, *globals, nullptr, CameraRenderFlag::EvenWhenDisabled | CameraRenderFlag::SetViewport);
        ClearRendererList(0);

        // The one temporary serves all the faces, so its picture has to be moved out before the
        // next turn draws over it.
        if (cube.cubemap != nullptr) {
            CopyIntoFace(*temporary, *cube.cubemap, face, cube.size);
        } else {
            RenderTexture::SetActive(cube.renderTexture, 0, face, 0, FaceTargetFlags);
            device->ResetPassState();
            Graphics::BlitWithMaterial(*globals, temporary, cube.renderTexture, Graphics::GetBlitMaterial(),
                                       BlitAllPasses, BlitFlag::MainTexture, 0, BlitDefaultScale, BlitDefaultOffset);
        }
    }

    ResetWorldToCameraMatrix();
    SetProjectionParams(savedParams);
    // The camera stops naming the temporary before the pool gets it back; until then targetTexture
    // still holds the temporary's id.
    targetTexture.instanceId = savedTargetId;
    saved.Restore(*globals);
    device->SetCubeFaceRendering(cubeFaceRendering);
    pool->ReleaseTemporary(temporary);

    if (cube.cubemap != nullptr) {
        cube.cubemap->SetSRGBWord(1);
        cube.cubemap->ApplySettings();
    }
    frame.End();
    return true;
}
