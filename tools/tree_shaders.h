#pragma once
// The project's own tree shaders, as the tree frame tests draw them: a mesh-tree shader and the
// far trees' billboard shader. The programs are OpenGL blobs of the GLSL below. Build tooling,
// tests and benchmarks only.
//
// A mesh tree paints its vertex colour times the instance colour, lit as the terrain is, its
// vertices scaled by the instance scale the tree renderer sets on each tree's renderer (the
// material's own (1, 1, 1, 1) where nothing sets it, as in the atlas's pictures). A billboard
// quad stands on its instance's position, spread along the atlas camera's right axis and the
// world's up by its corner offsets, and paints the atlas's texel, dropping the background.

#include <string>
#include <vector>

#include "modules/terrain/trees/tree_instance_renderers.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "tools/terrain_shaders.h"

namespace TreeShaders {

constexpr const char* MeshTreeShader = "Nature/Terrain Tree";
// The dependency a tree material's shader names its billboard shader by.
constexpr const char* BillboardDependency = "BillboardShader";

inline const char* const MeshTreeVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 viewProjection;\n"
    "layout(location = 12) uniform mat4 objectToWorld;\n"
    "layout(location = 16) uniform vec4 instanceScale;\n"
    "layout(location = 17) uniform vec4 instanceColor;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "out vec3 worldNormal;\n"
    "out vec3 tint;\n"
    "void main() {\n"
    "    worldNormal = mat3(objectToWorld) * inNormal;\n"
    "    tint = inColor.rgb * instanceColor.rgb;\n"
    "    gl_Position = viewProjection * objectToWorld * vec4(inPosition * instanceScale.xyz, 1.0);\n"
    "}\n";

inline std::string MeshTreeFragment()
{
    return std::string("#version 450 core\n") + TerrainShaders::LitTerm +
           "in vec3 worldNormal;\n"
           "in vec3 tint;\n"
           "out vec4 fragment;\n"
           "void main() { fragment = vec4(Lit(tint, worldNormal), 1.0); }\n";
}

// Position, colour, the atlas column with the half quad height (texture coordinates 0) and the
// corner offsets (texture coordinates 1).
inline const char* const BillboardVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 viewProjection;\n"
    "layout(location = 5) uniform vec4 atlasRight;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec2 inAtlas;\n"
    "layout(location = 4) in vec2 inCorner;\n"
    "out vec3 tint;\n"
    "out vec2 atlasUv;\n"
    "void main() {\n"
    "    tint = inColor.rgb;\n"
    "    atlasUv = vec2(inAtlas.x, inAtlas.y > 0.0 ? 1.0 : 0.0);\n"
    "    vec3 right = normalize(vec3(atlasRight.x, 0.0, atlasRight.z));\n"
    "    vec3 corner = inPosition + right * inCorner.x + vec3(0.0, inCorner.y, 0.0);\n"
    "    gl_Position = viewProjection * vec4(corner, 1.0);\n"
    "}\n";

inline const char* const BillboardFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D atlas;\n"
    "in vec3 tint;\n"
    "in vec2 atlasUv;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec4 texel = texture(atlas, atlasUv);\n"
    "    if (texel.a < 0.5) discard;\n"
    "    fragment = vec4(texel.rgb * tint, 1.0);\n"
    "}\n";

inline std::vector<uint8_t> MeshTreeProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(MeshTreeVertex, MeshTreeFragment());
    program.channels = {{0, 12}, {1, 13}, {2, 14}};
    std::vector<CompiledParameterRecipe> parameters = {
        LitScene::Matrix("eg_MatrixVP", 0), LitScene::Matrix("eg_ObjectToWorld", 12),
        LitScene::Vector(TreeMeshTreeProperties::InstanceScale, 16),
        LitScene::Vector(TreeMeshTreeProperties::InstanceColor, 17)};
    for (const CompiledParameterRecipe& light : TerrainShaders::LightParameters())
        parameters.push_back(light);
    program.constantBuffers = {{"$Globals", 0, parameters}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline std::vector<uint8_t> BillboardProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(BillboardVertex, BillboardFragment);
    program.channels = {{0, 12}, {2, 14}, {3, 15}, {4, 16}};
    program.constantBuffers = {
        {"$Globals", 0, {LitScene::Matrix("eg_MatrixVP", 0), LitScene::Vector(TreeRendererNames::AtlasAxisA, 5)}}};
    program.resources = {
        {TreeRendererNames::BillboardTexture, CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline ShaderDescription MeshTreeDescription()
{
    ShaderDescription description = TerrainShaders::ForwardShader(MeshTreeShader, false);
    description.propertyBlock.properties = {
        TerrainShaders::Declare(TreeMeshTreeProperties::InstanceScale, ShaderPropertyType::Vector),
        TerrainShaders::Declare(TreeMeshTreeProperties::InstanceColor, ShaderPropertyType::Vector)};
    description.dependencies = {{BillboardDependency, TreeRendererNames::BillboardShader}};
    return description;
}

inline ShaderDescription BillboardDescription()
{
    ShaderDescription description = TerrainShaders::ForwardShader(TreeRendererNames::BillboardShader, false);
    // A quad faces the camera whichever way its corners wind.
    description.subShaders[0].passes[0].state.cullMode =
        ShaderStateValue{float(RenderStateCode::CullOff), NoShaderPropertyId};
    description.propertyBlock.properties = {
        TerrainShaders::Declare(TreeRendererNames::BillboardTexture, ShaderPropertyType::Texture)};
    return description;
}

}  // namespace TreeShaders
