// Graphics::BlitPasses of a one-pass material, the built-in copy material, from a 256 x 256
// render texture into another on the OpenGL device, waited for with glFinish: the blit binds
// the destination, saves and loads the matrices, binds the pass with its source and draws the
// quad through the dynamic geometry buffer. The baseline draws the same program over the same
// quad into the same framebuffer with raw GL calls: the framebuffer, the program, its matrix
// and scale-offset uniforms, the source texture, a quad of four vertices from a buffer made
// once, glFinish. Both are found from the blit itself (what it left bound), so they draw the
// same thing. Target: at most 1.2x the baseline.

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "bench/render/frame/sample_engine.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "objects/native_object.h"
#include "render/effects/blit.h"

namespace {

constexpr int32_t TextureSize = 256;

struct BlitScene {
    GraphicsDevice* device = nullptr;
    Material* material = nullptr;
    MaterialSharedData* data = nullptr;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;

    BlitScene()
    {
        device = StartSampleEngineOnce();
        if (device == nullptr)
            return;
        material = Graphics::GetBlitMaterial();
        source = MakeTexture();
        destination = MakeTexture();
        if (material != nullptr)
            data = material->AcquireSharedData();
    }
    bool Ready() const
    {
        return device != nullptr && data != nullptr && source != nullptr && destination != nullptr &&
               GlobalShaderProperties::Get() != nullptr;
    }
    void Blit() const
    {
        Graphics::BlitPasses(*GlobalShaderProperties::Get(), source, destination, data, material->GetName(),
                             material->GetShader(), 0, BlitFlag::SetTarget | BlitFlag::MainTexture, BlitAllSlices,
                             BlitDefaultScale, BlitDefaultOffset);
    }

    static RenderTexture* MakeTexture()
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        texture->width = TextureSize;
        texture->height = TextureSize;
        return RenderTexture::EnsureCreated(texture);
    }
};

BlitScene& Scene()
{
    static BlitScene scene;
    return scene;
}

void BM_BlitPasses(benchmark::State& state)
{
    BlitScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("the engine, its copy material or the render textures are missing");
        return;
    }
    for (auto _ : state) {
        scene.Blit();
        scene.device->FinishCommands();
    }
}
BENCHMARK(BM_BlitPasses)->Unit(benchmark::kMicrosecond);

// What the blit left bound: its framebuffer, program and source texture.
struct RawBlitState {
    GLint framebuffer = 0;
    GLint program = 0;
    GLint texture = 0;
    GLint viewport[4] = {};
};

void BM_RawGLBlit(benchmark::State& state)
{
    BlitScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("the engine, its copy material or the render textures are missing");
        return;
    }
    scene.Blit();
    scene.device->FinishCommands();
    RawBlitState bound;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound.framebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound.program);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound.texture);
    glGetIntegerv(GL_VIEWPORT, bound.viewport);
    if (bound.program == 0 || bound.texture == 0) {
        state.SkipWithError("the blit left no program or texture bound");
        return;
    }
    // The blit's quad: (0, 0) to (1, 1) under the unit orthographic projection, as clip-space
    // corners with their texture coordinates, drawn as a strip.
    const float quad[4][5] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glCreateVertexArrays(1, &vertexArray);
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, sizeof(quad), quad, 0);
    glVertexArrayVertexBuffer(vertexArray, 0, buffer, 0, sizeof(quad[0]));
    glEnableVertexArrayAttrib(vertexArray, 0);
    glVertexArrayAttribFormat(vertexArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vertexArray, 0, 0);
    glEnableVertexArrayAttrib(vertexArray, 3);
    glVertexArrayAttribFormat(vertexArray, 3, 2, GL_FLOAT, GL_FALSE, 3 * sizeof(float));
    glVertexArrayAttribBinding(vertexArray, 3, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float scaleOffset[4] = {1, 1, 0, 0};
    for (auto _ : state) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound.framebuffer));
        glViewport(bound.viewport[0], bound.viewport[1], bound.viewport[2], bound.viewport[3]);
        glUseProgram(GLuint(bound.program));
        glUniformMatrix4fv(0, 1, GL_FALSE, identity);
        glUniform4fv(4, 1, scaleOffset);
        glBindTextureUnit(0, GLuint(bound.texture));
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
}
BENCHMARK(BM_RawGLBlit)->Unit(benchmark::kMicrosecond);

}  // namespace
