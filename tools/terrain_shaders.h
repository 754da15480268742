#pragma once
// The project's own terrain shaders, as the terrain frame tests draw them: the lit set's
// first-pass, add-pass and base-map shaders of a terrain of material kind 0, and the detail
// shaders of the three detail modes. Every one is lit as the lit scene's shader is (the albedo
// times the ambient sky plus the main light's colour times n.l) in the main forward pass. The
// programs are OpenGL blobs of the GLSL below. Build tooling, tests and benchmarks only.
//
// A splat pass paints the weighted sum of its four layers, each layer's texture tiled by its
// scale and offset, the weights read from the pass's alphamap at the terrain's texture
// coordinates; the first pass writes, every further pass adds. A far patch paints the base map
// instead. A detail mesh paints its vertex colour (the prototype's colour tinted by the noise
// colour); a detail quad, the atlas's texel tinted, below the cut-off dropped. Details are
// drawn instanced where the device can (each instance placed by its world matrix from the
// per-instance array), else one draw each.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "modules/terrain/drawing/detail_renderer.h"
#include "modules/terrain/drawing/terrain_material_properties.h"
#include "modules/terrain/drawing/terrain_shader_names.h"
#include "tools/compiled_program_writer.h"
#include "tools/lit_scene.h"

namespace TerrainShaders {

constexpr int32_t LayersPerPass = TerrainMaterialProperties::LayersPerPass;
// The per-instance array's room, as the instanced lit programs keep it.
constexpr uint32_t MaxDetailInstances = 128;

// Position, normal and the terrain's texture coordinates (channels 0, 1 and 3).
inline const char* const SplatVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 objectToWorld;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 3) in vec2 inTexcoord;\n"
    "out vec3 worldNormal;\n"
    "out vec2 terrainUv;\n"
    "void main() {\n"
    "    worldNormal = mat3(objectToWorld) * inNormal;\n"
    "    terrainUv = inTexcoord;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";

// The light term every terrain program ends with.
inline const char* const LitTerm =
    "layout(location = 8) uniform vec4 mainLightPosition;\n"
    "layout(location = 9) uniform vec4 mainLightColor;\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "vec3 Lit(vec3 albedo, vec3 normal) {\n"
    "    float facing = max(0.0, dot(normalize(normal), normalize(mainLightPosition.xyz)));\n"
    "    return albedo * (ambientSky.rgb + mainLightColor.rgb * facing);\n"
    "}\n";

inline std::string SplatFragment()
{
    return std::string("#version 450 core\n") + LitTerm +
           "layout(location = 11) uniform vec4 layerScaleOffset0;\n"
           "layout(location = 12) uniform vec4 layerScaleOffset1;\n"
           "layout(location = 13) uniform vec4 layerScaleOffset2;\n"
           "layout(location = 14) uniform vec4 layerScaleOffset3;\n"
           "layout(binding = 0) uniform sampler2D layerWeights;\n"
           "layout(binding = 1) uniform sampler2D layer0;\n"
           "layout(binding = 2) uniform sampler2D layer1;\n"
           "layout(binding = 3) uniform sampler2D layer2;\n"
           "layout(binding = 4) uniform sampler2D layer3;\n"
           "in vec3 worldNormal;\n"
           "in vec2 terrainUv;\n"
           "out vec4 fragment;\n"
           "vec3 Layer(sampler2D layer, vec4 scaleOffset) {\n"
           "    return texture(layer, terrainUv * scaleOffset.xy + scaleOffset.zw).rgb;\n"
           "}\n"
           "void main() {\n"
           "    vec4 w = texture(layerWeights, terrainUv);\n"
           "    vec3 albedo = w.r * Layer(layer0, layerScaleOffset0) + w.g * Layer(layer1, layerScaleOffset1) +\n"
           "                  w.b * Layer(layer2, layerScaleOffset2) + w.a * Layer(layer3, layerScaleOffset3);\n"
           "    fragment = vec4(Lit(albedo, worldNormal), 1.0);\n"
           "}\n";
}

inline std::string BaseMapFragment()
{
    return std::string("#version 450 core\n") + LitTerm +
           "layout(binding = 0) uniform sampler2D baseMap;\n"
           "in vec3 worldNormal;\n"
           "in vec2 terrainUv;\n"
           "out vec4 fragment;\n"
           "void main() { fragment = vec4(Lit(texture(baseMap, terrainUv).rgb, worldNormal), 1.0); }\n";
}

// Position, normal and colour (channels 0, 1 and 2), placed by the instance's world matrix.
inline const char* const DetailVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 viewProjection;\n"
    "layout(location = 4) uniform float instanceOffset;\n"
    "layout(std140, binding = 1) uniform InstancedValues { mat4 instanceWorldMatrices[128]; };\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "out vec3 worldNormal;\n"
    "out vec3 tint;\n"
    "void main() {\n"
    "    mat4 world = instanceWorldMatrices[gl_InstanceID + int(instanceOffset)];\n"
    "    worldNormal = mat3(world) * inNormal;\n"
    "    tint = inColor.rgb;\n"
    "    gl_Position = viewProjection * world * vec4(inPosition, 1.0);\n"
    "}\n";

// The same without instancing: the draw's own matrices place the mesh.
inline std::string PlainDetailVertex(const std::string& instanced)
{
    std::string text = instanced;
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("layout(location = 0) uniform mat4 viewProjection;\n", "layout(location = 0) uniform mat4 viewProjection;\n"
                                                                   "layout(location = 12) uniform mat4 objectToWorld;\n");
    replace("layout(location = 4) uniform float instanceOffset;\n", "");
    replace("layout(std140, binding = 1) uniform InstancedValues { mat4 instanceWorldMatrices[128]; };\n", "");
    replace("mat4 world = instanceWorldMatrices[gl_InstanceID + int(instanceOffset)];", "mat4 world = objectToWorld;");
    return text;
}

// A camera-facing quad: every corner sits on its instance's root and is pushed out along the
// camera's right and up by the corner offsets in its tangent (channel 7); the texel of the
// atlas, tinted, below the cut-off is dropped.
inline const char* const DetailQuadVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 viewProjection;\n"
    "layout(location = 4) uniform float instanceOffset;\n"
    "layout(location = 5) uniform vec4 cameraRight;\n"
    "layout(location = 6) uniform vec4 cameraUp;\n"
    "layout(std140, binding = 1) uniform InstancedValues { mat4 instanceWorldMatrices[128]; };\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec2 inTexcoord;\n"
    "layout(location = 7) in vec4 inCorner;\n"
    "out vec3 worldNormal;\n"
    "out vec3 tint;\n"
    "out vec2 atlasUv;\n"
    "void main() {\n"
    "    mat4 world = instanceWorldMatrices[gl_InstanceID + int(instanceOffset)];\n"
    "    vec3 root = (world * vec4(inPosition, 1.0)).xyz;\n"
    "    worldNormal = mat3(world) * inNormal;\n"
    "    tint = inColor.rgb;\n"
    "    atlasUv = inTexcoord;\n"
    "    gl_Position = viewProjection * vec4(root + cameraRight.xyz * inCorner.x + cameraUp.xyz * inCorner.y, 1.0);\n"
    "}\n";

inline std::string DetailQuadFragment()
{
    return std::string("#version 450 core\n") + LitTerm +
           "layout(location = 11) uniform float cutoff;\n"
           "layout(binding = 0) uniform sampler2D atlas;\n"
           "in vec3 worldNormal;\n"
           "in vec3 tint;\n"
           "in vec2 atlasUv;\n"
           "out vec4 fragment;\n"
           "void main() {\n"
           "    vec4 texel = texture(atlas, atlasUv);\n"
           "    if (texel.a < cutoff) discard;\n"
           "    fragment = vec4(Lit(texel.rgb * tint, worldNormal), 1.0);\n"
           "}\n";
}

inline std::string DetailFragment()
{
    return std::string("#version 450 core\n") + LitTerm +
           "in vec3 worldNormal;\n"
           "in vec3 tint;\n"
           "out vec4 fragment;\n"
           "void main() { fragment = vec4(Lit(tint, worldNormal), 1.0); }\n";
}

inline std::string LayerTextureName(int32_t layer) { return "_LayerTexture" + std::to_string(layer); }

inline std::vector<CompiledParameterRecipe> LightParameters()
{
    return {LitScene::Vector("eg_MainLightPosition", 8), LitScene::Vector("eg_MainLightColor", 9),
            LitScene::Vector("eg_AmbientSky", 10)};
}

inline CompiledProgramRecipe TerrainProgram(const std::string& fragment)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(SplatVertex, fragment);
    program.channels = {{0, 12}, {1, 13}, {3, 15}};
    std::vector<CompiledParameterRecipe> parameters = {LitScene::Matrix("eg_MatrixMVP", 0),
                                                       LitScene::Matrix("eg_ObjectToWorld", 4)};
    for (const CompiledParameterRecipe& light : LightParameters())
        parameters.push_back(light);
    program.constantBuffers = {{"$Globals", 0, parameters}};
    return program;
}

// One blob: the splat program with the pass's alphamap at unit 0 and its layers at 1 to 4.
inline std::vector<uint8_t> SplatProgramData()
{
    CompiledProgramRecipe program = TerrainProgram(SplatFragment());
    program.resources = {{"_LayerWeights", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    for (int32_t layer = 0; layer < LayersPerPass; ++layer) {
        const std::string name = LayerTextureName(layer);
        program.constantBuffers[0].parameters.push_back(LitScene::Vector((name + "_SO").c_str(), uint32_t(11 + layer)));
        program.resources.push_back({name, CompiledProgramResourceKind::Texture, uint32_t(1 + layer),
                                     CompiledTextureExtra(1 + layer, 2)});
    }
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline std::vector<uint8_t> BaseMapProgramData()
{
    CompiledProgramRecipe program = TerrainProgram(BaseMapFragment());
    program.resources = {{"_BaseMap", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// The instanced program, compiled with the instancing keyword.
inline CompiledProgramRecipe DetailProgram(const std::string& vertex, const std::string& fragment)
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(vertex, fragment);
    program.keywords = {BuiltinShaderKeywords[std::countr_zero(InstancingKeywordBit)]};
    program.channels = {{0, 12}, {1, 13}, {2, 14}};
    std::vector<CompiledParameterRecipe> parameters = {LitScene::Matrix("eg_MatrixVP", 0),
                                                       CompiledParameterRecipe{"instanceOffset", 0, 1, 1, 0, 0, 4}};
    for (const CompiledParameterRecipe& light : LightParameters())
        parameters.push_back(light);
    program.constantBuffers = {
        {"$Globals", 0, parameters},
        {"InstancedValues", MaxDetailInstances * 64, {{"instanceWorldMatrices", 0, 4, 4, 1, MaxDetailInstances, 0}}}};
    program.resources = {{"InstancedValues", CompiledProgramResourceKind::ConstantBufferBinding, 1, 0}};
    return program;
}

// Blob 0 the plain program, blob 1 the instanced one.
inline std::vector<uint8_t> DetailProgramData(const std::string& vertex, const std::string& fragment,
                                              const std::vector<std::pair<int32_t, int32_t>>& moreChannels,
                                              const std::vector<CompiledParameterRecipe>& moreParameters,
                                              const std::vector<CompiledResourceSpec>& moreResources)
{
    CompiledProgramRecipe instanced = DetailProgram(vertex, fragment);
    CompiledProgramRecipe plain;
    plain.programType = OpenGLProgramType;
    plain.code = GlslStageCode(PlainDetailVertex(vertex), fragment);
    plain.channels = instanced.channels;
    plain.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixVP", 0), LitScene::Matrix("eg_ObjectToWorld", 12)}}};
    for (const CompiledParameterRecipe& light : LightParameters())
        plain.constantBuffers[0].parameters.push_back(light);
    for (CompiledProgramRecipe* program : {&plain, &instanced}) {
        program->channels.insert(program->channels.end(), moreChannels.begin(), moreChannels.end());
        program->constantBuffers[0].parameters.insert(program->constantBuffers[0].parameters.end(),
                                                      moreParameters.begin(), moreParameters.end());
        program->resources.insert(program->resources.end(), moreResources.begin(), moreResources.end());
    }
    return WriteProgramData({WriteCompiledProgram(plain), WriteCompiledProgram(instanced)});
}

inline std::vector<uint8_t> DetailMeshProgramData()
{
    return DetailProgramData(DetailVertex, DetailFragment(), {}, {}, {});
}

// The quad program adds the corners and the texture coordinates, the camera's two vectors, the
// cut-off and the atlas at unit 0.
inline std::vector<uint8_t> DetailQuadProgramData()
{
    return DetailProgramData(
        DetailQuadVertex, DetailQuadFragment(), {{3, 15}, {7, 19}},
        {LitScene::Vector(DetailRendererNames::CameraRight, 5), LitScene::Vector(DetailRendererNames::CameraUp, 6),
         CompiledParameterRecipe{DetailRendererNames::MaterialFloatProperty, 0, 1, 1, 0, 0, 11}},
        {{DetailRendererNames::AtlasProperty, CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}});
}

inline ShaderPropertyDeclaration Declare(const std::string& name, int32_t type)
{
    ShaderPropertyDeclaration declaration;
    declaration.name = name.c_str();
    declaration.type = type;
    if (type == ShaderPropertyType::Texture)
        declaration.defaultTexture.dimension = 2;
    return declaration;
}

// What a splat material is written through: per layer its texture, normal map, specular
// colour, metallic and smoothness; the alphamap, the three base maps and the legacy colour and
// shininess.
inline std::vector<ShaderPropertyDeclaration> SplatDeclarations()
{
    std::vector<ShaderPropertyDeclaration> out;
    for (int32_t layer = 0; layer < LayersPerPass; ++layer) {
        const std::string index = std::to_string(layer);
        out.push_back(Declare(LayerTextureName(layer), ShaderPropertyType::Texture));
        out.push_back(Declare("_LayerNormal" + index, ShaderPropertyType::Texture));
        out.push_back(Declare("_LayerSpecular" + index, ShaderPropertyType::Vector));
        out.push_back(Declare("_LayerMetallic" + index, ShaderPropertyType::Float));
        out.push_back(Declare("_LayerSmoothness" + index, ShaderPropertyType::Float));
    }
    for (const char* texture : {"_LayerWeights", "_BaseMap", "_MetallicBaseMap", "_SpecularBaseMap"})
        out.push_back(Declare(texture, ShaderPropertyType::Texture));
    out.push_back(Declare("_LegacySpecularColor", ShaderPropertyType::Vector));
    out.push_back(Declare("_LegacyShininess", ShaderPropertyType::Float));
    return out;
}

// One sub-shader of one forward pass: back faces culled, depth tested; added passes add to
// what the first pass wrote and leave the depth as it is.
inline ShaderDescription ForwardShader(const char* name, bool added)
{
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.name = "FORWARD";
    pass.state.cullMode = ShaderStateValue{float(RenderStateCode::CullBack), NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{LitScene::CompareLessEqual, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{added ? 0.0f : 1.0f, NoShaderPropertyId};
    if (added) {
        BlendTargetDescription& blend = pass.state.blendTargets[0];
        blend.srcColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
        blend.dstColorFactor = ShaderStateValue{float(BlendFactorCode::One), NoShaderPropertyId};
        blend.srcAlphaFactor = blend.srcColorFactor;
        blend.dstAlphaFactor = blend.dstColorFactor;
    }
    pass.state.tags.tags[ShaderTagWord::PassType] =
        ShaderNameToIndex(PassTypeNames[LitScene::MainForwardPassType]);
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = name;
    description.subShaders.push_back(subShader);
    return description;
}

// The first pass names its two companions, as a terrain material finds them.
inline ShaderDescription FirstPassDescription()
{
    ShaderDescription description = ForwardShader(TerrainShaderSets::Lit.firstPass, false);
    description.propertyBlock.properties = SplatDeclarations();
    description.dependencies = {{TerrainShaderSets::AddPassDependency, TerrainShaderSets::Lit.addPass},
                                {TerrainShaderSets::BaseMapDependency, TerrainShaderSets::Lit.baseMap}};
    return description;
}

inline ShaderDescription AddPassDescription()
{
    ShaderDescription description = ForwardShader(TerrainShaderSets::Lit.addPass, true);
    description.propertyBlock.properties = SplatDeclarations();
    return description;
}

inline ShaderDescription BaseMapDescription()
{
    ShaderDescription description = ForwardShader(TerrainShaderSets::Lit.baseMap, false);
    description.propertyBlock.properties = SplatDeclarations();
    return description;
}

// Under one of the three detail modes' names; the detail renderer sets the atlas and the
// cut-off.
inline ShaderDescription DetailDescription(const char* name)
{
    ShaderDescription description = ForwardShader(name, false);
    ShaderPassDescription& pass = description.subShaders[0].passes[0];
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
        SubProgramDescription instanced = pass.programs[slot].subPrograms[0];
        instanced.blobIndex = 1;
        pass.programs[slot].subPrograms.push_back(instanced);
    }
    description.propertyBlock.properties = {Declare(DetailRendererNames::AtlasProperty, ShaderPropertyType::Texture),
                                            Declare(DetailRendererNames::MaterialFloatProperty, ShaderPropertyType::Float)};
    return description;
}

}  // namespace TerrainShaders
