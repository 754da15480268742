#pragma once
// The built-in blit shaders (render/effects/blit.h) as OpenGL blobs of the GLSL below: one pass
// over the blit quad copying the main texture, scaled and offset by its scale-offset vector,
// without blending, culling, depth test or depth writes. The second reads the first slice of an
// array texture. Build tooling and tests only.

#include <cstdint>
#include <vector>

#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_description.h"
#include "render/effects/blit.h"
#include "tools/compiled_program_writer.h"
#include "tools/lit_scene.h"

namespace BlitShaders {

inline const char* const QuadVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform vec4 mainTextureScaleOffset;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec2 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    uv = inTexCoord * mainTextureScaleOffset.xy + mainTextureScaleOffset.zw;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";

inline const char* const CopyFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv); }\n";

inline const char* const CopyArrayFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2DArray mainTexture;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, vec3(uv, 0.0)); }\n";

// Texture dimensions of the sampler records: 2D and 2D array.
inline constexpr int32_t PlainDimension = 2;
inline constexpr int32_t ArrayDimension = 5;

inline std::vector<uint8_t> ProgramData(const char* fragment, int32_t dimension)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(QuadVertex, fragment);
    program.channels = {{0, 12}, {3, 15}};
    program.constantBuffers = {
        {"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0), {"mainTexture_SO", 0, 1, 4, 0, 0, 4}}}};
    program.resources = {{"mainTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, dimension)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline std::vector<uint8_t> CopyProgramData() { return ProgramData(CopyFragment, PlainDimension); }
inline std::vector<uint8_t> CopyArrayProgramData() { return ProgramData(CopyArrayFragment, ArrayDimension); }

// The main texture is declared, so that blits bind their source to it.
inline ShaderDescription QuadShaderDescription(const char* name, int32_t dimension)
{
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.cullMode = ShaderStateValue{float(RenderStateCode::CullOff), NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{0.0f, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{0.0f, NoShaderPropertyId};
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderPropertyDeclaration mainTexture;
    mainTexture.name = "mainTexture";
    mainTexture.type = ShaderPropertyType::Texture;
    mainTexture.defaultTexture.dimension = dimension;
    ShaderDescription description;
    description.name = name;
    description.propertyBlock.properties = {mainTexture};
    description.subShaders.push_back(subShader);
    return description;
}

inline ShaderDescription CopyShaderDescription() { return QuadShaderDescription(BlitCopyShaderName, PlainDimension); }
inline ShaderDescription CopyArrayShaderDescription()
{
    return QuadShaderDescription(BlitCopyArrayShaderName, ArrayDimension);
}

}  // namespace BlitShaders
