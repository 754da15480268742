/*
 * Gathers reflections in a temporary buffer and then blends that buffer into the lighting buffer.
 * RenderDeferredReflections clears the buffer, lays down the default reflection and draws the
 * sorted probes over it; ComposeDeferredReflections reads the result as a global texture. One
 * material serves all three steps with different blend factors, so SetBlendFactors has to run
 * before the pass of each step is bound. Probe values travel through the global properties and are
 * rewritten for each draw. When no buffer can be made, the composition does nothing.
 */
#include "render/deferred/deferred_reflections.h"

#include <algorithm>
#include <cstdio>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/device_state_descriptors.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture.h"
#include "render/camera/camera.h"
#include "render/deferred/deferred_light_meshes.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_reflection_probes.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/effects/builtin_material.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/named_temporary_texture.h"
#include "render/probes/reflection_probe.h"
#include "render/probes/reflection_probe_manager.h"

namespace {

constexpr uint32_t ProbePass = 0;
constexpr uint32_t CompositionPass = 1;
// The number of passes the shader must have for CompositionPass, index 1, to exist.
constexpr int32_t CompositionPasses = 2;
constexpr uint32_t ClearColorOnly = 1;
constexpr float FarClearDepth = 1.0f;
// The probe blend value of a blend distance at or below the minimum.
constexpr float MinimumBlendDistance = 1.0e-4f;
constexpr float DefaultBlendValue = 1.0f;
// The planes a box is placed against lie a little inside the camera's.
constexpr float NearPlaneFactor = 1.001f;
// Keeps the far test on the cautious side: a far plane of 1000 is tested as 999.
constexpr float FarPlaneFactor = 0.999f;
// A camera whose view axis cannot be had looks down -z.
constexpr float ViewAxisEpsilon = 1.0e-6f;
// The default reflection reaches everywhere.
constexpr float UnboundedExtent = 1.0e6f;

ShaderPropertyId Id(const char* name) { return ShaderPropertyNameToID(name); }

// Two w components carry data of their own: that of the probe position is 1 for box projection and
// 0 without, and the blend value travels in w with the other three at zero.
void SetProbeValues(GlobalShaderProperties& globals, const Texture* texture, const TextureDecodeValues& decode,
                    const Vector3f& boxMin, const Vector3f& boxMax, const Vector3f& position, bool boxProjection,
                    float blend)
{
    if (texture != nullptr)
        globals.sheet.SetTexture(Id(DeferredReflectionName::ProbeTexture), texture);
    SetDeferredGlobalVector(globals, DeferredReflectionName::ProbeDecode, decode.x, decode.y, decode.z, decode.w);
    SetDeferredGlobalVector(globals, DeferredReflectionName::BoxMin, boxMin.x, boxMin.y, boxMin.z, 1.0f);
    SetDeferredGlobalVector(globals, DeferredReflectionName::BoxMax, boxMax.x, boxMax.y, boxMax.z, 1.0f);
    SetDeferredGlobalVector(globals, DeferredReflectionName::ProbePosition, position.x, position.y, position.z,
                    boxProjection ? 1.0f : 0.0f);
    SetDeferredGlobalVector(globals, DeferredReflectionName::BlendValue, 0.0f, 0.0f, 0.0f, blend);
}

// A format of -1 skips the request altogether. Both failures end in the same warning and a null
// result, which the caller passes on.
RenderTexture* TakeReflectionsBuffer(bool highDynamicRange)
{
    const int32_t format = DeferredReflectionsBufferFormat(highDynamicRange);
    RenderTexture* texture =
        format >= 0 ? TakeNamedTemporary(TemporaryTextureDescriptor{-1, -1, 0, format, 0, 1, 0, 1},
                                            DeferredReflectionName::Buffer)
                    : nullptr;
    if (texture == nullptr) {
        // Without any supported format the report names the last one tried.
        const int32_t named = format >= 0 ? format : int32_t(RenderTextureFormat::ARGB32);
        char message[160];
        std::snprintf(message, sizeof message,
                      "The deferred reflections buffer of format %d cannot be made: the reflections are not drawn",
                      named);
        ReportAt(message, ReportMode::Warning);
        return nullptr;
    }
    return texture;
}

Vector3f ViewAxisOf(Camera& camera)
{
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The third column is the camera's z axis in world space. Dividing it by the negated length
    // below scales and turns it in one step: (0, 0, 2) becomes (0, 0, -1). PlaceProbeBox depends
    // on the unit length.
    const Vector3f axis(cameraToWorld.data[8], cameraToWorld.data[9], cameraToWorld.data[10]);
    const float length = Magnitude(axis);
    // The camera looks down its -z axis.
    return length < ViewAxisEpsilon ? Vector3f(0.0f, 0.0f, 1.0f) : axis / -length;
}

// The reflections material's passes blend by these engine factor codes: the default reflection
// overwrites, each probe blends over what lies below by its alpha, and the composition adds
// (HDR) or multiplies into the byte lighting buffer as the lights do.
void SetBlendFactors(Material& material, int32_t source, int32_t destination)
{
    material.SetFloat(Id(DeferredReflectionName::BlendSource), float(source));
    material.SetFloat(Id(DeferredReflectionName::BlendDestination), float(destination));
}

// Expects the probe blend factors to be set in the material already. The probe's values are
// written first because both the full-screen and the cube path bind the pass with these globals.
void DrawProbe(GraphicsDevice& device, Camera& camera, Material& material, GlobalShaderProperties& globals,
               const ReflectionProbe& probe, Mesh* cube, const Vector3f& viewAxis, float nearPlane, float farPlane)
{
    const DeferredProbeBox box = DeferredProbeBoxOf(probe);
    const Vector3f boxMin = box.centre - box.halfExtents;
    const Vector3f boxMax = box.centre + box.halfExtents;
    // A distance of 0.5 is passed on unchanged, while 0 or a negative one becomes 1, so the shader
    // is not handed a value near zero.
    const float blend = probe.blendDistance > MinimumBlendDistance ? probe.blendDistance : DefaultBlendValue;
    SetProbeValues(globals, probe.GetTextureObject(), probe.GetTextureDecodeValues(), boxMin, boxMax,
                   probe.GetWorldPosition(), probe.boxProjection != 0, blend);
    // DrawMeshWithMatrix leaves its world matrix on the device; the scope covers every return path
    // below.
    DeviceMatrixScope savedMatrices(device);
    const ProbeBoxPlacement placement = PlaceProbeBox(box, camera.GetPosition(), viewAxis, nearPlane, farPlane);
    // Without the cube mesh every box is drawn over the whole screen, its box values still set.
    const bool fullScreen = placement == ProbeBoxPlacement::FullScreen || cube == nullptr;
    SetDeferredGlobalVector(globals, DeferredLightAsQuadName, fullScreen ? 1.0f : 0.0f, 0, 0, 0);
    Matrix4x4f matrix;
    matrix.SetTranslate(box.centre);
    // The cube has sides of length 1, so it is scaled by the full size: a half extent of 2 gives a
    // scale of 4. No rotation is applied, as the box is aligned to the world axes.
    matrix.Scale(box.halfExtents * 2.0f);
    bool withVolume = false;
    // A volume needs all faces of the box. A near or far plane cutting through it would clip some
    // of them away and spoil the mark.
    if (placement == ProbeBoxPlacement::BetweenPlanes && cube != nullptr) {
        ShaderPassBoundState marking;
        // The layer bits are 0, as no layers are excluded from a probe.
        withVolume = BeginLightStencilVolume(0, marking);
        if (withVolume) {
            DrawMeshWithMatrix(device, *cube, matrix, marking.channelMask);
            // Marking switched colour writes off; they must be on again before the probe itself is
            // drawn.
            RestoreDefaultBlendState(device);
        }
    }
    if (fullScreen) {
        DrawDeferredFullScreenPass(device, camera, material, ProbePass, globals);
        return;
    }
    // The cube is not null from here on, since a missing one counts as full screen and has
    // returned above.
    ShaderPassBoundState bound;
    if (!BindDeferredMaterialPass(device, material, ProbePass, globals, bound))
        return;
    const bool crossesNear = placement == ProbeBoxPlacement::CrossesNear;
    RasterStateDescriptor raster;
    // When the near plane cuts the box its front faces may be clipped away, so the back faces are
    // drawn instead. They pass where they lie behind the stored depth, which is where the scene
    // surface is in front of the box's far side. Otherwise the front faces are drawn with the
    // usual less-or-equal test.
    raster.cullMode = crossesNear ? DeviceCullMode::Front : DeviceCullMode::Back;
    device.SetRasterState(device.CreateRasterState(&raster));
    const DepthStateDescriptor depth{0, crossesNear ? DeviceCompare::Greater : DeviceCompare::LessEqual};
    device.SetDepthState(device.CreateDepthState(&depth));
    LightStencilPass passes[2];
    // Probes borrow the stencil state of a realtime light and draw its first pass only. withVolume
    // must say whether the mark was really made, or the test would look for one that is not there.
    BuildLightStencilPasses(DeferredLightingMode::Realtime, 0, withVolume, passes);
    device.SetStencilState(device.CreateStencilState(&passes[0].state), int32_t(passes[0].reference));
    DrawMeshWithMatrix(device, *cube, matrix, bound.channelMask);
}

}  // namespace

// Returns null, with nothing drawn, when the device, the render loop or the buffer is missing. On
// success the buffer is still the active render target, so the caller has to switch targets before
// reading it.
RenderTexture* RenderDeferredReflections(DeferredShadingData& data, Material& material, RenderTexture* cameraTarget,
                                         bool highDynamicRange, GlobalShaderProperties& globals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || data.renderLoop == nullptr)
        return nullptr;
    RenderTexture* buffer = TakeReflectionsBuffer(highDynamicRange);
    if (buffer == nullptr)
        return nullptr;
    CameraRenderLoop& loop = *data.renderLoop;
    Camera& camera = *loop.camera;
    if (loop.passState != nullptr)
        loop.passState->SetTarget(CameraPassState::DeferredReflectionsSlot, buffer);
    RenderSurface* color = buffer->GetColorSurface();
    // The camera target's depth surface is shared, so that the probe cubes are tested against the
    // scene's geometry.
    RenderSurface* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    RenderTexture::SetActiveVariant(1, &color, depth, buffer, 0, -1, 0, 0);
    const ColorRGBAf clear{0.0f, 0.0f, 0.0f, 0.0f};
    // Only colour is cleared, because the depth and stencil belong to the geometry already drawn.
    // Pixels that neither a default reflection nor a probe covers stay zero.
    device->Clear(ClearColorOnly, &clear, FarClearDepth, 0);
    device->SetInvertProjection(false);

    // The inset makes a box that ends just short of a plane count as crossing it: a near plane of
    // 0.3 is tested as 0.3003.
    const float nearPlane = camera.GetNearClipPlane() * NearPlaneFactor;
    const float farPlane = camera.GetFarClipPlane() * FarPlaneFactor;
    const Vector3f viewAxis = ViewAxisOf(camera);
    const StencilStateDescriptor disabled = DisabledStencilState();
    const DeviceStateHandle disabledState = device->CreateStencilState(&disabled);
    // The default reflection has to reach every pixel, whatever stencil state was set before.
    device->SetStencilState(disabledState, 0);
    // Looked up as the light meshes are: a missing cube is reported once, not every frame.
    LoadBuiltinLightMeshes();
    Mesh* cube = GetLightMesh(LightMeshKind::Cube);

    // The default reflection over the whole screen, unless the manager has none of its own.
    ReflectionProbeManager* manager = ReflectionProbeManager::Get();
    Texture* defaultTexture = manager != nullptr ? manager->GetDefaultReflection() : nullptr;
    const TextureDecodeValues defaultDecode =
        manager != nullptr ? manager->GetDefaultDecodeValues() : TextureDecodeValues{1, 1, 0, 0};
    const Vector3f unbounded(UnboundedExtent, UnboundedExtent, UnboundedExtent);
    // A huge box without box projection, at full blend value, stands for a reflection with no
    // bounds. The values are written even without a texture; only the draw below depends on one.
    SetProbeValues(globals, defaultTexture, defaultDecode, -unbounded, unbounded, Vector3f(), false, 1.0f);
    SetDeferredGlobalVector(globals, DeferredLightAsQuadName, 1.0f, 0, 0, 0);
    SetBlendFactors(material, BlendFactorCode::One, BlendFactorCode::Zero);
    if (defaultTexture != nullptr) {
        ShaderPassBoundState bound;
        const DepthStateDescriptor always{0, DeviceCompare::Always};
        if (BindDeferredMaterialPass(*device, material, ProbePass, globals, bound)) {
            // Set after the bind so that it replaces the pass's own depth state; the quad must not
            // be rejected by the scene's depth.
            device->SetDepthState(device->CreateDepthState(&always));
            DrawDeferredScreenQuad(*device, camera, 0.0f, 0.0f, 1.0f, 1.0f);
        }
    }

    if (manager != nullptr) {
        const DynamicArray<ReflectionProbe*>& registered = manager->GetProbes();
        // The pointers are copied because sorting must not reorder the manager's own list.
        DynamicArray<ReflectionProbe*> probes(LabelTempThread);
        probes.Reserve(registered.Size());
        for (ReflectionProbe* probe : registered)
            probes.PushBack(probe);
        // A stable sort keeps probes that compare equal in the manager's order, so overlapping
        // ones do not swap places from frame to frame.
        std::stable_sort(probes.begin(), probes.end(), &ProbeDrawLess);
        // Changed only after the default reflection is drawn, which needs to overwrite instead of
        // blend.
        SetBlendFactors(material, BlendFactorCode::SourceAlpha, BlendFactorCode::OneMinusSourceAlpha);
        for (ReflectionProbe* probe : probes)
            if (probe != nullptr)
                DrawProbe(*device, camera, material, globals, *probe, cube, viewAxis, nearPlane, farPlane);
    }
    // The probes leave their own stencil state set, which would restrict later draws.
    device->SetStencilState(disabledState, 0);
    return buffer;
}

// A null reflections buffer, as after a failed first step, leaves the lighting buffer untouched,
// as does a shader without the composition pass.
void ComposeDeferredReflections(DeferredShadingData& data, Material& material, RenderTexture* reflections,
                                RenderTexture* lightingBuffer, bool highDynamicRange, GlobalShaderProperties& globals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const Shader* shader = material.GetShader();
    if (device == nullptr || reflections == nullptr || data.renderLoop == nullptr || shader == nullptr ||
        ActiveShaderPassCount(*shader) < CompositionPasses)
        return;
    Camera& camera = *data.renderLoop->camera;
    // The same factors as for the lights, so reflections combine with the lighting buffer in the
    // way the lights did.
    const LightBlendFactors factors = DeferredLightBlendFactors(highDynamicRange);
    SetBlendFactors(material, int32_t(factors.source), int32_t(factors.destination));
    globals.sheet.SetTexture(Id(DeferredReflectionName::Buffer), reflections->GetTextureId(), reflections->dimension);
    SetDeferredGlobalVector(globals, DeferredLightAsQuadName, 1.0f, 0, 0, 0);
    // The target moves away from the reflections buffer before the pass that samples it, since a
    // texture should not be read while it is being drawn to.
    if (lightingBuffer != nullptr)
        RenderTexture::SetActive(lightingBuffer, 0, -1, 0, 0);
    DrawDeferredFullScreenPass(*device, camera, material, CompositionPass, globals);
}

// Both steps must get the same highDynamicRange value: the first chooses the buffer format by it,
// the second the blend factors.
void DrawDeferredReflections(DeferredShadingData& data, Material& material, RenderTexture* cameraTarget,
                             RenderTexture* lightingBuffer, bool highDynamicRange, GlobalShaderProperties& globals)
{
    RenderTexture* buffer = RenderDeferredReflections(data, material, cameraTarget, highDynamicRange, globals);
    ComposeDeferredReflections(data, material, buffer, lightingBuffer, highDynamicRange, globals);
}
