// A camera's render setup: the path, HDR and multisampling a render takes, the target it draws
// into, the device viewport, view and projection, and the per-camera values shaders read.

#include <cmath>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/pixel_rect.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_time_values.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/effects/blit.h"
#include "render/effects/blit_stereo_scope.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/camera/multisampled_surface_discard.h"
#include "runtime/quality_settings.h"

namespace {

constexpr float Unit = CameraDefaults::Unit;
// Also used to flip y and as the sign of a flipped projection.
constexpr float ZFlip = -1.0f;
constexpr int32_t ForwardPath = 1;
constexpr int32_t LightPrePassPath = 2;
constexpr int32_t DeferredPath = 3;
// Keyword index of the HDR keyword in the global keyword set.
constexpr uint32_t HdrKeywordBit = 21;
// The global matrix property: the z-flipped view with y flipped as well, for passes that draw
// into flipped targets.
constexpr const char* FlippedViewPropertyName = "eg_CameraViewFlipped";

// The per-camera values by the names programs read them under: the name tables give their
// slots in the device's value block.
constexpr const char* CameraPositionName = "eg_CameraPosition";
// These names have to match the built-in tables exactly: a name the tables do not know is skipped
// without a report, and its value is never written.
constexpr const char* ProjectionParamsName = "eg_ProjectionParams";
constexpr const char* ScreenParamsName = "eg_ScreenParams";
constexpr const char* ZBufferParamsName = "eg_ZBufferParams";
constexpr const char* OrthoParamsName = "eg_OrthoParams";
constexpr const char* WorldToCameraName = "eg_WorldToCamera";
constexpr const char* CameraToWorldName = "eg_CameraToWorld";
constexpr const char* ProjectionName = "eg_CameraProjection";
constexpr const char* InverseProjectionName = "eg_CameraInverseProjection";

constexpr const char* AntiAliasingOnForwardWarning =
    "Anti-aliasing of the quality level is in use on the forward path: image effects and HDR "
    "that need an intermediate target cannot keep it, so this camera renders without HDR while "
    "anti-aliasing is on.";
constexpr const char* NoHdrFormatWarning =
    "HDR is asked for but this device has no HDR render texture format: the camera renders in "
    "low dynamic range.";
constexpr const char* DeferredWithoutHdrWarning =
    "The deferred rendering path cannot render with HDR on this device: the camera renders its "
    "deferred passes in low dynamic range while HDR is asked for on it.";

const QualityLevel* CurrentQuality()
{
    QualitySettings* settings = QualitySettings::Get();
    return settings != nullptr ? settings->CurrentLevel() : nullptr;
}

// Without a quality level this is 0. Both 0 and 1 mean a single sample, which is why callers
// compare with 2 or with "more than 1".
int32_t QualityAntiAliasing()
{
    const QualityLevel* level = CurrentQuality();
    return level != nullptr ? level->msaaSamples : 0;
}

bool MultisamplingApplies()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.supportsMultisample != 0 && QualityAntiAliasing() >= 2 && caps.multisampleUnusableForBackBuffer == 0;
}

bool DeviceSupportsHdrFormat()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return false;
    // The format is range-checked before it indexes the support table, so a negative or unknown
    // format counts as no HDR support.
    const int32_t format = device->GetDefaultHighPrecisionFormat();
    const RenderTextureCaps& textures = GetGraphicsCaps().renderTextures;
    return format >= 0 && format < RenderTextureCaps::FormatCount && textures.supportsFormat[format] != 0;
}

// The matrix is column-major, so elements 2 and 6 are the x and y terms of the depth row. They are
// zero for an ordinary projection; a tilted near plane makes depth depend on x and y and fills
// them.
bool IsObliqueProjection(const Matrix4x4f& projection)
{
    return projection.data[2] != 0.0f || projection.data[6] != 0.0f;
}

// Tests the bottom row: 0, 0, 0, 1 leaves w at 1, which is an orthographic projection. Any other
// row counts as perspective, and the comparison is exact.
bool IsPerspectiveProjection(const Matrix4x4f& projection)
{
    return !(projection.data[3] == 0.0f && projection.data[7] == 0.0f && projection.data[11] == 0.0f &&
             projection.data[15] == Unit);
}

void SetVectorByName(BuiltinValueBlock& values, const char* name, float x, float y, float z, float w)
{
    int32_t index = 0;
    if (!FindBuiltinVector(name, index))
        return;
    values.vectors[index][0] = x;
    values.vectors[index][1] = y;
    values.vectors[index][2] = z;
    values.vectors[index][3] = w;
}

void SetMatrixByName(BuiltinValueBlock& values, const char* name, const Matrix4x4f& matrix)
{
    int32_t index = 0;
    if (FindBuiltinMatrix(name, index))
        values.matrices[index] = matrix;
}

Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f out;
    out.SetScale(Vector3f(x, y, z));
    return out;
}

}  // namespace

// The path a render really takes, which can differ from renderingPath. The project setting is
// first replaced by the one of the device's tier, or by forward without settings or with a tier
// out of range. Use this rather than the field wherever behaviour depends on the path.
int32_t Camera::GetEffectiveRenderingPath()
{
    int32_t path = renderingPath;
    if (path == CameraDefaults::ProjectRenderingPath) {
        BuiltinShaderSettings* settings = GetManager6();
        const int32_t tier = GetGraphicsCaps().tier;
        path = settings != nullptr && tier >= 0 && tier < BuiltinShaderSettings::TierCount
                   ? static_cast<int32_t>(settings->Tier(tier).renderingPath)
                   : ForwardPath;
    }
    // Only paths 2 and 3 have conditions; other values are returned unchecked.
    if (path != LightPrePassPath && path != DeferredPath)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = path == LightPrePassPath ? caps.supportsRenderingPath2 != 0 : caps.supportsRenderingPath3 != 0;
    // Both paths also need a perspective camera without an oblique projection. An orthographic
    // camera set to path 3 thus renders forward even on a device that supports path 3.
    if (supported && !GetOrthographic() && !IsObliqueProjection(GetProjectionMatrix()))
        return path;
    return ForwardPath;
}

// The camera's own switch is only a request. With 4 samples, path 1 loses HDR and path 2 keeps it,
// while path 3 keeps it only if the device can combine the two. SetupRender stores the answer in
// hdrInEffect.
bool Camera::IsHDREnabled()
{
    if (hdr == 0 || !DeviceSupportsHdrFormat())
        return false;
    const int32_t path = GetEffectiveRenderingPath();
    const bool deferredKind = path == LightPrePassPath || path == DeferredPath;
    if (QualityAntiAliasing() > 1 && !deferredKind)
        return false;
    return path != DeferredPath || GetGraphicsCaps().supportsDeferredWithHdr != 0;
}

bool Camera::NeedsIntermediateTarget()
{
    const int32_t path = GetEffectiveRenderingPath();
    if (path == LightPrePassPath || path == DeferredPath)
        return true;
    const ImageEffectChain& effects = passState.GetImageEffects();
    // With multisampling, one effect of whatever kind is enough, provided the device has
    // multisampled intermediates. Without it, only effects in the opaque list ask for the
    // intermediate target here.
    if (MultisamplingApplies())
        return GetGraphicsCaps().supportsMultisampledIntermediates != 0 && !effects.IsEmpty();
    return !effects.GetOpaqueList().empty();
}

// The sample count for the effects' targets. Paths 2 and 3 always get 1, and a target texture's
// own count goes before the quality level's. With quality 4 and no texture, path 1 gives 4 if the
// device has multisampled intermediates and a usable multisampled back buffer, else 1.
int32_t Camera::GetAntiAliasingSamples() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.supportsMultisample == 0)
        return 1;
    // The cast is needed because the path query is not const.
    const int32_t path = const_cast<Camera*>(this)->GetEffectiveRenderingPath();
    if (path == LightPrePassPath || path == DeferredPath)
        return 1;
    if (RenderTexture* texture = GetTargetTexture())
        return texture->antiAliasing;
    if (caps.supportsMultisampledIntermediates == 0)
        return 1;
    const int32_t quality = QualityAntiAliasing();
    return quality > 1 && caps.multisampleUnusableForBackBuffer == 0 ? quality : 1;
}

// True leaves the current target null in SetupRender. False does not promise a temporary:
// SetupRender then looks for one and otherwise falls back to the target texture, which is again
// null for an on-screen camera.
bool Camera::RendersDirectlyToScreen(bool needsIntermediate) const
{
    if (needsIntermediate || GetTargetTexture() != nullptr)
        return false;
    // A camera given explicit colour surfaces draws to the screen only if the first one is the
    // back buffer. Without a device backBuffer stays null, so a set surface counts as off-screen.
    if (RenderSurface* color = GetCurrentColorSurface(0)) {
        GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
        RenderSurface* backBuffer = nullptr;
        if (device != nullptr)
            device->GetBackBufferColorSurface(&backBuffer);
        if (color != backBuffer)
            return false;
    }
    // Multisampling settles it before the clear flags are looked at; only without it do clear
    // flags 1 and 2 send the camera through a temporary, if there is one.
    if (MultisamplingApplies())
        return true;
    return clearFlags != 1 && clearFlags != 2;
}

// Makes the chosen target active on the device and tells whether that is the screen, which decides
// the pixel rect SetupRender uses. Without a device the answer is true.
bool Camera::ApplyRenderTarget()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return true;
    RenderTexture* target = GetCurrentRenderTarget();
    // Explicit buffers count only while no render texture is current; a texture chosen by
    // SetupRender takes their place.
    if (target == nullptr && targetBuffersSet != 0 && colorSurfaces[0] != nullptr)
        RenderTexture::SetActiveVariant(colorSurfaceCount, colorSurfaces, depthSurface, nullptr, 0, -1, 0, 0);
    else
        RenderTexture::SetActive(target, 0, -1, 0, 0);
    // The device is asked instead of testing target for null, because explicit buffers can be
    // off-screen with a null target, or be the back buffer itself.
    RenderSurface* active = nullptr;
    RenderSurface* backBuffer = nullptr;
    device->GetActiveColorSurface(&active, 0);
    device->GetBackBufferColorSurface(&backBuffer);
    return active == backBuffer;
}

void Camera::SetupRender(GlobalShaderProperties& globals, const CameraTargetSetup& setup, uint32_t flags)
{
    // The temporaries of a single-pass stereo render hold both eyes.
    const TemporaryStereoModeScope stereoTemporaries(
        (flags & CameraRenderFlag::SinglePassStereo) != 0 ? StereoEyeModeBothEyes : StereoEyeModeNone);
    // The keyword set is shared by all cameras, so it is written in both directions: without the
    // disable, a camera without HDR would inherit the keyword from the one before it.
    const bool hdrOn = IsHDREnabled();
    hdrInEffect = hdrOn ? 1 : 0;
    if (hdrOn)
        globals.keywords.Enable(HdrKeywordBit);
    else
        globals.keywords.Disable(HdrKeywordBit);
    const bool intermediate = NeedsIntermediateTarget();
    ImageEffectChain& effects = passState.GetImageEffects();
    // Paths 2 and 3 need an intermediate target of their own; until it is kept, a camera without
    // effects draws straight into its target.
    if ((flags & CameraRenderFlag::PrepareImageEffects) != 0 && !effects.IsEmpty())
        effects.PrepareTargets(intermediate, hdrOn, GetAntiAliasingSamples());
    // Cleared first, so a target left from an earlier render cannot be taken for this one's when
    // the camera draws straight to the screen.
    SetCurrentRenderTarget(nullptr);
    if (!RendersDirectlyToScreen(intermediate)) {
        RenderTexture* targetTexture = GetTargetTexture();
        // A render from inside an image effect draws into that effect's destination, or into the
        // camera's target texture when there is none.
        if ((flags & CameraRenderFlag::TargetFromImageEffects) != 0) {
            RenderTexture* current = ImageEffectChain::GetCurrentDestination();
            SetCurrentRenderTarget(current != nullptr ? current : targetTexture);
        } else if (RenderTexture* temporary = effects.GetTemporaryA()) {
            // No effect reads what the temporary held: the camera draws it afresh.
            if (intermediate && GetGraphicsCaps().supportsMultisampledIntermediates != 0 && effects.IsEmpty())
                DiscardMultisampledSurfaces(temporary);
            // A camera that does not clear keeps what its target texture held before.
            const bool keepsContent = clearFlags == 3 || clearFlags == 4;
            // The copy is needed only when the picture goes to a temporary while the old content
            // sits in the target texture. An on-screen camera has no such texture to copy from.
            if (targetTexture != nullptr && keepsContent && (flags & CameraRenderFlag::NoTargetCopy) == 0)
                Graphics::Blit(globals, targetTexture, temporary);
            SetCurrentRenderTarget(temporary);
        } else {
            SetCurrentRenderTarget(targetTexture);
        }
    }

    GraphicsDevice* device = GetThreadGraphicsDevice();
    // Without this flag the target is only chosen, not made active here, and the viewport stays as
    // it is.
    if ((flags & CameraRenderFlag::SetViewport) != 0) {
        // The texture EnsureCreated returns replaces the current target, so that later steps use
        // the same one that is made active here.
        RenderTexture* target = RenderTexture::EnsureCreated(GetCurrentRenderTarget());
        SetCurrentRenderTarget(target);
        const bool screen = ApplyRenderTarget();
        Rectf rect;
        // The target has to be applied first, as its result picks the rect: screen pixels for the
        // back buffer, the target's own pixels otherwise.
        if (screen)
            GetPixelRect(rect);
        else
            GetPixelRectInTarget(rect);
        if (device != nullptr)
            device->SetViewport(RoundRectToPixels(rect));
    }
    if (device != nullptr) {
        device->SetProjectionMatrix(setup.projection);
        device->SetViewMatrix(setup.worldToCamera);
    }
    // Comes last because the projection's flip sign is read from the device, after the target and
    // matrices are in place.
    SetupShaderValues(globals, setup);
}

// Fills the device's value block from the setup, not from the camera's live matrices, so a
// caller's own view and projection reach the shaders. Near and far clip, pixel size and
// orthographic size still come from the camera.
void Camera::SetupShaderValues(GlobalShaderProperties& globals, const CameraTargetSetup& setup)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    SetShaderTimeValues(*device, ShaderTimeFromEngine);
    BuiltinValueBlock& values = device->GetBuiltinValues();

    SetVectorByName(values, CameraPositionName, setup.position.x, setup.position.y, setup.position.z, 0.0f);
    // Negates the z row of the view: a point at z = -5 in camera space comes out at +5. The
    // inverse is taken from this flipped matrix, so the two published matrices undo each other.
    Matrix4x4f view;
    Matrix4x4f::Multiply(ScaleMatrix(Unit, Unit, ZFlip), setup.worldToCamera, view);
    Matrix4x4f viewInverse;
    Matrix4x4f::InvertFull(view, viewInverse);
    SetMatrixByName(values, WorldToCameraName, view);
    SetMatrixByName(values, CameraToWorldName, viewInverse);

    Matrix4x4f flippedView;
    Matrix4x4f::Multiply(view, ScaleMatrix(Unit, ZFlip, Unit), flippedView);
    // Goes into the global property sheet by id, unlike the other matrices, which are written to
    // the device's value block.
    globals.sheet.SetMatrix(ShaderPropertyNameToID(FlippedViewPropertyName), flippedView.data);

    const float nearClip = GetEffectiveNearClip();
    const float farClip = GetEffectiveFarClip();
    const float flip = device->GetInvertProjection() ? ZFlip : Unit;
    // With near 0.3, far 1000 and no flip this is (1, 0.3, 1000, 0.001). A far clip of zero puts 1
    // in the last place instead of dividing by zero.
    SetVectorByName(values, ProjectionParamsName, flip, nearClip, farClip, farClip == 0.0f ? Unit : Unit / farClip);

    Rectf pixels;
    GetPixelRect(pixels);
    const float width = pixels.width;
    const float height = pixels.height;
    // The last two hold one plus the size of a pixel: 1920 by 1080 gives about 1.00052 and
    // 1.00093.
    SetVectorByName(values, ScreenParamsName, width, height, Unit + Unit / width, Unit + Unit / height);

    // Chosen so that 1 / (x * d + y) is depth as a fraction of far and 1 / (z * d + w) is the
    // distance itself. Near 0.5 and far 100 give x = -199, y = 200, z = -1.99, w = 2: d = 0 yields
    // 0.005 and 0.5, d = 1 yields 1 and 100.
    float x = Unit - farClip / nearClip;
    float y = farClip / nearClip;
    float z = x / farClip;
    float w = y / farClip;
    if (GetGraphicsCaps().reversedDepthFlag != 0) {
        // With reversed depth, d = 1 is the near plane. The example becomes x = 199, y = 1, z =
        // 1.99, w = 0.01, so d = 1 yields 0.005 and 0.5. The sums have to come before the sign
        // changes, since they use the old x and z.
        y += x;
        x = -x;
        w += z;
        z = -z;
    }
    SetVectorByName(values, ZBufferParamsName, x, y, z, w);

    // The last value is 1 for orthographic and 0 for perspective, judged by the matrix in the
    // setup, so a custom projection is classed by what it really does.
    SetVectorByName(values, OrthoParamsName, orthographicSize * aspect, orthographicSize, 0.0f,
                    IsPerspectiveProjection(setup.projection) ? 0.0f : Unit);

    Matrix4x4f inverseProjection;
    Matrix4x4f::InvertFull(setup.projection, inverseProjection);
    SetMatrixByName(values, ProjectionName, setup.projection);
    SetMatrixByName(values, InverseProjectionName, inverseProjection);
    // The stereo slots for both eyes get the same matrices as the value block and have to be kept
    // in step with it.
    device->SetStereoMatrix(StereoEye::BothEyes, StereoMatrixKind::Kind17, inverseProjection);
    device->SetStereoMatrix(StereoEye::BothEyes, StereoMatrixKind::Kind4, view);
    device->SetStereoMatrix(StereoEye::BothEyes, StereoMatrixKind::Kind5, viewInverse);
}

std::vector<std::string> Camera::GetRenderWarnings()
{
    std::vector<std::string> warnings;
    // The resolved path is used: a camera set to path 3 that falls back to forward is checked for
    // the forward warning, not the deferred one. Several warnings can come back together, always
    // in this order, and an empty list means none applies.
    const int32_t path = GetEffectiveRenderingPath();
    if (QualityAntiAliasing() > 0 && path == ForwardPath)
        warnings.emplace_back(AntiAliasingOnForwardWarning);
    if (!DeviceSupportsHdrFormat())
        warnings.emplace_back(NoHdrFormatWarning);
    if (path == DeferredPath && GetGraphicsCaps().supportsDeferredWithHdr == 0)
        warnings.emplace_back(DeferredWithoutHdrWarning);
    return warnings;
}

void Camera::SetupRenderForCurrent(GlobalShaderProperties& globals)
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->SetCurrentCamera(this);
    // SetViewport makes this call activate the target on the device as well. PrepareImageEffects
    // is left out, so no effect targets are prepared.
    SetupRenderWithFlags(globals, CameraRenderFlag::EvenWhenDisabled | CameraRenderFlag::SetViewport);
}

// Takes the setup from the camera as it is now and passes the flags on unchanged, whereas Render
// can use a caller's setup and adds PrepareImageEffects itself.
void Camera::SetupRenderWithFlags(GlobalShaderProperties& globals, uint32_t flags)
{
    CameraTargetSetup setup;
    GetTargetSetup(setup);
    SetupRender(globals, setup, flags);
}
