// One frame of the sample's lit scene on the OpenGL device at 640 x 360.
//
// The engine plays the sample in this process as the player does (without scripts, the player's
// folder as the application folder, where the built-in resources lie) and each iteration is one
// frame through the player's frame hooks: the camera culls, clears to the sky, draws the
// skybox's six faces and the lit cube, and the frame ends. The baseline is a raw loop over the
// same device: it clears, draws the six sky faces and the cube with the same programs and
// values, nothing else. Both end by reading one pixel back, so the GPU's work is
// inside the iteration. Target: at most 1.2x the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/render/frame/sample_engine.h"
#include "graphics/graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "render/lighting/light_shader_setup.h"
#include "render/render_settings.h"
#include "runtime/frame_loop.h"
#include "tools/lit_scene.h"

namespace {

// Waits for the frame: one pixel read back.
void FinishFrame(GraphicsDevice& device)
{
    uint8_t pixel[4];
    benchmark::DoNotOptimize(device.ReadPixels(0, 0, 1, 1, pixel));
}

void BM_LitFrame(benchmark::State& state)
{
    GraphicsDevice* device = StartSampleEngineOnce();
    if (device == nullptr) {
        state.SkipWithError("the engine did not start on the OpenGL device");
        return;
    }
    for (auto _ : state) {
        FrameLoop::RunFrame();
        FinishFrame(*device);
    }
}
BENCHMARK(BM_LitFrame)->Unit(benchmark::kMicrosecond);

// A shader of the description and program data with the runtimes of its passes.
struct RawShader {
    Shader shader;
    std::vector<ShaderPassRuntime*> passes;

    RawShader(const ShaderDescription& description, const std::vector<uint8_t>& programData)
    {
        shader.GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader.GetProgramData().Data(), programData.data(), programData.size());
        for (const ShaderPassDescription& pass : description.subShaders[0].passes)
            passes.push_back(ShaderPassRuntime::CreateFromDescription(pass, &shader));
    }
    ~RawShader()
    {
        for (ShaderPassRuntime* pass : passes)
            if (pass != nullptr)
                pass->Release();
    }
    bool Ready() const
    {
        for (const ShaderPassRuntime* pass : passes)
            if (pass == nullptr)
                return false;
        return true;
    }
};

void DrawTriangles(GraphicsDevice& device, const float* vertices, const uint16_t* indices, size_t indexCount)
{
    device.ImmediateBegin(GeometryTopology::Triangles, 0);
    for (size_t index = 0; index < indexCount; ++index) {
        const float* vertex = vertices + size_t(indices[index]) * 6;
        device.ImmediateNormal(vertex[3], vertex[4], vertex[5]);
        device.ImmediateVertex(vertex[0], vertex[1], vertex[2]);
    }
    device.ImmediateEnd();
}

void BM_RawLitFrameLoop(benchmark::State& state)
{
    GraphicsDevice* device = StartSampleEngineOnce();
    if (device == nullptr) {
        state.SkipWithError("the engine did not start on the OpenGL device");
        return;
    }
    RawShader lit(LitScene::LitShaderDescription(), LitScene::LitProgramData());
    RawShader sky(LitScene::SkyboxShaderDescription(), LitScene::SkyboxProgramData());
    if (!lit.Ready() || !sky.Ready()) {
        state.SkipWithError("the sample's programs did not build");
        return;
    }
    const LitScene::CubeGeometry cube = LitScene::MakeCubeGeometry();
    PropertySheet material;
    const float albedo[4] = {LitScene::SampleAlbedo.r, LitScene::SampleAlbedo.g, LitScene::SampleAlbedo.b, 1.0f};
    material.SetVector(ShaderPropertyNameToID(LitScene::AlbedoProperty), albedo);
    // The camera's view: the world moved to the camera, z turned to look down -z.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f toCamera;
    toCamera.SetTranslate(Vector3f(-LitScene::CameraPosition.x, -LitScene::CameraPosition.y, -LitScene::CameraPosition.z));
    Matrix4x4f view;
    Matrix4x4f::Multiply(flip, toCamera, view);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, float(FrameWidth) / float(FrameHeight), 0.3f, 1000.0f);
    Matrix4x4f skyWorld;
    skyWorld.SetScale(Vector3f(900.0f, 900.0f, 900.0f));
    Matrix4x4f cubeWorld;
    cubeWorld.SetTRS(Vector3f(0, 0, 0), LitScene::CubeRotation(), Vector3f(1, 1, 1));
    BuiltinValueBlock& values = device->GetBuiltinValues();
    const Vector3f toSun = Quaternionf::RotateVector(LitScene::SunRotation(), Vector3f(0, 0, -1));
    const float light[4][4] = {{toSun.x, toSun.y, toSun.z, 0.0f},
                               {LitScene::SunColor.r, LitScene::SunColor.g, LitScene::SunColor.b, 1.0f},
                               {LitScene::SampleAmbientSky.r, LitScene::SampleAmbientSky.g,
                                LitScene::SampleAmbientSky.b, 1.0f}};
    const ColorRGBAf black{0, 0, 0, 1};
    for (auto _ : state) {
        device->BeginFrameRendering();
        device->Clear(ClearFlag::Color | ClearFlag::Depth | ClearFlag::Stencil, &black, 1.0f, 0);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device->SetWorldMatrix(skyWorld);
        for (int32_t face = 0; face < LitScene::SkyboxFaceCount; ++face) {
            ShaderParameters::BindPass(*device, *sky.passes[size_t(face)], 0, nullptr, nullptr, &sky.shader, nullptr,
                                       nullptr);
            DrawTriangles(*device, cube.vertices.data(), cube.indices.data() + face * 6, 6);
        }
        std::memcpy(values.vectors[LightBuiltins::LightPosition], light[0], sizeof(light[0]));
        std::memcpy(values.vectors[LightBuiltins::LightColor], light[1], sizeof(light[1]));
        std::memcpy(values.vectors[AmbientBuiltin::Sky], light[2], sizeof(light[2]));
        device->SetWorldMatrix(cubeWorld);
        ShaderParameters::BindPass(*device, *lit.passes[0], 0, &material, nullptr, &lit.shader, nullptr, nullptr);
        DrawTriangles(*device, cube.vertices.data(), cube.indices.data(), cube.indices.size());
        device->PresentFrame();
        FinishFrame(*device);
    }
    device->ApplyShaderParameters(nullptr, nullptr, nullptr);
}
BENCHMARK(BM_RawLitFrameLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
