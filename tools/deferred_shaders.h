#pragma once
// The deferred path's built-in shaders as OpenGL blobs of the GLSL below, and a lit shader whose
// pass fills the geometry buffers, for the deferred frames of the tests:
// - the deferred shading shader (built-in shader slot 0): pass 0 lights the pixels of one light
//   from the geometry buffers and the depth, pass 1 composes the lighting buffer into the
//   camera's target over the pixels the geometry pass covered;
// - the stencil-marking shader, whose pass draws positions only (the lights turn its colour
//   writes off);
// - the deferred reflections shader (built-in shader slot 1): pass 0 draws the reflection of one
//   probe (or the default one) into the reflections buffer, the view ray mirrored about the
//   buffers' normal (box-projected when the probe asks), weighted by the surface's specular
//   colour and covering the pixels whose point lies inside the probe's box; pass 1 multiplies the
//   reflections into the lighting buffer, as a light does;
// - the geometry-buffer lit shader: albedo (alpha 1 marks a covered pixel), a grey specular
//   colour, the world normal, and the ambient light as the lighting buffer's start.
// Byte targets hold the light as exp2(-light): each light multiplies its term in (the lights'
// blend on a byte target is destination colour by source colour), and the composition takes
// -log2 of the product, the sum of the terms. Build tooling and tests only.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_reflections.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/lighting/light_shader_setup.h"
#include "tools/compiled_program_writer.h"
#include "tools/lit_scene.h"

namespace DeferredShaders {

constexpr const char* ShadingShaderName = "Hidden/Internal-DeferredShading";
constexpr const char* ReflectionsShaderName = "Hidden/Internal-DeferredReflections";
constexpr const char* GeometryLitShaderName = "Sample/DeferredLit";
constexpr const char* BlendSourceProperty = "_DeferredLightBlendSource";
constexpr const char* BlendDestinationProperty = "_DeferredLightBlendDestination";

inline const char* const PositionVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() { gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";

// Each light kind's term at the world point with the normal; the common part finds both from the
// buffers under the pixel.
inline const char* const DirectionalTerm =
    "vec3 LightTerm(vec3 world, vec3 normal) {\n"
    "    return lightColor.rgb * max(0.0, dot(normal, -normalize(lightDirection.xyz)));\n"
    "}\n";
inline const char* const PointTerm =
    "vec3 LightTerm(vec3 world, vec3 normal) {\n"
    "    vec3 toLight = lightPosition.xyz - world;\n"
    "    float falloff = clamp(1.0 - dot(toLight, toLight) * lightPosition.w, 0.0, 1.0);\n"
    "    return lightColor.rgb * max(0.0, dot(normal, normalize(toLight))) * falloff;\n"
    "}\n";
// A point light's term in front of the spot only: its volume, the cone, bounds it across.
inline const char* const SpotTerm =
    "vec3 LightTerm(vec3 world, vec3 normal) {\n"
    "    vec3 toLight = lightPosition.xyz - world;\n"
    "    float falloff = clamp(1.0 - dot(toLight, toLight) * lightPosition.w, 0.0, 1.0);\n"
    "    float ahead = step(0.0, dot(-toLight, lightDirection.xyz));\n"
    "    return lightColor.rgb * max(0.0, dot(normal, normalize(toLight))) * falloff * ahead;\n"
    "}\n";

// The light's term into a byte buffer as exp2(-light): times the albedo buffer's colour, or (the
// light pre-pass's buffer, which holds light alone) without one.
inline std::string LightingFragment(const char* term, bool withAlbedo)
{
    return std::string("#version 450 core\n"
                       "layout(location = 4) uniform mat4 cameraToWorld;\n"
                       "layout(location = 8) uniform mat4 inverseProjection;\n"
                       "layout(location = 12) uniform vec4 texelSize;\n"
                       "layout(location = 13) uniform vec4 lightPosition;\n"
                       "layout(location = 14) uniform vec4 lightDirection;\n"
                       "layout(location = 15) uniform vec4 lightColor;\n"
                       "layout(binding = 0) uniform sampler2D depthBuffer;\n"
                       "layout(binding = 1) uniform sampler2D albedoBuffer;\n"
                       "layout(binding = 2) uniform sampler2D normalBuffer;\n"
                       "out vec4 fragment;\n") +
           term +
           "void main() {\n"
           "    vec2 uv = gl_FragCoord.xy * texelSize.xy;\n"
           "    float depth = texture(depthBuffer, uv).r;\n"
           "    vec4 view = inverseProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"
           "    view /= view.w;\n"
           "    vec3 world = (cameraToWorld * view).xyz;\n"
           "    vec3 normal = normalize(texture(normalBuffer, uv).rgb * 2.0 - 1.0);\n"
           "    vec3 light = " + std::string(withAlbedo ? "texture(albedoBuffer, uv).rgb * " : "") +
           "LightTerm(world, normal);\n"
           "    fragment = vec4(exp2(-light), 1.0);\n"
           "}\n";
}

inline const char* const CompositionVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() { uv = inTexCoord.xy; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
inline const char* const CompositionFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D lightingBuffer;\n"
    "layout(binding = 1) uniform sampler2D albedoBuffer;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 light = -log2(max(texture(lightingBuffer, uv).rgb, vec3(1.0 / 1024.0)));\n"
    "    fragment = vec4(light, texture(albedoBuffer, uv).a);\n"
    "}\n";

inline const char* const EmptyFragment = "#version 450 core\nvoid main() {}\n";

inline CompiledResourceSpec Texture2D(const char* name, uint32_t unit)
{
    return {name, CompiledProgramResourceKind::Texture, unit, CompiledTextureExtra(int32_t(unit), 2)};
}

inline CompiledResourceSpec TextureCube(const char* name, uint32_t unit)
{
    return {name, CompiledProgramResourceKind::Texture, unit, CompiledTextureExtra(int32_t(unit), 4)};
}

// The light kinds in blob order, each selected by its keyword.
constexpr uint32_t LightKindKeywords[3] = {LightKeywords::Directional, LightKeywords::Point, LightKeywords::Spot};

inline const char* KeywordOfBit(uint32_t bit)
{
    int32_t index = 0;
    while ((bit >> index) != 1u)
        ++index;
    return BuiltinShaderKeywords[index];
}

// The light kinds' programs in blob order.
enum LightKindProgram : int32_t { DirectionalProgram = 0, PointProgram = 1, SpotProgram = 2 };

// The directional, point and spot lighting programs in that order, reading the depth and the
// normals (and, given, the albedo) from the named textures. Each is given only the values and
// textures its linked program keeps, since the device refuses a program given one its linker
// dropped: the directional term reads no position (so no depth and no camera matrices either)
// and the point term no direction.
inline void AppendLightingPrograms(std::vector<std::vector<uint8_t>>& blobs, const char* normals, const char* albedo)
{
    const char* const terms[3] = {DirectionalTerm, PointTerm, SpotTerm};
    for (int32_t kind = DirectionalProgram; kind <= SpotProgram; ++kind) {
        const bool readsWorld = kind != DirectionalProgram;
        CompiledProgramRecipe program;
        program.programType = OpenGLProgramType;
        program.code = GlslStageCode(PositionVertex, LightingFragment(terms[kind], albedo != nullptr));
        program.keywords = {KeywordOfBit(LightKindKeywords[kind])};
        program.channels = {{0, 12}};
        std::vector<CompiledParameterRecipe> values = {LitScene::Matrix("eg_MatrixMVP", 0)};
        if (readsWorld) {
            values.push_back(LitScene::Matrix("eg_MatrixInverseV", 4));
            values.push_back(LitScene::Matrix("eg_CameraInverseProjection", 8));
        }
        values.push_back(LitScene::Vector("_DeferredDepthTextureTexelSize", 12));
        if (readsWorld)
            values.push_back(LitScene::Vector("_DeferredLightPosition", 13));
        if (kind != PointProgram)
            values.push_back(LitScene::Vector("_DeferredLightDirection", 14));
        values.push_back(LitScene::Vector("_DeferredLightColor", 15));
        program.constantBuffers = {{"$Globals", 0, values}};
        if (readsWorld)
            program.resources.push_back(Texture2D("_DeferredDepthTexture", 0));
        if (albedo != nullptr)
            program.resources.push_back(Texture2D(albedo, 1));
        program.resources.push_back(Texture2D(normals, 2));
        blobs.push_back(WriteCompiledProgram(program));
    }
}

// Blobs 0 to 2: the directional, point and spot lighting programs; blob 3: the composition.
inline std::vector<uint8_t> ShadingProgramData()
{
    std::vector<std::vector<uint8_t>> blobs;
    AppendLightingPrograms(blobs, "_DeferredGeometryBuffer2", "_DeferredGeometryBuffer0");
    CompiledProgramRecipe composition;
    composition.programType = OpenGLProgramType;
    composition.code = GlslStageCode(CompositionVertex, CompositionFragment);
    composition.channels = {{0, 12}, {3, 15}};
    composition.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    composition.resources = {Texture2D("_DeferredLightingBuffer", 0), Texture2D("_DeferredGeometryBuffer0", 1)};
    blobs.push_back(WriteCompiledProgram(composition));
    return WriteProgramData(blobs);
}

inline ShaderStateValue Constant(float value) { return ShaderStateValue{value, NoShaderPropertyId}; }

inline ShaderPropertyDeclaration FloatProperty(const char* name, float value)
{
    ShaderPropertyDeclaration declaration;
    declaration.name = name;
    declaration.type = ShaderPropertyType::Float;
    declaration.defaultValue[0] = value;
    return declaration;
}

// The lighting pass (blobs 0 to 2 by the light kind's keyword) multiplies each light into the
// byte lighting buffer (destination colour by zero, the factors the lights give a byte target,
// held as constants: read from the two factor properties the lights set they blended as zero on
// OpenGL) and writes no depth (the lights set their own depth, cull and stencil states).
inline ShaderPassDescription LightingPassDescription()
{
    ShaderPassDescription lighting = LitScene::BlobPass(0);
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
        for (uint32_t blob : {1u, 2u}) {
            SubProgramDescription variant = lighting.programs[slot].subPrograms[0];
            variant.blobIndex = blob;
            lighting.programs[slot].subPrograms.push_back(variant);
        }
    }
    BlendTargetDescription& blend = lighting.state.blendTargets[0];
    blend.srcColorFactor = Constant(float(BlendFactorCode::DestinationColor));
    blend.dstColorFactor = Constant(float(BlendFactorCode::Zero));
    blend.srcAlphaFactor = blend.srcColorFactor;
    blend.dstAlphaFactor = blend.dstColorFactor;
    lighting.state.depthWrite = Constant(0.0f);
    lighting.state.name = "LIGHTING";
    return lighting;
}

// Pass 0 lights; pass 1 blends the composition over the target by the geometry buffer's
// coverage.
inline ShaderDescription ShadingShaderDescription()
{
    const ShaderPassDescription lighting = LightingPassDescription();
    ShaderPassDescription composition = LitScene::BlobPass(3);
    BlendTargetDescription& over = composition.state.blendTargets[0];
    over.srcColorFactor = Constant(float(BlendFactorCode::SourceAlpha));
    over.dstColorFactor = Constant(float(BlendFactorCode::OneMinusSourceAlpha));
    over.srcAlphaFactor = Constant(float(BlendFactorCode::Zero));
    over.dstAlphaFactor = Constant(float(BlendFactorCode::One));
    composition.state.cullMode = Constant(float(RenderStateCode::CullOff));
    composition.state.depthCompare = Constant(0.0f);
    composition.state.depthWrite = Constant(0.0f);
    composition.state.name = "COMPOSITION";

    SubShaderDescription subShader;
    subShader.passes = {lighting, composition};
    ShaderDescription description;
    description.name = ShadingShaderName;
    description.propertyBlock.properties = {FloatProperty(BlendSourceProperty, float(BlendFactorCode::One)),
                                            FloatProperty(BlendDestinationProperty, float(BlendFactorCode::One))};
    description.subShaders.push_back(subShader);
    return description;
}

inline std::vector<uint8_t> StencilMarkingProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(PositionVertex, EmptyFragment);
    program.channels = {{0, 12}};
    program.constantBuffers = {{"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0)}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline ShaderDescription StencilMarkingShaderDescription()
{
    ShaderPassDescription pass = LitScene::BlobPass(0);
    pass.state.depthWrite = Constant(0.0f);
    pass.state.name = "MARK";
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = StencilMarkingShaderName;
    description.subShaders.push_back(subShader);
    return description;
}

// The reflection of one probe at the pixel's point. Outside the probe's box the pixel keeps what
// lies below (alpha 0); the default reflection's box holds the whole world.
inline const char* const ReflectionFragment =
    "#version 450 core\n"
    "layout(location = 4) uniform mat4 cameraToWorld;\n"
    "layout(location = 8) uniform mat4 inverseProjection;\n"
    "layout(location = 12) uniform vec4 texelSize;\n"
    "layout(location = 13) uniform vec4 boxMin;\n"
    "layout(location = 14) uniform vec4 boxMax;\n"
    "layout(location = 15) uniform vec4 probePosition;\n"
    "layout(location = 16) uniform vec4 probeDecode;\n"
    "layout(binding = 0) uniform sampler2D depthBuffer;\n"
    "layout(binding = 1) uniform sampler2D specularBuffer;\n"
    "layout(binding = 2) uniform sampler2D normalBuffer;\n"
    "layout(binding = 3) uniform samplerCube probe;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec2 uv = gl_FragCoord.xy * texelSize.xy;\n"
    "    float depth = texture(depthBuffer, uv).r;\n"
    "    vec4 view = inverseProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"
    "    view /= view.w;\n"
    "    vec3 world = (cameraToWorld * view).xyz;\n"
    "    vec3 eye = (cameraToWorld * vec4(0.0, 0.0, 0.0, 1.0)).xyz;\n"
    "    vec3 normal = normalize(texture(normalBuffer, uv).rgb * 2.0 - 1.0);\n"
    "    vec3 ray = reflect(normalize(world - eye), normal);\n"
    "    if (probePosition.w > 0.5) {\n"
    "        vec3 exit = (mix(boxMin.xyz, boxMax.xyz, step(0.0, ray)) - world) / ray;\n"
    "        ray = world + ray * min(exit.x, min(exit.y, exit.z)) - probePosition.xyz;\n"
    "    }\n"
    "    bool inside = all(greaterThanEqual(world, boxMin.xyz)) && all(lessThanEqual(world, boxMax.xyz));\n"
    "    vec3 reflection = texture(probe, ray).rgb * probeDecode.x * texture(specularBuffer, uv).rgb;\n"
    "    fragment = vec4(reflection, inside ? 1.0 : 0.0);\n"
    "}\n";
// The lighting buffer holds exp2(-light): multiplying by exp2(-reflection) adds the reflection.
inline const char* const ReflectionCompositionFragment =
    "#version 450 core\n"
    "layout(location = 12) uniform vec4 texelSize;\n"
    "layout(binding = 0) uniform sampler2D reflectionsBuffer;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    fragment = vec4(exp2(-texture(reflectionsBuffer, gl_FragCoord.xy * texelSize.xy).rgb), 1.0);\n"
    "}\n";

// Blob 0: a probe's reflection; blob 1: the composition.
inline std::vector<uint8_t> ReflectionsProgramData()
{
    CompiledProgramRecipe reflection;
    reflection.programType = OpenGLProgramType;
    reflection.code = GlslStageCode(PositionVertex, ReflectionFragment);
    reflection.channels = {{0, 12}};
    reflection.constantBuffers = {{"$Globals",
                                   0,
                                   {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_MatrixInverseV", 4),
                                    LitScene::Matrix("eg_CameraInverseProjection", 8),
                                    LitScene::Vector("_DeferredDepthTextureTexelSize", 12),
                                    LitScene::Vector(DeferredReflectionName::BoxMin, 13),
                                    LitScene::Vector(DeferredReflectionName::BoxMax, 14),
                                    LitScene::Vector(DeferredReflectionName::ProbePosition, 15),
                                    LitScene::Vector(DeferredReflectionName::ProbeDecode, 16)}}};
    reflection.resources = {Texture2D("_DeferredDepthTexture", 0), Texture2D("_DeferredGeometryBuffer1", 1),
                            Texture2D("_DeferredGeometryBuffer2", 2),
                            TextureCube(DeferredReflectionName::ProbeTexture, 3)};
    CompiledProgramRecipe composition;
    composition.programType = OpenGLProgramType;
    composition.code = GlslStageCode(PositionVertex, ReflectionCompositionFragment);
    composition.channels = {{0, 12}};
    composition.constantBuffers = {
        {"$Globals", 0, {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Vector("_DeferredDepthTextureTexelSize", 12)}}};
    composition.resources = {Texture2D(DeferredReflectionName::Buffer, 0)};
    return WriteProgramData({WriteCompiledProgram(reflection), WriteCompiledProgram(composition)});
}

// Pass 0 blends each probe over what lies below by its coverage (the default reflection covers
// every pixel, so it overwrites the cleared buffer); pass 1 multiplies into the byte lighting
// buffer. The blend factors are constants, as the shading shader's are; neither pass writes
// depth (the probes set their own depth, cull and stencil states).
inline ShaderDescription ReflectionsShaderDescription()
{
    ShaderPassDescription reflection = LitScene::BlobPass(0);
    BlendTargetDescription& over = reflection.state.blendTargets[0];
    over.srcColorFactor = Constant(float(BlendFactorCode::SourceAlpha));
    over.dstColorFactor = Constant(float(BlendFactorCode::OneMinusSourceAlpha));
    over.srcAlphaFactor = Constant(float(BlendFactorCode::One));
    over.dstAlphaFactor = Constant(float(BlendFactorCode::Zero));
    reflection.state.depthWrite = Constant(0.0f);
    reflection.state.name = "REFLECTION";

    ShaderPassDescription composition = LitScene::BlobPass(1);
    BlendTargetDescription& multiply = composition.state.blendTargets[0];
    multiply.srcColorFactor = Constant(float(BlendFactorCode::DestinationColor));
    multiply.dstColorFactor = Constant(float(BlendFactorCode::Zero));
    multiply.srcAlphaFactor = multiply.srcColorFactor;
    multiply.dstAlphaFactor = multiply.dstColorFactor;
    composition.state.cullMode = Constant(float(RenderStateCode::CullOff));
    composition.state.depthCompare = Constant(0.0f);
    composition.state.depthWrite = Constant(0.0f);
    composition.state.name = "COMPOSITION";

    SubShaderDescription subShader;
    subShader.passes = {reflection, composition};
    ShaderDescription description;
    description.name = ReflectionsShaderName;
    description.subShaders.push_back(subShader);
    return description;
}

inline const char* const GeometryFragment =
    "#version 450 core\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "in vec3 worldNormal;\n"
    "layout(location = 0) out vec4 albedoOut;\n"
    "layout(location = 1) out vec4 specularOut;\n"
    "layout(location = 2) out vec4 normalOut;\n"
    "layout(location = 3) out vec4 lightingOut;\n"
    "void main() {\n"
    "    albedoOut = vec4(albedo.rgb, 1.0);\n"
    "    specularOut = vec4(vec3(0.35), 1.0);\n"
    "    normalOut = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);\n"
    "    lightingOut = vec4(exp2(-albedo.rgb * ambientSky.rgb), 1.0);\n"
    "}\n";

inline std::vector<uint8_t> GeometryLitProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(LitScene::LitVertex, GeometryFragment);
    program.channels = {{0, 12}, {1, 13}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Matrix("eg_ObjectToWorld", 4),
                                 LitScene::Vector("eg_AmbientSky", 10), LitScene::Vector(LitScene::AlbedoProperty, 11)}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// One pass typed as the geometry-buffer pass: back faces culled, depth tested and written; the
// geometry pass sets the stencil.
inline ShaderDescription GeometryLitShaderDescription()
{
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = GeometryLitShaderName;
    ShaderPassDescription& pass = description.subShaders[0].passes[0];
    pass.state.name = "DEFERRED";
    pass.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[GeometryBufferPassType]);
    return description;
}

}  // namespace DeferredShaders
