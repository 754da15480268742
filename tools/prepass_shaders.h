#pragma once
// The light pre-pass's shaders as OpenGL blobs, for the pre-pass frames of the tests:
// - the pre-pass light shader (built-in shader slot 2): the deferred lighting programs without the
//   albedo, reading the depth and the pre-pass normals, each light multiplied into the byte
//   light buffer as exp2(-light) (deferred_shaders.h); pass 1, for high-dynamic-range cameras, is
//   the same byte pass, as the frames here draw byte targets;
// - the pre-pass lit shader: one sub-shader whose geometry pass writes the world normal and whose
//   final pass, tagged as lighting, draws albedo x (ambient sky + the light buffer's light) with
//   the light taken from the buffer under the pixel.
// Build tooling and tests only.

#include <cstdint>
#include <utility>
#include <vector>

#include "render/deferred/light_prepass.h"
#include "render/deferred/prepass_depth_target.h"
#include "tools/deferred_shaders.h"

namespace PrePassShaders {

constexpr const char* LightShaderName = "Hidden/Internal-PrePassLighting";
constexpr const char* LitShaderName = "Sample/PrePassLit";
// The deferred tag word of the final pass: it names the lighting word.
constexpr const char* FinalPassTag = "LIGHTING";

inline std::vector<uint8_t> LightProgramData()
{
    std::vector<std::vector<uint8_t>> blobs;
    DeferredShaders::AppendLightingPrograms(blobs, PrePassNormalsTextureName, nullptr);
    return WriteProgramData(blobs);
}

inline ShaderDescription LightShaderDescription()
{
    const ShaderPassDescription lighting = DeferredShaders::LightingPassDescription();
    SubShaderDescription subShader;
    subShader.passes = {lighting, lighting};
    ShaderDescription description;
    description.name = LightShaderName;
    description.propertyBlock.properties = {
        DeferredShaders::FloatProperty(DeferredShaders::BlendSourceProperty, float(BlendFactorCode::One)),
        DeferredShaders::FloatProperty(DeferredShaders::BlendDestinationProperty, float(BlendFactorCode::One))};
    description.subShaders.push_back(subShader);
    return description;
}

inline const char* const NormalsFragment =
    "#version 450 core\n"
    "in vec3 worldNormal;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); }\n";
inline const char* const FinalFragment =
    "#version 450 core\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "layout(binding = 0) uniform sampler2D lightBuffer;\n"
    "in vec3 worldNormal;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 stored = texelFetch(lightBuffer, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "    vec3 light = -log2(max(stored, vec3(1.0 / 1024.0)));\n"
    "    fragment = vec4(albedo.rgb * (ambientSky.rgb + light), 1.0);\n"
    "}\n";

// The lit program with another fragment, given only the values and textures that fragment reads
// besides the vertex stage's, since the device refuses a program given one its linker dropped.
inline std::vector<uint8_t> LitProgram(const char* fragment, std::vector<CompiledParameterRecipe> values,
                                       std::vector<CompiledResourceSpec> resources)
{
    CompiledProgramRecipe program = LitScene::LitProgramRecipe();
    program.code = GlslStageCode(LitScene::LitVertex, fragment);
    values.insert(values.begin(), LitScene::Matrix("eg_MatrixMVP", 0));
    program.constantBuffers = {{"$Globals", 0, std::move(values)}};
    program.resources = std::move(resources);
    return WriteCompiledProgram(program);
}

// Blob 0: the normals (no colours read); blob 1: the final colour (no world normal read).
inline std::vector<uint8_t> LitProgramData()
{
    return WriteProgramData(
        {LitProgram(NormalsFragment, {LitScene::Matrix("eg_ObjectToWorld", 4)}, {}),
         LitProgram(FinalFragment,
                    {LitScene::Vector("eg_AmbientSky", 10), LitScene::Vector(LitScene::AlbedoProperty, 11)},
                    {DeferredShaders::Texture2D(LightBufferTextureName, 0)})});
}

// Both passes are of the pre-pass type, back faces culled and depth tested; the geometry pass
// writes depth (the pre-pass sets its stencil), the final pass, drawn over that depth, does not.
inline ShaderDescription LitShaderDescription()
{
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = LitShaderName;
    ShaderPassDescription geometry = description.subShaders[0].passes[0];
    geometry.state.name = "PREPASS";
    geometry.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[PrePassPassType]);
    ShaderPassDescription finalPass = LitScene::BlobPass(1);
    finalPass.state = geometry.state;
    finalPass.state.name = "PREPASSFINAL";
    finalPass.state.depthWrite = DeferredShaders::Constant(0.0f);
    finalPass.state.tags.tags[ShaderTagWord::DeferredShaded] = ShaderNameToIndex(FinalPassTag);
    description.subShaders[0].passes = {geometry, finalPass};
    return description;
}

}  // namespace PrePassShaders
