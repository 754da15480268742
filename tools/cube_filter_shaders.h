#pragma once
// The cube-map filtering passes' built-in shaders (render/effects/cube_map_filtering.h) as
// OpenGL blobs of the GLSL below. Each has one pass over a face quad whose texture coordinates
// are the cube directions of the face's corners, drawn without culling, depth test or depth
// writes:
// - the blend shader: blendCubeA mixed towards blendCubeB by blendFactor (0 gives A, 1 gives B);
// - the convolution shader: level mipLevel of sourceCube averaged over a 5 x 5 neighbourhood of
//   the direction, texelSize apart in the face's plane, weighted exp(-filterConstant * r^2)
//   (constantOne scales the result), so that each rougher level is a blur of the finer one;
// - the copy shader: sourceCube sampled at level mipLevel (fractions blend two levels).
// Build tooling and tests only.

#include <cstdint>
#include <vector>

#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_description.h"
#include "render/effects/cube_map_filtering.h"
#include "tools/compiled_program_writer.h"
#include "tools/lit_scene.h"

namespace CubeFilterShaders {

inline const char* const FaceVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec3 direction;\n"
    "void main() { direction = inTexCoord; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";

inline const char* const BlendFragment =
    "#version 450 core\n"
    "layout(location = 4) uniform float blendFactor;\n"
    "layout(binding = 0) uniform samplerCube blendCubeA;\n"
    "layout(binding = 1) uniform samplerCube blendCubeB;\n"
    "in vec3 direction;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = mix(texture(blendCubeA, direction), texture(blendCubeB, direction), blendFactor); }\n";

inline const char* const ConvolutionFragment =
    "#version 450 core\n"
    "layout(location = 4) uniform float mipLevel;\n"
    "layout(location = 5) uniform float texelSize;\n"
    "layout(location = 6) uniform float constantOne;\n"
    "layout(location = 7) uniform float filterConstant;\n"
    "layout(binding = 0) uniform samplerCube sourceCube;\n"
    "in vec3 direction;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 d = normalize(direction);\n"
    "    vec3 up = abs(d.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
    "    vec3 t = normalize(cross(up, d));\n"
    "    vec3 b = cross(d, t);\n"
    "    vec4 sum = vec4(0.0);\n"
    "    float weights = 0.0;\n"
    "    for (int i = -2; i <= 2; ++i) {\n"
    "        for (int j = -2; j <= 2; ++j) {\n"
    "            float w = exp(-filterConstant * float(i * i + j * j));\n"
    "            vec3 sampleDirection = d + (float(i) * t + float(j) * b) * texelSize;\n"
    "            sum += w * textureLod(sourceCube, sampleDirection, mipLevel);\n"
    "            weights += w;\n"
    "        }\n"
    "    }\n"
    "    fragment = constantOne * sum / weights;\n"
    "}\n";

inline const char* const CopyFragment =
    "#version 450 core\n"
    "layout(location = 4) uniform float mipLevel;\n"
    "layout(binding = 0) uniform samplerCube sourceCube;\n"
    "in vec3 direction;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = textureLod(sourceCube, direction, max(mipLevel, 0.0)); }\n";

inline CompiledParameterRecipe Float(const char* name, uint32_t location) { return {name, 0, 1, 1, 0, 0, location}; }

inline CompiledResourceSpec Cube(const char* name, uint32_t unit)
{
    return {name, CompiledProgramResourceKind::Texture, unit, CompiledTextureExtra(int32_t(unit), 4)};
}

inline std::vector<uint8_t> ProgramData(const char* fragment, std::vector<CompiledParameterRecipe> floats,
                                        std::vector<CompiledResourceSpec> cubes)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(FaceVertex, fragment);
    program.channels = {{0, 12}, {3, 15}};
    std::vector<CompiledParameterRecipe> parameters = {LitScene::Matrix("eg_MatrixMVP", 0)};
    parameters.insert(parameters.end(), floats.begin(), floats.end());
    program.constantBuffers = {{"$Globals", 0, parameters}};
    program.resources = std::move(cubes);
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline std::vector<uint8_t> BlendProgramData()
{
    using namespace CubeMapFiltering;
    return ProgramData(BlendFragment, {Float(BlendFactorName, 4)}, {Cube(BlendTextureAName, 0), Cube(BlendTextureBName, 1)});
}

inline std::vector<uint8_t> ConvolutionProgramData()
{
    using namespace CubeMapFiltering;
    return ProgramData(ConvolutionFragment,
                       {Float(MipLevelName, 4), Float(TexelSizeName, 5), Float(ConstantOneName, 6),
                        Float(FilterConstantName, 7)},
                       {Cube(SourceCubeName, 0)});
}

inline std::vector<uint8_t> CopyProgramData()
{
    using namespace CubeMapFiltering;
    return ProgramData(CopyFragment, {Float(MipLevelName, 4)}, {Cube(SourceCubeName, 0)});
}

inline ShaderDescription FaceShaderDescription(const char* name)
{
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.cullMode = ShaderStateValue{float(RenderStateCode::CullOff), NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{0.0f, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{0.0f, NoShaderPropertyId};
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = name;
    description.subShaders.push_back(subShader);
    return description;
}

inline ShaderDescription BlendShaderDescription() { return FaceShaderDescription(CubeMapFiltering::BlendShaderName); }
inline ShaderDescription ConvolutionShaderDescription()
{
    return FaceShaderDescription(CubeMapFiltering::ConvolutionShaderName);
}
inline ShaderDescription CopyShaderDescription() { return FaceShaderDescription(CubeMapFiltering::CopyShaderName); }

}  // namespace CubeFilterShaders
