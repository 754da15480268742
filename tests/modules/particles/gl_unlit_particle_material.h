#pragma once
// The unlit particle material of the particle frames on the OpenGL device (vertex colour times
// a 2 x 2 texture of point-sampled texels, alpha blended, both faces drawn and depth written),
// and the frames' forward camera.

#include <cstring>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/texture2d.h"
#include "tests/modules/particles/gl_particle_frame_fixture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/lit_scene.h"

inline constexpr const char* UnlitParticleTextureProperty = "_MainTex";

inline std::vector<uint8_t> UnlitParticleProgramData()
{
    static const char* const fragment =
        "#version 450 core\n"
        "layout(binding = 0) uniform sampler2D mainTexture;\n"
        "in vec2 uv;\n"
        "in vec4 tint;\n"
        "out vec4 fragment;\n"
        "void main() { fragment = texture(mainTexture, uv) * tint; }\n";
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BuiltinShaderText::TintedTexturedVertex, fragment);
    program.channels = {{0, 12}, {2, 14}, {3, 15}};
    program.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    program.resources = {
        {UnlitParticleTextureProperty, CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// The lit scene's transparent pass (alpha blended) with both faces drawn and depth written, so
// that a cube's near faces hide its far ones whatever order its triangles come in.
inline ShaderDescription UnlitParticleShaderDescription()
{
    ShaderDescription description = LitScene::LitShaderDescription(true);
    description.name = "Test/UnlitParticle";
    ShaderStateDescription& state = description.subShaders[0].passes[0].state;
    state.cullMode = ShaderStateValue{float(RenderStateCode::CullOff), NoShaderPropertyId};
    state.depthWrite = ShaderStateValue{1.0f, NoShaderPropertyId};
    ShaderPropertyDeclaration texture;
    texture.name = UnlitParticleTextureProperty;
    texture.type = ShaderPropertyType::Texture;
    description.propertyBlock.properties.push_back(texture);
    return description;
}

class GLUnlitParticleFrameTest : public GLParticleFrameTest {
protected:
    using GLParticleFrameTest::GLParticleFrameTest;

    // The unlit material over a 2 x 2 texture of the texels (rows from the bottom); null, with a
    // failure, when its shader does not prepare.
    Material* MakeUnlitMaterial(const ColorRGBA32 (&texels)[4])
    {
        auto* shader = Make<Shader>();
        ShaderDescription description = UnlitParticleShaderDescription();
        shader->SetName(description.name.c_str());
        shader->EditDescription() = std::move(description);
        const std::vector<uint8_t> programData = UnlitParticleProgramData();
        shader->GetProgramData().Resize(uint32_t(programData.size()));
        std::memcpy(shader->GetProgramData().Data(), programData.data(), programData.size());
        shader->EnsurePrepared();
        EXPECT_TRUE(shader->IsSupported()) << (reports.Count() != 0 ? reports.Reports()[0].text : "no report");
        if (!shader->IsSupported())
            return nullptr;

        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(2, 2, 4, 0, 1, 1));
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        texture->SetPixels32(0, texels, 4);
        texture->Apply(false, false);

        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(shader);
        material->SetTexture(ShaderPropertyNameToID(UnlitParticleTextureProperty), texture);
        return material;
    }

    // Default render settings in their slot, and a forward-path camera at (0, 0, -distance)
    // looking along +z that clears to the colour.
    void MakeSettingsAndCamera(float distance, const ColorRGBAf& background)
    {
        auto* settings = Make<RenderSettings>();
        settings->Reset();
        SetGlobalManager(RenderSettings::Slot, settings);
        settings->Apply();
        Entity* entity = MakeEntity(Vector3f(0, 0, -distance), Quaternionf(0, 0, 0, 1));
        camera = Reset<Camera>();
        camera->SetClearFlags(CameraDefaults::ClearWithSolidColour);
        camera->SetBackgroundColor(background);
        camera->SetRenderingPath(ForwardRenderingPath);
        entity->AddComponentInternal(camera);
    }

    static constexpr int32_t ForwardRenderingPath = 1;
};
