#pragma once
// The engine's built-in shaders as the sample writer stores them among the built-in resources:
// the default shader (what an unbuilt or unsupported shader draws with: a flat magenta), the
// quad shader of full-screen draws (the main texture, tinted by a colour) and the splash shader
// (the splash quads' texture in their vertex colour).
// Each is one sub-shader with one pass whose vertex and fragment programs come from one OpenGL
// blob of the GLSL below. Build tooling and tests only.

#include <cstdint>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "render/splash/splash_quad.h"
#include "tools/compiled_program_writer.h"

namespace BuiltinShaderText {

inline const char* const DefaultVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() { gl_Position = vec4(inPosition, 1.0); }\n";
inline const char* const DefaultFragment =
    "#version 450 core\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(1.0, 0.0, 1.0, 1.0); }\n";
inline const char* const QuadVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() { uv = inTexCoord.xy; gl_Position = vec4(inPosition, 1.0); }\n";
inline const char* const QuadFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "layout(location = 1) uniform vec4 color;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * color; }\n";

// Positions, vertex colour and texture coordinates (the 24-byte vertex of the immediate draws)
// in the device's projection, the colour and coordinates passed on: the splash quads' vertex
// stage, and that of the tests' textured and tinted programs.
inline const char* const TintedTexturedVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec2 inTexCoord;\n"
    "out vec2 uv;\n"
    "out vec4 tint;\n"
    "void main() { uv = inTexCoord; tint = inColor; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
// The splash quads: the texture times the vertex colour, doubled because the quads carry
// tint x SplashHalf, premultiplied for the pass's one / one-minus-source-alpha blend.
inline const char* const SplashFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 fragment;\n"
    "void main() { vec4 c = texture(mainTexture, uv) * tint * 2.0; fragment = vec4(c.rgb * c.a, c.a); }\n";

}  // namespace BuiltinShaderText

// The program data of the default shader: one blob reading positions only.
inline std::vector<uint8_t> DefaultShaderProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BuiltinShaderText::DefaultVertex, BuiltinShaderText::DefaultFragment);
    program.channels = {{0, 12}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// The program data of the quad shader: positions and texture coordinates, the main texture at
// unit 0 and the colour at location 1.
inline std::vector<uint8_t> QuadShaderProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BuiltinShaderText::QuadVertex, BuiltinShaderText::QuadFragment);
    program.channels = {{0, 12}, {3, 15}};
    program.constantBuffers = {{"$Globals", 16, {{"_Color", 0, 1, 4, 0, 0, 1}}}};
    program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// Where the sample writer stores the splash shader in the built-in resources file. No row of the
// built-in table names it: the shader registry finds it by its name.
inline constexpr int64_t SplashShaderLocalId = 10416;

// The program data of the splash shader: positions, colours and texture coordinates, the
// device's model-view-projection matrix at location 0 and the splash texture at unit 0.
inline std::vector<uint8_t> SplashShaderProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BuiltinShaderText::TintedTexturedVertex, BuiltinShaderText::SplashFragment);
    program.channels = {{0, 12}, {2, 14}, {3, 15}};
    program.constantBuffers = {{"$Globals", 0, {{"eg_MatrixMVP", 0, 4, 4, 1, 0, 0}}}};
    program.resources = {{SplashTextureName, CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// A pass whose vertex and fragment stages each offer the blobs 0 to blobCount - 1 as variants,
// blended one / one-minus-source-alpha when asked, culling and depth test off.
inline ShaderPassDescription GlslPassDescription(uint32_t blobCount, bool blended)
{
    ShaderPassDescription pass;
    pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
        for (uint32_t blob = 0; blob < blobCount; ++blob) {
            SubProgramDescription variant;
            variant.blobIndex = blob;
            variant.programType = OpenGLProgramType;
            pass.programs[slot].subPrograms.push_back(variant);
        }
    }
    if (blended) {
        BlendTargetDescription& blend = pass.state.blendTargets[0];
        blend.srcColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
        blend.dstColorFactor = ShaderStateValue{float(BlendFactorCode::OneMinusSourceAlpha), NoShaderPropertyId};
        blend.srcAlphaFactor = blend.srcColorFactor;
        blend.dstAlphaFactor = blend.dstColorFactor;
    }
    pass.state.cullMode = ShaderStateValue{0.0f, NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{0.0f, NoShaderPropertyId};
    return pass;
}

// One sub-shader with one pass drawing blob 0 (blended for the quad; the default shader draws
// opaque).
inline ShaderDescription BuiltinShaderDescription(const char* name, bool blended)
{
    ShaderPassDescription pass = GlslPassDescription(1, blended);
    pass.state.name = name;
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = name;
    description.subShaders.push_back(subShader);
    return description;
}
