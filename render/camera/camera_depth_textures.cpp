// The screen-sized depth textures of one camera render (see camera.h).

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_events.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/pipeline/named_temporary_texture.h"
#include "render/pipeline/replacement_render_loops.h"
#include "render/render_node.h"
#include "runtime/quality_settings.h"

namespace {

constexpr uint32_t SoftParticlesKeywordBit = 20;
constexpr int32_t DepthNormalsSlot = 4;
// Event numbers passed to RunCameraEvent, one pair around each texture's pass.
constexpr int32_t DepthEventBefore = 0;
constexpr int32_t DepthEventAfter = 1;
constexpr int32_t DepthNormalsEventBefore = 2;
constexpr int32_t DepthNormalsEventAfter = 3;
constexpr uint32_t ClearAll = 7;
constexpr float ClearDepth = 1.0f;
// Depth and normals packed as (normal xy, depth zw): the clear stands for far and facing away.
constexpr float DepthNormalsClearValue = 0.5f;

constexpr const char* DepthTextureName = "SceneDepthTexture";
constexpr const char* DepthNormalsTextureName = "SceneDepthNormalsTexture";
constexpr const char* DepthTextureProperty = DepthTextureGlobalName::Depth;
constexpr const char* DepthTextureAliasProperty = "_LastSceneDepthTexture";
constexpr const char* DepthNormalsTextureProperty = DepthTextureGlobalName::DepthNormals;
constexpr const char* DepthNormalsTextureAliasProperty = "_LastSceneDepthNormalsTexture";
// The tag whose value picks the depth-normals shader's sub-shader for a material.
constexpr const char* DepthNormalsReplacementTag = "RenderType";

// The size of the current camera (-1), a depth buffer, the depth colour format, no sRGB
// conversion, no stereo, one sample.
constexpr TemporaryTextureDescriptor DepthDescriptor{-1, -1, 2, 1, 0, 1, 0, 1};
// Differs from DepthDescriptor only in the fourth value.
constexpr TemporaryTextureDescriptor DepthNormalsDescriptor{-1, -1, 2, 0, 0, 1, 0, 1};

// The first option byte of a quality level switches soft particles.
bool SoftParticlesEnabled()
{
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    // Missing settings or a missing current level count as off.
    return level != nullptr && level->renderOptionA != 0;
}

bool IsDeferredPath(int32_t path) { return path == 2 || path == 3; }

// Sets both names to the same texture in the global sheet, so a shader may sample it through
// either one.
void Publish(GlobalShaderProperties& globals, const char* name, const char* alias, const RenderTexture& texture)
{
    globals.sheet.SetTexture(ShaderPropertyNameToID(name), texture.GetTextureId(), texture.dimension);
    globals.sheet.SetTexture(ShaderPropertyNameToID(alias), texture.GetTextureId(), texture.dimension);
}

// A fresh temporary of the descriptor, named, point-filtered and made active; null when the
// pool cannot give one.
RenderTexture* TakeTemporary(const TemporaryTextureDescriptor& descriptor, const char* name)
{
    RenderTexture* texture = TakeNamedTemporary(descriptor, name);
    if (texture != nullptr)
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
    return texture;
}

// Takes the id by reference and zeroes it first, so the camera no longer names the texture once
// the pool may hand it to someone else.
void ReleaseTemporary(int32_t& id)
{
    RenderTexture* texture = RenderTexture::FromInstanceId(id);
    id = 0;
    if (texture != nullptr)
        if (RenderTexturePool* pool = RenderTexturePool::Get())
            pool->ReleaseTemporary(texture);
}

// The camera's own view, projection and shader values over the depth texture just made active,
// with each eye's under single-pass stereo.
void SetupForDepthPass(Camera& camera, GlobalShaderProperties& globals, GraphicsDevice* device, uint32_t flags)
{
    CameraTargetSetup setup;
    // Reads the matrices through their lazy getters, so stale implicit ones are recomputed before
    // the pass uses them.
    camera.GetTargetSetup(setup);
    camera.SetupRender(globals, setup, 0);
    if (device != nullptr)
        camera.SetStereoEyeMatrices(*device, globals, flags);
}

}  // namespace

RenderTexture* Camera::GetDepthTexture() const { return RenderTexture::FromInstanceId(depthTextureId); }

RenderTexture* Camera::GetDepthNormalsTexture() const { return RenderTexture::FromInstanceId(depthNormalsTextureId); }

// For the end of the textures' use. The render functions also release the old texture before
// taking a new one, so repeated renders do not pile up temporaries.
void Camera::ReleaseDepthTextures()
{
    ReleaseTemporary(depthTextureId);
    ReleaseTemporary(depthNormalsTextureId);
}

void Camera::RenderDepthTextures(CameraCullingResults& results, PreparedRenderNodes* nodes,
                                 GlobalShaderProperties& globals, uint32_t flags)
{
    // The keyword is global, so it is cleared first; otherwise the previous camera's setting would
    // carry over into every early return below.
    globals.keywords.Disable(SoftParticlesKeywordBit);
    // An orthographic camera never gets soft particles, whatever the quality level says.
    const bool soft = !GetOrthographic() && SoftParticlesEnabled();
    const bool deferred = IsDeferredPath(results.parameters.renderingPath);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool nativeDepth = caps.renderTextures.samplesDepthFormat != 0;
    // A local copy: the adjustments below hold for this render and leave the camera's requested
    // mode alone.
    uint32_t modes = depthTextureMode;
    // On a deferred path the keyword does not depend on a depth texture being made here, so it is
    // set before the early return.
    if (soft && deferred)
        globals.keywords.Enable(SoftParticlesKeywordBit);
    if (deferred) {
        // The deferred passes read depth from their own buffers; without native depth textures
        // they need a depth texture of their own. Normals come from the geometry buffer.
        if (!nativeDepth)
            modes |= DepthTextureMode::Depth;
        else
            modes &= ~DepthTextureMode::Depth;
        // A deferred camera asking only for depth-normals ends with no modes where depth textures
        // are native, and with Depth alone where they are not.
        modes &= ~DepthTextureMode::DepthNormals;
    }
    // Nothing is drawn or released on this path, so textures from an earlier render keep their ids
    // until ReleaseDepthTextures.
    if ((modes & (DepthTextureMode::Depth | DepthTextureMode::DepthNormals)) == 0 || caps.supportsRenderTextures == 0 ||
        !HasValidParameters())
        return;
    // On the other paths soft particles need the depth texture, so the keyword is set only when
    // that mode remains.
    if (soft && (modes & DepthTextureMode::Depth) != 0)
        globals.keywords.Enable(SoftParticlesKeywordBit);
    bool rendered = false;
    if ((modes & DepthTextureMode::Depth) != 0) {
        RenderDepthTexture(results, nodes, globals, flags);
        rendered = true;
    }
    if ((modes & DepthTextureMode::DepthNormals) != 0) {
        RenderDepthNormalsTexture(results, nodes, globals, flags);
        rendered = true;
    }
    // The OpenGL family keeps the depth texture bound otherwise.
    const GraphicsDevice* device = GetThreadGraphicsDevice();
    const GraphicsDeviceType type = device != nullptr ? device->GetDeviceType() : GraphicsDeviceType::Null;
    // Needed only when a pass above may have changed the active target; the camera's current
    // target is made active again.
    if (rendered && (type == GraphicsDeviceType::OpenGLFamilyLevel1 || type == GraphicsDeviceType::OpenGLFamilyLevel2 ||
                     type == GraphicsDeviceType::OpenGLCore))
        RenderTexture::SetActive(GetCurrentRenderTarget(), 0, -1, 0, 0);
}

void Camera::RenderDepthTexture(CameraCullingResults& results, PreparedRenderNodes* nodes,
                                GlobalShaderProperties& globals, uint32_t flags)
{
    // Released before the new one is taken, so the pool can reuse it. The id stays 0 if no new
    // texture comes back.
    ReleaseTemporary(depthTextureId);
    RenderTexture* texture = TakeTemporary(DepthDescriptor, DepthTextureName);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (texture == nullptr || device == nullptr)
        return;
    // Recorded as soon as the texture is known to be usable, so GetDepthTexture finds it while the
    // events below run.
    depthTextureId = texture->GetInstanceId();
    const ColorRGBAf white{1.0f, 1.0f, 1.0f, 1.0f};
    // TakeTemporary has already made the texture active, so the clear lands on it and not on the
    // camera's target.
    device->Clear(ClearAll, &white, ClearDepth, 0);
    SetupForDepthPass(*this, globals, device, flags);
    if (VrManager* vr = GetVrManager())
        vr->SetDepthPassViewportHint(GetNormalizedViewportRect());
    RenderNodeQueue queue(LabelTempThread);
    RunCameraEvent(*this, DepthEventBefore, globals, queue);
    // Without prepared nodes the pass still goes on, and the published texture holds only the
    // clear value and whatever the events draw.
    if (nodes != nullptr)
        RenderAllOpaqueCasters(*nodes, ReplacementShader{results.replacementShader, results.replacementTag}, false,
                               globals);
    // The stereo and pass state set for the depth pass is reset before anything that follows can
    // draw with it.
    ResetStereoKeywords(*device, globals, flags);
    device->ResetPassState();
    // Published before the closing event, so command buffers attached there can already sample the
    // new texture by name.
    Publish(globals, DepthTextureProperty, DepthTextureAliasProperty, *texture);
    RunCameraEvent(*this, DepthEventAfter, globals, queue);
}

void Camera::RenderDepthNormalsTexture(CameraCullingResults& /*results*/, PreparedRenderNodes* nodes,
                                       GlobalShaderProperties& globals, uint32_t flags)
{
    BuiltinShaderSettings* settings = GetManager6();
    const BuiltinShaderSlot* slot = settings != nullptr ? settings->GetSlot(DepthNormalsSlot) : nullptr;
    NativeObject* shader = slot != nullptr ? slot->shader.Dereference() : nullptr;
    // The type check guards the cast to Shader further down. Leaving here, before the release,
    // keeps the previous texture and its id as they were.
    if (shader == nullptr || !shader->IsDerivedFrom(Shader::typeRecord))
        return;
    ReleaseTemporary(depthNormalsTextureId);
    RenderTexture* texture = TakeTemporary(DepthNormalsDescriptor, DepthNormalsTextureName);
    if (texture == nullptr)
        return;
    depthNormalsTextureId = texture->GetInstanceId();
    // The last two channels, which hold depth, are cleared to 1 for the far end.
    const ColorRGBAf clear{DepthNormalsClearValue, DepthNormalsClearValue, 1.0f, 1.0f};
    Graphics::ClearTarget(ClearAll, clear, ClearDepth, 0, &globals.sheet);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // A null device is allowed in this pass: the setup then leaves out the stereo eye matrices,
    // and the resets below are skipped.
    SetupForDepthPass(*this, globals, device, flags);
    RenderNodeQueue queue(LabelTempThread);
    RunCameraEvent(*this, DepthNormalsEventBefore, globals, queue);
    if (nodes != nullptr)
        RenderAllWithReplacementTag(*nodes, *static_cast<Shader*>(shader), DepthNormalsReplacementTag, globals);
    if (device != nullptr) {
        ResetStereoKeywords(*device, globals, flags);
        device->ResetPassState();
    }
    // Same order as in RenderDepthTexture: publish first, then raise the closing event.
    Publish(globals, DepthNormalsTextureProperty, DepthNormalsTextureAliasProperty, *texture);
    RunCameraEvent(*this, DepthNormalsEventAfter, globals, queue);
}
