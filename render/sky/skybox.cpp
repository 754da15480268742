/*
 * Puts the sky's matrices and light values on the graphics device, then issues one draw for each
 * usable pass of the material. DrawSkybox runs these steps in order: the draw functions take no
 * camera and read no settings, so what the shader needs from them must already be on the device.
 * Both look the passes up again from the material and end in DrawPass, which binds a pass and
 * draws a range of a shared mesh buffer.
 */
#include "render/sky/skybox.h"

#include <cmath>

#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/vertex_format.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/lighting/light.h"
#include "render/lighting/light_shader_setup.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/render_settings.h"
#include "render/sky/skybox_meshes.h"

namespace {

constexpr int32_t TriangleTopology = 0;
constexpr uint32_t SphericalHarmonicsVectorCount = 7;

// The passes of the material's active sub-shader: their count, and whether pass i may draw
// on the sphere (a program pass or a pass used from another shader, supported by the device).
struct SkyPasses {
    Shader* shader = nullptr;
    const SubShaderRuntime* active = nullptr;
    uint32_t count = 0;

    bool Drawable(uint32_t index, bool onSphere) const
    {
        // Without an active sub-shader there are no pass records to ask, so every index counts as
        // drawable. With one, an index past its end is refused, because count comes from a
        // separate query and need not match this list.
        if (active == nullptr || index >= active->passes.size())
            return active == nullptr;
        const ShaderPassRuntime* pass = active->passes[index];
        if (pass == nullptr || pass->unsupported != 0)
            return false;
        return !onSphere || pass->kind == ShaderPassRuntime::KindNormal || pass->kind == ShaderPassRuntime::KindUsePass;
    }
};

SkyPasses GetSkyPasses(const Material& material)
{
    SkyPasses passes;
    // A null shader leaves count at 0, so neither draw function gets as far as DrawPass, which
    // dereferences the shader.
    passes.shader = material.GetShader();
    if (passes.shader == nullptr)
        return passes;
    const ShaderRuntime* runtime = passes.shader->GetRuntime();
    passes.active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    passes.count = GetShaderDrawPassCount(*passes.shader);
    return passes;
}

// Binds pass index of the material and draws vertices [first, first + count) of the buffer.
void DrawPass(GraphicsDevice& device, Material& material, const SkyPasses& passes, uint32_t index,
              GraphicsBuffer* buffer, uint32_t stride, VertexFormat* format, uint32_t first, uint32_t count)
{
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    MaterialSharedData* data = material.AcquireSharedData();
    if (data == nullptr || globals == nullptr || buffer == nullptr || format == nullptr) {
        if (data != nullptr)
            data->Release();
        return;
    }
    {
        // This block closes before data is released, so the keyword scope built on data->keywords
        // ends while the material data is still held.
        const ShaderKeywordScope keywords(data->keywords, *globals);
        ShaderPassBoundState bound;
        const ShaderPassBoundState* applied = ShaderParameters::BindDrawPass(
            device, *passes.shader, index, data->parameterState, &data->sheet, globals, nullptr, bound);
        if (applied != nullptr) {
            const VertexStreamSource stream{buffer, stride};
            DeviceDrawRange range;
            range.topology = TriangleTopology;
            range.firstVertex = first;
            range.vertexCount = count;
            device.DrawBuffers(nullptr, &stream, 1, &range, 1, format->GetDeclaration(applied->channelMask), 1);
        }
    }
    data->Release();
}

// The camera's projection with its far plane moved to infinity.
void MakeFarPlaneInfinite(Matrix4x4f& projection, float nearClip)
{
    // With near 0.27, element 14 is -0.54. A point 0.27 in front of the eye gets depth 0.27 - 0.54
    // = -0.27 over w = 0.27, so -1, the near plane. As the distance grows the ratio approaches 1 -
    // 0.000001 and stays below 1, so nothing is cut at the far end.
    projection.data[10] = Skybox::InfiniteFarElement10;
    projection.data[14] = nearClip * Skybox::InfiniteFarNearFactor;
    projection.data[11] = -1.0f;
}

Matrix4x4f SkyWorldMatrix(Camera& camera, float scale)
{
    // Only position and scale go in, not the camera's rotation, so the sky stays fixed in the
    // world while the camera turns.
    Matrix4x4f world;
    world.SetTranslate(camera.GetPosition());
    world.Scale(Vector3f(scale, scale, scale));
    return world;
}

}  // namespace

void DrawSkybox(Material* material, Camera& camera)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (material == nullptr || device == nullptr)
        return;
    DeviceMatrixScope matrices(*device);
    // The sky stands for every eye that is drawn.
    const int32_t stereoMode = device->GetStereoRenderingMode();
    if (camera.IsStereoEnabled() && stereoMode != 0)
        SetupSkyboxTransformsForDevice(*device, camera);
    else
        SetupSkyboxTransforms(camera);
    SetSkyboxLightingValues(camera, *device);
    const SkyPasses passes = GetSkyPasses(*material);
    if (passes.count == uint32_t(Skybox::FaceCount)) {
        for (int32_t face = 0; face < Skybox::FaceCount; ++face)
            DrawSkyboxFace(*material, face);
    } else {
        DrawSkyboxSphere(*material);
    }
}

void SetupSkyboxTransforms(Camera& camera)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    // A far clip of 1000 gives a scale of 990. The cube's corners then lie at about 990 x 1.732 =
    // 1715, past the far clip, which works only because the perspective projection below has no
    // finite far plane.
    const float scale = camera.GetFarClipPlane() * Skybox::FarScale;
    const float nearClip = camera.GetNearClipPlane() * Skybox::NearTolerance;
    Matrix4x4f projection;
    if (camera.GetOrthographic()) {
        // An orthographic camera gets the identity, so view coordinates serve directly as clip
        // coordinates and its view size and clip planes play no part in the projection.
        projection.SetIdentity();
    } else {
        camera.CalculateProjectionMatrix(nearClip, camera.GetFarClipPlane(), camera.GetFieldOfView(),
                                         camera.GetAspect(), projection);
        MakeFarPlaneInfinite(projection, nearClip);
    }
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
    device->SetWorldMatrix(SkyWorldMatrix(camera, scale));
}

void SetupSkyboxTransformsForDevice(GraphicsDevice& device, Camera& camera)
{
    // View and projection are not replaced here, so the far plane may be finite. Dividing by the
    // square root of 3 brings the cube's corners inside it: for a far clip of 1000 the scale is
    // about 571.6 and a corner lies at 571.6 x 1.732 = 990.
    const float scale = camera.GetFarClipPlane() * Skybox::FarScale / std::sqrt(Skybox::DeviceScaleDivisor);
    device.SetWorldMatrix(SkyWorldMatrix(camera, scale));
}

void SetSkyboxLightingValues(Camera& /*camera*/, GraphicsDevice& device)
{
    const RenderSettings* settings = RenderSettings::Get();
    Light* sun = settings != nullptr ? settings->GetSunLight() : nullptr;
    Vector3f direction(0.0f, 0.0f, -1.0f);
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    if (sun != nullptr) {
        // Colour and direction are taken separately: a sun without shared data stays black but can
        // still give its direction.
        if (const LightSharedData* data = sun->GetSharedData())
            color = data->finalColor;
        if (const Entity* entity = sun->GetEntity())
            if (Transform* transform = entity->GetTransform())
                direction = Quaternionf::RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, -1.0f));
    }
    // Written even without settings or a sun, so the sky does not show a sun left over from an
    // earlier draw.
    BuiltinValueBlock& block = device.GetBuiltinValues();
    const float position[4] = {direction.x, direction.y, direction.z, 0.0f};
    const float colorValue[4] = {color.r, color.g, color.b, color.a};
    std::copy(position, position + 4, block.vectors[LightBuiltins::LightPosition]);
    std::copy(colorValue, colorValue + 4, block.vectors[LightBuiltins::LightColor]);
    // The ambient light of the scene, as the lit passes read it.
    if (settings == nullptr)
        return;
    float vectors[SphericalHarmonicsVectorCount][4];
    SHToShaderVectors(settings->GetAmbientProbeInUse(), vectors);
    PropertySheet sheet(LabelTempThread);
    for (uint32_t index = 0; index < SphericalHarmonicsVectorCount; ++index)
        sheet.SetVector(BuiltinVectorId(uint32_t(FirstShaderSHVector) + index), vectors[index]);
    if (sheet.EntryCount() != 0)
        device.ApplyPropertySheet(&sheet);
}

void DrawSkyboxFace(Material& material, int32_t face)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const SkyPasses passes = GetSkyPasses(material);
    if (device == nullptr || face < 0 || face >= Skybox::FaceCount || uint32_t(face) >= passes.count ||
        !passes.Drawable(uint32_t(face), false))
        return;
    DrawPass(*device, material, passes, uint32_t(face), GetSkyboxCubeMesh(), Skybox::CubeVertexStride,
             GetSkyboxCubeVertexFormat(), uint32_t(face) * 6, 6);
}

void DrawSkyboxSphere(Material& material)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const SkyPasses passes = GetSkyPasses(material);
    if (device == nullptr)
        return;
    // The mesh must be fetched before the loop asks for the vertex count, which is recorded only
    // when the buffer is made. A null buffer is caught in DrawPass.
    GraphicsBuffer* buffer = GetSkyboxSphereMesh();
    for (uint32_t index = 0; index < passes.count; ++index)
        if (passes.Drawable(index, true))
            DrawPass(*device, material, passes, index, buffer, Skybox::SphereVertexStride,
                     GetSkyboxSphereVertexFormat(), 0, GetSkyboxSphereVertexCount());
}
