// A grab pass on the OpenGL device: a checker quad is drawn over the left half of the frame, a
// grab pass copies the frame into its texture, and a quad over the right half samples the left
// half of that copy through the grab property, so the right half repeats the left. The frame
// equals its golden image; the test skips, naming the step, only when no context can be made.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/grab_textures.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "tests/graphics/shaders/gl_shader_frame_test.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

// The quad program with its texture read from textureName.
std::vector<uint8_t> QuadBlob(const char* textureName)
{
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    // One blob carries the vertex and the fragment text together.
    recipe.code = GlslStageCode(BuiltinShaderText::QuadVertex, BuiltinShaderText::QuadFragment);
    recipe.channels = {{0, 12}, {3, 15}};
    // The last number of _Color is the place the value goes to. For a $Globals vector on OpenGL
    // that is the uniform's location, here 1, and not a byte offset.
    recipe.constantBuffers = {{"$Globals", 16, {{"_Color", 0, 1, 4, 0, 0, 1}}}};
    // Only the texture's name differs between the two passes. Unit 0, sampler 0 and dimension 2
    // stay the same, so the same GLSL reads either the checker or the grabbed copy.
    recipe.resources = {{textureName, CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteCompiledProgram(recipe);
}

class GLGrabPassFrameTest : public GLShaderFrameTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it makes the device and the shader name tables;
        // when there is no device, nothing below is started.
        GLShaderFrameTest::SetUp();
        if (device == nullptr)
            return;
        EngineTestStartupOptions options;
        options.registerClasses = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
        };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        // The pool is created only after the startup has registered the texture classes, and it is
        // destroyed before the startup stops.
        RenderTexturePool::CreateGlobal();
        // The grab pass asks this callback which part of the frame to copy. The answer is the
        // whole frame, so texture coordinates in the copy match positions in the frame.
        SetGrabViewSource([](GrabView& out) {
            out.pixelRect = RectInt{0, 0, FrameSize, FrameSize};
            return true;
        });
    }
    void ReleaseDeviceObjects() override
    {
        // The teardown runs from users to providers: passes first, then the device's parameters
        // and the checker, then the grab textures, the pool, the startup and last the name tables.
        for (ShaderPassRuntime* pass : passes)
            pass->Release();
        device->ApplyShaderParameters(nullptr, nullptr, nullptr);
        device->DeleteTexture(CheckerId);
        ReleaseGrabTextures();
        SetGrabViewSource(nullptr);
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        startup.Stop();
        ReleaseShaderTables();
    }
    ShaderPassRuntime* MakePass(Shader& shader, const char* textureName)
    {
        const std::vector<uint8_t> data = WriteProgramData({QuadBlob(textureName)});
        // The program data has to be in the shader before the pass is created from it. It holds a
        // single blob, matching the count of 1 given to GlslPassDescription.
        shader.GetProgramData().Resize(uint32_t(data.size()));
        std::memcpy(shader.GetProgramData().Data(), data.data(), data.size());
        passes.push_back(ShaderPassRuntime::CreateFromDescription(GlslPassDescription(1, false), &shader));
        return passes.back();
    }
    void DrawQuad(float left, float right, float uvRight)
    {
        device->ImmediateBegin(GeometryTopology::Quads, 0);
        // A texture coordinate applies to the vertex that follows it, so each one is set before
        // its vertex. The quad spans the full height from -1 to 1, and u runs from 0 at the left
        // edge to uvRight at the right edge.
        device->ImmediateTexCoordAll(0, 0, 0);
        device->ImmediateVertex(left, -1, 0);
        device->ImmediateTexCoordAll(uvRight, 0, 0);
        device->ImmediateVertex(right, -1, 0);
        device->ImmediateTexCoordAll(uvRight, 1, 0);
        device->ImmediateVertex(right, 1, 0);
        device->ImmediateTexCoordAll(0, 1, 0);
        device->ImmediateVertex(left, 1, 0);
        device->ImmediateEnd();
    }

    static constexpr uint32_t CheckerId = 0x7FFF1200u;
    EngineTestStartup startup;
    // Passes made by MakePass and the grab pass alike are listed here, and each is released once
    // in ReleaseDeviceObjects.
    std::vector<ShaderPassRuntime*> passes;
};

TEST_F(GLGrabPassFrameTest, AGrabPassCopiesTheFrameForTheQuadsAfterIt)
{
    ReportCapture reports;
    Shader checkerShader;
    checkerShader.SetName("Checker");
    ShaderPassRuntime* checkerPass = MakePass(checkerShader, "_MainTex");
    Shader grabShader;
    grabShader.SetName("Grabbed");
    // This pass samples the default grab name. The grab description below sets only its kind, so
    // the copy is published under that same name.
    ShaderPassRuntime* grabbedPass = MakePass(grabShader, DefaultGrabPropertyName);
    ASSERT_NE(checkerPass, nullptr);
    ASSERT_NE(grabbedPass, nullptr);
    ShaderPassDescription grabDescription;
    grabDescription.kind = ShaderPassKind::GrabPass;
    passes.push_back(ShaderPassRuntime::CreateGrabPass(grabDescription));
    ShaderPassRuntime* grabPass = passes.back();

    const uint8_t checker[16] = {255, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 0, 0, 255};
    device->UploadTexture(CheckerId, 2, checker, sizeof(checker), 2, 2, 4, 1, 1, 0, 0);

    GlobalShaderProperties globals;
    PropertySheet material;
    const float white[4] = {1, 1, 1, 1};
    // The fragment colour is multiplied by _Color, so white passes the texels through unchanged
    // and the two halves can be compared directly.
    material.SetVector(ShaderPropertyNameToID("_Color"), white);
    material.SetTextureRaw(ShaderPropertyNameToID("_MainTex"), CheckerId, 2);

    device->BeginFrameRendering();
    const ColorRGBAf background{0.1f, 0.2f, 0.7f, 1.0f};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    ASSERT_TRUE(ShaderParameters::BindPass(*device, *checkerPass, 0, &material, &globals, &checkerShader, nullptr,
                                           nullptr));
    DrawQuad(-1.0f, 0.0f, 1.0f);
    // A grab pass has no programs to draw with, so BindPass returns false even though it has done
    // its work; the copy shows in the texture count. It must run after the first quad, or the copy
    // would lack the checker, and before the second, which samples it.
    EXPECT_FALSE(ShaderParameters::BindPass(*device, *grabPass, 0, &material, &globals, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetGrabTextureCount(), 1u);
    ASSERT_TRUE(ShaderParameters::BindPass(*device, *grabbedPass, 0, &material, &globals, &grabShader, nullptr,
                                           nullptr));
    // Half of the copy's width is stretched over half of the frame's width, so u from 0 to 0.5
    // maps the left half onto the right at one texel to a pixel.
    DrawQuad(0.0f, 1.0f, 0.5f);
    device->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const GoldenFrame frame = Read();
    // Pixels are four bytes each in rows of FrameSize; widening y first keeps the index arithmetic
    // in size_t.
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameSize + x) * 4]; };
    // The right half repeats the left, texel for texel.
    for (int32_t y : {16, 48, 80, 112})
        for (int32_t x : {16, 48})
            for (int32_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(pixel(x + FrameSize / 2, y)[channel], pixel(x, y)[channel], 2) << x << ", " << y;
    // Comparing the halves with each other cannot notice when both are wrong in the same way; the
    // golden image can.
    const std::string mismatch = CompareWithGolden("grab_pass_halves", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
