#pragma once
// The sample's lit scene as the sample writer stores it and as the lit-frame tests and benchmark
// draw it: its placements and colours, a forward-lit shader (one pass of the main light with the
// ambient sky colour, the albedo a material colour) and its variant that takes the main light's
// shadow, a six-pass skybox shader whose pass f paints face f one flat colour, and the cube. The programs are OpenGL blobs of the GLSL below. Build
// tooling, tests and benchmarks only.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/pass_render_state.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "math/color.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "render/shadows/shadow_map_render.h"
#include "tools/compiled_program_writer.h"

namespace LitScene {

constexpr const char* LitShaderName = "Sample/ForwardLit";
constexpr const char* TransparentLitShaderName = "Sample/ForwardLitTransparent";
constexpr const char* SkyboxShaderName = "Sample/SkyboxFaces";
constexpr const char* AlbedoProperty = "_Color";
// The pass type (4) of the main forward pass, lit by the main light.
constexpr int32_t MainForwardPassType = 4;
constexpr int32_t SkyboxFaceCount = 6;

// The placements: the camera 3 units before the origin looking along +z, the cube at the origin
// turned 30 degrees about y, the sun's light travelling down, towards -x and into the scene.
inline const Vector3f CameraPosition{0.0f, 0.0f, -3.0f};
constexpr float CubeTurnDegrees = 30.0f;
constexpr float SunTurnDegrees = -40.0f;
constexpr float SunTiltDegrees = 35.0f;
inline const ColorRGBAf SunColor{1.0f, 0.95f, 0.85f, 1.0f};
inline const ColorRGBAf SampleAlbedo{0.85f, 0.55f, 0.30f, 1.0f};
inline const ColorRGBAf SampleAmbientSky{0.20f, 0.22f, 0.28f, 1.0f};

// A rotation of angle degrees about a unit axis.
inline Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    const float sine = std::sin(half);
    return Quaternionf(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
}
inline Quaternionf CubeRotation() { return AxisAngle(Vector3f(0, 1, 0), CubeTurnDegrees); }
inline Quaternionf SunRotation()
{
    return AxisAngle(Vector3f(0, 1, 0), SunTurnDegrees) * AxisAngle(Vector3f(1, 0, 0), SunTiltDegrees);
}

// The sky's faces in the order the skybox draws them (+z, -z, +x, -x, +y, -y), each its own
// colour so that a frame shows which face a pixel is of.
inline const ColorRGBAf SkyboxFaceColors[SkyboxFaceCount] = {
    {0.40f, 0.60f, 0.90f, 1.0f}, {0.20f, 0.30f, 0.55f, 1.0f}, {0.55f, 0.70f, 0.95f, 1.0f},
    {0.30f, 0.45f, 0.75f, 1.0f}, {0.75f, 0.85f, 1.00f, 1.0f}, {0.15f, 0.12f, 0.10f, 1.0f}};

// albedo x (ambient sky + main light colour x n.l); the main light's position is its direction
// towards the light, w 0, for a directional light.
inline const char* const LitVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 objectToWorld;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "out vec3 worldNormal;\n"
    "void main() {\n"
    "    worldNormal = mat3(objectToWorld) * inNormal;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
inline const char* const LitFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 mainLightPosition;\n"
    "layout(location = 9) uniform vec4 mainLightColor;\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "in vec3 worldNormal;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    float facing = max(0.0, dot(normalize(worldNormal), normalize(mainLightPosition.xyz)));\n"
    "    vec3 light = ambientSky.rgb + mainLightColor.rgb * facing;\n"
    "    fragment = vec4(albedo.rgb * light, albedo.a);\n"
    "}\n";

inline const char* const SkyVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() { gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";

inline std::string SkyFragment(const ColorRGBAf& color)
{
    char text[200];
    std::snprintf(text, sizeof(text),
                  "#version 450 core\n"
                  "out vec4 fragment;\n"
                  "void main() { fragment = vec4(%.6f, %.6f, %.6f, 1.0); }\n",
                  color.r, color.g, color.b);
    return text;
}

inline CompiledParameterRecipe Vector(const char* name, uint32_t location)
{
    return {name, 0, 1, 4, 0, 0, location};
}
inline CompiledParameterRecipe Matrix(const char* name, uint32_t location)
{
    return {name, 0, 4, 4, 1, 0, location};
}

// The lit program: positions and normals, the device's matrices, main light and ambient sky
// colour, and the material's albedo.
inline CompiledProgramRecipe LitProgramRecipe()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(LitVertex, LitFragment);
    program.channels = {{0, 12}, {1, 13}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {Matrix("eg_MatrixMVP", 0), Matrix("eg_ObjectToWorld", 4),
                                 Vector("eg_MainLightPosition", 8), Vector("eg_MainLightColor", 9),
                                 Vector("eg_AmbientSky", 10), Vector(AlbedoProperty, 11)}}};
    return program;
}

// One blob of the lit program.
inline std::vector<uint8_t> LitProgramData() { return WriteProgramData({WriteCompiledProgram(LitProgramRecipe())}); }

// Six blobs, blob f painting face f.
inline std::vector<uint8_t> SkyboxProgramData()
{
    std::vector<std::vector<uint8_t>> blobs;
    for (const ColorRGBAf& color : SkyboxFaceColors) {
        CompiledProgramRecipe program;
        program.programType = OpenGLProgramType;
        program.code = GlslStageCode(SkyVertex, SkyFragment(color));
        program.channels = {{0, 12}};
        program.constantBuffers = {{"$Globals", 0, {Matrix("eg_MatrixMVP", 0)}}};
        blobs.push_back(WriteCompiledProgram(program));
    }
    return WriteProgramData(blobs);
}

// A pass whose two stages draw the blob.
inline ShaderPassDescription BlobPass(uint32_t blob)
{
    ShaderPassDescription pass;
    pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
        SubProgramDescription variant;
        variant.blobIndex = blob;
        variant.programType = OpenGLProgramType;
        pass.programs[slot].subPrograms.push_back(variant);
    }
    return pass;
}

constexpr float CompareLessEqual = 4.0f;

// The lit shader: back faces culled, depth tested, typed as the main forward pass. Opaque, it
// writes depth; transparent, it blends by the albedo's alpha over what is behind and writes no
// depth.
inline ShaderDescription LitShaderDescription(bool transparent = false)
{
    ShaderPassDescription pass = BlobPass(0);
    pass.state.name = "FORWARD";
    pass.state.cullMode = ShaderStateValue{float(RenderStateCode::CullBack), NoShaderPropertyId};
    pass.state.depthCompare = ShaderStateValue{CompareLessEqual, NoShaderPropertyId};
    pass.state.depthWrite = ShaderStateValue{transparent ? 0.0f : 1.0f, NoShaderPropertyId};
    if (transparent) {
        BlendTargetDescription& blend = pass.state.blendTargets[0];
        blend.srcColorFactor = ShaderStateValue{float(BlendFactorCode::SourceAlpha), NoShaderPropertyId};
        blend.dstColorFactor = ShaderStateValue{float(BlendFactorCode::OneMinusSourceAlpha), NoShaderPropertyId};
        blend.srcAlphaFactor = blend.srcColorFactor;
        blend.dstAlphaFactor = blend.dstColorFactor;
    }
    // A drawing pass's tags are its state's (the pass's own tags are a grab pass's).
    pass.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[MainForwardPassType]);
    ShaderPropertyDeclaration albedo;
    albedo.name = AlbedoProperty;
    albedo.type = ShaderPropertyType::Colour;
    for (float& component : albedo.defaultValue)
        component = 1.0f;
    SubShaderDescription subShader;
    subShader.passes.push_back(pass);
    ShaderDescription description;
    description.name = transparent ? TransparentLitShaderName : LitShaderName;
    description.propertyBlock.properties = {albedo};
    description.subShaders.push_back(subShader);
    return description;
}

// The lit shader with the main light's shadow: the forward pass picks its shadowed variant when
// it binds a directional light's map (the keyword of the pass's directional-shadow bit), whose
// main light term is darkened by the map's comparison (through eg_WorldToShadow0, with a
// constant bias) weighted by the light's strength; otherwise the plain variant above. A second
// pass, typed as the shadow caster, writes depth alone. Without shadows it draws as the lit
// shader does.
constexpr const char* ShadowedLitShaderName = "Sample/ForwardLitShadowed";
constexpr int32_t DirectionalShadowKeyword = std::countr_zero(ShadowKeywordBits::CascadedDirectional);
// The caster pass's type (the typed pass).
constexpr int32_t CasterPassType = TypedPassType;

inline const char* const ShadowedLitVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 objectToWorld;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "out vec3 worldNormal;\n"
    "out vec3 worldPosition;\n"
    "void main() {\n"
    "    worldNormal = mat3(objectToWorld) * inNormal;\n"
    "    worldPosition = (objectToWorld * vec4(inPosition, 1.0)).xyz;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
inline const char* const ShadowedLitFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 mainLightPosition;\n"
    "layout(location = 9) uniform vec4 mainLightColor;\n"
    "layout(location = 10) uniform vec4 ambientSky;\n"
    "layout(location = 11) uniform vec4 albedo;\n"
    "layout(location = 12) uniform mat4 worldToShadow;\n"
    "layout(location = 16) uniform vec4 shadowStrength;\n"
    "layout(binding = 0) uniform sampler2DShadow shadowMap;\n"
    "in vec3 worldNormal;\n"
    "in vec3 worldPosition;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    float facing = max(0.0, dot(normalize(worldNormal), normalize(mainLightPosition.xyz)));\n"
    "    vec4 s = worldToShadow * vec4(worldPosition, 1.0);\n"
    "    float visible = texture(shadowMap, vec3(s.xy / s.w, s.z / s.w - 0.006));\n"
    "    float attenuation = mix(1.0, visible, 1.0 - shadowStrength.x);\n"
    "    vec3 light = ambientSky.rgb + mainLightColor.rgb * facing * attenuation;\n"
    "    fragment = vec4(albedo.rgb * light, albedo.a);\n"
    "}\n";
inline const char* const DepthOnlyFragment = "#version 450 core\nvoid main() {}\n";

// Three blobs: the plain lit program, its shadowed variant, and the caster's depth program.
inline std::vector<uint8_t> ShadowedLitProgramData()
{
    CompiledProgramRecipe plain;
    plain.programType = OpenGLProgramType;
    plain.code = GlslStageCode(LitVertex, LitFragment);
    plain.channels = {{0, 12}, {1, 13}};
    plain.constantBuffers = {{"$Globals",
                              0,
                              {Matrix("eg_MatrixMVP", 0), Matrix("eg_ObjectToWorld", 4),
                               Vector("eg_MainLightPosition", 8), Vector("eg_MainLightColor", 9),
                               Vector("eg_AmbientSky", 10), Vector(AlbedoProperty, 11)}}};
    CompiledProgramRecipe shadowed = plain;
    shadowed.code = GlslStageCode(ShadowedLitVertex, ShadowedLitFragment);
    shadowed.keywords = {BuiltinShaderKeywords[DirectionalShadowKeyword]};
    shadowed.constantBuffers[0].parameters.push_back(Matrix("eg_WorldToShadow0", 12));
    shadowed.constantBuffers[0].parameters.push_back(Vector("eg_ShadowStrength", 16));
    shadowed.resources = {{"eg_ShadowMapTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    CompiledProgramRecipe caster;
    caster.programType = OpenGLProgramType;
    caster.code = GlslStageCode(SkyVertex, DepthOnlyFragment);
    caster.channels = {{0, 12}};
    caster.constantBuffers = {{"$Globals", 0, {Matrix("eg_MatrixMVP", 0)}}};
    return WriteProgramData({WriteCompiledProgram(plain), WriteCompiledProgram(shadowed), WriteCompiledProgram(caster)});
}

inline ShaderDescription ShadowedLitShaderDescription()
{
    ShaderDescription description = LitShaderDescription();
    description.name = ShadowedLitShaderName;
    ShaderPassDescription& main = description.subShaders[0].passes[0];
    for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
        SubProgramDescription variant = main.programs[slot].subPrograms[0];
        variant.blobIndex = 1;
        main.programs[slot].subPrograms.push_back(variant);
    }
    ShaderPassDescription caster = BlobPass(2);
    caster.state.name = "SHADOWCASTER";
    caster.state.cullMode = ShaderStateValue{float(RenderStateCode::CullBack), NoShaderPropertyId};
    caster.state.depthCompare = ShaderStateValue{CompareLessEqual, NoShaderPropertyId};
    caster.state.depthWrite = ShaderStateValue{1.0f, NoShaderPropertyId};
    caster.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[CasterPassType]);
    description.subShaders[0].passes.push_back(caster);
    return description;
}

// The skybox shader: six passes, culling off, depth tested but never written, so the sky stays
// behind whatever the frame draws.
inline ShaderDescription SkyboxShaderDescription()
{
    SubShaderDescription subShader;
    for (int32_t face = 0; face < SkyboxFaceCount; ++face) {
        ShaderPassDescription pass = BlobPass(uint32_t(face));
        pass.state.cullMode = ShaderStateValue{float(RenderStateCode::CullOff), NoShaderPropertyId};
        pass.state.depthCompare = ShaderStateValue{CompareLessEqual, NoShaderPropertyId};
        pass.state.depthWrite = ShaderStateValue{0.0f, NoShaderPropertyId};
        subShader.passes.push_back(pass);
    }
    ShaderDescription description;
    description.name = SkyboxShaderName;
    description.subShaders.push_back(subShader);
    return description;
}

// A cube of side 1 about the origin: 24 vertices of position and outward normal (six floats),
// two triangles per face, counter-clockwise seen from outside.
struct CubeGeometry {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

inline CubeGeometry MakeCubeGeometry()
{
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    CubeGeometry cube;
    for (int32_t face = 0; face < 6; ++face) {
        const float* n = normals[face];
        // Two axes across the face, u x v = n, so the corners below turn counter-clockwise.
        const float uAxis[3] = {n[1] != 0 ? 1.0f : 0.0f, n[1] != 0 ? 0.0f : 1.0f, 0.0f};
        const float vAxis[3] = {n[1] * uAxis[2] - n[2] * uAxis[1], n[2] * uAxis[0] - n[0] * uAxis[2],
                                n[0] * uAxis[1] - n[1] * uAxis[0]};
        const uint16_t base = uint16_t(cube.vertices.size() / 6);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            for (int32_t axis = 0; axis < 3; ++axis)
                cube.vertices.push_back(0.5f * (n[axis] + corner[0] * uAxis[axis] + corner[1] * vAxis[axis]));
            cube.vertices.insert(cube.vertices.end(), {n[0], n[1], n[2]});
        }
        cube.indices.insert(cube.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                                 uint16_t(base + 2), uint16_t(base + 3)});
    }
    return cube;
}

// A square of side 1 in the xy plane facing -z (towards a camera before it), as the cube's
// vertices are laid out.
inline CubeGeometry MakeQuadGeometry()
{
    CubeGeometry quad;
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (const auto& corner : corners)
        quad.vertices.insert(quad.vertices.end(), {corner[0], corner[1], 0.0f, 0.0f, 0.0f, -1.0f});
    quad.indices = {0, 1, 2, 0, 2, 3};
    return quad;
}

}  // namespace LitScene
