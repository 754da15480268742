#include "render/deferred/deferred_lights.h"

#include "graphics/device_state_descriptors.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/vertex_format.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/deferred/layer_stencil_slots.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/render_node.h"

namespace {

namespace LightEvent {
constexpr int32_t Before = 6;
constexpr int32_t After = 7;
}  // namespace LightEvent

// The global values each light sets before its passes.
constexpr const char* LightPositionName = "_DeferredLightPosition";    // position, 1 / range squared
constexpr const char* LightDirectionName = "_DeferredLightDirection";  // direction, 0
constexpr const char* LightColorName = "_DeferredLightColor";
constexpr const char* LightAsQuadName = "_DeferredLightAsQuad";  // 1 when drawn over the whole screen
// The deferred material's blend factors of the lighting pass.
constexpr const char* BlendSourceName = "_DeferredLightBlendSource";
constexpr const char* BlendDestinationName = "_DeferredLightBlendDestination";

constexpr uint32_t LightingPass = 0;
constexpr uint32_t QuadChannels = (1u << VertexChannel::Position) | (1u << VertexChannel::Color) |
                                  (1u << VertexChannel::TexCoord0);
// The light quads lie on the near plane, a little inside it.
constexpr float QuadDepthFactor = 1.001f;

bool IsLocal(int32_t type) { return type == int32_t(LightType::Point) || type == int32_t(LightType::Spot); }

bool CameraInside(const ActiveLight& light, const Vector3f& cameraPosition)
{
    const Vector3f offset = cameraPosition - Vector3f(light.sphere.x, light.sphere.y, light.sphere.z);
    return Dot(offset, offset) < light.sphere.w * light.sphere.w;
}

void SetGlobalVector(GlobalShaderProperties& globals, const char* name, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    globals.sheet.SetVector(ShaderPropertyNameToID(name), value);
}

// One quad over the rectangle (viewport units) under a unit orthographic projection, each corner
// carrying its world point on the near plane as the texture coordinate.
void DrawLightQuad(GraphicsDevice& device, Camera& camera, float x0, float y0, float x1, float y1)
{
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());
    const float depth = camera.GetNearClipPlane() * QuadDepthFactor;
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    device.ImmediateBegin(GeometryTopology::Quads, QuadChannels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& corner : corners) {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], depth));
        device.ImmediateTexCoordAll(world.x, world.y, world.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// The light events run over a queue of their own: the lights draw no nodes.
void RunLightEvent(Camera& camera, int32_t event)
{
    RenderNodeQueue queue(LabelTempThread);
    RunCameraEvent(camera, event, &queue);
}

}  // namespace

int32_t DeferredLightingModeOf(const ActiveLight& light)
{
    if (light.type == int32_t(LightType::Area))
        return DeferredLightingMode::Baked;
    return light.lightmapState;
}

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
    const bool inside = local && CameraInside(light, camera.GetPosition());
    const bool clipped = light.crossesNear != 0;
    // Every light is drawn as a quad over its rectangle: see the top of deferred_lights.h. Only
    // point and spot lights are local: directional lights cover the whole screen.
    const bool fullScreen = (inside && clipped) || !local;
    SetGlobalVector(*globals, LightAsQuadName, fullScreen ? 1.0f : 0.0f, 0, 0, 0);
    const Vector3f position = shared.GetPosition();
    const float range = shared.GetEffectiveRange();
    SetGlobalVector(*globals, LightPositionName, position.x, position.y, position.z,
                    range > 0.0f ? 1.0f / (range * range) : 0.0f);
    const Vector3f direction = shared.GetForward();
    SetGlobalVector(*globals, LightDirectionName, direction.x, direction.y, direction.z, 0.0f);
    SetGlobalVector(*globals, LightColorName, shared.finalColor.r, shared.finalColor.g, shared.finalColor.b,
                    shared.finalColor.a);

    if (inputs.lightingBuffer != nullptr) {
        RenderSurface* color = inputs.lightingBuffer->GetColorSurface();
        RenderSurface* depth = inputs.cameraTarget != nullptr ? inputs.cameraTarget->GetDepthSurface() : nullptr;
        RenderTexture::SetActiveVariant(1, &color, depth, inputs.lightingBuffer, 0, -1, 0, 0);
    }
    const uint32_t layerBits =
        inputs.layerSlots != nullptr ? inputs.layerSlots->BitsForExcludedLayers(light.cullingMask) : 0u;
    // A stencil volume needs the light's mesh: the quads mark none.
    LightStencilPass passes[2];
    const int32_t passCount = BuildLightStencilPasses(mode, layerBits, false, passes);
    const LightRasterChoice raster = ChooseLightRaster(inside, clipped, local);
    RasterStateDescriptor rasterState;
    rasterState.cullMode = fullScreen ? DeviceCullMode::None : raster.cullMode;
    const DepthStateDescriptor depthState{0, fullScreen ? DeviceCompare::Always : raster.depthCompare};
    const DeviceStateHandle rasterHandle = device->CreateRasterState(&rasterState);
    const DeviceStateHandle depthHandle = device->CreateDepthState(&depthState);
    const Rectf rect = light.screenRect[0];

    // Every stencil pass draws with the same material pass: it is bound once.
    MaterialSharedData* data = inputs.material->AcquireSharedData();
    Shader* shader = inputs.material->GetShader();
    ShaderPassBoundState bound;
    const bool applied = data != nullptr && shader != nullptr &&
                         ShaderParameters::BindDrawPass(*device, *shader, LightingPass, data->parameterState,
                                                        &data->sheet, globals, nullptr, bound) != nullptr;
    if (data != nullptr)
        data->Release();
    if (!applied)
        return false;
    for (int32_t pass = 0; pass < passCount; ++pass) {
        device->SetStencilState(device->CreateStencilState(&passes[pass].state), int32_t(passes[pass].reference));
        device->SetRasterState(rasterHandle);
        device->SetDepthState(depthHandle);
        if (!local)
            DrawLightQuad(*device, camera, 0.0f, 0.0f, 1.0f, 1.0f);
        else
            DrawLightQuad(*device, camera, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
    }
    return true;
}

void RenderDeferredLights(const DeferredLightPassInputs& inputs, const ActiveLightList& lights)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || inputs.camera == nullptr)
        return;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetInvertProjection(false);
    const StencilStateDescriptor disabled = DisabledStencilState();
    const DeviceStateHandle disabledState = device->CreateStencilState(&disabled);
    if (inputs.material != nullptr) {
        const LightBlendFactors blend = DeferredLightBlendFactors(inputs.highDynamicRange);
        inputs.material->SetFloat(ShaderPropertyNameToID(BlendSourceName), blend.source);
        inputs.material->SetFloat(ShaderPropertyNameToID(BlendDestinationName), blend.destination);
    }
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f());
    RunLightEvent(*inputs.camera, LightEvent::Before);
    const uint32_t first = lights.hasMainLight != 0 ? 1u : 0u;
    for (uint32_t index = first; index < lights.Size(); ++index)
        if (lights[index].onScreen != 0)
            RenderDeferredLight(inputs, lights[index]);
    if (first != 0)
        RenderDeferredLight(inputs, lights[0]);
    device->SetStencilState(disabledState, 0);
    RestoreDefaultBlendState(*device);
    RunLightEvent(*inputs.camera, LightEvent::After);
    device->SetWorldMatrix(savedWorld);
    device->SetWireframe(wireframe);
}
