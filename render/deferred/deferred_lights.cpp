/*
 * Draws a camera's lights into the lighting buffer, passing each light's values through the global
 * shader properties and the device's built-in values. RenderDeferredLights sets the state shared
 * by the loop and calls RenderDeferredLight for each light on screen, holding a main light back to
 * the end. A light publishes its values, chooses a mesh or a quad, may mark a stencil volume, then
 * binds the material pass once and draws its shape once per stencil pass. Marking binds a shader
 * and states of its own, so the lighting pass has to be bound after it. The vector, pass-binding,
 * quad and volume helpers also serve the deferred reflections.
 */
#include "render/deferred/deferred_lights.h"

#include <algorithm>

#include "graphics/device_state_descriptors.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/vertex_format.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/deferred/deferred_light_list.h"
#include "render/deferred/deferred_light_matrix.h"
#include "render/deferred/deferred_light_meshes.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/deferred/layer_stencil_slots.h"
#include "render/effects/named_builtin_material.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/light_shared_data.h"
#include "render/render_node.h"
#include "render/shadows/shadow_map_render.h"

namespace {

namespace LightEvent {
constexpr int32_t Before = 6;
constexpr int32_t After = 7;
}  // namespace LightEvent

// The global values each light sets before its passes.
constexpr const char* LightPositionName = "_DeferredLightPosition";    // position, 1 / range squared
constexpr const char* LightDirectionName = "_DeferredLightDirection";  // direction, 0
constexpr const char* LightColorName = "_DeferredLightColor";
// The deferred material's blend factors of the lighting pass.
constexpr const char* BlendSourceName = "_DeferredLightBlendSource";
constexpr const char* BlendDestinationName = "_DeferredLightBlendDestination";

// These must match what DrawDeferredScreenQuad emits per corner: a position, a colour and a
// texture coordinate.
constexpr uint32_t QuadChannels = (1u << VertexChannel::Position) | (1u << VertexChannel::Color) |
                                  (1u << VertexChannel::TexCoord0);
// The light quads lie on the near plane, a little inside it.
constexpr float QuadDepthFactor = 1.001f;
// A point light whose screen rectangle is wider or taller than this (viewport units) is drawn
// with the detailed sphere; smaller ones with the coarse one.
constexpr float DetailedSphereThreshold = 0.25f;
constexpr uint32_t StencilVolumePass = 0;

NamedBuiltinMaterial stencilMarkingMaterial{StencilMarkingShaderName};

// Every other type, area lights included, counts as unbounded and is drawn over the whole screen.
bool IsLocal(int32_t type) { return type == int32_t(LightType::Point) || type == int32_t(LightType::Spot); }

// Compares squared lengths, so no square root is needed: with radius 5, a camera 3 units away
// gives 9 < 25 and is inside, while one exactly 5 away is outside. Spot lights are tested against
// their sphere too, so a camera beside the cone but within the sphere counts as inside.
bool CameraInside(const ActiveLight& light, const Vector3f& cameraPosition)
{
    const Vector3f offset = cameraPosition - Vector3f(light.sphere.x, light.sphere.y, light.sphere.z);
    return Dot(offset, offset) < light.sphere.w * light.sphere.w;
}

// The light events run over a queue of their own: the lights draw no nodes.
void RunLightEvent(Camera& camera, int32_t event)
{
    RenderNodeQueue queue(LabelTempThread);
    RunCameraEvent(camera, event, &queue);
}

// A null result tells the caller to draw a quad, whether the light covers the screen, is not
// local, or has no loaded mesh. For a point light the longer side decides: a rectangle of 0.3 by
// 0.1 takes the detailed sphere, one of 0.25 by 0.25 still the coarse one.
Mesh* LightShapeMesh(const ActiveLight& light, bool fullScreen)
{
    if (fullScreen)
        return nullptr;
    if (light.type == int32_t(LightType::Spot))
        return GetLightMesh(LightMeshKind::Cone);
    if (light.type != int32_t(LightType::Point))
        return nullptr;
    const Rectf& rect = light.screenRect[0];
    const bool detailed = std::max(rect.width, rect.height) > DetailedSphereThreshold;
    return GetLightMesh(detailed ? LightMeshKind::Sphere : LightMeshKind::CoarseSphere);
}

// Volume marking and lighting passes both draw through here, so they get the same matrix and cover
// the same shape. A null mesh, or one that draws nothing, falls through to the quad.
void DrawLightShape(GraphicsDevice& device, Camera& camera, const ActiveLight& light, Mesh* mesh, uint32_t channelMask)
{
    if (mesh != nullptr) {
        const LightSharedData& shared = *light.sharedData;
        const float range = shared.GetEffectiveRange();
        Matrix4x4f matrix;
        if (light.type == int32_t(LightType::Spot)) {
            // The cone's base of radius 1 at z = 1 widens to the spot's radius at its range.
            matrix = shared.lightToWorld;
            // The cotangent is range over radius: a range of 10 with cotangent 2 gives a radius of
            // 5. Zero or negative values cannot be divided by, so the radius then equals the
            // range, a half angle of 45 degrees.
            const float radius = shared.spotCotangent > 0.0f ? range / shared.spotCotangent : range;
            matrix.Scale(Vector3f(radius, radius, range));
        } else {
            // A sphere needs only its place and size, so the light's rotation is left out.
            matrix.SetTranslate(shared.GetPosition());
            matrix.Scale(Vector3f(range, range, range));
        }
        // The light's world matrix stays on the device after a mesh draw; RenderDeferredLights
        // puts the earlier one back after its loop.
        if (DrawMeshWithMatrix(device, *mesh, matrix, channelMask))
            return;
    }
    // Lights without bounds have no rectangle to narrow the quad to, so it spans the full 0 to 1
    // viewport.
    if (!IsLocal(light.type)) {
        DrawDeferredScreenQuad(device, camera, 0.0f, 0.0f, 1.0f, 1.0f);
        return;
    }
    // The rectangle holds an origin and a size, so the far corner is their sum: x 0.25 with width
    // 0.5 ends at 0.75.
    const Rectf rect = light.screenRect[0];
    DrawDeferredScreenQuad(device, camera, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

}  // namespace

// One quad over the rectangle (viewport units) under a unit orthographic projection, each corner
// carrying its world point on the near plane as the texture coordinate.
void DrawDeferredScreenQuad(GraphicsDevice& device, Camera& camera, float x0, float y0, float x1, float y1)
{
    // Kept because the volumes drawn after this quad still need the camera's projection and view.
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f ortho;
    // With 0 to 1 on both axes, viewport units serve directly as vertex positions.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());
    // Used only to find the world points: a near plane of 0.3 gives a distance of 0.3003. The
    // vertices themselves stay at z = 0.
    const float depth = camera.GetNearClipPlane() * QuadDepthFactor;
    // The corners run around the rectangle's edge; listing them in a crossing order would fold the
    // quad over itself.
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    device.ImmediateBegin(GeometryTopology::Quads, QuadChannels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& corner : corners) {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], depth));
        // Set ahead of ImmediateVertex, so that each corner carries its own world point and not
        // the previous corner's.
        device.ImmediateTexCoordAll(world.x, world.y, world.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Single floats such as DeferredLightAsQuadName go through here as well, with their value in x. A
// value stays until it is written again, so each draw must write those that differ from the draw
// before.
void SetDeferredGlobalVector(GlobalShaderProperties& globals, const char* name, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    globals.sheet.SetVector(ShaderPropertyNameToID(name), value);
}

// The shared data is held only for the bind and released whether or not it succeeds. The global
// values are handed over here, so callers write theirs first. Mesh draws that follow take their
// vertex channels from bound.channelMask.
bool BindDeferredMaterialPass(GraphicsDevice& device, Material& material, uint32_t pass,
                              GlobalShaderProperties& globals, ShaderPassBoundState& bound)
{
    MaterialSharedData* data = material.AcquireSharedData();
    Shader* shader = material.GetShader();
    const bool applied = data != nullptr && shader != nullptr &&
                         ShaderParameters::BindDrawPass(device, *shader, pass, data->parameterState, &data->sheet,
                                                        &globals, nullptr, bound) != nullptr;
    if (data != nullptr)
        data->Release();
    return applied;
}

// Sets no raster, depth or stencil state itself: the quad is drawn with what the pass binding and
// earlier calls left on the device.
bool DrawDeferredFullScreenPass(GraphicsDevice& device, Camera& camera, Material& material, uint32_t pass,
                                GlobalShaderProperties& globals)
{
    ShaderPassBoundState bound;
    if (!BindDeferredMaterialPass(device, material, pass, globals, bound))
        return false;
    DrawDeferredScreenQuad(device, camera, 0.0f, 0.0f, 1.0f, 1.0f);
    return true;
}

// The fade band, the last two components, goes to exactly one of the two outputs. With fade (0.25,
// 2, 0.1, -3) and strength 0.75, the second baked pass gives shadowFade (0.25, 2, 0.1, -3) and
// shadow (0.25, 2, 0, 0). Every other pass gives shadowFade (0.25, 2, 0, 0) and shadow (0.25, 2,
// 0.1, -3).
void SplitShadowFadeValues(const float (&fade)[4], float strength, int32_t lightingMode, int32_t pass,
                           float (&shadowFade)[4], float (&shadow)[4])
{
    const bool secondOfBaked = lightingMode == DeferredLightingMode::Baked && pass == 1;
    shadowFade[0] = fade[0];
    shadowFade[1] = fade[1];
    shadowFade[2] = secondOfBaked ? fade[2] : 0.0f;
    shadowFade[3] = secondOfBaked ? fade[3] : 0.0f;
    shadow[0] = 1.0f - strength;
    shadow[1] = fade[1];
    shadow[2] = secondOfBaked ? 0.0f : fade[2];
    shadow[3] = secondOfBaked ? 0.0f : fade[3];
}

// The mode decides the stencil passes, whether a volume may be used and how the shadow fade is
// split. Area lights ignore their lightmap state.
int32_t DeferredLightingModeOf(const ActiveLight& light)
{
    if (light.type == int32_t(LightType::Area))
        return DeferredLightingMode::Baked;
    return light.lightmapState;
}

// The pass is bound before the states are set, so that these replace whatever the bind applied.
// After drawing the volume the caller must call RestoreDefaultBlendState, because colour writes
// stay off until then. On false the caller must go on as if there were no volume.
bool BeginLightStencilVolume(uint32_t layerBits, ShaderPassBoundState& bound)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Material* material = stencilMarkingMaterial.Get();
    if (device == nullptr || globals == nullptr || material == nullptr ||
        !BindDeferredMaterialPass(*device, *material, StencilVolumePass, *globals, bound))
        return false;
    BlendStateDescriptor blend;
    blend.InitDefault();
    // The volume may change the stencil only; with colour writes on, its shape would show up in
    // the lighting buffer.
    blend.targets[0].writeMask = 0;
    device->SetBlendState(device->CreateBlendState(&blend));
    RasterStateDescriptor raster;
    // Front and back faces must both reach the stencil test.
    raster.cullMode = DeviceCullMode::None;
    device->SetRasterState(device->CreateRasterState(&raster));
    // Depth is tested but not written, so the geometry's depth survives for the lighting passes
    // and the lights that follow.
    const DepthStateDescriptor depth{0, DeviceCompare::LessEqual};
    device->SetDepthState(device->CreateDepthState(&depth));
    const LightStencilPass marking = LightStencilVolumePass(layerBits);
    device->SetStencilState(device->CreateStencilState(&marking.state), int32_t(marking.reference));
    return true;
}

// Expects a non-null camera, which RenderDeferredLights has checked, and LoadBuiltinLightMeshes to
// have run, as local lights become quads otherwise. All global values and keywords are written
// before the material pass is bound, since the bind receives them.
bool RenderDeferredLight(const DeferredLightPassInputs& inputs, const ActiveLight& light)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (device == nullptr || globals == nullptr || inputs.material == nullptr || light.sharedData == nullptr)
        return false;
    const LightSharedData& shared = *light.sharedData;
    Camera& camera = *inputs.camera;
    const int32_t mode = DeferredLightingModeOf(light);
    const bool local = IsLocal(light.type);
    // The type is tested first, so the sphere is read only for lights that have bounds.
    const bool inside = local && CameraInside(light, camera.GetPosition());
    const bool clipped = light.crossesNear != 0;
    // Only point and spot lights are local: directional lights cover the whole screen.
    const bool fullScreen = (inside && clipped) || !local;
    SetDeferredGlobalVector(*globals, DeferredLightAsQuadName, fullScreen ? 1.0f : 0.0f, 0, 0, 0);
    const Vector3f position = shared.GetPosition();
    const float range = shared.GetEffectiveRange();
    // The w component is the inverse squared range: a range of 10 gives 0.01. A range of zero
    // gives 0 instead of a division by zero.
    SetDeferredGlobalVector(*globals, LightPositionName, position.x, position.y, position.z,
                    range > 0.0f ? 1.0f / (range * range) : 0.0f);
    const Vector3f direction = shared.GetForward();
    SetDeferredGlobalVector(*globals, LightDirectionName, direction.x, direction.y, direction.z, 0.0f);
    SetDeferredGlobalVector(*globals, LightColorName, shared.finalColor.r, shared.finalColor.g, shared.finalColor.b,
                    shared.finalColor.a);
    // The light's type keywords, colour and cookie as the forward lights bind them, its cookie
    // matrix; then its shadow map.
    uint32_t& keywordWord = globals->keywords.words[0];
    // keywordWord refers to the global word itself, and the cookie and shadow calls below edit the
    // same word. All of them must run before the material pass is bound with these globals.
    SetLightTypeKeywords(shared, keywordWord);
    Matrix4x4f lightMatrix;
    if (BuildDeferredLightMatrix(shared, lightMatrix))
        GetLightPassValues().lightMatrix = lightMatrix;
    const TextureBindInfo noTexture;
    BindLightTexture(shared, light.fade, keywordWord, light.cookieInfo, noTexture, noTexture, *device);
    const ForwardShadowMap* shadow = inputs.lightList != nullptr ? inputs.lightList->Find(light) : nullptr;
    // Called with null as well, because that clears the shadow keywords the previous light may
    // have left.
    BindForwardShadow(shadow, true, keywordWord, *device);

    // Colour goes to the lighting buffer while depth and stencil come from the camera's target,
    // where the geometry pass left them. Without a lighting buffer the current target is kept.
    if (inputs.lightingBuffer != nullptr) {
        RenderSurface* color = inputs.lightingBuffer->GetColorSurface();
        RenderSurface* depth = inputs.cameraTarget != nullptr ? inputs.cameraTarget->GetDepthSurface() : nullptr;
        RenderTexture::SetActiveVariant(1, &color, depth, inputs.lightingBuffer, 0, -1, 0, 0);
    }
    const uint32_t layerBits =
        inputs.layerSlots != nullptr ? inputs.layerSlots->BitsForExcludedLayers(light.cullingMask) : 0u;
    // Without its mesh a local light is drawn as a quad over its screen rectangle, which marks no
    // stencil volume and needs no depth test.
    Mesh* mesh = LightShapeMesh(light, fullScreen);
    // Wider than fullScreen: it also holds for a local light whose mesh was not found.
    const bool asQuad = mesh == nullptr;
    bool withVolume = false;
    if (!asQuad && LightUsesStencilVolume(inside, clipped, mode, local)) {
        ShaderPassBoundState marking;
        // Stays false when the marking shader is missing; the passes are then built without a test
        // for a mark that was never made.
        withVolume = BeginLightStencilVolume(layerBits, marking);
        if (withVolume) {
            DrawLightShape(*device, camera, light, mesh, marking.channelMask);
            // Turns colour writes back on after the marking.
            RestoreDefaultBlendState(*device);
        }
    }
    LightStencilPass passes[2];
    // Takes whether the volume was really marked, not whether it was wanted. The array has room
    // for two passes.
    const int32_t passCount = BuildLightStencilPasses(mode, layerBits, withVolume, passes);
    const LightRasterChoice raster = ChooseLightRaster(inside, clipped, local);
    RasterStateDescriptor rasterState;
    // A quad has no inside, and its depth says nothing about the light's volume, so culling and
    // depth test are both switched off for it.
    rasterState.cullMode = asQuad ? DeviceCullMode::None : raster.cullMode;
    const DepthStateDescriptor depthState{0, asQuad ? DeviceCompare::Always : raster.depthCompare};
    const DeviceStateHandle rasterHandle = device->CreateRasterState(&rasterState);
    const DeviceStateHandle depthHandle = device->CreateDepthState(&depthState);

    // Every stencil pass draws with the same material pass: it is bound once.
    ShaderPassBoundState bound;
    // Bound after the volume, whose marking replaced the shader. The loop below then sets the
    // stencil, raster and depth states over those of the bind.
    if (!BindDeferredMaterialPass(*device, *inputs.material, inputs.lightingPass, *globals, bound))
        return false;
    // Without a map the fade values are those of no shadow: full strength, no fade band.
    static constexpr float noShadow[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float(&fade)[4] = shadow != nullptr ? shadow->fade : noShadow;
    for (int32_t pass = 0; pass < passCount; ++pass) {
        // Rewritten for each pass because the fade band moves between the two vectors on the
        // second baked pass. Without the split, all passes share the values already set.
        if (inputs.splitShadowFade) {
            BuiltinValueBlock& block = device->GetBuiltinValues();
            SplitShadowFadeValues(fade, shared.shadows.strength, mode, pass, block.vectors[ShadowBuiltin::ShadowFadeCentre],
                                  block.vectors[ShadowBuiltin::ShadowStrength]);
        }
        device->SetStencilState(device->CreateStencilState(&passes[pass].state), int32_t(passes[pass].reference));
        device->SetRasterState(rasterHandle);
        device->SetDepthState(depthHandle);
        DrawLightShape(*device, camera, light, mesh, bound.channelMask);
    }
    return true;
}

// Without a material the lights draw nothing, but both camera events still run.
void RenderDeferredLights(const DeferredLightPassInputs& inputs, const ActiveLightList& lights)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || inputs.camera == nullptr)
        return;
    // In wireframe only the edges of the light shapes would be lit, so it is off during the loop
    // and put back at the end.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetInvertProjection(false);
    const StencilStateDescriptor disabled = DisabledStencilState();
    const DeviceStateHandle disabledState = device->CreateStencilState(&disabled);
    if (inputs.material != nullptr) {
        const LightBlendFactors blend = DeferredLightBlendFactors(inputs.highDynamicRange);
        // Set ahead of the loop, so the factors are in the material before any light binds its
        // pass.
        inputs.material->SetFloat(ShaderPropertyNameToID(BlendSourceName), blend.source);
        inputs.material->SetFloat(ShaderPropertyNameToID(BlendDestinationName), blend.destination);
    }
    // Must precede the loop: GetLightMesh only reads the ids stored here.
    LoadBuiltinLightMeshes();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f());
    RunLightEvent(*inputs.camera, LightEvent::Before);
    // A main light sits at index 0: with three lights the order is 1, 2, 0. Without one the loop
    // starts at 0.
    const uint32_t first = lights.hasMainLight != 0 ? 1u : 0u;
    for (uint32_t index = first; index < lights.Size(); ++index)
        if (lights[index].onScreen != 0)
            RenderDeferredLight(inputs, lights[index]);
    if (first != 0)
        RenderDeferredLight(inputs, lights[0]);
    // The last light's shadow keywords would otherwise stay in the global word and reach later
    // draws.
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
        ClearShadowKeywordBits(globals->keywords.words[0]);
    // Reset before the After event, so that its commands start with the stencil off and default
    // blending.
    device->SetStencilState(disabledState, 0);
    RestoreDefaultBlendState(*device);
    RunLightEvent(*inputs.camera, LightEvent::After);
    device->SetWorldMatrix(savedWorld);
    device->SetWireframe(wireframe);
}
